// File data sources: objects that read and write bytes at 64-bit positions
// of one open file. Every data source is linked into one process-wide list
// (walked by the streaming reset) from its construction to its
// destruction. The descriptor source talks to an operating-system file
// descriptor; the buffered source turns reads into whole-page reads into
// one shared page-aligned buffer; the fork source reads a fork reference
// (on this system a descriptor of the file's data).
//
// Threads: one file object uses its sources from one thread at a time;
// buffered reads of all sources serialise on the shared buffer's mutex.
#pragma once

#include <cstdint>
#include <functional>

#include "audiofiles/audio_file_types.h"

namespace pdx {

inline constexpr std::uint16_t kPositionFromStart = 1;
inline constexpr std::uint16_t kPositionFromEnd = 2;

class DataSourceBase {
 public:
  explicit DataSourceBase(bool owns_resource);
  virtual ~DataSourceBase();
  DataSourceBase(const DataSourceBase&) = delete;
  DataSourceBase& operator=(const DataSourceBase&) = delete;

  // The size as 32 bits: "off?" when it needs more.
  virtual OSStatus GetSize32(std::uint32_t* out);
  virtual OSStatus GetSize(std::int64_t* out) = 0;
  virtual OSStatus SetSize(std::int64_t size) = 0;
  virtual OSStatus GetPosition(std::int64_t* out) = 0;
  virtual OSStatus GetPhysicalPosition(std::int64_t* out);
  virtual OSStatus GetDescriptor(std::uint32_t* out);
  virtual OSStatus GetLastReadTime(std::int64_t* out);
  virtual OSStatus ReadWithCompletion(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                                      std::int64_t position, std::uint32_t count,
                                      const AudioFileCompletion* completion, void* buffer,
                                      std::uint32_t* out_actual);
  virtual OSStatus Read(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                        std::int64_t position, std::uint32_t count, void* buffer,
                        std::uint32_t* out_actual) = 0;
  virtual OSStatus Write(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                         std::int64_t position, std::uint32_t count, const void* buffer,
                         std::uint32_t* out_actual) = 0;
  virtual OSStatus WriteWithCompletion(std::uint16_t tag0, std::uint16_t mode,
                                       std::uint16_t tag2, std::int64_t position,
                                       std::uint32_t count, const AudioFileCompletion* completion,
                                       const void* buffer, std::uint32_t* out_actual);
  // Counters and hooks: the group, subgroup and count values ("tgrp",
  // "tsgp", "tcnt"), the direction flag ("#dir") and the read-ahead factor
  // ("iord") read 0; the reset hooks do nothing.
  virtual void SetFlag(std::uint8_t flag) { flag_ = flag; }
  virtual std::uint32_t GetGroup() { return 0; }
  virtual std::uint32_t GetSubGroup() { return 0; }
  virtual std::uint32_t GetCount() { return 0; }
  virtual std::uint8_t GetDirection() { return 0; }
  virtual std::uint32_t GetReadAhead() { return 0; }
  virtual void ResetCounters(std::uint32_t) {}
  virtual void ResetTimes(std::uint32_t) {}
  virtual void ResetDirection(std::uint32_t) {}
  virtual std::uint32_t GetBufferSize() { return 0; }
  virtual std::uint32_t SetBufferSizeValue(std::uint32_t) { return 0; }
  virtual OSStatus SetBufferSize(std::uint32_t) { return 0; }
  virtual void ReleaseSharedBuffer() {}
  // Flag queries.
  virtual bool CanSeek() { return true; }
  virtual bool CanGetSize() { return true; }
  virtual bool CanSetSize() { return true; }
  virtual bool CanRead() { return true; }
  virtual bool CanWrite() { return true; }
  // Advice to the operating system: random access, no read-ahead, and the
  // pages of a range not kept after use.
  virtual void AdviseRandom() {}
  virtual void AdviseNoReadAhead() {}
  virtual void AdviseDone(std::int64_t, std::int64_t) {}

  bool owns_resource() const { return owns_; }
  std::uint8_t flag() const { return flag_; }

  // Calls `fn` on every live data source, under the list's mutex.
  static void ForEach(const std::function<void(DataSourceBase&)>& fn);
  static std::size_t LiveCount();

 private:
  DataSourceBase* prev_ = this;
  DataSourceBase* next_ = this;
  bool owns_;
  std::uint8_t flag_ = 0;
};

class DescriptorDataSource final : public DataSourceBase {
 public:
  DescriptorDataSource(int descriptor, std::uint32_t permissions, bool owns_descriptor);
  ~DescriptorDataSource() override;

  OSStatus GetSize(std::int64_t* out) override;
  OSStatus SetSize(std::int64_t size) override;
  OSStatus GetPosition(std::int64_t* out) override;
  OSStatus GetPhysicalPosition(std::int64_t* out) override;
  OSStatus GetDescriptor(std::uint32_t* out) override;
  OSStatus GetLastReadTime(std::int64_t* out) override;
  OSStatus Read(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2, std::int64_t position,
                std::uint32_t count, void* buffer, std::uint32_t* out_actual) override;
  OSStatus Write(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                 std::int64_t position, std::uint32_t count, const void* buffer,
                 std::uint32_t* out_actual) override;
  bool CanRead() override { return (permissions_ & 1) != 0; }
  bool CanWrite() override { return (permissions_ & 2) != 0; }
  void AdviseRandom() override;
  void AdviseNoReadAhead() override;
  void AdviseDone(std::int64_t position, std::int64_t length) override;

  int descriptor() const { return descriptor_; }

 private:
  // The absolute position of (mode, position); false for a bad mode.
  bool Absolute(std::uint16_t mode, std::int64_t position, std::int64_t* out);

  std::uint32_t permissions_;
  int descriptor_;
  std::int64_t physical_position_ = 0;
  std::int64_t last_read_time_ = 0;
  std::int64_t position_ = 0;
};

class BufferedDataSource final : public DataSourceBase {
 public:
  static constexpr std::uint32_t kPageSize = 4096;

  BufferedDataSource(DataSourceBase* inner, std::uint32_t buffer_size, std::uint32_t page_size,
                     bool owns_inner);
  ~BufferedDataSource() override;

  OSStatus GetSize(std::int64_t* out) override { return inner_->GetSize(out); }
  OSStatus SetSize(std::int64_t size) override { return inner_->SetSize(size); }
  OSStatus GetPosition(std::int64_t* out) override { return inner_->GetPosition(out); }
  OSStatus GetPhysicalPosition(std::int64_t* out) override {
    return inner_->GetPhysicalPosition(out);
  }
  OSStatus GetDescriptor(std::uint32_t* out) override { return inner_->GetDescriptor(out); }
  OSStatus GetLastReadTime(std::int64_t* out) override { return inner_->GetLastReadTime(out); }
  OSStatus Read(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2, std::int64_t position,
                std::uint32_t count, void* buffer, std::uint32_t* out_actual) override;
  OSStatus Write(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                 std::int64_t position, std::uint32_t count, const void* buffer,
                 std::uint32_t* out_actual) override {
    return inner_->Write(tag0, mode, tag2, position, count, buffer, out_actual);
  }
  OSStatus WriteWithCompletion(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                               std::int64_t position, std::uint32_t count,
                               const AudioFileCompletion* completion, const void* buffer,
                               std::uint32_t* out_actual) override;
  std::uint32_t GetBufferSize() override { return buffer_size_; }
  std::uint32_t SetBufferSizeValue(std::uint32_t size) override {
    buffer_size_ = size;
    return 0;
  }
  OSStatus SetBufferSize(std::uint32_t size) override;
  void ReleaseSharedBuffer() override;
  bool CanSeek() override { return inner_->CanSeek(); }
  bool CanGetSize() override { return inner_->CanGetSize(); }
  bool CanSetSize() override { return inner_->CanSetSize(); }
  bool CanRead() override { return inner_->CanRead(); }
  bool CanWrite() override { return inner_->CanWrite(); }
  void AdviseRandom() override { inner_->AdviseRandom(); }
  void AdviseNoReadAhead() override { inner_->AdviseNoReadAhead(); }
  void AdviseDone(std::int64_t p, std::int64_t n) override { inner_->AdviseDone(p, n); }

  DataSourceBase* inner() const { return inner_; }
  // The shared buffer's reference count (tests).
  static int SharedBufferReferences();
  // Makes the next shared-buffer allocation fail (tests of the failure path).
  static void FailNextSharedAllocationForTesting();

 private:
  DataSourceBase* inner_;
  std::uint32_t buffer_size_;
  std::uint32_t page_size_;
  bool owns_inner_;
  bool holds_reference_ = false;
};

class ForkDataSource final : public DataSourceBase {
 public:
  ForkDataSource(int fork_ref, std::uint32_t permissions, bool owns_fork);
  ~ForkDataSource() override;

  OSStatus GetSize(std::int64_t* out) override;
  OSStatus SetSize(std::int64_t size) override;
  OSStatus GetPosition(std::int64_t* out) override;
  OSStatus GetPhysicalPosition(std::int64_t* out) override;
  OSStatus GetDescriptor(std::uint32_t* out) override;
  OSStatus GetLastReadTime(std::int64_t* out) override;
  OSStatus ReadWithCompletion(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                              std::int64_t position, std::uint32_t count,
                              const AudioFileCompletion* completion, void* buffer,
                              std::uint32_t* out_actual) override;
  OSStatus Read(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2, std::int64_t position,
                std::uint32_t count, void* buffer, std::uint32_t* out_actual) override;
  OSStatus Write(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                 std::int64_t position, std::uint32_t count, const void* buffer,
                 std::uint32_t* out_actual) override;
  OSStatus WriteWithCompletion(std::uint16_t tag0, std::uint16_t mode, std::uint16_t tag2,
                               std::int64_t position, std::uint32_t count,
                               const AudioFileCompletion* completion, const void* buffer,
                               std::uint32_t* out_actual) override;
  bool CanSeek() override { return true; }
  bool CanGetSize() override { return true; }
  bool CanSetSize() override { return true; }
  bool CanRead() override { return (permissions_ & 1) != 0; }
  bool CanWrite() override { return (permissions_ & 2) != 0; }

 private:
  int fork_ref_;
  std::uint32_t permissions_;
  std::int64_t position_ = 0;
};

// An OS error number as a status (never 0 for a failure).
OSStatus ErrnoStatus(int error_number);

}  // namespace pdx
