// Changing an audio configuration: bytes are inserted into or removed from
// the song's memory, the per-kind counts and offset tables recomputed, and
// the audio objects (which name channel records by position) renumbered
// when positions move. On top of them: putting, replacing and removing
// records, copying a configuration between driver types, the passes over
// all configurations, the right-channel question asked before stereo
// tracks lose a half, and the audio-object callbacks these use.
//
// Every primitive leaves a configuration normalised: counts are the highest
// index + 1, every channel has the same sub-record positions per kind (the
// top node's bytes 60 to 75), the offset tables match the stream, the top
// node's total length is the sum of its record sizes and each channel's
// extent covers its sub-records. Main thread, current song, inside song
// edits.
#pragma once

#include <cstdint>

#include "environment/audio_config_records.h"

namespace pdx {

inline constexpr const char* kRightChannelNeededAlert =
    "[2][The right channel of stereo tracks is needed in the Arrange.|Do you want to delete both "
    "left and right channel?][No|Yes|Cancel]";

// --- primitives ---
// Inserts `count` bytes at `at` (a negative count removes -count bytes);
// on success a positive count is filled from `source` or cleared, and the
// count is added to the top node's total length and to the 32-bit size
// word given. Returns the song memory's error (0 on success). A removal
// that would reach past the configuration's block is refused (-1).
std::int32_t ConfigInsertBytes(SAUCONFNODE* top, std::uint8_t* size_word, std::uint8_t* at,
                               std::int32_t count, const std::uint8_t* source);
// The same inside a song edit, then normalised.
std::int32_t ConfigInsertBytesNormalized(SAUCONFNODE* top, std::uint8_t* size_word,
                                         std::uint8_t* at, std::int32_t count,
                                         const std::uint8_t* source);
void RebuildConfigOffsets(SAUCONFNODE* root, SAUCONFNODE* container);
void NormalizeAudioConfiguration(SAUCONFNODE* top);
SAUCONFHEADER* PutConfigRecord(SAUCONFNODE* top, SAUCONFNODE* container,
                               const SAUCONFHEADER* record);
SAUCONFNODE* RemoveConfigRecord(SAUCONFNODE* top, SAUCONFNODE* container, SAUCONFHEADER* record);
void NotifyChannelChange(std::int32_t reference, SAUCONFNODE* config, const SAUCONFHEADER* record,
                         std::uint32_t flags);

// --- copying between driver types ---
std::int32_t CopyConfigBetweenDrivers(std::int32_t dest_type, std::int32_t source_type,
                                      const CSong* source_song, std::int32_t mask);
void CopySubRecords(std::int32_t dest_type, std::int32_t source_type, const CSong* source_song,
                    std::int32_t kind, std::int32_t index, std::int32_t sub_kind);

// --- passes over all configurations ---
void ResetPanGroupByte();
void DetachUnusedInputs();
void ClearConfigWorkMarks();

// --- right channels of stereo tracks ---
std::int32_t ConfirmRemoveRightChannels();
std::int32_t FindRightChannelObject(std::int32_t stereo_reference, std::int32_t other_reference);

// --- recording ---
std::int8_t SettleAudioRecording();

// --- audio-object callbacks (for ForEachEnvObject; results are summed) ---

// An object (or a probe: driver type and channel number) and flags.
struct ChannelChangeContext {
  const CInstCommon* object = nullptr;
  std::int32_t driver_type = -1;
  std::int32_t channel_number = 0;
  std::uint32_t flags = 0;
};
std::int32_t PropagateChangeFlags(CInstCommon* object, void* context);
// Context: a ChannelChangeContext probe; the found object's reference goes
// to the state's found-object slot.
std::int32_t FindFirstOnChannel(CInstCommon* object, void* context);

struct ShiftChannelContext {
  std::int32_t threshold = 0;
  std::int32_t driver_type = 0;
  std::int32_t delta = 0;
};
std::int32_t ShiftChannelNumbers(CInstCommon* object, void* context);

struct ReplaceChannelContext {
  std::int32_t old_number = 0;
  std::int32_t new_number = 0;
  std::int32_t driver_type = 0;
  std::int32_t counter = 0;
};
std::int32_t ReplaceChannelNumber(CInstCommon* object, void* context);

// Context: 13 counters.
std::int32_t CountObjectsPerDriver(CInstCommon* object, void* context);
// Context: a 32-bit word that must not be 0.
std::int32_t MoveObjectToCurrentDriver(CInstCommon* object, void* context);

// Shifts the channel numbers of a driver type's objects (a helper over
// ShiftChannelNumbers); the number of objects changed.
std::int32_t ShiftObjectChannels(std::int32_t driver_type, std::int32_t threshold,
                                 std::int32_t delta);

}  // namespace pdx
