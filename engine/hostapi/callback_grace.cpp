#include "hostapi/callback_grace.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

namespace pdx {

namespace {

std::atomic<std::uint32_t> g_epoch{0};
std::array<std::atomic<std::int32_t>, 2> g_readers{};
// The sections this thread holds per parity, so that a waiter inside its
// own section does not wait for itself.
thread_local std::array<std::int32_t, 2> t_mine{};
std::mutex g_waiters;

void WaitForParity(unsigned parity) {
  int spins = 0;
  while (g_readers[parity].load() != t_mine[parity]) {
    if (++spins < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

}  // namespace

CallbackReadSection::CallbackReadSection() noexcept : parity_(g_epoch.load() & 1u) {
  g_readers[parity_].fetch_add(1);
  ++t_mine[parity_];
}

CallbackReadSection::~CallbackReadSection() {
  --t_mine[parity_];
  g_readers[parity_].fetch_sub(1);
}

void WaitForCallbackReaders() {
  std::lock_guard<std::mutex> lock(g_waiters);
  for (int phase = 0; phase < 2; ++phase) {
    const std::uint32_t old = g_epoch.fetch_add(1);
    WaitForParity(old & 1u);
  }
}

std::int32_t ActiveCallbackReaders() {
  return g_readers[0].load() + g_readers[1].load();
}

}  // namespace pdx
