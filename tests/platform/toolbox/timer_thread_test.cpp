// The timer thread's arming from other threads: the waker never waits for
// the timer thread, and no arming is lost.
#include "toolbox/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "support/wait_for.h"

namespace pdx::toolbox {
namespace {

using testing::WaitFor;

void CountCall(void* context) {
  static_cast<std::atomic<std::uint64_t>*>(context)->fetch_add(1);
}

// Another thread arms a deadline that has passed, many times, and waits
// for each callback before the next arming: a lost wake would leave the
// timer asleep with an armed deadline.
TEST(TimerThreadThreads, ArmingFromAnotherThreadLosesNoWake) {
  constexpr std::uint64_t kArmings = 2000;
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual clock" : "system clock");
    base::ManualClock manual_clock;
    std::optional<base::ScopedClock> scoped;
    if (manual) scoped.emplace(manual_clock);
    std::atomic<std::uint64_t> calls{0};
    TimerThread timer;
    timer.Start(base::ThreadRole::kSequencer, "pdx-test-timer", &CountCall, &calls);
    std::thread armer([&] {
      for (std::uint64_t i = 0; i < kArmings; ++i) {
        timer.Arm(base::ProcessClock().Now());
        if (!WaitFor([&] { return calls.load() > i; })) return;
      }
    });
    armer.join();
    EXPECT_EQ(calls.load(), kArmings);
    EXPECT_EQ(timer.Fired(), kArmings);
    // And a burst of armings without waiting ends in one more call at least.
    std::thread burst([&] {
      for (int i = 0; i < 1000; ++i) timer.Arm(base::ProcessClock().Now());
    });
    burst.join();
    EXPECT_TRUE(WaitFor([&] { return !timer.Armed(); }));
    EXPECT_GT(calls.load(), kArmings);
    timer.Stop();
  }
}

}  // namespace
}  // namespace pdx::toolbox
