#include "core/stream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/endian.h"
#include "core/exceptions.h"

namespace pdx::guikit {
namespace {

// Copies a number of `count` bytes between host order and big-endian.
void ToBigEndian(unsigned char* out, const void* in, std::uint32_t count) {
  std::memcpy(out, in, count);
  if constexpr (std::endian::native == std::endian::little) {
    if (count == 2 || count == 4 || count == 8) std::reverse(out, out + count);
  }
}

}  // namespace

GStream::GStream(std::uint32_t mode) : mode_(mode) {
  if ((mode_ & kReadable) != 0) mode_ &= ~kWriteState;
  if ((mode_ & (kWritable | kWritableOther)) != 0) mode_ |= kWriteState;
}

bool GStream::Open() {
  GThrowIf(IsOpen() ? 1 : 0);
  MarkOpen();
  return true;
}

bool GStream::Close() {
  GThrowIf(IsOpen() ? 0 : 1);
  MarkClosed();
  return true;
}

bool GStream::Seek(std::int32_t offset, std::int32_t origin) {
  switch (origin) {
    case kFromStart:
      position_ = static_cast<std::uint32_t>(offset);
      break;
    case kFromMark:
      position_ += static_cast<std::uint32_t>(offset);
      break;
    case kFromEnd:
      position_ = GetSize() - static_cast<std::uint32_t>(offset);
      break;
    default:
      break;
  }
  const std::uint32_t size = GetSize();
  if (position_ > size) {
    position_ = size;
    return false;
  }
  return true;
}

void GStream::SetSize(std::uint32_t count) {
  const std::uint32_t old = GetSize();
  size_ = count;
  if (old > count) Seek(static_cast<std::int32_t>(position_), kFromStart);
}

void GStream::SetWriteState(bool on) {
  if (on) {
    mode_ |= kWriteState;
  } else {
    mode_ &= ~kWriteState;
  }
}

bool GStream::Write(const void*, std::uint32_t, std::uint32_t& done) {
  done = 0;
  return Note(false);
}

bool GStream::Read(void*, std::uint32_t, std::uint32_t& done) {
  done = 0;
  return Note(false);
}

bool GStream::WriteInt(const void* p, std::uint32_t count) {
  if (count > 8) return Note(false);
  unsigned char bytes[8];
  ToBigEndian(bytes, p, count);
  std::uint32_t done = 0;
  return Write(bytes, count, done) && done == count;
}

bool GStream::WriteFloat(const void* p, std::uint32_t count) {
  return WriteInt(p, count);
}

bool GStream::ReadInt(void* p, std::uint32_t count) {
  if (count > 8) return Note(false);
  unsigned char bytes[8] = {};
  std::uint32_t done = 0;
  const bool ok = Read(bytes, count, done) && done == count;
  if (!ok) std::memset(bytes, 0, sizeof bytes);
  ToBigEndian(static_cast<unsigned char*>(p), bytes, count);
  return Note(ok);
}

bool GStream::ReadFloat(void* p, std::uint32_t count) {
  return ReadInt(p, count);
}

bool GStream::WriteExact(const void* bytes, std::uint32_t count) {
  if (count == 0) return true;
  std::uint32_t done = 0;
  return Write(bytes, count, done) && done == count;
}

bool GStream::ReadExact(void* bytes, std::uint32_t count) {
  if (count == 0) return false;
  std::uint32_t done = 0;
  return Read(bytes, count, done) && done == count;
}

template <typename Transfer>
bool GStream::TransferAt(std::uint32_t position, Transfer&& transfer) {
  const std::uint32_t keep = GetPosition();
  Seek(static_cast<std::int32_t>(position), kFromStart);
  const bool ok = transfer();
  Seek(static_cast<std::int32_t>(keep), kFromStart);
  return ok;
}

bool GStream::WriteAt(std::uint32_t position, const void* bytes, std::uint32_t count,
                      std::uint32_t& done) {
  done = 0;
  if (count == 0) return true;
  return TransferAt(position, [&] { return Write(bytes, count, done); });
}

bool GStream::ReadAt(std::uint32_t position, void* bytes, std::uint32_t count,
                     std::uint32_t& done) {
  done = 0;
  if (count == 0) return false;
  return TransferAt(position, [&] { return Read(bytes, count, done); });
}

std::uint32_t GStream::BytesLeft() {
  const std::uint32_t size = GetSize();
  return size > position_ ? size - position_ : 0;
}

// --- file stream ---

bool GFileStream::Open() {
  GStream::Open();
  auto file = std::unique_ptr<GDataForkFile>(new (std::nothrow) GDataForkFile(spec_));
  if (!file) return false;
  file_ = std::move(file);
  return file_->Open(GetMode());
}

bool GFileStream::Close() {
  GStream::Close();
  if (!file_) return false;
  file_->Close();
  file_.reset();
  return true;
}

bool GFileStream::Seek(std::int32_t offset, std::int32_t origin) {
  if (!file_) return false;
  if (!file_->Seek(offset, origin)) return false;
  return GStream::Seek(offset, origin);
}

void GFileStream::SetSize(std::uint32_t count) {
  if (file_) file_->SetSize(count);
  GStream::SetSize(count);
}

std::uint32_t GFileStream::GetSize() {
  std::int64_t length = 0;
  if (!file_ || !file_->GetSize(length)) return 0;
  return static_cast<std::uint32_t>(length);
}

template <typename Transfer>
bool GFileStream::TransferHere(bool allowed, Transfer&& transfer, std::uint32_t& done) {
  done = 0;
  if (!file_ || !allowed) return Note(false);
  if (!file_->Seek(GetPosition(), kFromStart)) return Note(false);
  const bool ok = transfer();
  GStream::Seek(static_cast<std::int32_t>(done), kFromMark);
  return Note(ok);
}

bool GFileStream::Write(const void* bytes, std::uint32_t count, std::uint32_t& done) {
  return TransferHere(
      CanWrite(), [&] { return file_->Write(bytes, count, done); }, done);
}

bool GFileStream::Read(void* bytes, std::uint32_t count, std::uint32_t& done) {
  return TransferHere(
      CanRead(), [&] { return file_->Read(bytes, count, done); }, done);
}

// --- records ---

void WriteRecordHeader(GStream& s, std::uint32_t tag, std::int32_t version) {
  WriteUInt32(s, tag);
  WriteInt32(s, version);
}

std::int32_t ReadRecordHeader(GStream& s, std::uint32_t tag) {
  const std::uint32_t got = ReadUInt32(s);
  const std::int32_t version = ReadInt32(s);
  GThrowIfStreamFailed(s);
  GThrowIf(got != tag ? 1 : 0);
  return version;
}

void GThrowIfStreamFailed(const GStream& s) {
  GThrowIf(s.Failed() ? 1 : 0);
}

namespace {
// A number of type T read with the stream's integer or float operation.
template <typename T>
T ReadNumber(GStream& s) {
  T v{};
  if constexpr (std::is_floating_point_v<T>) {
    s.ReadFloat(&v, sizeof v);
  } else {
    s.ReadInt(&v, sizeof v);
  }
  return v;
}
template <typename T>
void WriteNumber(GStream& s, T v) {
  if constexpr (std::is_floating_point_v<T>) {
    s.WriteFloat(&v, sizeof v);
  } else {
    s.WriteInt(&v, sizeof v);
  }
}
}  // namespace

void WriteInt32(GStream& s, std::int32_t v) {
  WriteNumber(s, v);
}
void WriteUInt32(GStream& s, std::uint32_t v) {
  WriteNumber(s, v);
}
void WriteInt16(GStream& s, std::int16_t v) {
  WriteNumber(s, v);
}
void WriteInt8(GStream& s, std::int8_t v) {
  WriteNumber(s, v);
}
void WriteFloat32(GStream& s, float v) {
  WriteNumber(s, v);
}
void WriteFloat64(GStream& s, double v) {
  WriteNumber(s, v);
}

std::int32_t ReadInt32(GStream& s) {
  return ReadNumber<std::int32_t>(s);
}
std::uint32_t ReadUInt32(GStream& s) {
  return ReadNumber<std::uint32_t>(s);
}
std::int16_t ReadInt16(GStream& s) {
  return ReadNumber<std::int16_t>(s);
}
std::int8_t ReadInt8(GStream& s) {
  return ReadNumber<std::int8_t>(s);
}
float ReadFloat32(GStream& s) {
  return ReadNumber<float>(s);
}
double ReadFloat64(GStream& s) {
  return ReadNumber<double>(s);
}

}  // namespace pdx::guikit
