#include "audio/sample_convert.h"

namespace pdx::audio {

namespace {

template <void (*Store)(std::uint8_t*, float), std::uint32_t kBytes>
void Encode(const float* const* channels, std::uint32_t count, std::uint32_t frames,
            std::uint32_t dst_channels, std::uint8_t* dst) noexcept {
  for (std::uint32_t f = 0; f < frames; ++f) {
    std::uint8_t* frame = dst + std::size_t{f} * dst_channels * kBytes;
    for (std::uint32_t c = 0; c < dst_channels; ++c) {
      const float x = c < count && channels && channels[c] ? channels[c][f] : 0.0f;
      Store(frame + std::size_t{c} * kBytes, x);
    }
  }
}

template <float (*Load)(const std::uint8_t*), std::uint32_t kBytes>
void Decode(const std::uint8_t* src, std::uint32_t src_channels, std::uint32_t frames,
            float* const* channels, std::uint32_t count) noexcept {
  for (std::uint32_t c = 0; c < count; ++c) {
    float* out = channels[c];
    if (c >= src_channels) {
      for (std::uint32_t f = 0; f < frames; ++f) out[f] = 0.0f;
      continue;
    }
    for (std::uint32_t f = 0; f < frames; ++f)
      out[f] = Load(src + (std::size_t{f} * src_channels + c) * kBytes);
  }
}

}  // namespace

void EncodeInterleaved(SampleEncoding e, const float* const* channels, std::uint32_t count,
                       std::uint32_t frames, std::uint32_t dst_channels,
                       std::uint8_t* dst) noexcept {
  switch (e) {
    case SampleEncoding::kS16LE:
      return Encode<StoreS16LE, 2>(channels, count, frames, dst_channels, dst);
    case SampleEncoding::kS24LE3:
      return Encode<StoreS24LE3, 3>(channels, count, frames, dst_channels, dst);
    case SampleEncoding::kS24LE4:
      return Encode<StoreS24LE4, 4>(channels, count, frames, dst_channels, dst);
    case SampleEncoding::kS32LE:
      return Encode<StoreS32LE, 4>(channels, count, frames, dst_channels, dst);
    case SampleEncoding::kF32LE:
      return Encode<StoreF32LE, 4>(channels, count, frames, dst_channels, dst);
  }
}

void DecodeInterleaved(SampleEncoding e, const std::uint8_t* src, std::uint32_t src_channels,
                       std::uint32_t frames, float* const* channels, std::uint32_t count) noexcept {
  switch (e) {
    case SampleEncoding::kS16LE:
      return Decode<LoadS16LE, 2>(src, src_channels, frames, channels, count);
    case SampleEncoding::kS24LE3:
      return Decode<LoadS24LE3, 3>(src, src_channels, frames, channels, count);
    case SampleEncoding::kS24LE4:
      return Decode<LoadS24LE4, 4>(src, src_channels, frames, channels, count);
    case SampleEncoding::kS32LE:
      return Decode<LoadS32LE, 4>(src, src_channels, frames, channels, count);
    case SampleEncoding::kF32LE:
      return Decode<LoadF32LE, 4>(src, src_channels, frames, channels, count);
  }
}

}  // namespace pdx::audio
