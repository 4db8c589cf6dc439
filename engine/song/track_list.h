// The track lists of folder sequences: 60-byte track entries from byte 814
// of the folder's block, track n (1-based) at 754 + 60 x n. All on the
// current song.
#pragma once

#include <cstdint>

#include "song/song.h"

namespace pdx {

inline constexpr const char* kNothingToDeleteAlert =
    "[3][Nothing to delete.|If you really want to delete a track, you have to create one "
    "first.][Cancel]";

CTrackEntry* GetTrackRec(std::int32_t seq_ref, std::int32_t n);
CTrackEntry* GetTrackRecPlaying(std::int32_t seq_ref, std::int32_t n);
// Word 2 of the entry named by (sequence << 16 | track number), 0 when missing.
std::int32_t GetTrackObjectIDPacked(std::int32_t packed);
// Word 2 of entry index (0-based) of a folder block, 0 past the end.
std::int32_t GetTrackObjectByIndex(CSeq* folder, std::int32_t index);
void InitTrackEntry(CTrackEntry* entry, std::int32_t object);
// New track number, or -1.
std::int32_t InsertTrackRecord(std::int32_t folder, std::int32_t position, std::int32_t object);
std::int32_t InsertTrackForObject(std::int32_t folder, std::int32_t position, std::int32_t object);
void CopyTrackEntry(std::int32_t source_folder, std::int32_t source_track,
                    std::int32_t destination_folder, std::int32_t destination_track);
void RemoveAllTracks(std::int32_t folder);
std::int32_t CopyTrackList(std::int32_t source_folder, std::int32_t destination_folder);
// Deleted track number, or -1.
std::int32_t DeleteTrackEntry(std::int32_t folder, std::int32_t track, bool quiet);

}  // namespace pdx
