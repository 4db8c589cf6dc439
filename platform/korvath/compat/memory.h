// The core library's memory calls under the names the engine calls.
#pragma once

#include <cstddef>

#include "korvath/memory.h"

namespace pdx {

inline void Mem_InitModule() {
  korvath::InitMemoryModule();
}
inline void* Mem_calloc(std::size_t count, std::size_t size) {
  return korvath::AllocateZeroed(count, size);
}
inline void Mem_free(void* block) {
  korvath::FreeBlock(block);
}

}  // namespace pdx
