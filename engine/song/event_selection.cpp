#include "song/event_selection.h"

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/message_queue.h"
#include "base/project_services.h"
#include "song/event_range_deletion.h"
#include "song/event_search.h"
#include "song/song.h"
#include "song/song_engine_state.h"

namespace pdx {

namespace {

// The target of window messages: the current editor window, or none.
void* CurrentWindowTarget() {
  EditorWindowInfo info;
  return GetCurrentEditorWindow(&info) ? info.window : nullptr;
}

// The five-value post (code, target, value, two further values), through
// the engine's message poster when one is installed. Posted
// messages are 32-byte records: target, song, value, further values.
UMESSAGE* PostSelectionMessage(std::uint32_t code, void* target, std::int32_t value, CEv* further1,
                               CEv* further2) {
  if (const auto& hook = Engine().Hooks.PostUMessageTo2) {
    return hook(code, target, value, further1, further2);
  }
  return PostUMessage7(code, target, CurrentSong(), value, further1, further2, 0);
}

// A message with two values to the current window (its shown sequence as
// the value).
void PostSelectionToWindow(std::uint32_t code, CEv* further1, CEv* further2) {
  if (const auto& hook = Engine().Hooks.PostWindowCmd2) {
    hook(code, further1, further2);
    return;
  }
  EditorWindowInfo info;
  const bool has_window = GetCurrentEditorWindow(&info);
  PostSelectionMessage(code, has_window ? info.window : nullptr, has_window ? info.shownSeqRef : -4,
                       further1, further2);
}

void ClearSelectionMemory() noexcept {
  SelectionState& s = Selection();
  s.LastChangedEv = nullptr;
  s.PrevChangedEv = nullptr;
}

// Clears every Selected bit of a list and of the take folders its MIDI
// launches play; with `note`, each change goes to the selection-change
// memory. The count. Take folders can in principle hold launches of their
// own parents in a damaged song; recursion stops at the depth the
// structure may have.
std::int32_t ClearSelectionDeep(CEv* list, bool note, std::int32_t depth) noexcept {
  if (list == nullptr || depth > kMaxStructureDepth) return 0;
  std::int32_t count = 0;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (p->IsSelected()) {
      p->SetSelected(false);
      ++count;
      if (note) NoteSelectionChange(p);
    }
    if (CSeq* folder = LaunchedTakeFolder(p)) {
      count += ClearSelectionDeep(GetSeqEvents(folder), note, depth + 1);
    }
  }
  return count;
}

// The sequence deselection of the region commands: every event of the
// sequence, without the selection-change memory; with notify a change is
// posted for the sequence.
void DeselectEventsOf(std::int32_t seq_ref, bool notify) {
  CSeq* seq = CurrentSongSeq(seq_ref);
  if (seq == nullptr) return;
  if (ClearSelectionDeep(GetSeqEvents(seq), false, 0) > 0 && notify) {
    PostSelectionMessage(kSelectionChangedMsg, CurrentWindowTarget(), seq_ref, nullptr, nullptr);
  }
}

// The selection mask of the environment object of a folder's track (0
// when the track has none).
std::int32_t TrackSelectionMask(CSong* song, std::int32_t table, std::int32_t ref,
                                std::int32_t track) noexcept {
  if (table != kTableSequences || track < 1) return 0;
  const CTrackEntry* entry = song->GetSeqTrack(ref, track);
  if (entry == nullptr) return 0;
  const std::int32_t object_ref = entry->GetEnvObject();
  if (object_ref < 0) return 0;
  const std::uint8_t* object = EnvObjectBytes(song->GetEnvObject(object_ref));
  return object != nullptr ? base::LoadBES32(object + 24) : 0;
}

}  // namespace

SelectionState& Selection() noexcept {
  return SongEngine().SelectionMemory;
}

CEv* SelectionListOf(std::int32_t table, std::int32_t ref) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetEntryEvents(table, ref) : nullptr;
}

// --- single events ---

std::int32_t SelectEvents(CEv* list) noexcept {
  if (list == nullptr) return 0;
  std::int32_t count = 0;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (!p->IsSelected()) {
      p->SetSelected(true);
      ++count;
      NoteSelectionChange(p);
    }
  }
  return count;
}

std::int32_t UnselectEvents(CEv* list) noexcept {
  return ClearSelectionDeep(list, true, 0);
}

void DeselectEventsFrom(CEv* list) noexcept {
  if (list == nullptr) return;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) p->SetSelected(false);
}

std::int32_t DeselectEventsInRange(std::int32_t table, std::int32_t ref, std::int64_t from,
                                   std::int64_t to, std::int32_t track) noexcept {
  if (to > kEndClock) to = kEndClock;
  CEv* list = SelectionListOf(table, ref);
  if (list == nullptr) return 0;
  std::int32_t count = 0;
  for (CEv* p = SkipExtParts(list); !p->IsEnd() && p->GetClockWord() < to; p = p->NextMain()) {
    if (p->GetClockWord() < from) continue;
    // Only launches have a track field.
    if (track > 0 && !(p->IsLaunch() && GetLaunchTrackField(p) == track)) continue;
    p->SetSelected(false);
    ++count;
  }
  return count;
}

std::int32_t CSong::SelectEvent(std::int32_t table, std::int32_t ref, CEv* event, std::int32_t mode,
                                bool force) {
  if (table == kTableSequences) FlushSongChangeAccumulator(this);
  // An extension part, and the end marker, count as no event.
  if (event != nullptr && (event->IsExt() || event->IsEnd())) event = nullptr;
  std::int32_t count;
  if ((mode & kSelectToggle) != 0 && (mode & kSelectExtend) == 0) {
    if (event == nullptr) return 0;
    event->ToggleSelected();
    count = 1;
  } else {
    if (event != nullptr && event->IsSelected() && !force) return 0;
    count = UnselectEvents(GetEntryEvents(table, ref));
    if (event != nullptr) {
      event->SetSelected(true);
      ++count;
    }
  }
  // Without an event the deselections noted above are the change to report.
  if (event != nullptr) NoteSelectionChange(event);
  SelectionState& s = Selection();
  if (s.GlobalEditMode == 1) s.SelectionCount = count;
  return count;
}

std::int32_t SelectEventInCurrentSeq(CEv* event, std::int32_t mode) {
  EditorWindowInfo info;
  CSong* song = CurrentSong();
  if (!GetCurrentEditorWindow(&info) || song == nullptr) return 0;
  ResolvePendingTrackRef();
  const std::int32_t count =
      song->SelectEvent(kTableSequences, info.shownSeqRef, event, mode, false);
  FlushSelectionNotify();
  return count;
}

std::int32_t SelectEventInCurrentSeqDefault(CEv* event) {
  return SelectEventInCurrentSeq(event, Selection().DefaultSelectionMode);
}

std::int32_t SelectEventInWindow(CEv* event, std::int32_t mode, bool extend) {
  EditorWindowInfo info;
  CSong* song = CurrentSong();
  if (!GetCurrentEditorWindow(&info) || song == nullptr) return 0;
  if (mode == kSelectExtend && event != nullptr && extend) {
    CEv* list = song->GetEntryEvents(info.table, info.shownSeqRef);
    if (CEv* first = FindSelectedEv(list, -1, 0)) {
      // Both ends included, in list order, whichever comes first.
      CEv* from = first < event ? first : event;
      CEv* to = first < event ? event : first;
      for (CEv* p = SkipExtParts(from); !p->IsEnd() && p <= to; p = p->NextMain()) {
        p->SetSelected(true);
      }
      RefreshWindowSelection();
      return 1;
    }
  }
  const std::int32_t count = song->SelectEvent(info.table, info.shownSeqRef, event, mode, extend);
  if (count == 0) return 0;
  SelectionState& s = Selection();
  const std::uint32_t code = info.windowKind == kSelectionWindowKind156
                                 ? kSelectionChangedMsgKind156
                                 : kSelectionChangedMsg;
  PostSelectionMessage(code, s.NoTargetFlag ? nullptr : info.window, info.shownSeqRef,
                       s.LastChangedEv, s.PrevChangedEv);
  ClearSelectionMemory();
  return count;
}

// --- ranges ---

std::int32_t SelectEventsInClockRange(std::int32_t table, std::int32_t ref, std::int64_t from,
                                      std::int64_t to, std::int32_t track, bool toggle, bool notify,
                                      bool use_length) {
  CSong* song = CurrentSong();
  SelectionState& s = Selection();
  s.RangeChangedCount = 0;
  NoteSelectionChange(nullptr);
  if (song == nullptr) return 0;
  CEv* list = song->GetEntryEvents(table, ref);
  const std::int32_t mask = TrackSelectionMask(song, table, ref, track);
  const std::int32_t rate = SongSampleRate(song);
  std::int32_t changed = 0;
  std::int32_t result = 0;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    bool inside;
    bool left_alone = false;
    if (p->IsLaunch()) {
      if (track != 0 && track != GetLaunchTrackField(p)) {
        left_alone = (LaunchGroupTest(mask, p) & 0x10000) != 0;
        inside = false;
      } else {
        const std::int64_t start = GetLaunchDisplayStart(p);
        std::int64_t end = ClockAdd(start, p->GetRegionLength());
        if (use_length && p->HasLength()) end = ClockAdd(end, p[3].ReadPartLength());
        if (end > start) end = ClockSub(end, 2 * PositionAfterSampleTime(end, 1, rate));
        if (ClockLow(from) < 0x10000) end = MakeClock(ClockHigh(end), 0);
        inside = start < to && (from <= start || end > from);
      }
    } else {
      const std::int64_t position = p->GetPosition();
      inside = from <= position && position < to;
    }
    if (left_alone) {
      // neither inside nor outside: untouched
    } else if (inside) {
      if (!s.KeepRangeFlag && (toggle || !p->IsSelected())) {
        p->ToggleSelected();
        ++changed;
        NoteSelectionChange(p);
      }
    } else if (!toggle) {
      if (LaunchedTakeFolder(p) != nullptr) DeselectEventsOf(p->GetLaunchSeq(), false);
      if (p->IsSelected()) {
        p->SetSelected(false);
        ++changed;
        NoteSelectionChange(p);
      }
    }
    if (p->IsSelected()) ++result;
  }
  if (notify) FlushSelectionNotify();
  s.RangeChangedCount = changed;
  return result;
}

std::int32_t KeepSelectionInRange(std::int32_t table, std::int32_t ref, std::int64_t from,
                                  std::int64_t to, std::int32_t track, bool notify) {
  struct FlagScope {
    FlagScope() { Selection().KeepRangeFlag = true; }
    ~FlagScope() { Selection().KeepRangeFlag = false; }
  } scope;
  return SelectEventsInClockRange(table, ref, from, to, track, false, notify, false);
}

// --- the selection-change memory ---

void NoteSelectionChange(CEv* event) noexcept {
  SelectionState& s = Selection();
  if (event == nullptr) {
    ClearSelectionMemory();
    return;
  }
  if (s.PrevChangedEv == nullptr) {
    s.PrevChangedEv = s.LastChangedEv;
    s.LastChangedEv = event;
  } else {
    s.LastChangedEv = nullptr;  // several events changed
  }
  if (event->IsLaunch()) event->SetFlagBit6(true);
}

bool SelectionChangePending() noexcept {
  const SelectionState& s = Selection();
  return s.LastChangedEv != nullptr || s.PrevChangedEv != nullptr;
}

void FlushSelectionNotify() {
  if (!SelectionChangePending()) return;
  const SelectionState& s = Selection();
  PostSelectionToWindow(kSelectionChangedMsg, s.LastChangedEv, s.PrevChangedEv);
  ClearSelectionMemory();
}

void FlushSelectionNotifyTo(std::int32_t seq_ref) {
  if (!SelectionChangePending()) return;
  const SelectionState& s = Selection();
  PostSelectionMessage(kSelectionChangedMsg, CurrentWindowTarget(), seq_ref, s.LastChangedEv,
                       s.PrevChangedEv);
  ClearSelectionMemory();
}

std::intptr_t FlushSelectionNotifyCode(std::uint32_t code, std::int32_t value) {
  if (!SelectionChangePending()) return static_cast<std::intptr_t>(code);
  const SelectionState& s = Selection();
  UMESSAGE* posted =
      PostSelectionMessage(code, CurrentWindowTarget(), value, s.LastChangedEv, s.PrevChangedEv);
  ClearSelectionMemory();
  return reinterpret_cast<std::intptr_t>(posted);
}

void FlushSelectionNotifyWin(void* window, std::int32_t value) {
  FlushSelectionNotifyMsg(kSelectionChangedMsg, window, value);
}

void FlushSelectionNotifyMsg(std::uint32_t code, void* target, std::int32_t value) {
  if (!SelectionChangePending()) return;
  const SelectionState& s = Selection();
  PostSelectionMessage(code, target, value, s.LastChangedEv, s.PrevChangedEv);
  ClearSelectionMemory();
}

bool IsTrackExactlySelected(std::int32_t seq_ref, std::int32_t track) noexcept {
  CSeq* seq = CurrentSongSeq(seq_ref);
  if (seq == nullptr || !seq->IsFolder()) return false;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(seq)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if ((GetLaunchTrackField(p) == track) != p->IsSelected()) return false;
  }
  return true;
}

std::int32_t SelectEventsInClockRange(std::int32_t folder, std::int32_t track, std::int64_t from,
                                      std::int64_t to) {
  const auto& hook = Engine().Hooks.SelectEventsInClockRange;
  if (hook) return hook(folder, track, from, to);
  return SelectEventsInClockRange(kTableSequences, folder, from, to, track, false, false, false);
}

}  // namespace pdx
