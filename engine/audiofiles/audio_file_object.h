// The file object: one per open audio file, one class per file type. The
// base keeps the path, the descriptor and its data source, the audio data's
// format, offset and sizes, the packet table, and answers the base
// properties; the format classes override what depends on the container.
//
// Threads: no lock of its own; callers serialise through the file-use
// guard fields (see file_use_guard.h) and the flat entries.
#pragma once

#include <pthread.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/compat/audio_converter.h"
#include "audiofiles/audio_file_types.h"
#include "audiofiles/data_source.h"
#include "audiofiles/property_dictionary.h"

namespace pdx {

// One packet of a packetized file.
struct PacketEntry {
  std::int64_t offset = 0;
  std::uint32_t frames = 0;
  std::uint32_t byte_size = 0;
  std::int64_t cumulative_frames = 0;  // first frame of the next packet
};

class PacketTable {
 public:
  std::vector<PacketEntry> entries;
  std::size_t size() const { return entries.size(); }
};

// The packet/frame record of "pkfr" and "frpk".
struct AudioFramePacketTranslation {
  std::int64_t frame = 0;
  std::int64_t packet = 0;
  std::uint32_t frame_offset_in_packet = 0;
  std::uint32_t reserved = 0;
};
static_assert(sizeof(AudioFramePacketTranslation) == 24);

// The marker list record exchanged by the marker operations.
struct AudioFileMarker {
  double frame_position = 0;
  void* name = nullptr;  // std::string*, owned by the list's maker
  std::int32_t marker_id = 0;
  std::uint8_t time[8] = {};
  std::uint32_t type = 0;
  std::uint16_t reserved = 0;
  std::uint16_t channel = 0;
};
struct AudioFileMarkerList {
  std::uint32_t time_type = 0;
  std::uint32_t count = 0;
  AudioFileMarker markers[1];
};
// The name is pointer-sized, so a marker takes 40 bytes on a 64-bit host;
// sizes of marker lists use these values, never a fixed 32.
inline constexpr std::uint32_t kMarkerSize = sizeof(AudioFileMarker);
inline constexpr std::uint32_t kMarkerListHeader = offsetof(AudioFileMarkerList, markers);
constexpr std::uint32_t MarkerListSize(std::uint32_t n) { return kMarkerListHeader + kMarkerSize * n; }

struct AudioFileTags {
  std::uint16_t tag0 = 0;
  std::uint16_t mode = kPositionFromStart;
  std::uint16_t tag2 = 0;
};

inline constexpr std::uint8_t kAudioFileReadPermission = 1;
inline constexpr std::uint8_t kAudioFileWritePermission = 2;

class AudioFileFormatBase {
 public:
  explicit AudioFileFormatBase(std::uint32_t file_type);
  virtual ~AudioFileFormatBase();
  AudioFileFormatBase(const AudioFileFormatBase&) = delete;
  AudioFileFormatBase& operator=(const AudioFileFormatBase&) = delete;

  virtual OSStatus CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                                std::uint32_t reserved, std::uint8_t permissions);
  virtual OSStatus OpenAtPath(const char* path, std::uint32_t reserved, std::uint8_t permissions);
  virtual OSStatus InitializeAtPath(const char* path, const AudioStreamBasicDescription* format,
                                    std::uint32_t reserved, std::uint8_t permissions);
  virtual OSStatus ReadHeader(std::uint8_t permissions);
  virtual OSStatus WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t flags);
  virtual OSStatus CloseFile();
  virtual OSStatus Optimize();
  virtual OSStatus ReadBytes(AudioFileTags tags, std::int64_t offset, std::uint32_t* io_count,
                             const AudioFileCompletion* completion, void* buffer);
  virtual OSStatus WriteBytes(AudioFileTags tags, std::int64_t offset, std::uint32_t* io_count,
                              const AudioFileCompletion* completion, const void* buffer);
  virtual OSStatus ReadPackets(AudioFileTags tags, std::uint32_t* out_bytes,
                               AudioStreamPacketDescription* descriptions,
                               std::int64_t start_packet, std::uint32_t* io_packets,
                               const AudioFileCompletion* completion, void* buffer);
  virtual OSStatus WritePackets(AudioFileTags tags, std::uint32_t bytes,
                                const AudioStreamPacketDescription* descriptions,
                                std::int64_t start_packet, std::uint32_t* io_packets,
                                const AudioFileCompletion* completion, const void* buffer);
  virtual OSStatus GetPropertyInfo(std::uint32_t code, std::uint32_t* out_size,
                                   std::uint32_t* out_writable);
  virtual OSStatus GetProperty(std::uint32_t code, std::uint32_t* io_size, void* out);
  virtual OSStatus SetProperty(std::uint32_t code, std::uint32_t size, const void* data);
  virtual OSStatus SetDataFormat(const AudioStreamBasicDescription* format);
  virtual OSStatus SetDataFormatFromProperty(const AudioStreamBasicDescription* format);
  virtual OSStatus UpdateSizesInHeader();
  virtual std::int64_t GetByteCount() { return byte_count_; }
  virtual void SetByteCountField(std::int64_t n) { byte_count_ = n; }
  virtual std::int64_t GetPacketCount() { return packet_count_; }
  virtual void SetPacketCountField(std::int64_t n) { packet_count_ = n; }
  virtual OSStatus PacketToFrame(std::int64_t packet, std::int64_t* out_frame);
  virtual OSStatus FrameToPacket(std::int64_t frame, std::int64_t* out_packet,
                                 std::uint32_t* out_offset_in_packet);
  virtual OSStatus GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable);
  virtual OSStatus GetMagicCookie(std::uint32_t* io_size, void* out);
  virtual OSStatus SetMagicCookie(std::uint32_t size, const void* data);
  virtual OSStatus GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable);
  virtual OSStatus GetMarkerList(std::uint32_t* io_size, void* out);
  virtual OSStatus SetMarkerList(std::uint32_t size, const void* data);
  virtual OSStatus GetRegionListInfo(std::uint32_t* out_size, std::uint32_t* out_writable);
  virtual OSStatus GetRegionList(std::uint32_t* io_size, void* out);
  virtual OSStatus SetRegionList(std::uint32_t size, const void* data);
  virtual OSStatus GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable);
  virtual OSStatus GetChannelLayout(std::uint32_t* io_size, void* out);
  virtual OSStatus SetChannelLayout(std::uint32_t size, const void* data);
  virtual OSStatus GetInfoDictionaryInfo(std::uint32_t* out_size, std::uint32_t* out_writable);
  virtual OSStatus GetInfoDictionary(PropertyDictionary* holder);
  virtual OSStatus SetInfoDictionary(PropertyDictionary* holder);
  virtual OSStatus CountUserData(std::uint32_t id, std::uint32_t* out_count);
  virtual OSStatus ReservedUserDataOperation(std::uint32_t* out_count);
  virtual OSStatus GetUserDataSize(std::uint32_t id, std::uint32_t index, std::uint32_t* out_size);
  virtual OSStatus GetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t* io_size,
                               void* out);
  virtual OSStatus SetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t size,
                               const void* data);
  virtual bool IsDataFormatSupported(const AudioStreamBasicDescription* format) = 0;
  virtual bool IsDataFormatValid(const AudioStreamBasicDescription* format);
  virtual OSStatus ReserveSpaceTo(std::int64_t end_offset);

  // Non-virtual operations.
  OSStatus CheckedCreate(const char* path, const AudioStreamBasicDescription* format,
                         std::uint32_t reserved, std::uint8_t permissions);
  OSStatus OpenWithFormat(const char* path, const AudioStreamBasicDescription* format,
                          std::uint32_t reserved, std::uint8_t permissions);
  OSStatus AttachDescriptor(int descriptor, std::uint8_t permissions);
  void ReplaceDataSource(DataSourceBase* source);
  OSStatus UpdateSizes();
  OSStatus FlushSizesIfDirty();
  OSStatus SetPacketCountInternal(std::int64_t n);
  OSStatus SetByteCountInternal(std::int64_t n);
  OSStatus OptimizeIfWritable();
  PacketTable* GetPacketTable(bool create);
  // Appends a packet to the table (created on first use).
  void AppendPacket(const PacketEntry& entry);

  // Field access.
  const AudioStreamBasicDescription& data_format() const { return data_format_; }
  std::int64_t data_offset() const { return data_offset_; }
  void set_data_offset(std::int64_t v) { data_offset_ = v; }
  std::uint32_t file_type() const { return file_type_; }
  const char* path() const { return path_.data(); }
  int descriptor() const { return descriptor_; }
  std::uint8_t permissions() const { return permissions_; }
  bool writable() const { return (permissions_ & kAudioFileWritePermission) != 0; }
  DataSourceBase* data_source() const { return data_source_; }
  std::uint32_t max_packet_size() const { return max_packet_size_; }
  void set_max_packet_size(std::uint32_t v) { max_packet_size_ = v; }
  std::uint32_t optimized() const { return optimized_; }
  void set_optimized(std::uint32_t v) { optimized_ = v; }
  std::uint32_t defer_size_updates() const { return defer_size_updates_; }
  void set_defer_size_updates(std::uint32_t v) { defer_size_updates_ = v; }
  bool sizes_dirty() const { return sizes_dirty_ != 0; }
  bool no_format_yet() const { return no_format_yet_ != 0; }

  // The file-use guard's state (file_use_guard.cpp changes it under the
  // guard's mutex).
  std::uint32_t busy_count = 0;
  std::uint32_t waiting_count = 0;
  std::uint8_t closing = 0;
  // The closing thread: it may still use the file while it closes it
  // (the converters' last output is written then).
  pthread_t closer{};

 protected:
  // Common tail of create and open: data source, buffer size, header.
  OSStatus AttachAndReadHeader(int descriptor, std::uint8_t permissions, bool creating);
  OSStatus StorePathAndOpen(const char* path, int flags, int* out_descriptor);
  // Reads or writes exactly `count` bytes at an absolute file position.
  OSStatus ReadAt(std::int64_t position, std::uint32_t count, void* buffer,
                  std::uint32_t* out_actual = nullptr);
  OSStatus WriteAt(std::int64_t position, std::uint32_t count, const void* buffer);
  OSStatus FileSize(std::int64_t* out);

  std::int64_t byte_count_ = 0;
  std::int64_t packet_count_ = 0;
  AudioStreamBasicDescription data_format_{};
  std::int64_t data_offset_ = 0;
  std::uint32_t optimized_ = 1;
  std::uint32_t file_type_;
  std::array<char, 512> path_{};
  int descriptor_ = 0;
  std::array<std::uint8_t, 80> file_reference_{};
  std::uint8_t permissions_ = 0;
  std::uint8_t resource_fork_ = 0;
  DataSourceBase* data_source_ = nullptr;
  std::uint32_t max_packet_size_ = 0;
  std::unique_ptr<PacketTable> packet_table_;
  std::uint32_t defer_size_updates_ = 1;
  std::uint8_t sizes_dirty_ = 0;
  std::uint8_t no_format_yet_ = 1;
};

}  // namespace pdx
