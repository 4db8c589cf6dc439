#include "base/clock.h"
#include "base/compat/time.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/wait_for.h"

namespace pdx::base {
namespace {

using testing::WaitFor;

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

// Many wakes from two threads against one sleeper that looks at the shared
// count after each return: a lost wake leaves it asleep with work waiting.
TEST(ClockThreads, WakesFromOtherThreadsAreNeverLost) {
  constexpr std::uint64_t kWakes = 20000;
  SystemClock system;
  ManualClock manual(0);
  for (Clock* clock : {static_cast<Clock*>(&system), static_cast<Clock*>(&manual)}) {
    WaitPoint wp;
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::uint64_t> seen{0};
    std::atomic<bool> stop{false};
    std::thread sleeper([&] {
      while (!stop.load()) {
        if (seen.load() == posted.load()) {
          // Half the sleeps have a deadline far away, half none at all.
          if (seen.load() % 2 == 0) {
            clock->SleepUntil(wp, clock->Now() + 3'600'000'000'000ull);
          } else {
            clock->SleepUntilWoken(wp);
          }
        }
        seen.store(posted.load());
      }
    });
    auto waker = [&] {
      for (std::uint64_t i = 0; i < kWakes / 2; ++i) {
        posted.fetch_add(1);
        wp.Wake();
      }
    };
    std::thread a(waker), b(waker);
    a.join();
    b.join();
    EXPECT_TRUE(WaitFor([&] { return seen.load() == kWakes; }))
        << "the sleeper saw " << seen.load() << " of " << kWakes;
    stop.store(true);
    wp.Wake();
    sleeper.join();
  }
}

// A wake never waits for anything, so even a signal handler that wakes in
// the middle of another wake on the same thread goes through.
WaitPoint* g_signal_wait_point = nullptr;
std::atomic<int> g_signal_wakes{0};
void WakeFromHandler(int) {
  g_signal_wait_point->Wake();
  g_signal_wakes.fetch_add(1);
}

TEST(ClockThreads, AWakeInterruptedByAWakeFromASignalHandlerGoesThrough) {
  WaitPoint wp;
  g_signal_wait_point = &wp;
  g_signal_wakes.store(0);
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = &WakeFromHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);
  constexpr int kSignals = 2000;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> wakes{0};
  std::thread waker([&] {
    while (!stop.load()) {
      wp.Wake();
      wakes.fetch_add(1);
    }
  });
  // The sleeper takes the wakes, so every Wake above posts again.
  std::thread sleeper([&] {
    SystemClock clock;
    while (!stop.load()) clock.SleepUntil(wp, clock.Now() + 1'000'000);
  });
  const pthread_t target = waker.native_handle();
  for (int i = 0; i < kSignals; ++i) {
    const int before = g_signal_wakes.load();
    ::pthread_kill(target, SIGUSR2);
    // The handler ran (or the waker is stuck inside it).
    ASSERT_TRUE(WaitFor([&] { return g_signal_wakes.load() > before; }))
        << "a wake from the signal handler did not return (signal " << i << ")";
  }
  const std::uint64_t so_far = wakes.load();
  EXPECT_TRUE(WaitFor([&] { return wakes.load() > so_far; }));  // the waker goes on
  stop.store(true);
  wp.Wake();
  waker.join();
  sleeper.join();
  ::sigaction(SIGUSR2, &previous, nullptr);
  g_signal_wait_point = nullptr;
}

}  // namespace
}  // namespace pdx::base
