// The file object of tagged-chunk files (AIFF/AIFC and WAVE): one container
// chunk holding chunks of an 8-byte header (type, data size) and data
// padded to even. Keeps the list of the file's chunks; finds, reads, adds
// and replaces chunks, reuses "FLLR" filler space and compacts the file so
// that every header chunk precedes the audio data, which then starts on a
// 4096-byte boundary.
#pragma once

#include <cstdint>
#include <vector>

#include "audiofiles/audio_file_object.h"

namespace pdx {

struct ChunkRecord {
  std::uint32_t type = 0;
  std::uint64_t size = 0;    // data size + 8 (container: declared size + 8)
  std::uint64_t offset = 0;  // position of the chunk header
};

inline constexpr std::uint32_t kFillerChunk = Fcc("FLLR");

class ChunkFileObject : public AudioFileFormatBase {
 public:
  ChunkFileObject(std::uint32_t file_type, std::uint32_t container_type, std::uint32_t data_type,
                  std::uint32_t container_header_size, std::uint32_t data_header_size,
                  bool big_endian);
  ~ChunkFileObject() override;

  OSStatus Optimize() override;
  OSStatus GetPropertyInfo(std::uint32_t code, std::uint32_t* out_size,
                           std::uint32_t* out_writable) override;
  OSStatus GetProperty(std::uint32_t code, std::uint32_t* io_size, void* out) override;
  OSStatus SetDataFormatFromProperty(const AudioStreamBasicDescription*) override { return 0; }
  OSStatus UpdateSizesInHeader() override { return 0; }
  OSStatus CountUserData(std::uint32_t id, std::uint32_t* out_count) override;
  OSStatus GetUserDataSize(std::uint32_t id, std::uint32_t index, std::uint32_t* out_size) override;
  OSStatus GetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t* io_size,
                       void* out) override;
  OSStatus SetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t size,
                       const void* data) override;
  OSStatus ReserveSpaceTo(std::int64_t end_offset) override;

  virtual OSStatus ParseHeader() { return 0; }
  virtual OSStatus ReservedChunkOperation() { return 0; }
  virtual std::uint32_t ContainerType() = 0;
  virtual OSStatus GetChunkSize(std::uint32_t type, std::uint32_t index, std::uint32_t* out_size);
  virtual OSStatus ReadChunk(std::uint32_t type, std::uint32_t index, std::uint32_t* io_size,
                             void* buffer);
  virtual OSStatus AddChunk(std::uint32_t type, std::uint32_t data_size, const void* data);
  virtual OSStatus SetChunk(std::uint32_t type, std::uint32_t data_size, const void* data);
  virtual OSStatus WriteChunkHeader(ChunkRecord* record, std::uint32_t* out_written);
  virtual OSStatus WriteChunkData(ChunkRecord* record, const void* data,
                                  std::uint32_t* out_written);
  virtual OSStatus DumpChunksOnDisk();
  virtual OSStatus DumpChunkList();
  virtual OSStatus ReadMarkers(std::uint32_t* io_size, void* out, bool with_names);

  ChunkRecord* FindChunk(std::uint32_t type, std::uint32_t* out_position, std::uint32_t index);
  ChunkRecord* ChunkAt(std::uint32_t position);
  OSStatus CountChunks(std::uint32_t type, std::uint32_t* out_count);
  ChunkRecord* FindBestFiller(std::uint64_t needed_size, std::uint32_t* out_position);
  void MergeFillers();
  OSStatus ReplaceChunk(std::uint32_t type, std::uint32_t index, std::uint32_t data_size,
                        const void* data);
  std::uint64_t HeaderImageSize();
  std::vector<std::uint8_t> ReadHeaderImage(std::uint64_t size, std::vector<ChunkRecord>* list);
  void AppendFiller(std::uint64_t* io_end, std::uint64_t target, std::vector<ChunkRecord>* list);
  void MoveFileBytes(std::uint64_t from, std::uint64_t to, std::uint64_t count);
  void ShiftChunksDown(std::uint32_t position, std::uint64_t delta);

  const std::vector<ChunkRecord>& chunks() const { return chunks_; }

 protected:
  // Size fields in the file's byte order.
  std::uint32_t ToFile32(std::uint32_t v) const;
  std::uint32_t FromFile32(const std::uint8_t* p) const;
  void StoreFile32(std::uint8_t* p, std::uint32_t v) const;
  OSStatus WriteContainerSize();

  std::vector<ChunkRecord> chunks_;
  std::uint32_t container_type_;
  std::uint32_t data_type_;
  std::uint32_t container_header_size_;
  std::uint32_t data_header_size_;
  std::uint32_t big_endian_;
};

}  // namespace pdx
