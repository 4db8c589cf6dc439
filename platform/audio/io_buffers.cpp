#include "audio/io_buffers.h"

#include <algorithm>
#include <cstring>

#include "audio/device.h"

namespace pdx::audio {

void DirectionBuffers::Build(const std::vector<StreamInfo>& streams, std::uint32_t capacity) {
  capacity_ = capacity;
  channels_ = 0;
  buffers_.clear();
  std::size_t offset = 0;
  for (const StreamInfo& s : streams) {
    if (s.non_interleaved) {
      for (std::uint32_t c = 0; c < s.channels; ++c) {
        buffers_.push_back({channels_ + c, 1, offset});
        offset += capacity;
      }
    } else if (s.channels > 0) {
      buffers_.push_back({channels_, s.channels, offset});
      offset += std::size_t{capacity} * s.channels;
    }
    channels_ += s.channels;
  }
  const std::size_t list_bytes = BufferListSize(static_cast<std::uint32_t>(buffers_.size()));
  list_storage_.assign((list_bytes + 7) / 8, 0);
  list()->mNumberBuffers = static_cast<std::uint32_t>(buffers_.size());
  client_.assign(offset, 0.0f);
  device_.assign(std::size_t{capacity} * channels_, 0.0f);
  device_ptrs_.resize(channels_);
  for (std::uint32_t c = 0; c < channels_; ++c)
    device_ptrs_[c] = device_.data() + std::size_t{c} * capacity;
  Prepare(capacity);
}

void DirectionBuffers::Prepare(std::uint32_t frames) noexcept {
  AudioBufferList* l = list();
  l->mNumberBuffers = static_cast<std::uint32_t>(buffers_.size());
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    const Buffer& b = buffers_[i];
    l->mBuffers[i].mNumberChannels = b.channels;
    l->mBuffers[i].mDataByteSize = frames * b.channels * static_cast<std::uint32_t>(sizeof(float));
    l->mBuffers[i].mData = client_.data() + b.offset;
  }
}

void DirectionBuffers::ClearClient(std::uint32_t frames) noexcept {
  for (const Buffer& b : buffers_)
    std::memset(client_.data() + b.offset, 0, std::size_t{frames} * b.channels * sizeof(float));
}

void DirectionBuffers::ClearDevice(std::uint32_t frames) noexcept {
  for (float* p : device_ptrs_) std::memset(p, 0, std::size_t{frames} * sizeof(float));
}

void DirectionBuffers::DeviceToClient(std::uint32_t frames) noexcept {
  for (const Buffer& b : buffers_) {
    float* dst = client_.data() + b.offset;
    if (b.channels == 1) {
      std::memcpy(dst, device_ptrs_[b.first_channel], std::size_t{frames} * sizeof(float));
      continue;
    }
    for (std::uint32_t c = 0; c < b.channels; ++c) {
      const float* src = device_ptrs_[b.first_channel + c];
      for (std::uint32_t f = 0; f < frames; ++f) dst[std::size_t{f} * b.channels + c] = src[f];
    }
  }
}

void DirectionBuffers::ClientToDevice(std::uint32_t frames) noexcept {
  for (const Buffer& b : buffers_) {
    const float* src = client_.data() + b.offset;
    if (b.channels == 1) {
      std::memcpy(device_ptrs_[b.first_channel], src, std::size_t{frames} * sizeof(float));
      continue;
    }
    for (std::uint32_t c = 0; c < b.channels; ++c) {
      float* dst = device_ptrs_[b.first_channel + c];
      for (std::uint32_t f = 0; f < frames; ++f) dst[f] = src[std::size_t{f} * b.channels + c];
    }
  }
}

void DirectionBuffers::AddClient(const DirectionBuffers& other, std::uint32_t frames) noexcept {
  for (std::size_t i = 0; i < buffers_.size() && i < other.buffers_.size(); ++i) {
    float* dst = client_.data() + buffers_[i].offset;
    const float* src = other.client_.data() + other.buffers_[i].offset;
    const std::size_t n =
        std::size_t{frames} * std::min(buffers_[i].channels, other.buffers_[i].channels);
    for (std::size_t k = 0; k < n; ++k) dst[k] += src[k];
  }
}

}  // namespace pdx::audio
