// The buffers of one I/O cycle. They are built on a control thread when a
// device starts or changes its format, published to the I/O thread by one
// atomic pointer, and retired once the I/O thread has left the cycle that
// might still use them. The I/O thread only reads and writes samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/records.h"

namespace pdx::audio {

struct StreamInfo;

// One direction: the device's channels as plain arrays (what backends read
// and write) and the same samples in the client's buffer list layout
// (one interleaved buffer per stream, or one buffer per channel).
class DirectionBuffers {
 public:
  // `streams` gives each stream's channel count and layout; `capacity` is
  // the largest frame count a cycle may have.
  void Build(const std::vector<StreamInfo>& streams, std::uint32_t capacity);

  std::uint32_t channels() const { return channels_; }
  std::uint32_t capacity() const { return capacity_; }
  AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(list_storage_.data()); }
  const AudioBufferList* list() const {
    return reinterpret_cast<const AudioBufferList*>(list_storage_.data());
  }
  // Per-channel arrays of `capacity` samples, in device channel order
  // (never null, also without channels).
  float* const* device_channels() { return channels_ ? device_ptrs_.data() : kNoChannels; }

  // Points every buffer at its region and sets its byte size for `frames`.
  void Prepare(std::uint32_t frames) noexcept;
  void ClearClient(std::uint32_t frames) noexcept;
  void ClearDevice(std::uint32_t frames) noexcept;
  // Device channel arrays -> client layout, and back.
  void DeviceToClient(std::uint32_t frames) noexcept;
  void ClientToDevice(std::uint32_t frames) noexcept;
  // Adds another set's client samples (same layout) into this one.
  void AddClient(const DirectionBuffers& other, std::uint32_t frames) noexcept;

 private:
  struct Buffer {
    std::uint32_t first_channel;  // device channel of the buffer's first sample
    std::uint32_t channels;       // interleaved channels in the buffer
    std::size_t offset;           // into client_
  };
  static inline float* const kNoChannels[1] = {nullptr};
  std::uint32_t channels_ = 0;
  std::uint32_t capacity_ = 0;
  std::vector<Buffer> buffers_;
  std::vector<std::uint64_t> list_storage_;  // 8-byte aligned AudioBufferList
  std::vector<float> client_;
  std::vector<float> device_;
  std::vector<float*> device_ptrs_;
};

struct IOBuffers {
  double rate = 0;
  std::uint32_t capacity = 0;
  std::uint32_t input_safety_offset = 0;
  std::uint32_t output_safety_offset = 0;
  DirectionBuffers input;
  DirectionBuffers output;
  DirectionBuffers mix;  // a second output for every started proc after the first
};

}  // namespace pdx::audio
