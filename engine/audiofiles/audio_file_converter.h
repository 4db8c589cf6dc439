// The converting reader/writer: presents one audio file in a client
// linear-PCM format and channel layout. Reads deliver client frames
// whatever the file holds; writes take client frames and store them in the
// file's format. When client and file formats are equivalent and the
// layouts agree, packets are copied without a platform converter.
//
// Threads: reads run on one feeder thread at a time, writes on the writing
// thread. Errors are thrown as CAXException(message, status).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <vector>

#include "audio/compat/audio_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/channel_layout.h"

namespace pdx {

class FeederPool;

// Optional process-wide warning hook (null by default): told when a
// written file could not take its channel layout.
using AudioFileWarningHook = void (*)(const char* text, OSStatus status);
void SetAudioFileWarningHook(AudioFileWarningHook hook);

class AudioFileConverter {
 public:
  enum State : std::uint32_t { kUnbound = 0, kReading = 1, kPreparedForWriting = 3, kWriting = 4 };

  AudioFileConverter();
  virtual ~AudioFileConverter();
  AudioFileConverter(const AudioFileConverter&) = delete;
  AudioFileConverter& operator=(const AudioFileConverter&) = delete;

  void BindFile(AudioFileFormatBase* file, bool for_writing, FeederPool* pool);
  void SetClientFormat(const AudioStreamBasicDescription& format,
                       const AudioChannelLayout* layout = nullptr);
  OSStatus SetConverterChannelLayout(bool is_output, const ChannelLayoutHolder& layout);
  OSStatus SetConverterProperty(std::uint32_t code, std::uint32_t size, const void* data,
                                bool ignore_errors);
  void SetFileChannelLayout(const ChannelLayoutHolder& layout);
  void ReadFrames(AudioFileRequest* request);
  void WriteFrames(AudioFileRequest* request);
  void SeekToFrame(std::int64_t frame);
  void SeekToPacket(std::int64_t packet);
  void Release();

  static void WakeAfterFileRead(void* converter);
  static void WakeSyncReader(void* converter);

  OSStatus DisposeConverter();
  std::int64_t GetFileLengthFrames();
  std::int64_t GetDataOffset();
  void SetNumberFrames(std::int64_t frames);
  std::uint32_t GetConverterPropertySettings();
  std::int64_t PacketToFirstFrame(std::int64_t packet);
  std::uint32_t AlignPacketCountToPage(std::uint32_t count);
  void SetIOBuffer(void* buffer);

  // Ends a request that could not be served: the status is kept and the
  // request's completion called, so a waiting reader wakes.
  void FailRequest(AudioFileRequest* request, OSStatus status = afstatus::kUnspecified);

  // The synchronous handle read's wait.
  void PrepareSyncWait();
  void WaitSync();
  // Requests handed to a feeder and not yet finished: a close waits until
  // none is left, so no feeder touches a converter that is gone.
  void BeginRequest();
  void EndRequest();
  void WaitIdle();

  AudioFileFormatBase* file() const { return file_; }
  AudioConverterRef converter() const { return converter_; }
  FeederPool* feeder_pool() const { return pool_; }
  std::uint32_t state() const { return state_; }
  std::int64_t client_position() const { return client_position_; }
  void set_client_position(std::int64_t p) { client_position_ = p; }
  std::int64_t packet_position() const { return packet_position_; }
  std::int64_t frame_position() const { return frame_position_; }
  std::uint32_t frames_done() const { return frames_done_; }
  OSStatus last_status() const { return static_cast<OSStatus>(last_status_); }
  std::uint32_t skip_frames() const { return skip_frames_; }
  const AudioStreamBasicDescription& file_format() const { return file_format_; }
  const AudioStreamBasicDescription& client_format() const { return client_format_; }
  bool client_format_set() const { return client_format_set_; }
  const ChannelLayoutHolder& file_layout() const { return file_layout_; }
  const ChannelLayoutHolder& client_layout() const { return client_layout_; }
  std::uint32_t io_buffer_size() const { return io_buffer_size_; }
  void set_io_buffer_size(std::uint32_t n) { io_buffer_size_ = n; }
  std::uint32_t priming_frames() const { return priming_frames_; }
  std::uint32_t max_packet_size() const { return max_packet_size_; }
  // How many times the platform converter was reset (tests).
  std::uint32_t reset_count() const { return reset_count_; }

 private:
  void ReadFileInfo();
  void DetermineMaxPacketSize();
  void AllocateIOBuffers(bool after_size_known);
  void PrepareForWriting();
  OSStatus UpdatePrimingInfo();
  void EncodeAndWrite();
  void FinishWriting();
  void ResetConverter();
  std::uint32_t ProduceFrames(void* buffer, std::uint32_t frames);
  static OSStatus ReadInputPackets(AudioConverterRef, std::uint32_t* io_packets,
                                   AudioBufferList* io_data,
                                   AudioStreamPacketDescription** out_descriptions, void* self);
  static OSStatus SupplyClientFrames(AudioConverterRef, std::uint32_t* io_packets,
                                     AudioBufferList* io_data,
                                     AudioStreamPacketDescription** out_descriptions, void* self);
  OSStatus ReadPacketsInto(void* destination, std::uint32_t capacity_bytes, std::uint32_t packets,
                           std::uint32_t* out_packets, std::uint32_t* out_bytes);

  AudioFileFormatBase* file_ = nullptr;
  AudioFileCompletionProc read_wake_ = &AudioFileConverter::WakeAfterFileRead;
  void* read_wake_refcon_ = this;
  AudioFileCompletionProc sync_wake_ = &AudioFileConverter::WakeSyncReader;
  void* sync_wake_refcon_ = this;
  std::uint16_t tags_[3] = {0, 1, 0};
  pthread_mutex_t read_mutex_;
  pthread_cond_t read_cond_;
  pthread_mutex_t sync_mutex_;
  pthread_cond_t sync_cond_;
  pthread_t reader_thread_{};
  std::uint32_t flushing_ = 0;
  std::uint32_t sync_done_ = 0;
  std::uint32_t state_ = kUnbound;
  std::int64_t client_position_ = 0;
  std::int64_t data_offset_ = -1;
  std::int64_t packet_position_ = 0;
  std::int64_t frame_position_ = 0;
  std::uint32_t priming_frames_ = 0;
  std::uint32_t decoder_delay_ = 0;
  std::uint32_t remainder_frames_ = 0;
  std::int64_t total_frames_ = 0;
  std::uint32_t skip_frames_ = 0;
  std::uint32_t frames_done_ = 0;
  std::uint32_t last_status_ = 0;
  std::uint32_t io_buffer_size_ = 65536;
  std::uint32_t packets_per_io_buffer_ = 0;
  std::vector<std::uint8_t> io_buffer_;
  void* external_io_buffer_ = nullptr;
  std::uint32_t io_buffer_bytes_ = 0;
  std::uint32_t io_buffer_channels_ = 0;
  std::vector<AudioStreamPacketDescription> packet_descriptions_;
  AudioConverterRef converter_ = nullptr;
  AudioStreamBasicDescription file_format_{};
  AudioStreamBasicDescription client_format_{};
  bool client_format_set_ = false;
  ChannelLayoutHolder file_layout_;
  ChannelLayoutHolder client_layout_;
  std::uint32_t max_packet_size_ = 0;
  std::uint32_t max_packet_size_in_use_ = 0;
  std::vector<std::uint8_t> magic_cookie_;
  std::uint32_t packet_limit_ = 0xFFFFFFFFu;
  std::uint32_t pending_client_frames_ = 0;
  std::vector<std::uint8_t> client_buffer_list_;
  std::uint32_t read_done_ = 0;
  FeederPool* pool_ = nullptr;
  bool mutexes_alive_ = true;
  std::uint32_t reset_count_ = 0;
  std::uint32_t in_flight_ = 0;
  // The write currently being encoded.
  const std::uint8_t* write_data_ = nullptr;
  std::uint32_t write_bytes_ = 0;
};

}  // namespace pdx
