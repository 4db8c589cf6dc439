// GMemoryStream: a readable stream over the caller's memory, with a byte
// order for its numbers (0 big-endian; 1 little-endian, the order of
// resource data made elsewhere; 2 this system's canonical order, which is
// big-endian as well). Also the field routines through which records store
// rectangles, points, matrices, colours and strings.
#pragma once

#include <cstdint>
#include <string>

#include "core/affine.h"
#include "core/color.h"
#include "core/geometry.h"
#include "core/stream.h"

namespace pdx::guikit {

class GMemoryStream : public GStream {
 public:
  enum ByteOrder : std::int32_t { kBigEndian = 0, kLittleEndian = 1, kNative = 2 };

  GMemoryStream(void* buffer, std::uint32_t size, std::int32_t byteOrder);
  // Unbounded (size 0x7FFFFFFF): the caller guarantees the memory.
  GMemoryStream(void* buffer, std::int32_t byteOrder);
  // A stream over constant bytes, for reading only.
  GMemoryStream(const void* buffer, std::uint32_t size, std::int32_t byteOrder)
      : GMemoryStream(const_cast<void*>(buffer), size, byteOrder) {}

  bool Write(const void* bytes, std::uint32_t count, std::uint32_t& done) override;
  bool WriteInt(const void* p, std::uint32_t count) override;
  bool WriteFloat(const void* p, std::uint32_t count) override;
  bool Read(void* bytes, std::uint32_t count, std::uint32_t& done) override;
  bool ReadInt(void* p, std::uint32_t count) override;
  bool ReadFloat(void* p, std::uint32_t count) override;
  virtual void SetBuffer(void* buffer, std::uint32_t size, std::int32_t byteOrder);

  std::int32_t ByteOrderMode() const { return byte_order_; }

 private:
  bool WriteNumber(const void* p, std::uint32_t count);
  bool ReadNumber(void* p, std::uint32_t count);
  unsigned char* buffer_;
  std::int32_t byte_order_;
};

// Field routines. Each returns the stream so that calls chain. Readers
// throw "conditional error" when the stream cannot give the whole field.
GStream& WriteIntRect(GStream& s, const GGeoRect<SInt32>& r);
GStream& ReadIntRect(GStream& s, GGeoRect<SInt32>& r);
GStream& WriteFloatRect(GStream& s, const GGeoRect<GFloat32>& r);
GStream& ReadFloatRect(GStream& s, GGeoRect<GFloat32>& r);
// Four raw bytes: red, green, blue, alpha.
GStream& WriteColor(GStream& s, const GColor& c);
GStream& ReadColor(GStream& s, GColor& c);
// Raw 4-byte values in big-endian (the byte order of the stream is not applied).
GStream& WritePoint(GStream& s, const GGeoPoint<GFloat32>& p);
GStream& ReadPoint(GStream& s, GGeoPoint<GFloat32>& p);
GStream& WriteMatrix(GStream& s, const GAffineTransform& m);
GStream& ReadMatrix(GStream& s, GAffineTransform& m);
// A 32-bit length, then that many bytes without a terminator.
GStream& WriteString(GStream& s, const std::string& text);
GStream& ReadString(GStream& s, std::string& text);

}  // namespace pdx::guikit
