// The framework's byte streams and the tagged record convention. A stream
// has a position, a size, mode bits, byte reads and writes, and number
// operations that choose the byte order. Numbers are stored canonical
// big-endian unless a memory stream is told otherwise, so records and the
// framework's files are the same on every host.
//
// A stream keeps an error state: a short read or write, or a number width
// it does not handle, marks it failed until ClearError. Record readers
// check it and bound every count and length by the bytes left, and fail
// the record with the framework's "conditional error".
#pragma once

#include <cstdint>
#include <memory>

#include "core/data_fork_file.h"
#include "core/file_spec.h"

namespace pdx::guikit {

class GStream {
 public:
  // Mode bits (the open modes are the data-fork file's).
  static constexpr std::uint32_t kCreate = GDataForkFile::kCreate;
  static constexpr std::uint32_t kReadable = GDataForkFile::kRead;
  static constexpr std::uint32_t kWritable = GDataForkFile::kWrite;
  static constexpr std::uint32_t kWritableOther = GDataForkFile::kWriteOther;
  static constexpr std::uint32_t kWriteState = 16;
  static constexpr std::uint32_t kOpen = 0x10000000;
  // Seek origins.
  static constexpr std::int32_t kFromStart = 1;
  static constexpr std::int32_t kFromEnd = 2;
  static constexpr std::int32_t kFromMark = 3;

  explicit GStream(std::uint32_t mode);
  GStream(const GStream&) = delete;
  GStream& operator=(const GStream&) = delete;
  virtual ~GStream() = default;

  // Throw "conditional error" when already open (not open).
  virtual bool Open();
  virtual bool Close();
  // A position beyond the size is set to the size and answers false.
  virtual bool Seek(std::int32_t offset, std::int32_t origin);
  virtual void SetSize(std::uint32_t count);
  virtual std::uint32_t GetPosition() const { return position_; }
  virtual std::uint32_t GetSize() { return size_; }
  virtual std::uint32_t GetMode() const { return mode_; }
  virtual bool CanWrite() const { return (mode_ & kWritable) != 0; }
  virtual bool CanRead() const { return (mode_ & kReadable) != 0; }
  virtual bool CanReadWrite() const { return CanWrite() && CanRead(); }
  virtual bool GetWriteState() const { return (mode_ & kWriteState) != 0; }
  virtual void SetWriteState(bool on);
  virtual void MarkOpen() { mode_ |= kOpen; }
  virtual void MarkClosed() { mode_ &= ~kOpen; }
  virtual bool IsStream() const { return true; }
  virtual bool IsOpen() const { return (mode_ & kOpen) != 0; }
  virtual bool Write(const void* bytes, std::uint32_t count, std::uint32_t& done);
  // Numbers of `count` bytes (1, 2 or 4; floats 4 or 8) at `p`, big-endian.
  virtual bool WriteInt(const void* p, std::uint32_t count);
  virtual bool WriteFloat(const void* p, std::uint32_t count);
  virtual bool Read(void* bytes, std::uint32_t count, std::uint32_t& done);
  virtual bool ReadInt(void* p, std::uint32_t count);
  virtual bool ReadFloat(void* p, std::uint32_t count);

  // True only when every byte was written (true for 0 bytes).
  bool WriteExact(const void* bytes, std::uint32_t count);
  // True only when every byte was read (false for 0 bytes).
  bool ReadExact(void* bytes, std::uint32_t count);
  // Transfers at a position; the stream's own position is kept.
  bool WriteAt(std::uint32_t position, const void* bytes, std::uint32_t count, std::uint32_t& done);
  bool ReadAt(std::uint32_t position, void* bytes, std::uint32_t count, std::uint32_t& done);

  // The error state.
  bool Failed() const { return failed_; }
  void SetFailed() { failed_ = true; }
  void ClearError() { failed_ = false; }
  // Bytes between the position and the size.
  std::uint32_t BytesLeft();

 protected:
  void SetPositionRaw(std::uint32_t p) { position_ = p; }
  // A failed transfer marks the stream.
  bool Note(bool ok) {
    if (!ok) failed_ = true;
    return ok;
  }

 private:
  // Seeks to `position`, runs the transfer and seeks back.
  template <typename Transfer>
  bool TransferAt(std::uint32_t position, Transfer&& transfer);

  std::uint32_t mode_;
  std::uint32_t position_ = 0;
  std::uint32_t size_ = 0;
  bool failed_ = false;
};

// A stream over a file's data fork; the file object exists while it is open.
class GFileStream : public GStream {
 public:
  GFileStream(const GFileSpec& spec, std::uint32_t mode) : GStream(mode), spec_(spec) {}
  ~GFileStream() override = default;

  bool Open() override;
  bool Close() override;
  bool Seek(std::int32_t offset, std::int32_t origin) override;
  void SetSize(std::uint32_t count) override;
  std::uint32_t GetSize() override;
  bool Write(const void* bytes, std::uint32_t count, std::uint32_t& done) override;
  bool Read(void* bytes, std::uint32_t count, std::uint32_t& done) override;

 private:
  // Runs a transfer of the file object at the stream position, then moves
  // the position on by what was done.
  template <typename Transfer>
  bool TransferHere(bool allowed, Transfer&& transfer, std::uint32_t& done);

  GFileSpec spec_;
  std::unique_ptr<GDataForkFile> file_;
};

// --- the record convention ---
// A four-character code as a 32-bit number, first character most significant.
constexpr std::uint32_t GTag(const char (&s)[5]) {
  return FourCC(s);
}
// Writes the tag and the version.
void WriteRecordHeader(GStream& s, std::uint32_t tag, std::int32_t version);
// Reads tag and version; a wrong tag (or a read that fails) throws
// "conditional error". Answers the version, which the reader checks.
std::int32_t ReadRecordHeader(GStream& s, std::uint32_t tag);
// Throws "conditional error" when the stream has failed.
void GThrowIfStreamFailed(const GStream& s);

// Typed number transfers.
void WriteInt32(GStream& s, std::int32_t v);
void WriteUInt32(GStream& s, std::uint32_t v);
void WriteInt16(GStream& s, std::int16_t v);
void WriteInt8(GStream& s, std::int8_t v);
void WriteFloat32(GStream& s, float v);
void WriteFloat64(GStream& s, double v);
// Readers leave 0 and mark the stream on a short read.
std::int32_t ReadInt32(GStream& s);
std::uint32_t ReadUInt32(GStream& s);
std::int16_t ReadInt16(GStream& s);
std::int8_t ReadInt8(GStream& s);
float ReadFloat32(GStream& s);
double ReadFloat64(GStream& s);

}  // namespace pdx::guikit
