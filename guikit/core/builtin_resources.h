// The program's own resource records: the bitmap font "arial", the two
// Type 1 fonts and the six images, made at build time by the resource
// generator and compiled in as static bytes with their checksum words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx::guikit {

struct GBuiltInResource {
  const char* name;
  std::uint32_t kind;
  std::uint32_t format;
  // The complemented CRC-32 of the bytes, or 0.
  std::uint32_t checksum;
  std::uint32_t size;
  const unsigned char* data;
};

// In the order the records are constructed.
extern const GBuiltInResource kBuiltInResources[];
extern const std::size_t kBuiltInResourceCount;

}  // namespace pdx::guikit
