// Byte-order helpers over unaligned bytes. Stored records (songs, settings
// chunks, stream headers) are big-endian and only byte-aligned, so every
// access goes through memcpy; no packed-struct casts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pdx::base {

constexpr std::uint16_t ByteSwap16(std::uint16_t v) noexcept {
  return static_cast<std::uint16_t>((v << 8) | (v >> 8));
}
constexpr std::uint32_t ByteSwap32(std::uint32_t v) noexcept {
  return ((v & 0x000000FFu) << 24) | ((v & 0x0000FF00u) << 8) | ((v & 0x00FF0000u) >> 8) |
         ((v & 0xFF000000u) >> 24);
}
constexpr std::uint64_t ByteSwap64(std::uint64_t v) noexcept {
  return (static_cast<std::uint64_t>(ByteSwap32(static_cast<std::uint32_t>(v))) << 32) |
         ByteSwap32(static_cast<std::uint32_t>(v >> 32));
}

// Swaps any integer or floating-point value of 1, 2, 4 or 8 bytes.
template <typename T>
constexpr T ByteSwap(T v) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (sizeof(T) == 1) {
    return v;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(ByteSwap16(std::bit_cast<std::uint16_t>(v)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(ByteSwap32(std::bit_cast<std::uint32_t>(v)));
  } else {
    static_assert(sizeof(T) == 8);
    return std::bit_cast<T>(ByteSwap64(std::bit_cast<std::uint64_t>(v)));
  }
}

constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

// Converts between host order and big-endian (a no-op on big-endian hosts).
template <typename T>
constexpr T HostToBig(T v) noexcept {
  if constexpr (kHostIsBigEndian) return v; else return ByteSwap(v);
}
template <typename T>
constexpr T BigToHost(T v) noexcept { return HostToBig(v); }
template <typename T>
constexpr T HostToLittle(T v) noexcept {
  if constexpr (kHostIsBigEndian) return ByteSwap(v); else return v;
}
template <typename T>
constexpr T LittleToHost(T v) noexcept { return HostToLittle(v); }

// Big-endian load/store of a value of type T at an unaligned address.
template <typename T>
inline T LoadBE(const void* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return BigToHost(v);
}
template <typename T>
inline void StoreBE(void* p, T v) noexcept {
  v = HostToBig(v);
  std::memcpy(p, &v, sizeof(T));
}
template <typename T>
inline T LoadLE(const void* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return LittleToHost(v);
}
template <typename T>
inline void StoreLE(void* p, T v) noexcept {
  v = HostToLittle(v);
  std::memcpy(p, &v, sizeof(T));
}

inline std::uint8_t LoadU8(const void* p) noexcept { return *static_cast<const std::uint8_t*>(p); }
inline std::int8_t LoadS8(const void* p) noexcept {
  return static_cast<std::int8_t>(*static_cast<const std::uint8_t*>(p));
}
inline void StoreU8(void* p, std::uint8_t v) noexcept { *static_cast<std::uint8_t*>(p) = v; }
inline void StoreS8(void* p, std::int8_t v) noexcept {
  *static_cast<std::uint8_t*>(p) = static_cast<std::uint8_t>(v);
}

inline std::uint16_t LoadBE16(const void* p) noexcept { return LoadBE<std::uint16_t>(p); }
inline std::uint32_t LoadBE32(const void* p) noexcept { return LoadBE<std::uint32_t>(p); }
inline std::uint64_t LoadBE64(const void* p) noexcept { return LoadBE<std::uint64_t>(p); }
inline std::int16_t LoadBES16(const void* p) noexcept { return LoadBE<std::int16_t>(p); }
inline std::int32_t LoadBES32(const void* p) noexcept { return LoadBE<std::int32_t>(p); }
inline std::int64_t LoadBES64(const void* p) noexcept { return LoadBE<std::int64_t>(p); }
inline float LoadBEFloat(const void* p) noexcept { return LoadBE<float>(p); }
inline double LoadBEDouble(const void* p) noexcept { return LoadBE<double>(p); }

inline void StoreBE16(void* p, std::uint16_t v) noexcept { StoreBE(p, v); }
inline void StoreBE32(void* p, std::uint32_t v) noexcept { StoreBE(p, v); }
inline void StoreBE64(void* p, std::uint64_t v) noexcept { StoreBE(p, v); }
inline void StoreBES16(void* p, std::int16_t v) noexcept { StoreBE(p, v); }
inline void StoreBES32(void* p, std::int32_t v) noexcept { StoreBE(p, v); }
inline void StoreBES64(void* p, std::int64_t v) noexcept { StoreBE(p, v); }
inline void StoreBEFloat(void* p, float v) noexcept { StoreBE(p, v); }
inline void StoreBEDouble(void* p, double v) noexcept { StoreBE(p, v); }

inline std::uint16_t LoadLE16(const void* p) noexcept { return LoadLE<std::uint16_t>(p); }
inline std::uint32_t LoadLE32(const void* p) noexcept { return LoadLE<std::uint32_t>(p); }
inline std::uint64_t LoadLE64(const void* p) noexcept { return LoadLE<std::uint64_t>(p); }
inline void StoreLE16(void* p, std::uint16_t v) noexcept { StoreLE(p, v); }
inline void StoreLE32(void* p, std::uint32_t v) noexcept { StoreLE(p, v); }
inline void StoreLE64(void* p, std::uint64_t v) noexcept { StoreLE(p, v); }

// Swaps an array of 16- or 32-bit words in place (stream conversion).
inline void SwapWords16(void* p, std::size_t count) noexcept {
  auto* b = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t v;
    std::memcpy(&v, b + i * 2, 2);
    v = ByteSwap16(v);
    std::memcpy(b + i * 2, &v, 2);
  }
}
inline void SwapWords32(void* p, std::size_t count) noexcept {
  auto* b = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, b + i * 4, 4);
    v = ByteSwap32(v);
    std::memcpy(b + i * 4, &v, 4);
  }
}

// Four-character codes as stored: the first character in the high byte.
constexpr std::uint32_t FourCC(const char (&s)[5]) noexcept {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

}  // namespace pdx::base
