#include "audiofiles/data_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "audiofiles/streaming_preferences.h"

namespace pdx {
namespace {

// The process-wide list of live data sources. Sources are made and
// destroyed on any thread, with or without a running stream manager.
std::mutex& ListMutex() {
  static std::mutex m;
  return m;
}
DataSourceBase* g_list_head = nullptr;
std::size_t g_list_count = 0;

// The shared read buffer of all buffered sources.
struct SharedBuffer {
  std::mutex mutex;
  int references = 0;
  std::uint8_t* raw = nullptr;
  std::uint8_t* aligned = nullptr;
  std::uint32_t capacity = 0;
  bool fail_next = false;
};
SharedBuffer& Shared() {
  static SharedBuffer b;
  return b;
}
// Guards the reference count and the allocation (reads hold `mutex`).
std::mutex& SharedRefMutex() {
  static std::mutex m;
  return m;
}

std::int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads until `count` bytes or the end of the file.
ssize_t FullPread(int fd, void* buffer, std::size_t count, off_t position) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, static_cast<std::uint8_t*>(buffer) + done, count - done,
                            position + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t FullPwrite(int fd, const void* buffer, std::size_t count, off_t position) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd, static_cast<const std::uint8_t*>(buffer) + done, count - done,
                             position + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool AbsolutePosition(int fd, std::uint16_t mode, std::int64_t position, std::int64_t* out) {
  if (mode == kPositionFromStart) {
    *out = position;
  } else if (mode == kPositionFromEnd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    *out = st.st_size + position;
  } else {
    return false;
  }
  return *out >= 0;
}

}  // namespace

OSStatus ErrnoStatus(int error_number) { return error_number != 0 ? error_number : -1; }

// --- base ---

DataSourceBase::DataSourceBase(bool owns_resource) : owns_(owns_resource) {
  std::lock_guard lock(ListMutex());
  if (g_list_head) {
    next_ = g_list_head;
    prev_ = g_list_head->prev_;
    prev_->next_ = this;
    g_list_head->prev_ = this;
  }
  g_list_head = this;
  ++g_list_count;
}

DataSourceBase::~DataSourceBase() {
  std::lock_guard lock(ListMutex());
  if (next_ == this) {
    g_list_head = nullptr;
  } else {
    prev_->next_ = next_;
    next_->prev_ = prev_;
    if (g_list_head == this) g_list_head = next_;
  }
  prev_ = next_ = this;
  --g_list_count;
}

void DataSourceBase::ForEach(const std::function<void(DataSourceBase&)>& fn) {
  std::lock_guard lock(ListMutex());
  if (!g_list_head) return;
  DataSourceBase* s = g_list_head;
  do {
    fn(*s);
    s = s->next_;
  } while (s != g_list_head);
}

std::size_t DataSourceBase::LiveCount() {
  std::lock_guard lock(ListMutex());
  return g_list_count;
}

OSStatus DataSourceBase::GetSize32(std::uint32_t* out) {
  std::int64_t size = 0;
  const OSStatus st = GetSize(&size);
  if (st != 0) return st;
  if (size < 0 || size > 0xFFFFFFFFll) return afstatus::kOffsetTooLarge;
  if (out) *out = static_cast<std::uint32_t>(size);
  return 0;
}

OSStatus DataSourceBase::GetPhysicalPosition(std::int64_t* out) {
  if (out) *out = 0;
  return 0;
}
OSStatus DataSourceBase::GetDescriptor(std::uint32_t* out) {
  if (out) *out = 0;
  return 0;
}
OSStatus DataSourceBase::GetLastReadTime(std::int64_t* out) {
  if (out) *out = 0;
  return 0;
}

OSStatus DataSourceBase::ReadWithCompletion(std::uint16_t tag0, std::uint16_t mode,
                                            std::uint16_t tag2, std::int64_t position,
                                            std::uint32_t count,
                                            const AudioFileCompletion* completion, void* buffer,
                                            std::uint32_t* out_actual) {
  const OSStatus st = Read(tag0, mode, tag2, position, count, buffer, out_actual);
  CallCompletion(completion);
  return st;
}

OSStatus DataSourceBase::WriteWithCompletion(std::uint16_t tag0, std::uint16_t mode,
                                             std::uint16_t tag2, std::int64_t position,
                                             std::uint32_t count,
                                             const AudioFileCompletion* completion,
                                             const void* buffer, std::uint32_t* out_actual) {
  const OSStatus st = Write(tag0, mode, tag2, position, count, buffer, out_actual);
  CallCompletion(completion);
  return st;
}

// --- descriptor source ---

DescriptorDataSource::DescriptorDataSource(int descriptor, std::uint32_t permissions,
                                           bool owns_descriptor)
    : DataSourceBase(owns_descriptor), permissions_(permissions), descriptor_(descriptor) {
  if (descriptor_ >= 0) lseek(descriptor_, 0, SEEK_SET);
}

DescriptorDataSource::~DescriptorDataSource() {
  if (owns_resource() && descriptor_ >= 0) close(descriptor_);
}

OSStatus DescriptorDataSource::GetSize(std::int64_t* out) {
  struct stat st {};
  if (fstat(descriptor_, &st) != 0) {
    if (out) *out = -1;
    return ErrnoStatus(errno);
  }
  if (out) *out = st.st_size;
  return 0;
}

OSStatus DescriptorDataSource::SetSize(std::int64_t size) {
  if (size < 0) return afstatus::kParam;
  return ftruncate(descriptor_, size) == 0 ? 0 : ErrnoStatus(errno);
}

OSStatus DescriptorDataSource::GetPosition(std::int64_t* out) {
  if (out) *out = position_;
  return 0;
}
OSStatus DescriptorDataSource::GetPhysicalPosition(std::int64_t* out) {
  if (out) *out = physical_position_;
  return 0;
}
OSStatus DescriptorDataSource::GetDescriptor(std::uint32_t* out) {
  if (out) *out = static_cast<std::uint32_t>(descriptor_);
  return 0;
}
OSStatus DescriptorDataSource::GetLastReadTime(std::int64_t* out) {
  if (out) *out = last_read_time_;
  return 0;
}

bool DescriptorDataSource::Absolute(std::uint16_t mode, std::int64_t position, std::int64_t* out) {
  return AbsolutePosition(descriptor_, mode, position, out);
}

void DescriptorDataSource::AdviseRandom() {
  posix_fadvise(descriptor_, 0, 0, POSIX_FADV_RANDOM);
}
void DescriptorDataSource::AdviseNoReadAhead() {
  posix_fadvise(descriptor_, 0, 0, POSIX_FADV_RANDOM);
}
void DescriptorDataSource::AdviseDone(std::int64_t position, std::int64_t length) {
  posix_fadvise(descriptor_, position, length, POSIX_FADV_DONTNEED);
}

OSStatus DescriptorDataSource::Read(std::uint16_t, std::uint16_t mode, std::uint16_t,
                                    std::int64_t position, std::uint32_t count, void* buffer,
                                    std::uint32_t* out_actual) {
  if (!buffer || !out_actual || (mode != kPositionFromStart && mode != kPositionFromEnd)) {
    return afstatus::kParam;
  }
  std::int64_t at = 0;
  if (!Absolute(mode, position, &at)) {
    *out_actual = 0;
    return ErrnoStatus(errno != 0 ? errno : EINVAL);
  }
  // No cache and no read-ahead: the stream manager does its own.
  AdviseRandom();
  const bool trace = (StreamingTraceFlags() & 1) != 0;
  const std::int64_t start = trace ? NowMicroseconds() : 0;
  const ssize_t n = FullPread(descriptor_, buffer, count, at);
  if (n < 0) {
    *out_actual = 0;
    return ErrnoStatus(errno);
  }
  AdviseDone(at, n);
  if (trace) {
    const std::int64_t now = NowMicroseconds();
    const double seconds = static_cast<double>(now - start) / 1e6;
    const double since = last_read_time_ != 0 && now > last_read_time_
                             ? static_cast<double>(now - last_read_time_) / 1e6
                             : 0.0;
    std::printf("****** *** %03d %7ld %012lld %012lld %012.6f %012.6f ***       ***       ***       "
                "***       *         *         *         *         *         *          *\n",
                descriptor_, static_cast<long>(count), static_cast<long long>(at),
                static_cast<long long>(physical_position_), seconds, since);
    last_read_time_ = now;
  }
  position_ = at + n;
  *out_actual = static_cast<std::uint32_t>(n);
  return (n == 0 || static_cast<std::uint32_t>(n) == count) ? 0 : afstatus::kEndOfFile;
}

OSStatus DescriptorDataSource::Write(std::uint16_t, std::uint16_t mode, std::uint16_t,
                                     std::int64_t position, std::uint32_t count,
                                     const void* buffer, std::uint32_t* out_actual) {
  if (!buffer || !out_actual || (mode != kPositionFromStart && mode != kPositionFromEnd)) {
    return afstatus::kParam;
  }
  std::int64_t at = 0;
  if (!Absolute(mode, position, &at)) {
    *out_actual = 0;
    return ErrnoStatus(errno != 0 ? errno : EINVAL);
  }
  const ssize_t n = FullPwrite(descriptor_, buffer, count, at);
  if (n < 0 || static_cast<std::uint32_t>(n) != count) {
    *out_actual = 0;
    return ErrnoStatus(n < 0 ? errno : EIO);
  }
  position_ = at + n;
  *out_actual = count;
  return 0;
}

// --- buffered source ---

BufferedDataSource::BufferedDataSource(DataSourceBase* inner, std::uint32_t buffer_size,
                                       std::uint32_t page_size, bool owns_inner)
    : DataSourceBase(false),
      inner_(inner),
      buffer_size_(buffer_size),
      page_size_(page_size ? page_size : kPageSize),
      owns_inner_(owns_inner) {}

BufferedDataSource::~BufferedDataSource() {
  ReleaseSharedBuffer();
  if (owns_inner_) delete inner_;
}

int BufferedDataSource::SharedBufferReferences() {
  std::lock_guard lock(SharedRefMutex());
  return Shared().references;
}

void BufferedDataSource::FailNextSharedAllocationForTesting() {
  std::lock_guard lock(SharedRefMutex());
  Shared().fail_next = true;
}

OSStatus BufferedDataSource::SetBufferSize(std::uint32_t size) {
  inner_->SetBufferSize(size);
  const std::uint64_t rounded =
      (static_cast<std::uint64_t>(size) + page_size_ + page_size_ - 1) / page_size_ * page_size_;
  buffer_size_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, 0x7FFFF000u));
  std::lock_guard ref_lock(SharedRefMutex());
  SharedBuffer& shared = Shared();
  // One reference per source, however often its size is set.
  if (holds_reference_) return 0;
  if (shared.references == 0) {
    std::lock_guard lock(shared.mutex);
    if (shared.fail_next) {
      shared.fail_next = false;
      return afstatus::kMemFull;
    }
    auto* raw = static_cast<std::uint8_t*>(std::calloc(buffer_size_, 1));
    if (raw && reinterpret_cast<std::uintptr_t>(raw) % page_size_ != 0) {
      std::free(raw);
      buffer_size_ += page_size_ - 1;
      raw = static_cast<std::uint8_t*>(std::calloc(buffer_size_, 1));
    }
    if (!raw) return afstatus::kMemFull;
    const auto addr = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (addr + page_size_ - 1) / page_size_ * page_size_;
    shared.raw = raw;
    shared.aligned = raw + (aligned - addr);
    shared.capacity = static_cast<std::uint32_t>(
        (buffer_size_ - (aligned - addr)) / page_size_ * page_size_);
  }
  ++shared.references;
  holds_reference_ = true;
  return 0;
}

void BufferedDataSource::ReleaseSharedBuffer() {
  std::lock_guard ref_lock(SharedRefMutex());
  if (!holds_reference_) return;
  holds_reference_ = false;
  SharedBuffer& shared = Shared();
  if (--shared.references == 0) {
    std::lock_guard lock(shared.mutex);
    std::free(shared.raw);
    shared.raw = shared.aligned = nullptr;
    shared.capacity = 0;
  }
}

OSStatus BufferedDataSource::WriteWithCompletion(std::uint16_t tag0, std::uint16_t mode,
                                                 std::uint16_t tag2, std::int64_t position,
                                                 std::uint32_t count,
                                                 const AudioFileCompletion* completion,
                                                 const void* buffer, std::uint32_t* out_actual) {
  const OSStatus st = inner_->Write(tag0, mode, tag2, position, count, buffer, out_actual);
  CallCompletion(completion);
  return st;
}

OSStatus BufferedDataSource::Read(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                                  std::int64_t position, std::uint32_t count, void* buffer,
                                  std::uint32_t* out_actual) {
  if ((tag0 & 1) != 0 || !holds_reference_) {
    // Unbuffered on request, and also when this source has no share of the
    // page buffer: the bytes still arrive, straight from the inner source.
    return inner_->ReadWithCompletion(tag0, mode, tag2, position, count, nullptr, buffer,
                                      out_actual);
  }
  if (!buffer || !out_actual) return afstatus::kParam;
  if (mode == kPositionFromEnd) {
    std::int64_t size = 0;
    const OSStatus st = inner_->GetSize(&size);
    if (st != 0) return st;
    position += size;
    mode = kPositionFromStart;
  }
  if (mode != kPositionFromStart || position < 0) return afstatus::kParam;
  *out_actual = 0;
  // Whole pages at page boundaries; positions are 64-bit throughout.
  std::uint64_t offset_in_page = static_cast<std::uint64_t>(position) % page_size_;
  std::int64_t page_start = position - static_cast<std::int64_t>(offset_in_page);
  std::uint64_t remaining =
      (count + offset_in_page + page_size_ - 1) / page_size_ * page_size_;
  std::uint32_t wanted = count;
  auto* out = static_cast<std::uint8_t*>(buffer);
  SharedBuffer& shared = Shared();
  std::lock_guard lock(shared.mutex);
  if (!shared.aligned || shared.capacity == 0) return afstatus::kMemFull;
  while (remaining > 0 && wanted > 0) {
    const std::uint32_t chunk = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({remaining, buffer_size_, shared.capacity}));
    std::uint32_t got = 0;
    const OSStatus st =
        inner_->Read(tag0, kPositionFromStart, tag2, page_start, chunk, shared.aligned, &got);
    if (st != 0 && st != afstatus::kEndOfFile) return st;
    if (got > offset_in_page) {
      const std::uint32_t useful = std::min<std::uint32_t>(
          got - static_cast<std::uint32_t>(offset_in_page), wanted);
      std::memcpy(out + *out_actual, shared.aligned + offset_in_page, useful);
      *out_actual += useful;
      wanted -= useful;
    }
    if (st == afstatus::kEndOfFile || got < chunk) break;
    page_start += chunk;
    remaining -= chunk;
    offset_in_page = 0;
  }
  return 0;
}

// --- fork source ---

ForkDataSource::ForkDataSource(int fork_ref, std::uint32_t permissions, bool owns_fork)
    : DataSourceBase(owns_fork), fork_ref_(fork_ref), permissions_(permissions) {}

ForkDataSource::~ForkDataSource() {
  if (owns_resource() && fork_ref_ >= 0) close(fork_ref_);
}

OSStatus ForkDataSource::GetSize(std::int64_t* out) {
  if (out) *out = -1;
  struct stat st {};
  if (fstat(fork_ref_, &st) != 0) return ErrnoStatus(errno);
  if (out) *out = st.st_size;
  return 0;
}
OSStatus ForkDataSource::SetSize(std::int64_t size) {
  if (size < 0) return afstatus::kParam;
  return ftruncate(fork_ref_, size) == 0 ? 0 : ErrnoStatus(errno);
}
OSStatus ForkDataSource::GetPosition(std::int64_t* out) {
  if (out) *out = position_;
  return 0;
}
OSStatus ForkDataSource::GetPhysicalPosition(std::int64_t* out) {
  if (out) *out = 0;
  return -1;
}
OSStatus ForkDataSource::GetLastReadTime(std::int64_t* out) {
  if (out) *out = 0;
  return -1;
}
OSStatus ForkDataSource::GetDescriptor(std::uint32_t* out) {
  if (out) *out = static_cast<std::uint32_t>(fork_ref_);
  return 0;
}

OSStatus ForkDataSource::Read(std::uint16_t, std::uint16_t mode, std::uint16_t,
                              std::int64_t position, std::uint32_t count, void* buffer,
                              std::uint32_t* out_actual) {
  if (!buffer) return afstatus::kParam;
  std::int64_t at = 0;
  if (!AbsolutePosition(fork_ref_, mode, position, &at)) return afstatus::kParam;
  const ssize_t n = FullPread(fork_ref_, buffer, count, at);
  if (n < 0) return ErrnoStatus(errno);
  position_ = at + n;
  if (out_actual) *out_actual = static_cast<std::uint32_t>(n);
  return static_cast<std::uint32_t>(n) == count ? 0 : afstatus::kEndOfFile;
}

OSStatus ForkDataSource::Write(std::uint16_t, std::uint16_t mode, std::uint16_t,
                               std::int64_t position, std::uint32_t count, const void* buffer,
                               std::uint32_t* out_actual) {
  if (!buffer) return afstatus::kParam;
  std::int64_t at = 0;
  if (!AbsolutePosition(fork_ref_, mode, position, &at)) return afstatus::kParam;
  const ssize_t n = FullPwrite(fork_ref_, buffer, count, at);
  if (n < 0) return ErrnoStatus(errno);
  position_ = at + n;
  if (out_actual) *out_actual = static_cast<std::uint32_t>(n);
  return 0;
}

OSStatus ForkDataSource::ReadWithCompletion(std::uint16_t tag0, std::uint16_t mode,
                                            std::uint16_t tag2, std::int64_t position,
                                            std::uint32_t count,
                                            const AudioFileCompletion* completion, void* buffer,
                                            std::uint32_t* out_actual) {
  const OSStatus st = Read(tag0, mode, tag2, position, count, buffer, out_actual);
  CallCompletion(completion);
  return st;
}

OSStatus ForkDataSource::WriteWithCompletion(std::uint16_t tag0, std::uint16_t mode,
                                             std::uint16_t tag2, std::int64_t position,
                                             std::uint32_t count,
                                             const AudioFileCompletion* completion,
                                             const void* buffer, std::uint32_t* out_actual) {
  const OSStatus st = Write(tag0, mode, tag2, position, count, buffer, out_actual);
  CallCompletion(completion);
  return st;
}

}  // namespace pdx
