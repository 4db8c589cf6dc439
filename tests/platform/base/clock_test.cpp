#include "base/clock.h"
#include "base/compat/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pdx::base {
namespace {

TEST(Clock, SystemClockIsMonotonic) {
  SystemClock c;
  const HostTime a = c.Now();
  const HostTime b = c.Now();
  EXPECT_LE(a, b);
  WaitPoint wp;
  EXPECT_TRUE(c.SleepUntil(wp, c.Now() + 1'000'000));  // 1 ms
  EXPECT_GE(c.Now(), b + 1'000'000);
}

TEST(Clock, ConversionsUnderManualClock) {
  ManualClock mc(0);
  ScopedClock scope(mc);
  mc.Set(2'500'000'000ull);  // 2.5 s
  EXPECT_EQ(MicrosecondsNow(), 2'500'000u);
  EXPECT_EQ(MillisecondsNow(), 2'500u);
  EXPECT_EQ(TicksNow(), 150u);
  UnsignedWide uw{};
  pdx::Microseconds(&uw);
  EXPECT_EQ(uw.hi, 0u);
  EXPECT_EQ(uw.lo, 2'500'000u);
  EXPECT_EQ(pdx::UpTime(), 2'500'000'000ull);
  EXPECT_EQ(pdx::TickCount(), 150u);
  EXPECT_EQ(pdx::AbsoluteToNanoseconds(pdx::NanosecondsToAbsolute(123)), 123u);
  EXPECT_EQ(pdx::DurationToAbsolute(5), 5'000'000u);
  EXPECT_EQ(pdx::DurationToAbsolute(-5), 5'000u);
  mc.Set(0x1'0000'0000ull * 1000);  // microseconds past 32 bits
  pdx::Microseconds(&uw);
  EXPECT_EQ(uw.hi, 1u);
  EXPECT_EQ(uw.lo, 0u);
}

TEST(Clock, TickBoundariesAndDelayCounts) {
  // A tick starts at the first nanosecond whose tick count has moved on.
  for (const std::uint64_t tick : {0ull, 1ull, 59ull, 60ull, 12'345ull}) {
    EXPECT_EQ(HostTimeToTicks(TicksToHostTime(tick)), tick);
    if (tick > 0) {
      EXPECT_EQ(HostTimeToTicks(TicksToHostTime(tick) - 1), tick - 1);
    }
  }
  EXPECT_EQ(HostTimeToMilliseconds(2'999'999), 2u);
  EXPECT_EQ(DelayCountToHostTime(3), 3'000'000u);
  EXPECT_EQ(DelayCountToHostTime(-3), 3'000u);
  EXPECT_EQ(DelayCountToHostTime(0), 0u);
  EXPECT_EQ(DelayCountToHostTime(INT64_MIN), (std::uint64_t{1} << 63) * 1000);
  EXPECT_EQ(pdx::DurationToAbsolute(INT32_MIN), 2'147'483'648ull * 1000);
}

TEST(ClockThreads, ManualClockWakesSleeperOnlyPastDeadline) {
  ManualClock mc(0);
  std::atomic<int> state{0};
  WaitPoint wp;
  std::thread t([&] {
    state = mc.SleepUntil(wp, 1000) ? 1 : 2;
  });
  while (mc.Sleepers() == 0) std::this_thread::yield();
  mc.Advance(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(state.load(), 0);
  mc.Advance(1);
  t.join();
  EXPECT_EQ(state.load(), 1);
}

TEST(ClockThreads, WakeEndsSleepEarlyAndIsNeverLost) {
  ManualClock mc(0);
  WaitPoint wp;
  wp.Wake();  // before the sleep: kept
  EXPECT_FALSE(mc.SleepUntil(wp, 1'000'000));
  std::atomic<bool> done{false};
  std::thread t([&] {
    mc.SleepUntilWoken(wp);
    done = true;
  });
  while (mc.Sleepers() == 0) std::this_thread::yield();
  wp.Wake();
  t.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace pdx::base
