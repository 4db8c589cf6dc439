#include "core/new_song_contents.h"

#include "base/alerts.h"
#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "base/system_log.h"
#include "song/signatures.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/track_list.h"

namespace pdx {

namespace {

// The object type byte and kinds the default tracks look at.
constexpr int kEnvObjectType = 81;
constexpr std::uint8_t kMultiInstrumentKind = 18;

std::uint8_t EnvObjectKind(CSong* song, std::int32_t ref) {
  const std::uint8_t* object = EnvObjectBytes(song->GetEnvObject(ref));
  return object != nullptr ? object[kEnvObjectType] : 0;
}

// Appends one track whose object reference steps on from `ref`.
bool AppendDefaultTrack(CSong* song, std::int32_t folder, std::int32_t& ref) {
  const std::int32_t number = InsertTrackRecord(folder, -1, 0);
  if (number < 0) return false;
  ref += 4;
  if (EnvObjectKind(song, ref) == kMultiInstrumentKind) ref += 4;
  if (CTrackEntry* entry = song->GetSeqTrack(folder, number)) entry->SetEnvObject(ref);
  return true;
}

// The engine's millisecond clock, limited to 31 bits.
std::uint32_t MilliClock() {
  return base::MillisecondsNow() & 0x7FFFFFFFu;
}

}  // namespace

void ResetSongForNewContents(std::int32_t root_mode, std::int32_t converted) {
  EngineState& e = Engine();
  if (e.PlayingSong.load() != nullptr && e.CurrentSong == nullptr) {
    DetachSequencerSong();
    base::SystemLog("Severe Error! Restart Program. (z!=v)");
  }
  if (e.CurrentSong != nullptr && e.CurrentSong == e.PlayingSong.load()) {
    DetachSequencerSong();
    base::SystemLog("Severe Error! Restart Program. (z==v)");
  }
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  SongEditScope edit;
  song->Init(root_mode, converted);
  if (std::uint8_t* object = FindEnvObjectOfKind(3)) {
    object[80] = 0x80;
    base::StoreBES16(object + 148, 307);
  }
}

void MakeNewSongContents(std::int32_t root_mode, std::int32_t converted) {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  SongEditScope edit;
  ResetSongForNewContents(converted, 0);
  NewSongTransportDefaults();
  ResetSignatures();
  EnsureScoreStyles();
  CheckTempoList();
  EnsureEventDefinitions();
  ScoreLoadFixup(0);
  MakeTrashFolder();
  MakeRootFolder(root_mode);
  song->SetWord(song_header::kCurrentTrack, static_cast<std::uint32_t>(Engine().TrackObjectStart));
  const std::int64_t start =
      ClockSub(song->Clock(song_header::kRootLaunchPosition), kSongStartClock);
  FindSequenceEventAt(song->RootFolderRef(), ClockHigh(start), ClockLow(start));
}

CEv* MakeTrashFolder() {
  CSong* song = CurrentSong();
  if (song == nullptr || song->CheckEntry(kTableSequences, 0) < 2) return nullptr;
  CSeq* trash = GetOrCreateSequence(0);
  if (trash == nullptr || trash == song->SentinelSeq()) return nullptr;
  InsertTrackRecord(0, -1, 0);
  trash = song->GetSeq(0);
  trash->SetKindFlags(CSeq::kKindFolder);
  trash->SetLocalizedName("TRASH");
  return FindSequenceEventAt(0, 0x3FFE3DFF, 0);
}

std::int32_t MakeUndoFolder(std::int32_t count, std::int32_t mode) {
  const std::int32_t folder = CreateNamedFolder("Undo");
  AddDefaultTracks(folder, count, mode, 60);
  return folder;
}

std::int32_t MakeRootFolder(std::int32_t mode) {
  if (mode == 0) return CreateNamedFolder("Root");
  if (mode == 10) return MakeUndoFolder(0, 0);
  return mode;
}

void AddDefaultTracks(std::int32_t folder, std::int32_t count, std::int32_t mode,
                      std::int32_t step) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  e.TrackObjectStart = 1;
  std::int32_t ref = step;
  for (std::int32_t i = 0; i < count && e.SongMemError == 0; ++i) {
    if (!AppendDefaultTrack(song, folder, ref)) break;
  }
  if (mode != 0) {
    std::int32_t first = -4;
    AppendDefaultTrack(song, folder, first);
    std::int32_t second = 8;
    AppendDefaultTrack(song, folder, second);
  }
  if (InsertTrackRecord(folder, 1, 0) >= 1) {
    if (CTrackEntry* entry = song->GetSeqTrack(folder, 1)) {
      entry->SetEnvObject(e.DefaultTrackObjectRef - (e.AudioTrackCount == 0 ? 4 : 0));
    }
  }
  if (count >= 16 && e.DefaultInstrumentRef != 0) {
    const std::int32_t root = song->RootFolderRef();
    for (std::int32_t i = 0; i < 16; ++i) {
      if (CTrackEntry* entry = song->GetSeqTrack(root, e.TrackObjectStart + i)) {
        entry->SetEnvObject(e.DefaultInstrumentRef + 4 * i);
      }
    }
    e.DefaultInstrumentRef = 0;
  }
}

CEv* CreateTempoEvent(std::int32_t list, std::int64_t position, std::int32_t smpte_time,
                      std::int32_t tempo, std::int32_t third_value, std::int32_t flags) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return nullptr;
  e.TempoListRefWord = list;
  e.TempoEditDeadline = MilliClock() + 2000;
  std::uint8_t* block = GetOrCreateSongObject(kTableTempo, list, 0);
  if (block == nullptr || block == song->Sentinel()) return nullptr;
  CEv* first = song->BlockEvents(block);
  CEv* end = song->FindEndEvent(first);
  if (end == nullptr) return nullptr;
  for (CEv* ev = first; ev < end; ++ev) {
    if (!ev->IsExt()) ev->SetSelected(false);
  }
  // Behind the events already at the position.
  CEv* at = SkipExtParts(first);
  while (at < end && (at->IsExt() || at->GetPosition() <= TPureClock(position))) ++at;
  (void)flags;  // the insertion flag (low 16 bits) is the region commands' business
  if (InsertEvents(at->bytes, 2) != 0) return nullptr;
  if (tempo < kSmallestNewTempo) {
    DoAlert(1, kTempoTooSmallAlert);
    tempo = kSmallestNewTempo;
  }
  at->InitTempoEvent(position, smpte_time, tempo, third_value);
  at->SetSelected(true);
  return at;
}

void CheckTempoList() {
  CSong* song = CurrentSong();
  if (CheckSongEntry(kTableTempo, 0) != 3) return;
  const std::int32_t tempo = song != nullptr
                                 ? static_cast<std::int32_t>(song->Word(song_header::kFixedTempo))
                                 : kDefaultFixedTempo;
  if (CEv* ev = CreateTempoEvent(0, kSongStartClock, 0, tempo, 0, 2)) ev->SetSelected(false);
}

void SendEventToObjectLocked(std::uint8_t* object, std::uint8_t status, std::int16_t value,
                             std::uint8_t data) {
  CSong* song = CurrentSong();
  if (song != nullptr && song->EditMark() == -1) return;
  CEv list[2];
  list[0].Init(1);
  list[0].SetStatus(status);
  list[0].SetMB1(value);
  list[1].InitEndMarker();
  list[0].SetMB2(static_cast<std::uint32_t>(data) << 24);
  const std::int8_t mark = song != nullptr ? song->EditMark() : 1;
  MarkSongEditOpen(song);
  DispatchEventToObject(list, object);
  if (mark >= 1) {
    MarkSongEditClosed(song);
  } else {
    EndSongEdit();
  }
}

void RaiseObjectMinimums() {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  const std::int32_t slots = song->SlotCount(kTableEnvObjects);
  for (std::int32_t i = 0; i < slots; ++i) {
    std::uint8_t* object = song->GetEntryRaw(kTableEnvObjects, 4 * i);
    if (object == nullptr || object[kEnvObjectType] != 6) continue;
    if ((object[670 + 7] & 0x80) != 0) continue;
    const std::int16_t value = base::LoadBES16(object + 680);
    if (value < 48 && value != 46) base::StoreBES16(object + 680, 48);
  }
}

}  // namespace pdx
