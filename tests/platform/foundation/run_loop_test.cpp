#include "foundation/run_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"

namespace pdx::foundation {
namespace {

constexpr base::HostTime kMs = 1'000'000;
using Log = std::vector<std::string>;

class RunLoopTest : public ::testing::Test {
 protected:
  base::ManualClock clock_;
  base::ScopedClock scoped_{clock_};
  std::shared_ptr<RunLoop> loop_ = RunLoop::Create();
  Log log_;
  std::vector<std::string> Take() { return std::exchange(log_, {}); }
};

TEST_F(RunLoopTest, PerformsRunInOrderAndNewOnesWaitForTheNextPass) {
  loop_->Perform([&] {
    log_.push_back("a");
    loop_->Perform([&] { log_.push_back("c"); });
  });
  loop_->Perform([&] { log_.push_back("b"); });
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kHandledSource);
  EXPECT_EQ(Take(), (Log{"a", "b"}));
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kHandledSource);
  EXPECT_EQ(Take(), Log{"c"});
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kTimedOut);
}

TEST_F(RunLoopTest, PerformsWaitForTheirMode) {
  loop_->Perform([&] { log_.push_back("tracking"); }, kEventTrackingRunLoopMode);
  loop_->Perform([&] { log_.push_back("common"); });
  loop_->Perform([&] { log_.push_back("custom"); }, "Custom");
  loop_->RunUntilIdle(kDefaultRunLoopMode);
  EXPECT_EQ(Take(), Log{"common"});
  loop_->RunUntilIdle(kModalPanelRunLoopMode);
  EXPECT_EQ(Take(), Log{});
  loop_->RunUntilIdle(kEventTrackingRunLoopMode);
  EXPECT_EQ(Take(), Log{"tracking"});
  // Its perform was all the custom mode had: once run, the mode is finished.
  EXPECT_EQ(loop_->RunInMode("Custom", kDistantFuture, false), RunResult::kFinished);
  EXPECT_EQ(Take(), Log{"custom"});
}

TEST_F(RunLoopTest, WhyARunReturns) {
  // Nothing registered: the mode is finished at once.
  EXPECT_EQ(loop_->RunInMode(kDefaultRunLoopMode, kDistantFuture, false), RunResult::kFinished);
  // The common modes are not a mode one runs.
  EXPECT_EQ(loop_->RunInMode(kCommonRunLoopModes, kDistantFuture, false), RunResult::kFinished);
  // The last timer fired: finished, without sleeping to the far deadline.
  loop_->AddTimer(Timer::Create(clock_.Now(), 0, [&](Timer&) { log_.push_back("t"); }));
  EXPECT_EQ(loop_->RunInMode(kDefaultRunLoopMode, kDistantFuture, false), RunResult::kFinished);
  EXPECT_EQ(Take(), Log{"t"});
  // A pending timer that is not due yet: the deadline (now) ends the run.
  auto later = Timer::Create(clock_.Now() + kMs, 0, [](Timer&) {});
  loop_->AddTimer(later);
  EXPECT_EQ(loop_->RunInMode(kDefaultRunLoopMode, clock_.Now(), false), RunResult::kTimedOut);
  EXPECT_EQ(loop_->NextTimerFireDate(), clock_.Now() + kMs);
  // A stop requested while not running ends the next run at once, once.
  loop_->Stop();
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kStopped);
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kTimedOut);
  // Stop from inside a callback ends Run().
  loop_->Perform([&] { loop_->Stop(); });
  loop_->Run();
  EXPECT_TRUE(loop_->CurrentMode().empty());
}

TEST_F(RunLoopTest, SourcesRunOncePerBurstOfSignalsInOrder) {
  auto low = std::make_shared<RunLoopSource>([&] { log_.push_back("low"); }, 1);
  auto high = std::make_shared<RunLoopSource>([&] { log_.push_back("high"); }, 0);
  auto off = std::make_shared<RunLoopSource>([&] { log_.push_back("off"); });
  loop_->AddSource(low);
  loop_->AddSource(high);
  loop_->AddSource(off, kEventTrackingRunLoopMode);
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), Log{});
  low->Signal();
  low->Signal();
  high->Signal();
  off->Signal();
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kHandledSource);
  EXPECT_EQ(Take(), (Log{"high", "low"}));
  EXPECT_TRUE(off->IsSignalled());  // waits for its mode
  off->Invalidate();
  loop_->RunUntilIdle(kEventTrackingRunLoopMode);
  EXPECT_EQ(Take(), Log{});
  // A loop with only sources is not finished: it would wait for a signal.
  EXPECT_EQ(loop_->RunInMode(kDefaultRunLoopMode, clock_.Now(), false), RunResult::kTimedOut);
  low->Invalidate();
  high->Invalidate();
  EXPECT_EQ(loop_->RunInMode(kDefaultRunLoopMode, clock_.Now(), false), RunResult::kFinished);
}

TEST_F(RunLoopTest, ObserversSeeThePassesOfARun) {
  auto obs = std::make_shared<RunLoopObserver>(
      kRunLoopAllActivities, true, [&](RunLoopActivity a, std::string_view mode) {
        EXPECT_EQ(mode, kDefaultRunLoopMode);
        EXPECT_EQ(loop_->CurrentMode(), kDefaultRunLoopMode);
        switch (a) {
          case kRunLoopEntry:
            log_.push_back("entry");
            break;
          case kRunLoopBeforeTimers:
            log_.push_back("timers");
            break;
          case kRunLoopBeforeSources:
            log_.push_back("sources");
            break;
          case kRunLoopBeforeWaiting:
            log_.push_back("idle");
            break;
          case kRunLoopAfterWaiting:
            log_.push_back("woke");
            break;
          case kRunLoopExit:
            log_.push_back("exit");
            break;
          default:
            log_.push_back("?");
        }
      });
  int once_calls = 0;
  auto once = std::make_shared<RunLoopObserver>(
      kRunLoopBeforeTimers, false, [&](RunLoopActivity, std::string_view) { ++once_calls; });
  loop_->AddObserver(obs, kCommonRunLoopModes);
  loop_->AddObserver(once);
  loop_->Perform([&] { log_.push_back("perform"); });
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), (Log{"entry", "timers", "sources", "perform", "idle", "exit"}));
  EXPECT_EQ(once_calls, 1);
  EXPECT_FALSE(once->IsValid());
  // Observers do not keep a mode alive.
  EXPECT_EQ(loop_->RunInMode(kDefaultRunLoopMode, kDistantFuture, false), RunResult::kFinished);
  EXPECT_EQ(Take(), Log{});
}

TEST_F(RunLoopTest, NestedRunInAnotherModeFromATimer) {
  // A timer whose callback runs the loop in the tracking mode (as a modal
  // tracking loop does) is not fired again by the nested run, while the
  // tracking-mode timers are.
  auto tracking = Timer::Create(clock_.Now(), 0, [&](Timer&) { log_.push_back("tracking"); });
  loop_->AddTimer(tracking, kEventTrackingRunLoopMode);
  auto outer = Timer::Create(clock_.Now(), 0, [&](Timer&) {
    log_.push_back("outer");
    // The firing timer itself belongs to the tracking mode too (common
    // modes), so the mode is not finished: the deadline ends the run.
    EXPECT_EQ(loop_->RunInMode(kEventTrackingRunLoopMode, clock_.Now(), false),
              RunResult::kTimedOut);
    EXPECT_EQ(loop_->CurrentMode(), kDefaultRunLoopMode);
    log_.push_back("outer done");
  });
  loop_->AddTimer(outer, kCommonRunLoopModes);
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), (Log{"outer", "tracking", "outer done"}));
  EXPECT_FALSE(outer->IsValid());
}

}  // namespace
}  // namespace pdx::foundation
