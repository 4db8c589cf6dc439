// GCrcStream: a write-only stream that keeps the running CRC-32 (IEEE
// 802.3, reflected, polynomial 0xEDB88320) of everything written to it and
// stores nothing. The final complement is left to its user.
#pragma once

#include <cstdint>

#include "core/stream.h"

namespace pdx::guikit {

class GCrcStream : public GStream {
 public:
  GCrcStream() : GStream(kWritable) {}

  // Runs the CRC over the bytes; position and size grow as for a real stream.
  bool Write(const void* bytes, std::uint32_t count, std::uint32_t& done) override;
  // Reads nothing; the position still moves on.
  bool Read(void* bytes, std::uint32_t count, std::uint32_t& done) override;

  std::uint32_t crc = 0xFFFFFFFFu;
};

// The running CRC-32 step over bytes (no initial or final complement).
std::uint32_t GCrc32Update(std::uint32_t crc, const unsigned char* bytes, std::uint32_t count);

}  // namespace pdx::guikit
