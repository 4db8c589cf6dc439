// The time base, system queries, timers and pulse clients, on the manual
// clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/gestalt.h"
#include "core/system_info.h"
#include "core/time_base.h"
#include "core/timers.h"

namespace pdx::guikit {
namespace {

class ManualTime : public ::testing::Test {
 protected:
  ManualTime() : scoped_(clock_) { GResetTimeBaseForTesting(); }
  ~ManualTime() override { GResetTimeBaseForTesting(); }
  // One pulse after `ms` milliseconds.
  void PulseAfter(std::uint64_t ms) {
    clock_.AdvanceMilliseconds(ms);
    GFrameworkPulse();
  }
  base::ManualClock clock_;
  base::ScopedClock scoped_;
};

class CountingTimer : public GTimer {
 public:
  CountingTimer(std::uint32_t interval, std::int32_t running) : GTimer(interval, running) {}
  void Fire(std::uint32_t now) override {
    fired.push_back(now);
    counts_seen.push_back(FireCount());
    if (one_shot) Stop();
    if (on_fire) on_fire();
  }
  std::vector<std::uint32_t> fired;
  std::vector<std::int32_t> counts_seen;
  bool one_shot = false;
  std::function<void()> on_fire;
};

TEST_F(ManualTime, SinceStartClockStartsAtZero) {
  EXPECT_EQ(GGetMillisecondsSinceStart(), 0u);
  EXPECT_EQ(GGetMicrosecondsSinceStart(), 0);
  clock_.AdvanceMilliseconds(1500);
  EXPECT_EQ(GGetMillisecondsSinceStart(), 1500u);
  EXPECT_EQ(GGetMicrosecondsSinceStart(), 1500000);
}

TEST_F(ManualTime, IntervalZeroFiresEveryPulse) {
  CountingTimer t(0, 1);
  for (int i = 0; i < 3; ++i) PulseAfter(0);
  EXPECT_EQ(t.fired.size(), 3u);
  EXPECT_EQ(t.counts_seen, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(ManualTime, FiresOnceAfterAPauseAndMeasuresFromTheFiring) {
  CountingTimer t(100, 1);
  PulseAfter(99);
  EXPECT_TRUE(t.fired.empty());
  PulseAfter(1);
  EXPECT_EQ(t.fired.size(), 1u);
  PulseAfter(750);  // seven intervals missed
  EXPECT_EQ(t.fired.size(), 2u);
  PulseAfter(99);
  EXPECT_EQ(t.fired.size(), 2u);
  PulseAfter(1);
  EXPECT_EQ(t.fired.size(), 3u);
}

TEST_F(ManualTime, StoppedTimersAreSkippedAndStartRestartsThePeriod) {
  CountingTimer t(100, 0);
  EXPECT_EQ(t.FireCount(), 0);
  PulseAfter(500);
  EXPECT_TRUE(t.fired.empty());
  t.Start();
  EXPECT_EQ(t.FireCount(), 1);
  PulseAfter(60);
  EXPECT_TRUE(t.fired.empty());
  PulseAfter(40);
  EXPECT_EQ(t.fired.size(), 1u);
  t.Stop();
  PulseAfter(1000);
  EXPECT_EQ(t.fired.size(), 1u);
}

TEST_F(ManualTime, AOneShotTimerStopsItselfWithCountOne) {
  CountingTimer t(750, 1);
  t.one_shot = true;
  PulseAfter(750);
  EXPECT_EQ(t.fired.size(), 1u);
  EXPECT_EQ(t.FireCount(), 1);
  EXPECT_EQ(t.Running(), 0);
  PulseAfter(750);
  EXPECT_EQ(t.fired.size(), 1u);
}

TEST_F(ManualTime, PollingStaysRightAcrossTheTickWrap) {
  GGetMillisecondsSinceStart();
  // Run the since-start tick up to just before its 32-bit wrap.
  clock_.AdvanceMilliseconds((std::uint64_t{1} << 32) - 2000);
  for (int guard = 0; guard < 5000 && GGetMillisecondsSinceStart() < 0xFFFFFFFFu - 25; ++guard) {
    clock_.AdvanceMilliseconds(1);
  }
  ASSERT_GE(GGetMillisecondsSinceStart(), 0xFFFFFFFFu - 25);
  CountingTimer t(10, 1);
  for (int i = 0; i < 6; ++i) PulseAfter(10);
  EXPECT_EQ(t.fired.size(), 6u);
  EXPECT_LT(t.fired.back(), 100u);  // the tick has wrapped
  PulseAfter(5);
  EXPECT_EQ(t.fired.size(), 6u);
  PulseAfter(5);
  EXPECT_EQ(t.fired.size(), 7u);
}

TEST_F(ManualTime, WalksSurviveDeletionAndCreationInsideAFiring) {
  auto victim = std::make_unique<CountingTimer>(0, 1);
  CountingTimer killer(0, 1);
  std::unique_ptr<CountingTimer> born;
  // killer was constructed after victim: victim fires first this pulse.
  auto self_deleting = std::make_unique<CountingTimer>(0, 1);
  CountingTimer* raw_self = self_deleting.get();
  raw_self->on_fire = [&] { self_deleting.reset(); };
  killer.on_fire = [&] {
    victim.reset();
    if (!born) born = std::make_unique<CountingTimer>(0, 1);
  };
  PulseAfter(1);
  EXPECT_FALSE(self_deleting);
  EXPECT_FALSE(victim);
  ASSERT_TRUE(born);
  EXPECT_TRUE(born->fired.empty());  // created during the walk: next pulse
  PulseAfter(1);
  EXPECT_EQ(born->fired.size(), 1u);
  EXPECT_EQ(killer.fired.size(), 2u);
}

class CountingClient : public GPulseClient {
 public:
  explicit CountingClient(std::int32_t enabled) : GPulseClient(enabled) {}
  void OnPulse(G42 callback) override {
    ++pulses;
    last_count = callback.count;
    if (on_pulse) on_pulse();
  }
  void OnHookA() override { ++hooks; }
  int pulses = 0;
  int hooks = 0;
  std::uint32_t last_count = 0;
  std::function<void()> on_pulse;
};

TEST_F(ManualTime, PulseClientsInOrderAndDisabledOnesSkipped) {
  CountingClient a(1);
  CountingClient b(0);
  auto c = std::make_unique<CountingClient>(1);
  a.on_pulse = [&] { c.reset(); };  // removed before its turn
  PulseAfter(1);
  EXPECT_EQ(a.pulses, 1);
  EXPECT_EQ(b.pulses, 0);
  EXPECT_FALSE(c);
  EXPECT_GE(a.last_count, 1u);  // the record arrives as a copy
  b.Enable();
  PulseAfter(1);
  EXPECT_EQ(b.pulses, 1);
  HookAAll();
  EXPECT_EQ(a.hooks, 1);
  b.Disable();
  PulseAfter(1);
  EXPECT_EQ(b.pulses, 1);
}

constexpr std::uint32_t Sel(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

class SystemQueries : public ::testing::Test {
 protected:
  SystemQueries() {
    base::ResetGestaltTable();
    GSystem::ResetForTesting();
  }
  ~SystemQueries() override {
    base::ResetGestaltTable();
    GSystem::ResetForTesting();
  }
};

TEST_F(SystemQueries, FeatureAnswersFromTheSettingsTable) {
  EXPECT_TRUE(GSystem::HasModernMenuLayout());
  EXPECT_TRUE(GSystem::HasColorDrawing());
  EXPECT_TRUE(GSystem::HasDragImageSupport());
  EXPECT_TRUE(GSystem::HasTempMemory());
  EXPECT_TRUE(GSystem::IsSystem8OrLater());
  EXPECT_TRUE(GSystem::IsSoundManager3OrLater());
  EXPECT_FALSE(GSystem::HasClassicTcp());
  EXPECT_TRUE(GSystem::IsModernToolbox());
  // Answers are kept: a later change of the table is not seen.
  base::RemoveGestaltValue(Sel("menu"));
  EXPECT_TRUE(GSystem::HasModernMenuLayout());
  GSystem::ResetForTesting();
  EXPECT_FALSE(GSystem::HasModernMenuLayout());
  base::SetGestaltValue(Sel("menu"), 1);  // bit 1 clear
  GSystem::ResetForTesting();
  EXPECT_FALSE(GSystem::HasModernMenuLayout());
}

TEST_F(SystemQueries, DependentVersions) {
  base::SetGestaltValue(Sel("otvr"), 0x01030000);
  EXPECT_EQ(GSystem::GetTransportLayerVersion(), 0);  // no transport layer
  GSystem::ResetForTesting();
  base::SetGestaltValue(Sel("otan"), 1);
  EXPECT_EQ(GSystem::GetTransportLayerVersion(), 0x0103);
  base::RemoveGestaltValue(Sel("apvr"));
  EXPECT_EQ(GSystem::GetAppearanceVersion(), 0x0100);
  GSystem::ResetForTesting();
  base::RemoveGestaltValue(Sel("appr"));
  EXPECT_EQ(GSystem::GetAppearanceVersion(), 0);
  EXPECT_NE(GSystem::GetCurrentPSN().lowLongOfPSN, 0u);
}

}  // namespace
}  // namespace pdx::guikit
