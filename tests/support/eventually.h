// Waiting in tests for what another thread does: poll a condition until it
// holds, with a bound generous enough for a loaded machine (half a minute),
// so a test never depends on how fast that thread gets to run.
#pragma once

#include <chrono>
#include <thread>

namespace pdx::testing {

// True once `done()` holds; false when it still does not after the bound.
template <typename F>
bool EventuallyTrue(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

}  // namespace pdx::testing
