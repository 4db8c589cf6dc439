#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/system_log.h"
#include "foundation/run_loop.h"

namespace pdx::foundation {
namespace {

constexpr base::HostTime kMs = 1'000'000;
constexpr base::HostTime kT0 = 1'000 * kMs;

// A private run loop stepped under a manual clock: advance, then run what
// is due without sleeping.
class TimerTest : public ::testing::Test {
 protected:
  base::ManualClock clock_{kT0};
  base::ScopedClock scoped_{clock_};
  std::shared_ptr<RunLoop> loop_ = RunLoop::Create();
  std::vector<std::string> log_;

  std::shared_ptr<Timer> Add(std::string name, base::HostTime at_ms, base::HostTime every_ms,
                             std::string_view mode = kDefaultRunLoopMode) {
    auto t = Timer::Create(kT0 + at_ms * kMs, every_ms * kMs,
                           [this, name](Timer&) { log_.push_back(name); });
    EXPECT_TRUE(loop_->AddTimer(t, mode));
    return t;
  }
  // Moves the clock to `ms` after the start and runs what is due.
  void StepTo(base::HostTime ms) {
    clock_.Set(kT0 + ms * kMs);
    loop_->RunUntilIdle();
  }
  std::vector<std::string> Take() { return std::exchange(log_, {}); }
};

using Log = std::vector<std::string>;

TEST_F(TimerTest, FireInOrderOfFireDateThenOfAddition) {
  auto late = Add("late", 30, 0);
  auto rep = Add("rep", 10, 20);  // 10, 30, 50, ...
  auto tie = Add("tie", 10, 0);   // same date as rep, added after it
  auto early = Add("early", 5, 0);
  auto gone = Add("gone", 15, 0);
  gone->Invalidate();
  EXPECT_FALSE(gone->IsValid());

  StepTo(4);
  EXPECT_EQ(Take(), Log{});
  StepTo(10);
  EXPECT_EQ(Take(), (Log{"early", "rep", "tie"}));
  EXPECT_FALSE(early->IsValid());  // one-shots end after firing
  EXPECT_FALSE(tie->IsValid());
  EXPECT_TRUE(rep->IsValid());
  StepTo(29);
  EXPECT_EQ(Take(), Log{});  // the invalidated one never fires
  // rep's second date (30) ties with late (30): rep was added after late.
  StepTo(30);
  EXPECT_EQ(Take(), (Log{"late", "rep"}));
  StepTo(50);
  EXPECT_EQ(Take(), Log{"rep"});
  EXPECT_EQ(rep->FireDate(), kT0 + 70 * kMs);
}

TEST_F(TimerTest, LateRepeatingTimerFiresOnceAndKeepsItsPhase) {
  auto rep = Add("rep", 100, 100);
  StepTo(1050);  // ten intervals missed
  EXPECT_EQ(Take(), Log{"rep"});
  EXPECT_EQ(rep->FireDate(), kT0 + 1100 * kMs);
  StepTo(1099);
  EXPECT_EQ(Take(), Log{});
  StepTo(1100);  // exactly on a grid point
  EXPECT_EQ(Take(), Log{"rep"});
  EXPECT_EQ(rep->FireDate(), kT0 + 1200 * kMs);
  StepTo(1300);  // landing on a later grid point skips to the one after
  EXPECT_EQ(Take(), Log{"rep"});
  EXPECT_EQ(rep->FireDate(), kT0 + 1400 * kMs);
}

TEST_F(TimerTest, CallbacksChangeTimersOfTheSamePass) {
  std::shared_ptr<Timer> victim;
  auto killer = Timer::Create(kT0 + 10 * kMs, 0, [&](Timer&) {
    log_.push_back("killer");
    victim->Invalidate();
  });
  loop_->AddTimer(killer);
  victim = Add("victim", 10, 0);
  // A repeating timer that stops itself on its second firing.
  int count = 0;
  auto self = Timer::Create(kT0 + 10 * kMs, 10 * kMs, [&](Timer& t) {
    log_.push_back("self");
    if (++count == 2) t.Invalidate();
  });
  loop_->AddTimer(self);
  // A one-shot timer re-armed by its own callback stays valid.
  int rearm = 0;
  auto again = Timer::Create(kT0 + 10 * kMs, 0, [&](Timer& t) {
    log_.push_back("again");
    if (++rearm == 1) t.SetFireDate(kT0 + 25 * kMs);
  });
  loop_->AddTimer(again);

  StepTo(10);
  EXPECT_EQ(Take(), (Log{"killer", "self", "again"}));
  EXPECT_FALSE(victim->IsValid());
  EXPECT_TRUE(again->IsValid());
  StepTo(20);
  EXPECT_EQ(Take(), Log{"self"});
  EXPECT_FALSE(self->IsValid());
  StepTo(25);
  EXPECT_EQ(Take(), Log{"again"});
  EXPECT_FALSE(again->IsValid());
  StepTo(100);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(TimerTest, TimersFireOnlyInTheirModes) {
  Add("default", 10, 0);
  Add("tracking", 10, 0, kEventTrackingRunLoopMode);
  auto common = Add("common", 10, 10, kCommonRunLoopModes);
  clock_.Set(kT0 + 10 * kMs);
  loop_->RunUntilIdle(kEventTrackingRunLoopMode);
  EXPECT_EQ(Take(), (Log{"tracking", "common"}));
  loop_->RunUntilIdle(kDefaultRunLoopMode);
  EXPECT_EQ(Take(), Log{"default"});
  // A mode that joins the common modes later gets the common timers.
  loop_->AddCommonMode("Custom");
  EXPECT_TRUE(loop_->IsCommonMode("Custom"));
  EXPECT_TRUE(loop_->ContainsTimer(common, "Custom"));
  clock_.Set(kT0 + 20 * kMs);
  loop_->RunUntilIdle("Custom");
  EXPECT_EQ(Take(), Log{"common"});
  // Removed from the common modes, it leaves every one of them.
  loop_->RemoveTimer(common, kCommonRunLoopModes);
  clock_.Set(kT0 + 30 * kMs);
  loop_->RunUntilIdle(kDefaultRunLoopMode);
  loop_->RunUntilIdle("Custom");
  EXPECT_EQ(Take(), Log{});
}

TEST_F(TimerTest, TimerBelongsToOneLoopAndFireRunsItNow) {
  auto t = Add("t", 50, 20);
  auto other = RunLoop::Create();
  base::SystemLogCapture log;
  EXPECT_FALSE(other->AddTimer(t));
  EXPECT_TRUE(log.Contains("cannot be added to a second run loop"));
  EXPECT_EQ(t->Loop(), loop_);
  t->Fire();  // out of schedule: the schedule stays
  EXPECT_EQ(Take(), Log{"t"});
  EXPECT_EQ(t->FireDate(), kT0 + 50 * kMs);
  auto once = Timer::Create(kT0, 0, [this](Timer&) { log_.push_back("once"); });
  once->Fire();
  EXPECT_FALSE(once->IsValid());
  once->Fire();
  EXPECT_EQ(Take(), Log{"once"});
}

TEST_F(TimerTest, IntervalConversions) {
  EXPECT_EQ(SecondsToHostTime(0.5), 500 * kMs);
  EXPECT_EQ(SecondsToHostTime(0.00005), 50'000u);
  EXPECT_EQ(SecondsToHostTime(-1), 0u);
  EXPECT_EQ(SecondsToHostTime(std::nan("")), 0u);
  EXPECT_EQ(SecondsToHostTime(1e300), kDistantFuture);
}

TEST_F(TimerTest, DelayedPerformsCanBeWithdrawn) {
  int a = 0, b = 0, c = 0;
  const int target = 0;
  loop_->PerformAfter(
      0, [&] { ++a; }, &target, "save");
  loop_->PerformAfter(
      0, [&] { ++b; }, &target, "other");
  loop_->PerformAfter(10 * kMs, [&] { ++c; });
  EXPECT_EQ(loop_->CancelPerforms(&target, "save"), 1u);
  loop_->RunUntilIdle();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 0);
  loop_->PerformAfter(
      5 * kMs, [&] { ++a; }, &target, "save");
  loop_->PerformAfter(
      5 * kMs, [&] { ++a; }, &target, "x");
  EXPECT_EQ(loop_->CancelPerforms(&target), 2u);  // every action of the target
  EXPECT_EQ(loop_->CancelPerforms(nullptr), 0u);  // untagged performs are not withdrawn
  StepTo(10);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 1);
}

}  // namespace
}  // namespace pdx::foundation
