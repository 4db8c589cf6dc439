#include "korvath/memory.h"

#include <atomic>
#include <cstdlib>
#include <limits>

namespace pdx::korvath {

namespace {

std::atomic<bool> g_started{false};
std::atomic<std::int64_t> g_live{0};

}  // namespace

void InitMemoryModule() {
  g_started.store(true, std::memory_order_release);
}

bool MemoryModuleStarted() {
  return g_started.load(std::memory_order_acquire);
}

void* AllocateZeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  // calloc(0, n) may answer null; every caller gets a block it can free.
  void* block = std::calloc(count == 0 || size == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void FreeBlock(void* block) {
  if (block == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

std::int64_t LiveBlockCount() {
  return g_live.load(std::memory_order_relaxed);
}

}  // namespace pdx::korvath
