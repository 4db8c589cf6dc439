// Tracks as the host interface names them: a song, a folder sequence's
// reference, a 64-bit 0-based track index and a count mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

namespace pdx {

struct _VrTrack {
  CSong* song = nullptr;
  std::int32_t folder = -1;
  std::int64_t index = -1;
  std::int32_t mode = 0;

  // The track entry the handle names, or null.
  CTrackEntry* Entry() const noexcept;
  // True when a next track exists and its entry has IsFlag2 set.
  bool IsFlag2OfNext() const noexcept;
  // Tracks at or after the index whose entry has IsFlag2 set.
  std::int32_t CountFlag2From() const noexcept;
  // The sequence launched for the track's object on the song's top level.
  std::int32_t GetSeqRef() const noexcept;
  bool HasSeq() const noexcept { return GetSeqRef() != -1; }
  CSeq* GetSeqRecord() const noexcept;
  // GetSeqRef, or for the current song without one the handle's folder.
  std::int32_t GetSeqRefOrDefault() const noexcept;
  std::string GetName() const;
  void GetEvents(SongEventIterator* out, std::int32_t value) const noexcept;
  bool HasEvents() const noexcept;
  // Stores the name in the track's name object; returns its identifier.
  std::int32_t SetName(const char* text) const;
  CEv* InsertRegion(std::int64_t clock, std::int32_t seq, std::int32_t flags) const;
};
using TrackHandle = _VrTrack;

// A track index result: -1 when none.
struct TrackIndex {
  std::int64_t index = -1;
  std::int32_t mode = 0;
};

void MakeTrackHandle(_VrTrack* out, CSeq* folder, CSong* song, std::int64_t index,
                     std::int32_t mode);
void ListTrackHandles(std::vector<_VrTrack>* out, CSeq* folder, CSong* song);
// The first track of a take folder with neither bit 3 nor bit 1 of byte 3 set.
void FirstPlainTakeTrack(TrackIndex* out, CSeq* folder);
// The track's name: its text record when it has one, else its object's name.
std::string GetTrackName(const CTrackEntry* entry);
// The text of a text record (table 32): the bytes between the offsets at 16 and 20.
std::string TextRecordText(const std::uint8_t* record);

}  // namespace pdx
