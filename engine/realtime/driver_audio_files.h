// Audio files in the driver. The driver streams and plays the song's audio
// files itself; each file must first be registered with it, and the driver
// answers with a file item. This registers and unregisters files with every
// active driver, decides which driver may take which file, keeps the
// device-layer driver's item in the file's record, builds the tick tables
// that let the driver follow the song tempo with a file, loads such files
// into the driver's memory, reads file data through the driver and removes
// the files nobody uses any more.
//
// Threads: the main thread, normally inside a suspension of the drivers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "environment/driver_records.h"

namespace pdx {

inline constexpr std::uint32_t kFileTypeAIFF = 0x41494646;  // 'AIFF'
inline constexpr std::uint32_t kFileTypeWAVE = 0x57415645;  // 'WAVE'
inline constexpr std::uint32_t kFileTypeSd2f = 0x53643266;  // 'Sd2f'
inline constexpr std::uint32_t kFileTypeCOMP = 0x434F4D50;  // 'COMP' (compressed)

inline constexpr const char* kLoadingIntoMemoryText = "Loading audio file into memory";

// State byte bits of an audio file record.
namespace file_state {
inline constexpr std::uint8_t kTableGiven = 0x2;
inline constexpr std::uint8_t kRebuildTable = 0x4;
inline constexpr std::uint8_t kFollowsTempo = 0x10;
inline constexpr std::uint8_t kReRegister = 0x40;  // in the second state byte
}  // namespace file_state

// The audio bin's record of one audio file: the fields the driver side
// uses. The audio bin owns the records.
struct AudioBinFile {
  std::uint32_t file_type = kFileTypeAIFF;
  std::int16_t channels = 1;
  std::int16_t bits = 16;
  std::uint32_t length = 0;  // samples
  std::uint32_t tempo = 0;   // beats a minute x 10000; 0 = none
  DriverFileItem core_audio_item = nullptr;
  std::uint8_t state = 0;
  float table_marker = 0.0f;
  // The file's data kept in the engine's memory (interleaved bytes).
  std::vector<std::uint8_t> memory;
  bool in_memory = false;
  std::uint8_t state2 = 0;
  std::array<std::uint8_t, 70> spec{};
  std::string name;
  std::int32_t use_count = 0;
  std::int32_t bin_index = 0;
  // The audio object of the arrangement the file belongs to (its paired
  // file is linked with it), and the region flag byte (bit 0: the take
  // layer is not told about play regions).
  AudioBinFile* linked_file = nullptr;
  std::uint8_t flag_byte = 0;
};

// The song's audio files (registered by the audio bin).
std::vector<AudioBinFile*>& AudioBinFiles();

// The tick table: 16 + 4 x n bytes (marker float, reserved, state, count,
// then entries 0..n).
struct FileTickTable {
  std::vector<std::uint8_t> bytes;
  float Marker() const;
  std::uint16_t State() const;
  std::int32_t Count() const;
  std::int32_t Entry(std::int32_t i) const;
};

DriverFileItem FindDriverFileItem(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec);
DriverFileItem AddFileToDriver(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec,
                               const FileTickTable* table, std::int32_t channels);
DriverFileItem AddFileToDriverFresh(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec,
                                    const FileTickTable* table, std::int32_t channels);
std::int32_t RemoveFileFromDriver(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec,
                                  std::int32_t option);
std::uint32_t ApplyToActiveDrivers(AudioBinFile* file, std::span<const std::uint8_t> spec,
                                   std::int32_t option);
std::uint32_t RegisterFileWithDrivers(AudioBinFile* file, std::span<const std::uint8_t> spec);
std::int32_t ReRegisterFile(AudioBinFile* file, std::span<const std::uint8_t> new_spec,
                            std::span<const std::uint8_t> old_spec, std::int32_t undo);
bool DriverSupportsBitDepth(const AudioDriverTypeInfo* rec, std::int32_t bits);
DriverFileItem GetCoreAudioFileItem(std::int32_t type, std::int32_t unused,
                                    const AudioBinFile* file);
void CopyCoreAudioFileItem(AudioBinFile* to, const AudioBinFile* from);
std::uint32_t GetCoreAudioFileMask(const AudioBinFile* file);
void ClearFileDriverState(AudioBinFile* file);
void FlushFileCache(AudioBinFile* file);
void LinkFileItems(std::int32_t link, AudioBinFile* a, AudioBinFile* b);
void SetFileRegion(AudioBinFile* file, std::int64_t start, std::int64_t end);
void DropFileTickTable(AudioBinFile* file);
std::int32_t ReadFileThroughDriver(AudioBinFile* file, void* buffer, std::uint32_t position_high,
                                   std::uint32_t position_low, std::int32_t length);
std::unique_ptr<FileTickTable> BuildFileTickTable(AudioBinFile* file);
void LoadAudioFilesIntoMemory();
// The iterator of the memory load: the files processed and the result.
struct FileLoadIterator {
  std::int32_t count = 0;
  std::int32_t result = 0;
};
void LoadFileIntoMemory(AudioBinFile* file, FileLoadIterator* iterator);
std::int32_t CountFilesNeedingTempo();
std::int32_t PurgeUnusedDriverFiles();
void ResetDriverFiles();

// The file name held in a file specification (the length-prefixed name at
// byte 6, at most 63 characters).
std::string FileSpecName(std::span<const std::uint8_t> spec);

}  // namespace pdx
