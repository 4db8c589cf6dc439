#include "core/allocation.h"

#include <cstdlib>
#include <new>

namespace pdx::guikit {
namespace {
std::uint32_t g_alloc_counter = 0;
}

void* GAlloc(std::size_t size) {
  g_alloc_counter += static_cast<std::uint32_t>(size);
  return ::operator new(size, std::nothrow);
}

std::uint32_t GAllocCounter() {
  return g_alloc_counter;
}

void GByteBuffer::Init() {
  data_ = nullptr;
  size_ = 0;
  reserved_ = 0;
}

void GByteBuffer::Free() {
  if (data_ != nullptr) std::free(data_);
  Init();
}

std::int32_t GByteBuffer::Allocate(std::uint32_t size, std::int32_t /*mode*/) {
  Free();
  if (size == 0) return 1;
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (block == nullptr) return 0;
  data_ = block;
  size_ = size;
  return 1;
}

void GByteBuffer::Create(std::uint32_t size, std::int32_t mode) {
  data_ = nullptr;
  reserved_ = 0;
  size_ = 0;
  Allocate(size, mode);
}

}  // namespace pdx::guikit
