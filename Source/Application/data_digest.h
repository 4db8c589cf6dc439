// The digest of a data object's bytes: MD5 (RFC 1321), the raw 16 bytes in
// the order the algorithm emits them. Used as a cache key; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/value.h"

namespace pdx {

inline constexpr std::size_t kMD5DigestLength = 16;

foundation::Data MD5(std::span<const std::uint8_t> bytes);
inline foundation::Data MD5(const foundation::Data& data) {
  return MD5(std::span<const std::uint8_t>(data));
}

}  // namespace pdx
