// A sequence lock: one writer publishes a small value (a time stamp and the
// position that goes with it) that readers on other threads take whole,
// never half old and half new. The writer never waits; a reader that meets
// a write in progress tries again. Every word is an atomic with release and
// acquire ordering (no stand-alone fences), so the scheme is sound under the
// C++ memory model and ThreadSanitizer follows it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace pdx::base {

template <typename T>
class SeqLock {
  static_assert(std::is_trivially_copyable_v<T>, "a sequence lock copies its value bytewise");

 public:
  SeqLock() noexcept : SeqLock(T{}) {}
  explicit SeqLock(const T& value) noexcept { Write(value, 0); }
  SeqLock(const SeqLock&) = delete;
  SeqLock& operator=(const SeqLock&) = delete;

  // Publishes a new value. Writers must not overlap (one thread, or threads
  // that hand over to each other); the writer never blocks.
  void Store(const T& value) noexcept {
    const std::uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);  // odd: a write is under way
    Write(value, s + 2);
  }

  // The last value published, whole. A reader that takes any word of a
  // write also sees that write's odd count (the words are released after
  // it and acquired before the count is looked at again), so a mixed copy
  // is always thrown away.
  T Load() const noexcept {
    for (;;) {
      const std::uint32_t s1 = seq_.load(std::memory_order_acquire);
      if ((s1 & 1u) != 0) {
        std::this_thread::yield();
        continue;
      }
      std::array<std::uint64_t, kWords> copy;
      for (std::size_t i = 0; i < kWords; ++i) copy[i] = words_[i].load(std::memory_order_acquire);
      if (seq_.load(std::memory_order_relaxed) == s1) {
        T value;
        std::memcpy(static_cast<void*>(&value), copy.data(), sizeof(T));
        return value;
      }
    }
  }

 private:
  static constexpr std::size_t kWords = (sizeof(T) + 7) / 8;

  void Write(const T& value, std::uint32_t next) noexcept {
    std::array<std::uint64_t, kWords> copy{};
    std::memcpy(copy.data(), &value, sizeof(T));
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(copy[i], std::memory_order_release);
    seq_.store(next, std::memory_order_release);  // even: the value is whole
  }

  std::atomic<std::uint32_t> seq_{0};
  std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

}  // namespace pdx::base
