// How engine threads call the performance layer's callbacks safely while
// the main thread replaces them and frees the documents they name.
//
// An engine thread that reads the current handle and calls one of its
// slots does so inside a CallbackReadSection: two atomic counters and an
// epoch, no lock, no allocation (real-time safe). The main thread, after
// unpublishing a callback or a handle, calls WaitForCallbackReaders(): it
// returns once every read section that could have seen the old pointer has
// ended, so the old one may then be freed. The epoch is flipped twice so a
// thread that read the epoch just before a flip is still waited for; new
// read sections never hold a waiter up.
//
// Read sections nest, and a thread that waits from inside its own read
// section (a main-thread callback that registers another) does not wait
// for itself.
#pragma once

#include <cstdint>

namespace pdx {

class CallbackReadSection {
 public:
  CallbackReadSection() noexcept;
  ~CallbackReadSection();
  CallbackReadSection(const CallbackReadSection&) = delete;
  CallbackReadSection& operator=(const CallbackReadSection&) = delete;

 private:
  unsigned parity_;
};

// Main thread (or any thread that is not a real-time one): waits for the
// read sections that began before the call. Callbacks must therefore never
// wait for the main thread.
void WaitForCallbackReaders();

// Read sections running now (tests).
std::int32_t ActiveCallbackReaders();

}  // namespace pdx
