// Compression of data objects. The compressed form is the library's own:
// the four bytes "KtZ1", the original length as a 64-bit big-endian word,
// then one zlib stream. Only decompressedData reads it back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/value.h"

namespace pdx::korvath {

inline constexpr std::uint8_t kCompressedMagic[4] = {'K', 't', 'Z', '1'};
inline constexpr std::size_t kCompressedHeaderSize = 12;
// Decompression refuses data that claims to grow beyond this.
inline constexpr std::uint64_t kMaxDecompressedSize = std::uint64_t{1} << 31;

// The compressed form of the bytes (never fails for lack of room short of
// running out of memory, which throws std::bad_alloc).
foundation::Data compressedData(std::span<const std::uint8_t> bytes);
// The original bytes, or nothing when the input is not a complete,
// undamaged compressed form (wrong header, a length that does not match the
// stream, trailing bytes, a length above the limit).
std::optional<foundation::Data> decompressedData(std::span<const std::uint8_t> bytes);

}  // namespace pdx::korvath
