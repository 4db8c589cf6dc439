// The contents of a new song: the trash folder, the root or undo folder
// with its default tracks and the first tempo event; and two helpers that
// hand events to environment objects of the current song.
#pragma once

#include <cstdint>

#include "song/song.h"

namespace pdx {

inline constexpr const char* kTempoTooSmallAlert = "[1][Tempo too small][OK]";
// The smallest tempo a new tempo event is given.
inline constexpr std::int32_t kSmallestNewTempo = 500;
// The fixed tempo used when there is no song.
inline constexpr std::int32_t kDefaultFixedTempo = 1200000;

void MakeNewSongContents(std::int32_t root_mode, std::int32_t converted);
void ResetSongForNewContents(std::int32_t root_mode, std::int32_t converted);
// Sequence 0 with one track, named "TRASH"; the event at its end position
// when it was made, null when it existed already.
CEv* MakeTrashFolder();
std::int32_t MakeUndoFolder(std::int32_t count, std::int32_t mode);
std::int32_t MakeRootFolder(std::int32_t mode);
void AddDefaultTracks(std::int32_t folder, std::int32_t count, std::int32_t mode,
                      std::int32_t step);
// The new tempo event (selected), or null.
CEv* CreateTempoEvent(std::int32_t list, std::int64_t position, std::int32_t smpte_time,
                      std::int32_t tempo, std::int32_t third_value, std::int32_t flags);
void CheckTempoList();
void SendEventToObjectLocked(std::uint8_t* object, std::uint8_t status, std::int16_t value,
                             std::uint8_t data);
void RaiseObjectMinimums();

}  // namespace pdx
