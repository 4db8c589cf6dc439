#include "core/data_fork_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "toolbox/files.h"

namespace pdx::guikit {

GDataForkFile::~GDataForkFile() {
  Close();
}

bool GDataForkFile::Open(std::uint32_t mode) {
  if (fd_ >= 0) return false;
  std::filesystem::path path;
  if (toolbox::SpecPath(spec_.Spec(), &path) != noErr) return false;
  const bool read = (mode & kRead) != 0;
  const bool write = (mode & (kWrite | kWriteOther)) != 0;
  int flags = O_CLOEXEC;
  if (read && write) {
    flags |= O_RDWR;
  } else if (write) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if ((mode & kCreate) != 0) {
    if (!write) return false;  // a file is made only for writing
    flags |= O_CREAT | O_TRUNC;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  return fd_ >= 0;
}

void GDataForkFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool GDataForkFile::Seek(std::int64_t position, std::int32_t origin) {
  if (fd_ < 0) return false;
  int whence;
  off_t offset = static_cast<off_t>(position);
  switch (origin) {
    case 1:
      whence = SEEK_SET;
      break;
    case 2:
      whence = SEEK_END;
      offset = -offset;
      break;
    case 3:
      whence = SEEK_CUR;
      break;
    default:
      return false;
  }
  return ::lseek(fd_, offset, whence) >= 0;
}

bool GDataForkFile::SetSize(std::int64_t length) {
  return fd_ >= 0 && length >= 0 && ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool GDataForkFile::GetSize(std::int64_t& length) {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    length = 0;
    return false;
  }
  length = st.st_size;
  return true;
}

namespace {
// Repeats a read or write until `count` bytes are done, an error or the end.
template <typename Step>
bool TransferAll(std::uint32_t count, std::uint32_t& done, Step&& step) {
  done = 0;
  while (done < count) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done == count;
}
}  // namespace

bool GDataForkFile::Read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (fd_ < 0) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  return TransferAll(count, done,
                     [&](std::uint32_t at) { return ::read(fd_, out + at, count - at); });
}

bool GDataForkFile::Write(const void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (fd_ < 0) return false;
  const auto* in = static_cast<const unsigned char*>(buffer);
  return TransferAll(count, done,
                     [&](std::uint32_t at) { return ::write(fd_, in + at, count - at); });
}

}  // namespace pdx::guikit
