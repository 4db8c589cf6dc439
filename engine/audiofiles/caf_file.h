// CAF files: big-endian, 64-bit chunk sizes, no padding. A "desc" chunk
// with the audio description, a "data" chunk (edit count, then the audio),
// a "pakt" packet table for variable packets, "free" space, and the
// metadata chunks "kuki", "chan", "mark", "regn", "strg" and "info".
// New files put their audio at 4096 behind a "free" chunk; new or grown
// chunks take room from free space or are appended and the file compacted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audiofiles/audio_file_object.h"

namespace pdx {

struct CafChunkRecord {
  std::uint32_t type = 0;
  std::int64_t size = 0;    // data size + 12 (or the negative size field)
  std::int64_t offset = 0;  // position of the chunk header
};

// A region of a region list: identifier, name, flags, its markers.
struct AudioFileRegion {
  std::uint32_t region_id = 0;
  void* name = nullptr;  // std::string*, owned by the list's maker
  std::uint32_t flags = 0;
  std::uint32_t count = 0;
  AudioFileMarker markers[1];
};
struct AudioFileRegionList {
  std::uint32_t time_type = 0;
  std::uint32_t count = 0;
  // Regions follow, each RegionSize(its count) bytes.
};
inline constexpr std::uint32_t kRegionHeader = offsetof(AudioFileRegion, markers);
constexpr std::uint32_t RegionSize(std::uint32_t markers) { return kRegionHeader + kMarkerSize * markers; }
inline constexpr std::uint32_t kRegionListHeader = sizeof(AudioFileRegionList);

OSStatus FormatFromCafDesc(const std::uint8_t* desc, AudioStreamBasicDescription* out);
void CafDescFromFormat(const AudioStreamBasicDescription& format, std::uint8_t* desc);
// Variable-length integers of the packet table: 7 bits a byte, most
// significant first. Encode returns the bytes written (1 to 5).
std::uint32_t EncodeVariableLength(std::uint32_t value, std::uint8_t* out);

using CafStringTable = std::vector<std::pair<std::uint32_t, std::string>>;

class CafFileObject final : public AudioFileFormatBase {
 public:
  CafFileObject();
  ~CafFileObject() override;

  OSStatus CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                        std::uint32_t reserved, std::uint8_t permissions) override;
  OSStatus ReadHeader(std::uint8_t permissions) override;
  OSStatus WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t flags) override;
  OSStatus Optimize() override;
  OSStatus ReadPackets(AudioFileTags tags, std::uint32_t* out_bytes,
                       AudioStreamPacketDescription* descriptions, std::int64_t start_packet,
                       std::uint32_t* io_packets, const AudioFileCompletion* completion,
                       void* buffer) override;
  OSStatus GetPropertyInfo(std::uint32_t code, std::uint32_t* out_size,
                           std::uint32_t* out_writable) override;
  OSStatus GetProperty(std::uint32_t code, std::uint32_t* io_size, void* out) override;
  OSStatus SetProperty(std::uint32_t code, std::uint32_t size, const void* data) override;
  OSStatus SetDataFormatFromProperty(const AudioStreamBasicDescription* format) override;
  OSStatus UpdateSizesInHeader() override;
  OSStatus GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetMagicCookie(std::uint32_t* io_size, void* out) override;
  OSStatus SetMagicCookie(std::uint32_t size, const void* data) override;
  OSStatus GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetMarkerList(std::uint32_t* io_size, void* out) override;
  OSStatus SetMarkerList(std::uint32_t size, const void* data) override;
  OSStatus GetRegionListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetRegionList(std::uint32_t* io_size, void* out) override;
  OSStatus SetRegionList(std::uint32_t size, const void* data) override;
  OSStatus GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetChannelLayout(std::uint32_t* io_size, void* out) override;
  OSStatus SetChannelLayout(std::uint32_t size, const void* data) override;
  OSStatus GetInfoDictionaryInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetInfoDictionary(PropertyDictionary* holder) override;
  OSStatus SetInfoDictionary(PropertyDictionary* holder) override;
  OSStatus CountUserData(std::uint32_t id, std::uint32_t* out_count) override;
  OSStatus GetUserDataSize(std::uint32_t id, std::uint32_t index, std::uint32_t* out_size) override;
  OSStatus GetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t* io_size,
                       void* out) override;
  OSStatus SetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t size,
                       const void* data) override;
  bool IsDataFormatSupported(const AudioStreamBasicDescription*) override { return true; }
  OSStatus ReserveSpaceTo(std::int64_t end_offset) override {
    return end_offset < 0 ? afstatus::kParam : 0;
  }

  OSStatus ReadPacketsWithTable(AudioFileTags tags, std::uint32_t* out_bytes,
                                AudioStreamPacketDescription* descriptions,
                                std::int64_t start_packet, std::uint32_t* io_packets, void* buffer);
  OSStatus WritePacketsWithTable(AudioFileTags tags, std::uint32_t bytes,
                                 const AudioStreamPacketDescription* descriptions,
                                 std::int64_t start_packet, std::uint32_t* io_packets,
                                 const AudioFileCompletion* completion, const void* buffer);
  OSStatus GetChunkSize(std::uint32_t type, std::uint32_t index, std::uint32_t* out_size);
  OSStatus ReadChunk(std::uint32_t type, std::uint32_t index, std::uint32_t* io_size, void* buffer);
  OSStatus AddChunk(std::uint32_t type, std::uint32_t data_size, const void* data);
  OSStatus SetChunk(std::uint32_t type, std::int64_t data_size, const void* data);
  OSStatus WriteChunkHeader(CafChunkRecord* record, std::uint32_t* scratch);
  OSStatus WriteChunkData(CafChunkRecord* record, const void* data, std::uint32_t* out_written);
  OSStatus DumpChunksOnDisk();
  OSStatus DumpChunkList();
  void DumpPacketTable();
  OSStatus ParseFile();
  OSStatus ReadMarkers(std::uint32_t* io_size, void* out, bool with_names);
  OSStatus ReadRegions(std::uint32_t* io_size, void* out, bool with_names);

  CafChunkRecord* FindChunk(std::uint32_t type, std::uint32_t* out_position, std::uint32_t index);
  CafChunkRecord* ChunkAt(std::uint32_t position);
  OSStatus CountChunks(std::uint32_t type, std::uint32_t* out_count);
  std::int64_t ValidFrameCount();
  CafChunkRecord* FindBestFreeChunk(std::int64_t total, std::uint32_t* out_position);
  void MergeFreeChunks();
  OSStatus ReplaceChunk(std::uint32_t type, std::uint32_t index, std::int64_t data_size,
                        const void* data);
  std::int64_t HeaderImageSize();
  void MoveFileBytes(std::int64_t from, std::int64_t to, std::int64_t count);
  void ShiftChunksDown(std::uint32_t position, std::int64_t delta);
  OSStatus WriteEditCount();
  OSStatus WritePacketTable();

  const std::vector<CafChunkRecord>& chunks() const { return chunks_; }

 private:
  OSStatus ReadPacketTable();
  OSStatus ReadWholeChunk(CafChunkRecord* record, std::vector<std::uint8_t>* out);
  OSStatus ReadStringsChunk(CafStringTable* table);
  OSStatus WriteStringsChunk(const CafStringTable& table);

  std::vector<CafChunkRecord> chunks_;
  std::uint32_t edit_count_ = 0;
  std::int64_t valid_frames_ = -1;
  std::int32_t priming_frames_ = 0;
  std::int32_t remainder_frames_ = 0;
  std::uint32_t edit_count_dirty_ = 0;
};

}  // namespace pdx
