#include "song/event_search.h"

#include "base/endian.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

// Walks the main parts from `p` (extension parts are never matched) and
// returns the first one the predicate accepts, or null at the end marker.
template <typename Pred>
CEv* Scan(CEv* p, Pred&& pred) noexcept {
  if (p == nullptr) return nullptr;
  p = SkipExtParts(p);
  while (!p->IsEnd()) {
    if (pred(p)) return p;
    p = p->NextMain();
  }
  return nullptr;
}

}  // namespace

// --- iterators ---

void CEvIter::Next() noexcept {
  if (ev_ == nullptr || ev_->IsEnd()) return;
  ++ev_;
  SkipExt();
}

void CEvIter::SkipExt() noexcept {
  while (ev_ != nullptr && !ev_->IsEnd() && ev_->IsExt()) ++ev_;
}

CEv* CEvIter::NextLaunch() noexcept {
  if (AtEnd()) return ev_;
  Next();
  while (!ev_->IsEnd() && !ev_->IsLaunch()) Next();
  return ev_;
}

void AdvanceToNextLaunch(CEv** event) noexcept {
  CEvIter it(*event);
  *event = it.NextLaunch();
}

// --- readers ---

std::int16_t GetLaunchTrackField(const CEv* launch) noexcept {
  return base::LoadBES16(launch[1].bytes + 2);
}

std::int32_t GetMagicId(CEv* event) noexcept {
  for (CEv* part = event + 1; part->IsExt(); ++part) {
    if (part->bytes[0] == Type_Magic) {
      const auto high =
          static_cast<std::uint32_t>(static_cast<std::int32_t>(base::LoadBES16(part->bytes + 2)));
      return static_cast<std::int32_t>((high << 16) | base::LoadBE16(part->bytes + 8));
    }
  }
  return 0;
}

CSeq* CurrentSongSeq(std::int32_t seq_ref) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetSeqOrNull(seq_ref) : nullptr;
}

CSeq* LaunchedTakeFolder(const CEv* launch) noexcept {
  if (!launch->IsMidiLaunch()) return nullptr;
  CSeq* seq = CurrentSongSeq(launch->GetLaunchSeq());
  return seq != nullptr && seq->IsTakeFolder() ? seq : nullptr;
}

std::int32_t GetParentSequence(std::int32_t seq_ref) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr || seq_ref < 0 || song->GetSeqOrNull(seq_ref) == nullptr) return -1;
  const auto holds = [&](std::int32_t folder_ref) {
    if (folder_ref == seq_ref) return false;
    CSeq* folder = song->GetSeqOrNull(folder_ref);
    if (folder == nullptr || !folder->IsFolder()) return false;
    return FindLaunchOfSeqIn(GetSeqEvents(folder), seq_ref) != nullptr;
  };
  // The root first: it holds the song's main sequences.
  const std::int32_t root = song->RootFolderRef();
  if (holds(root)) return root;
  const std::int32_t slots = song->SlotCount(kTableSequences);
  for (std::int32_t i = 0; i < slots; ++i) {
    if (4 * i != root && holds(4 * i)) return 4 * i;
  }
  return -1;
}

// --- searches ---

CEv* FindEvByStatus(CEv* list, std::int32_t status) noexcept {
  return Scan(list, [&](const CEv* p) { return p->GetStatus() == status; });
}

CEv* FindMidiLaunch(CEv* list) noexcept {
  return Scan(list, [](const CEv* p) { return p->IsMidiLaunch(); });
}

CEv* FindAudioLaunch(CEv* list) noexcept {
  return Scan(list, [](const CEv* p) { return p->IsAudioLaunch(); });
}

CEv* FindEvByStatusType(CEv* list, std::int32_t family) noexcept {
  return Scan(list, [&](const CEv* p) { return (p->GetStatus() & 0xF0) == family; });
}

CEv* FindLaunchWithSeq(CEv* list) noexcept {
  return Scan(list, [](const CEv* p) { return p->IsLaunch() && p->GetLaunchSeq() >= 0; });
}

CEv* FindLaunchByTrackRef(CEv* list, std::int32_t n) noexcept {
  return Scan(list, [&](const CEv* p) { return p->IsLaunch() && -GetLaunchTrackField(p) == n; });
}

CEv* FindSelectedLaunchOnTrack(CEv* list, std::int32_t n) noexcept {
  return Scan(list, [&](const CEv* p) {
    return p->IsLaunch() && p->IsSelected() && -GetLaunchTrackField(p) == n;
  });
}

CEv* FindSelectedMidiLaunchOnTrack(CEv* list, std::int32_t n) noexcept {
  return Scan(list, [&](const CEv* p) {
    return p->IsMidiLaunch() && p->IsSelected() && -GetLaunchTrackField(p) == n;
  });
}

CEv* FindMidiLaunchOnObject(CEv* list, const CInstCommon* object) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  return Scan(list, [&](const CEv* p) {
    if (!p->IsMidiLaunch()) return false;
    const std::int32_t word = p->GetLaunchObject();
    return word >= 0 && song->GetEnvObject(word) == object;
  });
}

CEv* FindLaunchWithObject(CEv* list, std::int32_t object_word) noexcept {
  if (list == nullptr) return nullptr;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (p->GetClockWord() >= kEndClock) return nullptr;
    if (p->IsLaunch() && p->GetLaunchObject() == object_word) return p;
  }
  return nullptr;
}

CEv* FindLaunchOfSeqIn(CEv* list, std::int32_t seq_ref) noexcept {
  if (seq_ref < 0) return nullptr;
  return Scan(list,
              [&](const CEv* p) { return p->IsLaunch() && GetLaunchSeqChecked(p) == seq_ref; });
}

CEv* FindMidiLaunchOfSeqIn(CEv* list, std::int32_t seq_ref) noexcept {
  if (seq_ref < 0) return nullptr;
  return Scan(list,
              [&](const CEv* p) { return p->IsMidiLaunch() && p->GetLaunchSeq() == seq_ref; });
}

namespace {

CEv* FindLaunchOfSeqVia(std::int32_t seq_ref, CEv* (*find)(CEv*, std::int32_t) noexcept) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr || seq_ref < 0 || song->GetSeqOrNull(seq_ref) == nullptr) return nullptr;
  const std::int32_t parent = GetParentSequence(seq_ref);
  Engine().LastParentSeqRef = parent;
  if (parent < 0) return nullptr;
  CSeq* folder = song->GetSeqOrNull(parent);
  return folder != nullptr ? find(GetSeqEvents(folder), seq_ref) : nullptr;
}

}  // namespace

CEv* FindLaunchOfSeqRef(std::int32_t seq_ref) noexcept {
  return FindLaunchOfSeqVia(seq_ref, &FindLaunchOfSeqIn);
}

CEv* FindLaunchOfSeq(std::int32_t seq_ref) noexcept {
  return FindLaunchOfSeqVia(seq_ref, &FindMidiLaunchOfSeqIn);
}

CEv* FindEvByMagic(CEv* list, std::int32_t identifier) noexcept {
  return Scan(list, [&](CEv* p) {
    for (CEv* part = p + 1; part->IsExt(); ++part) {
      if (part->bytes[0] == Type_Magic) return GetMagicId(p) == identifier;
    }
    return false;
  });
}

CEv* FindTwinEvent(CEv* list, const CEv* event) noexcept {
  if (list == nullptr || event == nullptr) return nullptr;
  const std::int64_t clock = event->GetClockWord();
  if (ClockHigh(clock) > 0x3FFFFFFE) return nullptr;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    const std::int64_t word = p->GetClockWord();
    if (word > clock) return nullptr;
    if (word == clock && p->GetMB1() == event->GetMB1() && p->bytes[12] == event->bytes[12]) {
      return p;
    }
  }
  return nullptr;
}

CEv* FindEvBefore(CEv* list, std::int64_t clock, std::int32_t status, std::int32_t mask,
                  std::int32_t data1, std::int32_t data2) noexcept {
  if (list == nullptr) return nullptr;
  if (clock > kEndClock) clock = kEndClock;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (p->GetPosition().value >= clock) return nullptr;
    if ((p->GetStatus() & mask) != status) continue;
    if (data1 >= 0 && p->bytes[11] != data1) continue;
    if (data2 >= 0 && p->bytes[12] != data2) continue;
    return p;
  }
  return nullptr;
}

CEv* FindLaunchCovering(CEv* list, std::int32_t n, std::int64_t song_clock) noexcept {
  if (list == nullptr || ClockHigh(song_clock) > 0x3FFFFFFE) return nullptr;
  const CSong* song = CurrentSong();
  const std::int64_t start = song != nullptr ? song->SongStart() : kSongStartClock;
  // Compares like the clock word of a MIDI launch at that position.
  const std::int64_t pos = ClockSub(ClockAdd(song_clock, start), kSongStartClock) | 0x20;
  for (CEv* p = FindLaunchByTrackRef(list, n); p != nullptr;
       p = FindLaunchByTrackRef(p->NextMain(), n)) {
    if (p->GetClockWord() > pos) return nullptr;
    const std::int64_t launch_start = p->GetPosition();
    if (launch_start <= pos && ClockAdd(launch_start, p->GetRegionLength()) >= pos) return p;
  }
  return nullptr;
}

CEv* FindInsertPoint(CEv* list, std::int64_t* clock) noexcept {
  *clock = static_cast<std::int64_t>(static_cast<std::uint64_t>(*clock) | 0xFFFFu);
  if (*clock < 0 || (ClockHigh(*clock) == 0 && ClockLow(*clock) <= 0x00FEFFFFu)) return list;
  if (ClockHigh(*clock) > 0x3FFFFFFE) *clock = MakeClock(0x3FFFFFFE, 0);
  if (list == nullptr) return nullptr;
  CEv* p = SkipExtParts(list);
  if (p->GetClockWord() > *clock) return p;
  CEv* last = p;
  for (p = p->NextMain(); !p->IsEnd() && p->GetClockWord() <= *clock; p = p->NextMain()) last = p;
  return last;
}

CEv* FindSelectedEv(CEv* list, std::int32_t status, std::int32_t flags) noexcept {
  if (list == nullptr) return nullptr;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (p->IsSelected() && (status == -1 || p->GetStatus() == status)) return p;
    if ((flags & kFindSelInFolder) != 0) {
      if (CEv* hit = FindSelectedEvInFolder(p, status, (flags & kFindSelCountMode) != 0 ? 1 : 0)) {
        return hit;
      }
    }
    if ((flags & kFindSelFolderLaunch) != 0 && p->IsMidiLaunch()) {
      CSeq* seq = CurrentSongSeq(p->GetLaunchSeq());
      if (seq != nullptr && seq->HasSelectedEvents()) return p;
    }
  }
  return nullptr;
}

CEv* FindSelectedEvInFolder(CEv* launch, std::int32_t status, std::int32_t count_mode) noexcept {
  CSeq* folder = LaunchedTakeFolder(launch);
  if (folder == nullptr || (folder->GetFlagWord544() & 0x20) == 0) return nullptr;
  const std::int32_t n = folder->CountTracks(count_mode ^ 1);
  for (CEv* hit = FindSelectedEv(GetSeqEvents(folder), status, 0); hit != nullptr;
       hit = FindSelectedEv(hit->NextMain(), status, 0)) {
    if (hit->IsLaunch() && static_cast<std::uint16_t>(GetLaunchTrackField(hit)) <= n) return hit;
  }
  return nullptr;
}

CEv* FindSelectedFamilyDeep(CEv* list, std::int32_t family, bool recurse) noexcept {
  if (list == nullptr) return nullptr;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (p->IsSelected() && (p->GetStatus() & 0xF0) == family) return p;
    if (recurse) {
      if (CSeq* folder = LaunchedTakeFolder(p)) {
        if (CEv* hit = FindSelectedFamilyDeep(GetSeqEvents(folder), family, false)) return hit;
      }
    }
  }
  return nullptr;
}

CEv* FindSelectedMidiLaunchDeep(CEv* list) noexcept {
  return FindSelectedFamilyDeep(list, 0x20, true);
}

CEv* FindNextSelectedLaunchWithSeq(CEv* list, bool any) noexcept {
  for (CEv* p = FindSelectedFamilyDeep(list, 0x20, false); p != nullptr;
       p = FindSelectedFamilyDeep(p->NextMain(), 0x20, false)) {
    const std::int32_t ref = p->GetLaunchSeq();
    if (ref < 0) continue;
    if (any) return p;
    CSeq* seq = CurrentSongSeq(ref);
    if (seq == nullptr || !seq->IsTakeFolder()) return p;
  }
  return nullptr;
}

CEv* FindNextSelectedAudioLaunch(CEv* list) noexcept {
  for (CEv* p = FindSelectedFamilyDeep(list, 0x20, false); p != nullptr;
       p = FindSelectedFamilyDeep(p->NextMain(), 0x20, false)) {
    if (p->IsAudioLaunch()) return p;
  }
  return nullptr;
}

CEv* FindFirstSelectedMidiLaunch(CEv* list) noexcept {
  return Scan(list, [](const CEv* p) { return p->IsSelected() && p->IsMidiLaunch(); });
}

std::int64_t FirstSelectedClock(CEv* list) noexcept {
  const CEv* p = Scan(list, [](const CEv* e) { return e->IsSelected(); });
  return p != nullptr ? p->GetClockWord() : kSongStartClock;
}

CEv* LastSelectedEv(CEv* list) noexcept {
  CEv* last = nullptr;
  if (list == nullptr) return nullptr;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (p->IsSelected()) last = p;
  }
  return last;
}

bool CSeq::HasSelectedEvents() noexcept {
  if (!IsTakeFolder()) return false;
  CEv* p = FirstLaunchFrom(GetSeqEvents(this));
  while (!p->IsEnd()) {
    if (p->IsSelected()) return true;
    AdvanceToNextLaunch(&p);
  }
  return false;
}

CEv* FindOrAddEvent(CSeq* seq, std::int64_t clock, std::int32_t status, std::int32_t mask,
                    std::int32_t data1, std::int32_t data2, std::int32_t extra_parts) {
  if (seq == nullptr || extra_parts < 0) return nullptr;
  if (mask != 0) {
    if (CEv* hit = FindEvBefore(GetSeqEvents(seq), kEndClock, status, mask, data1, data2)) {
      return hit;
    }
  }
  CEv* at = SkipEventsBefore(GetSeqEvents(seq), clock);
  {
    SongEditScope edit;
    if (InsertEvents(at->bytes, extra_parts + 1) != 0) return nullptr;
  }
  at->Init(1);
  at->SetPositionAndStatus(clock, static_cast<std::uint8_t>(status & 255));
  at->SetMB1(static_cast<std::int16_t>(data1 < 0 ? 0 : data1));
  base::StoreBE32(at->bytes + 12, data2 < 0 ? 0u : static_cast<std::uint32_t>(data2 & 255) << 24);
  for (std::int32_t i = 1; i <= extra_parts; ++i) at[i].InitExtPart(Type_PrivateExtEv);
  return at;
}

std::int32_t GetLaunchSeqChecked(const CEv* launch) {
  if (const auto& hook = Engine().Hooks.Project.GetLaunchSeqChecked) return hook(launch);
  if (launch == nullptr || !launch->IsLaunch()) return -1;
  const std::int32_t ref = launch->GetLaunchSeq();
  return (ref & ~0x7FFC) == 0 ? ref : -1;
}

}  // namespace pdx
