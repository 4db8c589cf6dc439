// Framework allocation (counted, non-throwing) and GByteBuffer, a plain
// owned block of bytes for temporary buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx::guikit {

// Adds `size` to the allocation counter (successful or not), then allocates
// without throwing; null when the memory is not available.
void* GAlloc(std::size_t size);
// The sum of every GAlloc request, wrapping at 32 bits; for inspection only.
std::uint32_t GAllocCounter();

class GByteBuffer {
 public:
  GByteBuffer() { Init(); }
  GByteBuffer(std::uint32_t size, std::int32_t mode) { Create(size, mode); }
  GByteBuffer(const GByteBuffer&) = delete;
  GByteBuffer& operator=(const GByteBuffer&) = delete;
  ~GByteBuffer() { Free(); }

  void Init();
  void Free();
  // 1 on success (also for size 0, which leaves the buffer empty), 0 when
  // the memory is not available (the buffer is then empty). The mode is
  // accepted and ignored; the contents are not initialised.
  std::int32_t Allocate(std::uint32_t size, std::int32_t mode);
  void Create(std::uint32_t size, std::int32_t mode);

  unsigned char* data() const { return data_; }
  std::uint32_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t reserved_ = 0;
};

}  // namespace pdx::guikit
