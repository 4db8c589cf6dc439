#include "base/seqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace pdx::base {
namespace {

// Three words that belong together: a reader must see all three of one
// store.
struct Triple {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint32_t c = 0;
};

TEST(SeqLockThreads, AReaderTakesEveryValueWholeAndNeverGoesBack) {
  SeqLock<Triple> lock(Triple{0, ~std::uint64_t{0}, 0});
  constexpr std::uint64_t kStores = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint64_t i = 1; i <= kStores; ++i)
      lock.Store({i, ~i, static_cast<std::uint32_t>(i * 7)});
    done.store(true);
  });
  std::uint64_t last = 0;
  std::uint64_t torn = 0;
  std::uint64_t back = 0;
  while (!done.load()) {
    const Triple t = lock.Load();
    if (t.b != ~t.a || t.c != static_cast<std::uint32_t>(t.a * 7)) ++torn;
    if (t.a < last) ++back;
    last = t.a;
  }
  writer.join();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(back, 0u);
  EXPECT_EQ(lock.Load().a, kStores);
}

}  // namespace
}  // namespace pdx::base
