#include "core/crc_stream.h"

#include <array>

namespace pdx::guikit {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

}  // namespace

std::uint32_t GCrc32Update(std::uint32_t crc, const unsigned char* bytes, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFu];
  return crc;
}

bool GCrcStream::Write(const void* bytes, std::uint32_t count, std::uint32_t& done) {
  crc = GCrc32Update(crc, static_cast<const unsigned char*>(bytes), count);
  done = count;
  // The size grows with the position, so the relative seek is never clamped.
  const std::uint32_t end = GetPosition() + count;
  if (end > GetSize()) SetSize(end);
  Seek(static_cast<std::int32_t>(count), kFromMark);
  return true;
}

bool GCrcStream::Read(void*, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  const std::uint32_t end = GetPosition() + count;
  if (end > GetSize()) SetSize(end);
  Seek(static_cast<std::int32_t>(count), kFromMark);
  return Note(false);
}

}  // namespace pdx::guikit
