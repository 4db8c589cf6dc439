// The driver's audio-file entries: one per open audio file, on the
// process-wide open list (newest first) until it is closed, then on the
// closed list until the driver frees it off the real-time path. The disk
// streaming fills the entries; here they are kept and listed.
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

struct AudioFileEntry {
  AudioFileEntry* next = nullptr;
  std::uint32_t reader = 0;
  std::uint32_t fork = 0;
  std::int16_t fork_ref = 0;
  // The file's location record (the platform's 70-byte specification).
  std::array<std::uint8_t, 70> location{};
  std::uint8_t read_only = 0;
  std::int8_t sample_format = 0;
  std::int8_t channels = 0;
  std::int8_t bytes_per_sample = 0;
  std::uint32_t data_start = 0;
  std::uint32_t frames = 0;
  std::int32_t channel_format = 0;
  std::array<std::uint8_t, 8> type_words{};
  std::int64_t recorded_length = 0;
  void* record_buffer = nullptr;
  void* overview = nullptr;
  std::uint8_t compressed = 0;
  std::uint32_t owner_word = 0;
  void* region = nullptr;
};

// Deletes every entry of a list and empties it.
void FreeAudioFileList(AudioFileEntry*& list);
// True when `file` is on `list`.
bool AudioFileListed(const AudioFileEntry* list, const AudioFileEntry* file);

}  // namespace pdx
