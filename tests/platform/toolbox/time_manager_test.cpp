#include "toolbox/time_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "base/clock.h"
#include "toolbox/compat/timer.h"
#include "toolbox/timer_thread.h"

namespace pdx {
namespace {

using base::HostTime;
using base::ManualClock;
using base::ScopedClock;
constexpr HostTime kMs = 1'000'000;
constexpr HostTime kUs = 1'000;

bool WaitFor(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Gives a timer thread that was woken by a clock step the time to look at
// the clock and go back to sleep.
void LetTimerSettle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A task record with what its procedure saw. The record comes first so the
// procedure finds the probe from the task pointer.
struct Probe {
  // A test that stops early must not leave a timer thread behind on a record
  // or clock that goes away.
  ~Probe() {
    if (task.tmReserved) RmvTime(&task);
  }
  TMTask task{};
  std::atomic<int> fired{0};
  int reprime_times = 0;  // how many more times the procedure primes itself
  long reprime_count = 0;
  HostTime at[512] = {};          // clock at each call
  long wake_up[512] = {};         // tmWakeUp at each call
  std::atomic<bool> hold{false};  // block inside the procedure while set
  std::atomic<bool> inside{false};
  bool remove_self = false;
  TMTask* install = nullptr;  // installed by the procedure
};
static_assert(std::is_standard_layout_v<Probe>);

void ProbeProc(TMTaskPtr task) {
  auto* p = reinterpret_cast<Probe*>(task);
  const int n = p->fired.load(std::memory_order_relaxed);
  if (n < 512) {
    p->at[n] = base::ProcessClock().Now();
    p->wake_up[n] = task->tmWakeUp;
  }
  p->inside.store(true);
  p->hold.wait(true);  // blocking: the timer thread may run at real-time priority
  if (p->remove_self) RmvTime(task);
  if (p->install) {
    EXPECT_EQ(InsTime(p->install), noErr);
  }
  if (p->reprime_times > 0) {
    --p->reprime_times;
    PrimeTime(task, p->reprime_count);
  }
  p->inside.store(false);
  p->fired.fetch_add(1, std::memory_order_release);
}

TEST(TimeManager, CountsConvertAndRemainingTimeIsReportedAsTheToolboxDoes) {
  EXPECT_EQ(toolbox::CountToHostTime(5), 5 * kMs);
  EXPECT_EQ(toolbox::CountToHostTime(-1500), 1500 * kUs);
  EXPECT_EQ(toolbox::CountToHostTime(0), 0u);
  EXPECT_EQ(toolbox::CountToHostTime(LONG_MIN), (0 - static_cast<std::uint64_t>(LONG_MIN)) * kUs);
  EXPECT_EQ(toolbox::RemainingCount(7 * kMs), -7000);
  EXPECT_EQ(toolbox::RemainingCount(999), 0);  // below a microsecond
  EXPECT_EQ(toolbox::RemainingCount(2'147'483'647ull * kUs), -2'147'483'647L);
  EXPECT_EQ(toolbox::RemainingCount(2'147'483'648ull * kUs), 2'147'483L);  // as milliseconds
}

TEST(TimeManager, CallsOnTasksThatAreNotInstalledFail) {
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  EXPECT_EQ(PrimeTime(&p.task, 1), qErr);
  EXPECT_EQ(RmvTime(&p.task), qErr);
  EXPECT_EQ(PrimeTime(nullptr, 1), qErr);
  EXPECT_EQ(InsTime(nullptr), qErr);
  p.task.tmReserved = 12345;  // garbage in the reserved word is not trusted
  EXPECT_EQ(PrimeTime(&p.task, 1), qErr);
}

TEST(TimeManagerThreads, InstallingTwiceFailsAndRemovalClearsTheRecord) {
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  ASSERT_EQ(InsTime(&p.task), noErr);
  EXPECT_NE(p.task.tmReserved, 0);
  EXPECT_EQ(InsXTime(&p.task), qErr);  // installed twice
  EXPECT_EQ(RmvTime(&p.task), noErr);
  EXPECT_EQ(RmvTime(&p.task), qErr);
  EXPECT_EQ(p.task.tmReserved, 0);
  EXPECT_EQ(toolbox::InstalledTaskCount(), 0);
}

TEST(TimeManagerThreads, FiresExactlyAtTheDeadlineForEachKindOfCount) {
  struct Case {
    long count;
    HostTime delay;
  };
  for (const Case c : {Case{5, 5 * kMs}, Case{-1500, 1500 * kUs}, Case{0, 0}}) {
    SCOPED_TRACE(c.count);
    ManualClock clock;
    ScopedClock scope(clock);
    Probe p;
    p.task.tmAddr = NewTimerUPP(&ProbeProc);
    ASSERT_EQ(InsTime(&p.task), noErr);
    EXPECT_FALSE(toolbox::TaskActive(p.task));
    const HostTime start = clock.Now();
    ASSERT_EQ(PrimeTime(&p.task, c.count), noErr);
    if (c.delay > 0) {
      EXPECT_TRUE(toolbox::TaskActive(p.task));
      clock.Set(start + c.delay - 1);
      LetTimerSettle();
      EXPECT_EQ(p.fired.load(), 0);
      EXPECT_TRUE(toolbox::TaskActive(p.task));
      clock.Set(start + c.delay);
    }
    ASSERT_TRUE(WaitFor([&] { return p.fired.load() == 1; }));
    EXPECT_EQ(p.at[0], start + c.delay);
    EXPECT_FALSE(toolbox::TaskActive(p.task));
    // Fires once per priming.
    clock.Advance(100 * kMs);
    LetTimerSettle();
    EXPECT_EQ(p.fired.load(), 1);
    EXPECT_EQ(RmvTime(&p.task), noErr);
    EXPECT_EQ(p.task.tmCount, 0);  // nothing was left to wait
  }
}

TEST(TimeManagerThreads, ExtendedTaskKeepsItsPeriodWhileStandardTaskDrifts) {
  ManualClock clock;
  ScopedClock scope(clock);
  constexpr int kPeriods = 300;
  Probe ext, std_task;
  for (Probe* p : {&ext, &std_task}) {
    p->task.tmAddr = NewTimerUPP(&ProbeProc);
    p->reprime_times = kPeriods;
    p->reprime_count = -1000;  // 1 ms
  }
  ASSERT_EQ(InsXTime(&ext.task), noErr);
  ASSERT_EQ(InsTime(&std_task.task), noErr);
  const HostTime start = clock.Now();
  ASSERT_EQ(PrimeTime(&ext.task, -1000), noErr);
  ASSERT_EQ(PrimeTime(&std_task.task, -1000), noErr);
  EXPECT_EQ(ext.task.tmWakeUp, static_cast<long>(start + kMs));

  // The clock moves in steps of 0.7 ms, so every call comes late by a
  // varying amount.
  constexpr HostTime kStep = 700 * kUs;
  HostTime now = start;
  while (now < start + 150 * kMs) {
    now += kStep;
    clock.Set(now);
    const int expected = static_cast<int>((now - start) / kMs);
    ASSERT_TRUE(WaitFor([&] { return ext.fired.load() == expected; })) << "at " << now - start;
  }
  const int fired = ext.fired.load();
  ASSERT_EQ(fired, 150);
  for (int k = 0; k < fired; ++k) {
    const HostTime deadline = start + static_cast<HostTime>(k + 1) * kMs;
    EXPECT_EQ(ext.wake_up[k], static_cast<long>(deadline)) << k;
    EXPECT_GE(ext.at[k], deadline) << k;
    EXPECT_LT(ext.at[k], deadline + kStep) << k;
  }
  // The standard task counts each period from the late call, so it falls
  // behind: fewer calls in the same time.
  ASSERT_TRUE(WaitFor([&] { return std_task.fired.load() > 0; }));
  LetTimerSettle();
  EXPECT_LT(std_task.fired.load(), fired - 10);
  EXPECT_EQ(RmvTime(&ext.task), noErr);
  EXPECT_EQ(RmvTime(&std_task.task), noErr);
}

TEST(TimeManagerThreads, ClearedWakeUpWordCountsFromNow) {
  ManualClock clock;
  ScopedClock scope(clock);
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  ASSERT_EQ(InsXTime(&p.task), noErr);
  const HostTime start = clock.Now();
  ASSERT_EQ(PrimeTime(&p.task, 2), noErr);
  clock.Set(start + 10 * kMs);  // fires 8 ms late
  ASSERT_TRUE(WaitFor([&] { return p.fired.load() == 1; }));
  p.task.tmWakeUp = 0;  // as the sequencer does before computing its own delay
  ASSERT_EQ(PrimeTime(&p.task, 2), noErr);
  EXPECT_EQ(p.task.tmWakeUp, static_cast<long>(start + 12 * kMs));
  // Without clearing, the next priming would count from that deadline.
  ASSERT_EQ(PrimeTime(&p.task, 2), noErr);
  EXPECT_EQ(p.task.tmWakeUp, static_cast<long>(start + 14 * kMs));
  EXPECT_EQ(RmvTime(&p.task), noErr);
}

TEST(TimeManagerThreads, RemovingAPendingTaskReportsTheUnexpiredTime) {
  struct Case {
    long count;
    HostTime elapsed;
    long remaining;
  };
  const Case cases[] = {
      {10, 3 * kMs, -7000},                 // microseconds, negated
      {-2500, 500 * kUs, -2000},            //
      {3'000'000, 1'000 * kMs, 2'999'000},  // 50 min: milliseconds
      {1, 5 * kMs, 0},                      // already fired
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ManualClock clock;
    ScopedClock scope(clock);
    Probe p;
    p.task.tmAddr = NewTimerUPP(&ProbeProc);
    ASSERT_EQ(InsTime(&p.task), noErr);
    ASSERT_EQ(PrimeTime(&p.task, c.count), noErr);
    clock.Advance(c.elapsed);
    if (c.remaining == 0) {
      ASSERT_TRUE(WaitFor([&] { return p.fired.load() == 1; }));
    }
    ASSERT_EQ(RmvTime(&p.task), noErr);
    EXPECT_EQ(p.task.tmCount, c.remaining);
    EXPECT_FALSE(toolbox::TaskActive(p.task));
    const int fired = p.fired.load();
    clock.Advance(4'000'000 * kMs);
    LetTimerSettle();
    EXPECT_EQ(p.fired.load(), fired);  // a removed task never fires
  }
}

TEST(TimeManagerThreads, PrimingAgainReplacesThePendingDeadline) {
  ManualClock clock;
  ScopedClock scope(clock);
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  ASSERT_EQ(InsTime(&p.task), noErr);
  const HostTime start = clock.Now();
  ASSERT_EQ(PrimeTime(&p.task, 10), noErr);
  ASSERT_EQ(PrimeTime(&p.task, 2), noErr);
  clock.Set(start + 2 * kMs);
  ASSERT_TRUE(WaitFor([&] { return p.fired.load() == 1; }));
  EXPECT_EQ(p.at[0], start + 2 * kMs);
  clock.Set(start + 20 * kMs);
  LetTimerSettle();
  EXPECT_EQ(p.fired.load(), 1);
  EXPECT_EQ(RmvTime(&p.task), noErr);
}

TEST(TimeManagerThreads, ProcedurePrimesItsOwnTask) {
  ManualClock clock;
  ScopedClock scope(clock);
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  p.reprime_times = 2;
  p.reprime_count = 3;
  ASSERT_EQ(InsTime(&p.task), noErr);
  const HostTime start = clock.Now();
  ASSERT_EQ(PrimeTime(&p.task, 3), noErr);
  for (int k = 1; k <= 3; ++k) {
    clock.Set(start + static_cast<HostTime>(k) * 3 * kMs);
    ASSERT_TRUE(WaitFor([&] { return p.fired.load() == k; }));
    EXPECT_EQ(p.at[k - 1], start + static_cast<HostTime>(k) * 3 * kMs);
    EXPECT_EQ(toolbox::TaskActive(p.task), k < 3);
  }
  clock.Advance(50 * kMs);
  LetTimerSettle();
  EXPECT_EQ(p.fired.load(), 3);
  EXPECT_EQ(RmvTime(&p.task), noErr);
}

TEST(TimeManagerThreads, RemoveWaitsForARunningProcedure) {
  ManualClock clock;
  ScopedClock scope(clock);
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  p.hold = true;
  ASSERT_EQ(InsTime(&p.task), noErr);
  ASSERT_EQ(PrimeTime(&p.task, 0), noErr);
  ASSERT_TRUE(WaitFor([&] { return p.inside.load(); }));
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    EXPECT_EQ(RmvTime(&p.task), noErr);
    removed = true;
  });
  LetTimerSettle();
  EXPECT_FALSE(removed.load());
  p.hold = false;
  p.hold.notify_all();
  remover.join();
  EXPECT_TRUE(removed.load());
  EXPECT_FALSE(p.inside.load());
  EXPECT_EQ(p.fired.load(), 1);
}

TEST(TimeManagerThreads, ProcedureMayInstallATaskWhileItsOwnIsBeingRemoved) {
  ManualClock clock;
  ScopedClock scope(clock);
  Probe p, other;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  p.hold = true;
  p.install = &other.task;
  ASSERT_EQ(InsTime(&p.task), noErr);
  ASSERT_EQ(PrimeTime(&p.task, 0), noErr);
  ASSERT_TRUE(WaitFor([&] { return p.inside.load(); }));
  std::thread remover([&] { EXPECT_EQ(RmvTime(&p.task), noErr); });
  LetTimerSettle();  // the remover now waits for the procedure
  p.hold = false;
  p.hold.notify_all();
  remover.join();  // no deadlock: the procedure could install
  EXPECT_NE(other.task.tmReserved, 0);
  EXPECT_EQ(RmvTime(&other.task), noErr);
}

TEST(TimeManagerThreads, ProcedureMayRemoveItsOwnTask) {
  ManualClock clock;
  ScopedClock scope(clock);
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  p.remove_self = true;
  p.reprime_times = 1;  // priming after removal is refused
  p.reprime_count = 1;
  ASSERT_EQ(InsTime(&p.task), noErr);
  ASSERT_EQ(PrimeTime(&p.task, 0), noErr);
  ASSERT_TRUE(WaitFor([&] { return p.fired.load() == 1; }));
  EXPECT_EQ(p.task.tmReserved, 0);
  EXPECT_EQ(toolbox::InstalledTaskCount(), 0);
  clock.Advance(10 * kMs);
  LetTimerSettle();
  EXPECT_EQ(p.fired.load(), 1);
  // Every slot can be used again, the one whose thread removed itself included.
  Probe many[toolbox::kMaxTimerTasks];
  for (Probe& q : many) ASSERT_EQ(InsTime(&q.task), noErr);
  Probe extra;
  EXPECT_EQ(InsTime(&extra.task), qErr);
  for (Probe& q : many) EXPECT_EQ(RmvTime(&q.task), noErr);
}

TEST(TimeManagerThreads, TasksFireOnTheSystemClockToo) {
  Probe p;
  p.task.tmAddr = NewTimerUPP(&ProbeProc);
  ASSERT_EQ(InsXTime(&p.task), noErr);
  const HostTime start = base::ProcessClock().Now();
  ASSERT_EQ(PrimeTime(&p.task, -2000), noErr);
  ASSERT_TRUE(WaitFor([&] { return p.fired.load() == 1; }));
  EXPECT_GE(p.at[0], start + 2 * kMs);
  EXPECT_EQ(RmvTime(&p.task), noErr);
}

TEST(TimeManagerThreads, DelayWaitsTheTicksOnTheProcessClock) {
  ManualClock clock(0);
  ScopedClock scope(clock);
  clock.Set(1'000'000'000);  // tick 60
  std::atomic<bool> done{false};
  std::uint32_t final_ticks = 0;
  std::thread waiter([&] {
    Delay(3, &final_ticks);
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
  clock.Set(1'000'000'000 + 49 * kMs);  // 2.94 ticks
  LetTimerSettle();
  EXPECT_FALSE(done.load());
  clock.Set(1'000'000'000 + 50 * kMs);  // 3 ticks
  waiter.join();
  EXPECT_EQ(final_ticks, 63u);
}

TEST(TimerThreadThreads, MirrorsTheArmedStateIntoTheActiveBit) {
  ManualClock clock;
  ScopedClock scope(clock);
  std::int16_t word = 0x0001;
  std::atomic<int> fired{0};
  toolbox::TimerThread timer;
  timer.Start(
      base::ThreadRole::kSequencer, "pdx-timer-test",
      [](void* c) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &fired, &word,
      kTMTaskActive);
  // Arm and disarm from several threads at once; the bit must end up
  // matching the final state, and the other bits are never touched.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 2) {
          timer.Arm(clock.Now() + kMs);
        } else {
          timer.Disarm();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ((std::atomic_ref<std::int16_t>(word).load() & kTMTaskActive) != 0, timer.Armed());
  timer.Disarm();
  EXPECT_EQ(std::atomic_ref<std::int16_t>(word).load(), 0x0001);
  timer.Arm(clock.Now());
  ASSERT_TRUE(WaitFor([&] { return fired.load() == 1; }));
  EXPECT_EQ(std::atomic_ref<std::int16_t>(word).load(), 0x0001);
  timer.Stop();
}

}  // namespace
}  // namespace pdx
