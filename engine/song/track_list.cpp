#include "song/track_list.h"

#include <cstring>

#include "base/alerts.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "song/event_selection.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"

namespace pdx {

namespace {

constexpr int kEntrySize = CSeq::kTrackEntrySize;

// The folder block of the current song, or null (never the sentinel).
CSeq* FolderBlock(std::int32_t folder) {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetSeqOrNull(folder) : nullptr;
}

}  // namespace

CTrackEntry* GetTrackRec(std::int32_t seq_ref, std::int32_t n) {
  const CSong* song = CurrentSong();
  return song != nullptr ? song->GetSeqTrack(seq_ref, n) : nullptr;
}

CTrackEntry* GetTrackRecPlaying(std::int32_t seq_ref, std::int32_t n) {
  const CSong* song = Engine().PlayingSong.load();
  return song != nullptr ? song->GetSeqTrack(seq_ref, n) : nullptr;
}

std::int32_t GetTrackObjectIDPacked(std::int32_t packed) {
  const CTrackEntry* entry = GetTrackRec(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(packed) >> 16), packed & 0xFFFF);
  return entry != nullptr ? entry->GetEnvObject() : 0;
}

std::int32_t GetTrackObjectByIndex(CSeq* folder, std::int32_t index) {
  const CTrackEntry* entry = folder != nullptr ? folder->GetTrackEntry(index) : nullptr;
  return entry != nullptr ? entry->GetEnvObject() : 0;
}

void InitTrackEntry(CTrackEntry* entry, std::int32_t object) {
  std::memset(entry->bytes, 0, sizeof entry->bytes);
  entry->bytes[0] = 1;
  entry->bytes[2] = 16;
  entry->SetEnvObject(object);
}

std::int32_t InsertTrackRecord(std::int32_t folder, std::int32_t position, std::int32_t object) {
  CSong* song = CurrentSong();
  CSeq* seq = song != nullptr ? GetOrCreateSequence(folder) : nullptr;
  if (seq == nullptr || seq == song->SentinelSeq()) return -1;
  const auto count = static_cast<std::int32_t>(seq->GetTrackBytes() / kEntrySize);
  const bool inside = position >= 1 && position <= count;
  const std::int32_t number = inside ? position : count + 1;
  std::uint8_t* at = seq->bytes + CSeq::kFirstTrack + (number - 1) * kEntrySize;
  if (SongMemInsert(at, kEntrySize) != 0) return -1;
  auto* entry = reinterpret_cast<CTrackEntry*>(at);
  if (count > 0) {
    // A copy of its neighbour, with the per-track state cleared.
    const std::uint8_t* neighbour = inside ? at + kEntrySize : at - kEntrySize;
    std::memmove(entry->bytes, neighbour, kEntrySize);
    entry->SetMuteBit(false);
    entry->SetFlag3Bit3(false);
    entry->SetContinuation(false);
    entry->bytes[2] &= static_cast<std::uint8_t>(~0x20);
    entry->bytes[3] &= static_cast<std::uint8_t>(~0x04);
    entry->SetNameRef(0);
  } else {
    InitTrackEntry(entry, object);
  }
  seq->AddHeaderSize(kEntrySize);
  seq->AddTrackBytes(kEntrySize);
  RefreshSongPointersOf(song);
  return number;
}

std::int32_t InsertTrackForObject(std::int32_t folder, std::int32_t position, std::int32_t object) {
  CSong* song = CurrentSong();
  if (song == nullptr) return -1;
  SongEditScope edit;
  const std::int32_t number = InsertTrackRecord(folder, position, object);
  if (number < 0) return number;
  if (object >= 0) {
    CTrackEntry* entry = song->GetSeqTrack(folder, number);
    entry->SetEnvObject(object);
    entry->bytes[0] = 0;
    std::memset(entry->bytes + 2, 0, 6);
  }
  const std::int32_t count = song->GetSeq(folder)->CountTracks(0);
  for (std::int32_t track = count - 1; track >= number; --track)
    ShiftTrackLaunches(folder, track, track + 1, 1);
  RefreshSongPointers();
  Engine().SongStateWord |= 1;
  const auto current_folder = static_cast<std::int32_t>(song->Word(song_header::kCurrentFolder));
  const auto current_track = static_cast<std::int32_t>(song->Word(song_header::kCurrentTrack));
  if (folder == current_folder && number <= current_track) {
    SetCurrentTrack(static_cast<std::int16_t>(current_track + 1), folder, 0);
  }
  return number;
}

void CopyTrackEntry(std::int32_t source_folder, std::int32_t source_track,
                    std::int32_t destination_folder, std::int32_t destination_track) {
  const CTrackEntry* source = GetTrackRec(source_folder, source_track);
  CTrackEntry* destination = GetTrackRec(destination_folder, destination_track);
  if (source == nullptr || destination == nullptr) return;
  std::memmove(destination->bytes, source->bytes, kEntrySize);
  destination->SetNameRef(0);
  destination->bytes[2] &= static_cast<std::uint8_t>(~0x10);
}

void RemoveAllTracks(std::int32_t folder) {
  CSeq* seq = FolderBlock(folder);
  if (seq == nullptr || !seq->IsFolder()) return;
  const std::uint32_t bytes = seq->GetTrackBytes();
  if (bytes == 0) return;
  if (SongMemInsert(seq->bytes + CSeq::kFirstTrack, -static_cast<std::int32_t>(bytes)) != 0) return;
  seq->AddHeaderSize(-static_cast<std::int32_t>(bytes));
  seq->SetTrackBytes(0);
}

std::int32_t CopyTrackList(std::int32_t source_folder, std::int32_t destination_folder) {
  CSong* song = CurrentSong();
  CSeq* destination = FolderBlock(destination_folder);
  CSeq* source = FolderBlock(source_folder);
  if (song == nullptr || destination == nullptr || source == nullptr || !destination->IsFolder())
    return -1;
  const std::uint32_t bytes = source->GetTrackBytes();
  if (bytes == 0) return 0;
  const std::int32_t result =
      SongMemInsert(destination->bytes + CSeq::kFirstTrack, static_cast<std::int32_t>(bytes));
  if (result != 0) return result;
  source = FolderBlock(source_folder);
  destination = FolderBlock(destination_folder);
  std::memmove(destination->bytes + CSeq::kFirstTrack, source->bytes + CSeq::kFirstTrack, bytes);
  destination->AddHeaderSize(static_cast<std::int32_t>(bytes));
  // Entries the destination already had stay in front of the events.
  destination->SetTrackBytes(destination->GetTrackBytes() + bytes);
  return 0;
}

std::int32_t DeleteTrackEntry(std::int32_t folder, std::int32_t track, bool quiet) {
  CSong* song = CurrentSong();
  CSeq* seq = FolderBlock(folder);
  if (song == nullptr || seq == nullptr) return -1;
  const auto count = static_cast<std::int32_t>(seq->GetTrackBytes() / kEntrySize);
  if (count == 0) {
    if (!quiet) DoAlert(3, kNothingToDeleteAlert);
    return -1;
  }
  if (track < 1 || track > count) track = count;
  CTrackEntry* entry = song->GetSeqTrack(folder, track);
  // The chosen entry's identifying part, to find it again afterwards.
  std::uint8_t key[16];
  std::memcpy(key, entry->bytes + CTrackEntry::kKeyPart, sizeof key);
  if (!entry->IsContinuation() && !seq->IsTakeFolder()) {
    song->PurgeSeqEvents(kTableSequences, folder, false);
    if (SelectEventsInClockRange(folder, track, kSongStartClock, kEndClock) > 0) {
      ProcessUMessages();
      if (ProcessSelectedLaunches(folder, 1) != 0) return -1;
      UpdateSeqFromLaunches(folder, 0);
    }
    seq = FolderBlock(folder);
    if (seq == nullptr) return -1;
  }
  // The entry is found again by its identifying part. The chosen position
  // comes first: entries made as copies of a neighbour share the part, and
  // the first of them may be another track.
  const std::int32_t tracks = seq->CountTracks(0);
  const auto matches = [&](std::int32_t n) {
    const CTrackEntry* e = song->GetSeqTrack(folder, n);
    return e != nullptr && std::memcmp(e->bytes + CTrackEntry::kKeyPart, key, sizeof key) == 0;
  };
  std::int32_t number = matches(track) ? track : -1;
  for (std::int32_t n = 1; number < 0 && n <= tracks; ++n) {
    if (matches(n)) number = n;
  }
  if (number < 0) return -1;
  RemoveTrackLaunches(number, folder);
  seq = FolderBlock(folder);
  if (seq == nullptr) return -1;
  SongEditScope edit;
  if (ins(song->GetSeqTrack(folder, number)->bytes, -kEntrySize) != 0) return -1;
  seq->AddHeaderSize(-kEntrySize);
  seq->AddTrackBytes(-kEntrySize);
  return number;
}

}  // namespace pdx
