#include "core/memory_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/exceptions.h"

namespace pdx::guikit {
namespace {

// Whether numbers of this order are stored reversed from host order.
bool Reversed(std::int32_t order) {
  const bool little_host = std::endian::native == std::endian::little;
  if (order == GMemoryStream::kLittleEndian) return !little_host;
  return little_host;  // big-endian and the canonical order
}

// A float's bytes as a big-endian image, and back.
void FloatToBig(unsigned char out[4], GFloat32 v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
}
GFloat32 BigToFloat(const unsigned char in[4]) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 8) | in[i];
  GFloat32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

void ReadWhole(GStream& s, void* out, std::uint32_t count) {
  std::uint32_t done = 0;
  if (!s.Read(out, count, done) || done != count) s.SetFailed();
  GThrowIfStreamFailed(s);
}

void WriteFloats(GStream& s, const GFloat32* values, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned char bytes[4];
    FloatToBig(bytes, values[i]);
    std::uint32_t done = 0;
    s.Write(bytes, 4, done);
  }
}

void ReadFloats(GStream& s, GFloat32* values, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned char bytes[4];
    ReadWhole(s, bytes, 4);
    values[i] = BigToFloat(bytes);
  }
}

}  // namespace

GMemoryStream::GMemoryStream(void* buffer, std::uint32_t size, std::int32_t byteOrder)
    : GStream(kReadable), buffer_(static_cast<unsigned char*>(buffer)), byte_order_(byteOrder) {
  GStream::SetSize(size);
}

GMemoryStream::GMemoryStream(void* buffer, std::int32_t byteOrder)
    : GMemoryStream(buffer, 0x7FFFFFFFu, byteOrder) {}

void GMemoryStream::SetBuffer(void* buffer, std::uint32_t size, std::int32_t byteOrder) {
  buffer_ = static_cast<unsigned char*>(buffer);
  SetSize(size);
  byte_order_ = byteOrder;
}

bool GMemoryStream::Write(const void* bytes, std::uint32_t count, std::uint32_t& done) {
  done = std::min(count, BytesLeft());
  if (done != 0) std::memcpy(buffer_ + GetPosition(), bytes, done);
  Seek(static_cast<std::int32_t>(done), kFromMark);
  return Note(done == count);
}

bool GMemoryStream::Read(void* bytes, std::uint32_t count, std::uint32_t& done) {
  done = std::min(count, BytesLeft());
  if (done != 0) std::memcpy(bytes, buffer_ + GetPosition(), done);
  Seek(static_cast<std::int32_t>(done), kFromMark);
  return Note(done == count);
}

bool GMemoryStream::WriteNumber(const void* p, std::uint32_t count) {
  unsigned char bytes[8];
  std::memcpy(bytes, p, count);
  if (count > 1 && Reversed(byte_order_)) std::reverse(bytes, bytes + count);
  std::uint32_t done = 0;
  return Write(bytes, count, done);
}

bool GMemoryStream::ReadNumber(void* p, std::uint32_t count) {
  unsigned char bytes[8] = {};
  std::uint32_t done = 0;
  const bool ok = Read(bytes, count, done);
  // A short read gives 0, never a half-filled number.
  if (!ok) std::memset(bytes, 0, sizeof bytes);
  if (count > 1 && Reversed(byte_order_)) std::reverse(bytes, bytes + count);
  std::memcpy(p, bytes, count);
  return ok;
}

bool GMemoryStream::WriteInt(const void* p, std::uint32_t count) {
  if (count != 1 && count != 2 && count != 4) return Note(false);
  return WriteNumber(p, count);
}

bool GMemoryStream::ReadInt(void* p, std::uint32_t count) {
  if (count != 1 && count != 2 && count != 4) return Note(false);
  return ReadNumber(p, count);
}

bool GMemoryStream::WriteFloat(const void* p, std::uint32_t count) {
  if (count != 4 && count != 8) return Note(false);
  return WriteNumber(p, count);
}

bool GMemoryStream::ReadFloat(void* p, std::uint32_t count) {
  if (count != 4 && count != 8) return Note(false);
  return ReadNumber(p, count);
}

namespace {
template <typename T, typename ReadOne>
GStream& ReadRect(GStream& s, GGeoRect<T>& r, ReadOne&& read_one) {
  GGeoRect<T> in;
  in.left = read_one(s);
  in.top = read_one(s);
  in.right = read_one(s);
  in.bottom = read_one(s);
  GThrowIfStreamFailed(s);
  r = in;
  return s;
}
}  // namespace

GStream& WriteIntRect(GStream& s, const GGeoRect<SInt32>& r) {
  for (SInt32 v : {r.left, r.top, r.right, r.bottom}) WriteInt32(s, v);
  return s;
}

GStream& ReadIntRect(GStream& s, GGeoRect<SInt32>& r) {
  return ReadRect(s, r, ReadInt32);
}

GStream& WriteFloatRect(GStream& s, const GGeoRect<GFloat32>& r) {
  for (GFloat32 v : {r.left, r.top, r.right, r.bottom}) WriteFloat32(s, v);
  return s;
}

GStream& ReadFloatRect(GStream& s, GGeoRect<GFloat32>& r) {
  return ReadRect(s, r, ReadFloat32);
}

GStream& WriteColor(GStream& s, const GColor& c) {
  const unsigned char bytes[4] = {c.red, c.green, c.blue, c.alpha};
  std::uint32_t done = 0;
  s.Write(bytes, 4, done);
  return s;
}

GStream& ReadColor(GStream& s, GColor& c) {
  unsigned char bytes[4];
  ReadWhole(s, bytes, 4);
  c = GColor(bytes[3], bytes[0], bytes[1], bytes[2]);
  return s;
}

GStream& WritePoint(GStream& s, const GGeoPoint<GFloat32>& p) {
  const GFloat32 v[2] = {p.x, p.y};
  WriteFloats(s, v, 2);
  return s;
}

GStream& ReadPoint(GStream& s, GGeoPoint<GFloat32>& p) {
  GFloat32 v[2];
  ReadFloats(s, v, 2);
  p = GGeoPoint<GFloat32>(v[0], v[1]);
  return s;
}

GStream& WriteMatrix(GStream& s, const GAffineTransform& m) {
  WriteFloats(s, m.Fields(), 9);
  return s;
}

GStream& ReadMatrix(GStream& s, GAffineTransform& m) {
  GAffineTransform in;
  ReadFloats(s, in.Fields(), 9);
  m = in;
  return s;
}

GStream& WriteString(GStream& s, const std::string& text) {
  WriteUInt32(s, static_cast<std::uint32_t>(text.size()));
  std::uint32_t done = 0;
  if (!text.empty()) s.Write(text.data(), static_cast<std::uint32_t>(text.size()), done);
  return s;
}

GStream& ReadString(GStream& s, std::string& text) {
  const std::uint32_t length = ReadUInt32(s);
  GThrowIfStreamFailed(s);
  if (length == 0) {
    text.clear();
    return s;
  }
  // A length beyond the data is refused before anything is read.
  GThrowIf(length > s.BytesLeft() ? 1 : 0);
  std::string in;
  in.resize(length);
  ReadWhole(s, in.data(), length);
  text = std::move(in);
  return s;
}

}  // namespace pdx::guikit
