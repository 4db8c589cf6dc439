// Conversions between the layer's float samples and integer or float
// sample bytes (little-endian, as WAV files and most sound cards use).
// Allocation-free; safe on I/O threads. Floats are clipped to [-1, 1);
// NaN becomes silence.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/endian.h"

namespace pdx::audio {

// Scales by 2^(bits-1), rounds to nearest and clips to the integer range.
inline std::int32_t FloatToInt(float x, int bits) noexcept {
  if (!(x == x)) return 0;
  const double scale = static_cast<double>(std::int64_t{1} << (bits - 1));
  double v = std::nearbyint(static_cast<double>(x) * scale);
  if (v > scale - 1) v = scale - 1;
  if (v < -scale) v = -scale;
  return static_cast<std::int32_t>(v);
}

inline float IntToFloat(std::int32_t v, int bits) noexcept {
  return static_cast<float>(static_cast<double>(v) /
                            static_cast<double>(std::int64_t{1} << (bits - 1)));
}

inline void StoreS16LE(std::uint8_t* p, float x) noexcept {
  base::StoreLE<std::int16_t>(p, static_cast<std::int16_t>(FloatToInt(x, 16)));
}
inline void StoreS24LE3(std::uint8_t* p, float x) noexcept {
  const std::uint32_t v = static_cast<std::uint32_t>(FloatToInt(x, 24));
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}
// 24 significant bits in the low three bytes of a 32-bit word.
inline void StoreS24LE4(std::uint8_t* p, float x) noexcept {
  base::StoreLE<std::int32_t>(p, FloatToInt(x, 24));
}
inline void StoreS32LE(std::uint8_t* p, float x) noexcept {
  base::StoreLE<std::int32_t>(p, FloatToInt(x, 32));
}
inline void StoreF32LE(std::uint8_t* p, float x) noexcept {
  base::StoreLE<float>(p, x);
}

inline float LoadS16LE(const std::uint8_t* p) noexcept {
  return IntToFloat(base::LoadLE<std::int16_t>(p), 16);
}
inline float LoadS24LE3(const std::uint8_t* p) noexcept {
  std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  if (v & 0x800000u) v |= 0xFF000000u;
  return IntToFloat(static_cast<std::int32_t>(v), 24);
}
inline float LoadS24LE4(const std::uint8_t* p) noexcept {
  std::uint32_t v = base::LoadLE<std::uint32_t>(p) & 0xFFFFFFu;
  if (v & 0x800000u) v |= 0xFF000000u;
  return IntToFloat(static_cast<std::int32_t>(v), 24);
}
inline float LoadS32LE(const std::uint8_t* p) noexcept {
  return IntToFloat(base::LoadLE<std::int32_t>(p), 32);
}
inline float LoadF32LE(const std::uint8_t* p) noexcept {
  return base::LoadLE<float>(p);
}

// The sample encodings the layer reads and writes.
enum class SampleEncoding { kS16LE, kS24LE3, kS24LE4, kS32LE, kF32LE };

inline std::uint32_t BytesPerSample(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::kS16LE:
      return 2;
    case SampleEncoding::kS24LE3:
      return 3;
    case SampleEncoding::kS24LE4:
    case SampleEncoding::kS32LE:
    case SampleEncoding::kF32LE:
      return 4;
  }
  return 4;
}

// Interleaves `count` channel arrays (null: silence) of `frames` samples
// into `dst`, which holds `dst_channels` channels per frame.
void EncodeInterleaved(SampleEncoding e, const float* const* channels, std::uint32_t count,
                       std::uint32_t frames, std::uint32_t dst_channels,
                       std::uint8_t* dst) noexcept;
// The reverse: fills `count` channel arrays from `src` (channels beyond the
// source's become silence).
void DecodeInterleaved(SampleEncoding e, const std::uint8_t* src, std::uint32_t src_channels,
                       std::uint32_t frames, float* const* channels, std::uint32_t count) noexcept;

}  // namespace pdx::audio
