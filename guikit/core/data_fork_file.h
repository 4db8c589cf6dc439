// GDataForkFile: the data fork of a file, as the file stream uses it: open
// by mode (creating the file first when asked), seek, set and get the
// length, read and write. A plain file on disk.
#pragma once

#include <cstdint>

#include "core/file_spec.h"

namespace pdx::guikit {

class GDataForkFile {
 public:
  // Mode bits, as the stream's: 1 create, 2 read, 4 write, 8 write.
  static constexpr std::uint32_t kCreate = 1;
  static constexpr std::uint32_t kRead = 2;
  static constexpr std::uint32_t kWrite = 4;
  static constexpr std::uint32_t kWriteOther = 8;

  explicit GDataForkFile(const GFileSpec& spec) : spec_(spec) {}
  GDataForkFile(const GDataForkFile&) = delete;
  GDataForkFile& operator=(const GDataForkFile&) = delete;
  virtual ~GDataForkFile();

  // With the create bit an empty file is made first (an existing one is
  // emptied, so the result is the same as a new file).
  virtual bool Open(std::uint32_t mode);
  virtual void Close();
  // Origins: 1 from the start, 2 back from the end, 3 from the current mark.
  virtual bool Seek(std::int64_t position, std::int32_t origin);
  virtual bool SetSize(std::int64_t length);
  virtual bool GetSize(std::int64_t& length);
  virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t& done);
  virtual bool Write(const void* buffer, std::uint32_t count, std::uint32_t& done);

  bool IsOpen() const { return fd_ >= 0; }

 private:
  GFileSpec spec_;
  int fd_ = -1;
};

}  // namespace pdx::guikit
