// The size escape of song records: a signed 16-bit size or count that can
// overflow holds -4711 (0xED99) instead, with the real value in a 32-bit
// field elsewhere in the same header (for song blocks: bytes 4 to 7).
#pragma once

#include <cstdint>

namespace pdx {

inline constexpr std::int16_t kSizeEscape = -4711;

// Reads a 16-bit size at `p16` with the escape to the 32-bit value at `p32`.
// A negative value other than the escape reads as its 16-bit pattern.
std::uint32_t ReadEscapedSize(const std::uint8_t* p16, const std::uint8_t* p32) noexcept;
// Writes a size: below 32768 into the 16-bit field (the 32-bit field is
// left alone unless `clear32` is set, which zeroes it); from 32768 on the
// 16-bit field becomes -4711 and the 32-bit field holds the value.
void WriteEscapedSize(std::uint8_t* p16, std::uint8_t* p32, std::uint32_t size,
                      bool clear32) noexcept;
// The size of a song block (the 32-bit field at bytes 4 to 7).
inline std::uint32_t ReadBlockSize(const std::uint8_t* block) noexcept {
  return ReadEscapedSize(block, block + 4);
}
inline void WriteBlockSize(std::uint8_t* block, std::uint32_t size) noexcept {
  WriteEscapedSize(block, block + 4, size, false);
}

}  // namespace pdx
