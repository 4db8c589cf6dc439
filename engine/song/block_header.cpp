#include "song/block_header.h"

#include "base/endian.h"

namespace pdx {

std::uint32_t ReadEscapedSize(const std::uint8_t* p16, const std::uint8_t* p32) noexcept {
  const std::int16_t v = base::LoadBES16(p16);
  if (v == kSizeEscape) return base::LoadBE32(p32);
  return static_cast<std::uint16_t>(v);
}

void WriteEscapedSize(std::uint8_t* p16, std::uint8_t* p32, std::uint32_t size,
                      bool clear32) noexcept {
  if (size < 32768) {
    base::StoreBES16(p16, static_cast<std::int16_t>(size));
    if (clear32) base::StoreBE32(p32, 0);
  } else {
    base::StoreBE32(p32, size);
    base::StoreBES16(p16, kSizeEscape);
  }
}

}  // namespace pdx
