// Waiting for an event in a test: poll a condition with a generous bound
// that only a hang reaches, so a loaded machine makes the wait longer but
// never changes the answer.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace pdx::testing {

// Polls `done` every millisecond for up to `bound`; answers `done()`.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace pdx::testing
