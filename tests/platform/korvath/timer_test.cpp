#include "korvath/timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "foundation/run_loop.h"

namespace pdx::korvath {
namespace {

constexpr base::HostTime kMs = 1'000'000;

class KtTimerTest : public ::testing::Test {
 protected:
  base::ManualClock clock_{1'000 * kMs};
  base::ScopedClock scoped_{clock_};
  std::vector<base::HostTime> fired_;  // ms since start

  void Step(base::HostTime ms) {
    clock_.Advance(ms * kMs);
    foundation::RunLoop::Main().RunUntilIdle();
  }
  base::HostTime Elapsed() const { return (clock_.Now() - 1'000 * kMs) / kMs; }
};

TEST_F(KtTimerTest, FiresOncePerIntervalWhileStartedWithItselfAsArgument) {
  KtTimer* seen = nullptr;
  KtTimer timer(
      0.04,
      [&](KtTimer& t) {
        seen = &t;
        fired_.push_back(Elapsed());
      },
      foundation::Value("idle"));
  EXPECT_FALSE(timer.isStarted());
  Step(100);
  EXPECT_TRUE(fired_.empty());  // nothing before start

  timer.start();
  timer.start();  // no second schedule
  for (int i = 0; i < 5; ++i) Step(20);
  EXPECT_EQ(fired_, (std::vector<base::HostTime>{140, 180}));
  EXPECT_EQ(seen, &timer);
  EXPECT_EQ(timer.userInfo().as_string(), "idle");
  EXPECT_DOUBLE_EQ(timer.timeInterval(), 0.04);

  timer.stop();
  timer.stop();
  Step(200);
  EXPECT_EQ(fired_.size(), 2u);

  // Started again, it counts a whole interval from now.
  timer.start();
  Step(30);
  EXPECT_EQ(fired_.size(), 2u);
  Step(10);
  EXPECT_EQ(fired_.back(), 440u);
}

TEST_F(KtTimerTest, DestroyingAStartedTimerStopsIt) {
  int n = 0;
  {
    KtTimer timer(0.01, [&](KtTimer&) { ++n; });
    timer.start();
    Step(10);
    EXPECT_EQ(n, 1);
  }
  Step(50);
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace pdx::korvath
