// Driver errors in the user's words, and the periodic driver monitor that
// takes the codes the real-time side queued and turns them into alerts.
#include "realtime/driver_monitor.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/engine_idle.h"
#include "driver_test_support.h"
#include "environment/driver_neighbours.h"
#include "realtime/driver_audio_files.h"
#include "realtime/driver_control.h"
#include "realtime/engine_errors.h"
#include "song/song.h"

namespace pdx {
namespace {

using testing::DriverRecordsTest;
using testing::FakeDriver;

class DriverErrorsTest : public DriverRecordsTest {
 protected:
  std::vector<std::string> Alerts() const {
    std::vector<std::string> out;
    for (const AlertPanel& p : responder_.panels())
      out.push_back(p.message_text + (p.informative_text.empty() ? "" : "|" + p.informative_text));
    return out;
  }
};

TEST_F(DriverErrorsTest, EveryDriverResultInItsWords) {
  struct Case {
    std::int32_t type, code;
    const char* shown;  // null: nothing
  };
  const Case cases[] = {
      {1, 0, nullptr},
      {1, -128, nullptr},
      {0, -128, nullptr},
      // The device layer's own texts; it has none for -42.
      {1, -42, "Error code -42 was returned by the Audio driver."},
      {1, -10011,
       "Pendralux:|System Overload.\nThe audio engine was not able to process all required data "
       "in time.\n(-10011)"},
      {1, -108, "Pendralux:|Not enough memory\n(-108)"},
      // Other types know only -42.
      {0, -42, "Driver 0:|Too many files open.\n(-42)"},
      {3, -10011, "Error code -10011 was returned by the Driver 3 driver."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.code);
    const std::size_t before = responder_.panels().size();
    EXPECT_EQ(DriverErrorAlert(c.type, c.code), c.code);
    if (!c.shown) {
      EXPECT_EQ(responder_.panels().size(), before);
      continue;
    }
    ASSERT_EQ(responder_.panels().size(), before + 1);
    EXPECT_EQ(Alerts().back(), c.shown);
    EXPECT_EQ(responder_.panels().back().buttons.at(0).title, "Continue");
  }
}

TEST_F(DriverErrorsTest, MissingDriverAndMissingPreFaderMetering) {
  EXPECT_EQ(IsAudioDriverAvailable(1), 0);
  FakeDriver* d = Install({}, 0, 0);
  (void)d;
  EXPECT_EQ(IsAudioDriverAvailable(1), 1);
  EXPECT_EQ(IsAudioDriverAvailable(13), 0);
  CheckPreFaderMetering();
  Rec()->features |= driver_feature::kPreFaderMetering;
  CheckPreFaderMetering();
  EXPECT_EQ(Alerts(), (std::vector<std::string>{
                          "Core Audio is not available.", "Driver 13 is not available.",
                          "Please note: Pre-Fader Metering is not available with Core Audio."}));
}

class DriverMonitorTest : public DriverErrorsTest {
 protected:
  void SetUp() override {
    DriverErrorsTest::SetUp();
    d_ = Install();
    clock_.Set(base::MillisecondsToHostTime(100000));
    DriverHooks().UpdateAudioBinState = [this] { return stops_playback_; };
  }
  // One monitor pass a quarter second after the last.
  std::uint32_t Pass() {
    clock_.AdvanceMilliseconds(250);
    return MonitorAudioDrivers();
  }
  base::ManualClock clock_;
  base::ScopedClock scope_{clock_};
  FakeDriver* d_ = nullptr;
  std::int32_t stops_playback_ = 1;
};

TEST_F(DriverMonitorTest, CodesQueuedByTheRealtimeSideAreShownByTheNextPoll) {
  PostEngineError(d_, engine_error::kDiskTooSlowRead);
  Pass();
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Pendralux:|Disk is too slow. (Read)\n(-10003)"});
  // Polls come at most every 15 ticks.
  PostEngineError(d_, engine_error::kTooManyInterrupts);
  clock_.AdvanceMilliseconds(100);
  MonitorAudioDrivers();
  EXPECT_EQ(responder_.panels().size(), 1u);
  clock_.AdvanceMilliseconds(150);
  MonitorAudioDrivers();
  EXPECT_EQ(Alerts().back(), "Pendralux:|Too many interrupts.\n(-10012)");
  // The same code in the next poll is not shown again; after a quiet poll
  // it is.
  PostEngineError(d_, engine_error::kTooManyInterrupts);
  Pass();
  EXPECT_EQ(responder_.panels().size(), 2u);
  Pass();
  PostEngineError(d_, engine_error::kTooManyInterrupts);
  Pass();
  EXPECT_EQ(responder_.panels().size(), 3u);
}

TEST_F(DriverMonitorTest, OverloadsShowThePartNotPlayedAlertsOnlyWhenPlaybackStopped) {
  const int calls_before = WaitingDeferredCalls();
  PostEngineError(d_, engine_error::kSystemOverload);
  Pass();
  PostEngineError(d_, engine_error::kSystemOverload);
  Pass();
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_EQ(responder_.panels()[0].message_text, "Part of the project was not played");
  EXPECT_NE(responder_.panels()[0].informative_text.find("too many tracks, effects, or notes"),
            std::string::npos);
  // The power-mode check runs later from the deferred-call queue.
  EXPECT_EQ(WaitingDeferredCalls(), calls_before + 1);
  // -10011, nothing, -10011: two alerts.
  Pass();
  PostEngineError(d_, engine_error::kSystemOverload);
  Pass();
  EXPECT_EQ(responder_.panels().size(), 2u);
  // The instrument overload codes have their own text.
  PostEngineError(d_, engine_error::kReadTaskPending);
  Pass();
  ASSERT_EQ(responder_.panels().size(), 3u);
  EXPECT_NE(responder_.panels()[2].informative_text.find("too many real instrument tracks"),
            std::string::npos);
  // While no song plays an overload shows nothing at all.
  stops_playback_ = 0;
  PostEngineError(d_, engine_error::kPlaybackNotReady);
  Pass();
  EXPECT_EQ(responder_.panels().size(), 3u);
}

TEST_F(DriverMonitorTest, TheTempoGoesToTheDriversAndPostponesTheMemoryLoad) {
  auto song = CSong::Allocate(CSong::kMinAllocation, CSong::kMinAllocation);
  ASSERT_TRUE(song);
  Engine().CurrentSong = song.get();
  SongAudioSettingsOf(song.get())->tempo_value = 1200000;
  int loads = 0;
  DriverHooks().OpenProgress = [&](const std::string&) { ++loads; };
  Pass();
  EXPECT_EQ(d_->Calls("Tempo"), (std::vector<testing::DriverCall>{{"Tempo", {12000}}}));
  const std::uint32_t due = DriverRecords().memory_load_time;
  EXPECT_NE(due, 0u);
  // A tempo change half a second later moves the load one second on.
  SongAudioSettingsOf(song.get())->tempo_value = 1000000;
  clock_.AdvanceMilliseconds(500);
  MonitorAudioDrivers();
  EXPECT_EQ(d_->Calls("Tempo").back().args, std::vector<std::int64_t>{10000});
  EXPECT_GT(DriverRecords().memory_load_time, due);
  clock_.AdvanceMilliseconds(900);
  MonitorAudioDrivers();
  EXPECT_EQ(loads, 0);
  // While a modal tracking runs the load waits another second.
  DriverRecords().modal_tracking = true;
  clock_.AdvanceMilliseconds(200);
  MonitorAudioDrivers();
  EXPECT_EQ(loads, 0);
  DriverRecords().modal_tracking = false;
  clock_.AdvanceMilliseconds(1000);
  MonitorAudioDrivers();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(DriverRecords().memory_load_time, 0u);
  Engine().CurrentSong = nullptr;
  ForgetSongAudioSettings(song.get());
}

TEST_F(DriverMonitorTest, MeteringServiceAndPendingWork) {
  // Metering off: no mask.
  EXPECT_EQ(Pass(), 0u);
  DriverRecordState& s = DriverRecords();
  s.metering_enabled = true;
  s.no_song_settings.metering = 0x80;
  EXPECT_EQ(Pass(), 2u);
  EXPECT_EQ(d_->Calls("PreFader").back().args, std::vector<std::int64_t>{0});
  Rec()->features |= driver_feature::kPreFaderMetering;
  Pass();
  EXPECT_EQ(d_->Calls("PreFader").back().args, std::vector<std::int64_t>{1});
  EXPECT_EQ(s.metering_mask, 2u);
  // The device service of a record that asked for it.
  int serviced = 0;
  DriverDeviceEntry marked{0x1, nullptr, [&](DriverDeviceEntry*) { ++serviced; }};
  DriverDeviceEntry idle{0x0, &marked, [&](DriverDeviceEntry*) { ++serviced; }};
  Rec()->device_list = &idle;
  Rec()->service_flags = 0x1;
  Pass();
  EXPECT_EQ(serviced, 1);
  EXPECT_EQ(marked.flags, 0u);
  EXPECT_EQ(Rec()->service_flags & 0x1, 0u);
  Rec()->device_list = nullptr;
  // A pending solo type is taken once; the plug-in views update once.
  std::vector<std::int32_t> solos;
  DriverHooks().RebuildDriverSolo = [&](std::int32_t t) { solos.push_back(t); };
  int updates = 0;
  DriverHooks().RunPluginViewUpdate = [&] { ++updates; };
  s.pending_solo_type = 1;
  s.plugin_view_update_pending = true;
  Pass();
  Pass();
  EXPECT_EQ(solos, std::vector<std::int32_t>{1});
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(s.pending_solo_type, -1);
}

TEST_F(DriverMonitorTest, ABusStereoChangeResumesTheDriversAtTheNextPass) {
  Rec()->active_channel_mask = 1;
  ASSERT_EQ(StartAudioDrivers(), 2u);
  DriverRecords().bus_suspend_mask = SuspendAudioDrivers();
  EXPECT_FALSE(d_->running);
  Pass();
  EXPECT_TRUE(d_->running);
  EXPECT_EQ(DriverRecords().bus_suspend_mask, 0u);
}

TEST_F(DriverMonitorTest, PreloadProgressLocatesFollowsTheEndAndCancels) {
  DriverRecordState& s = DriverRecords();
  std::vector<std::int64_t> located;
  DriverHooks().LocateSequencer = [&](std::int64_t a, std::int64_t, std::int64_t) {
    located.push_back(a);
  };
  // One tick per sample keeps the arithmetic visible.
  DriverHooks().PositionAfterSamples = [](std::int64_t p, std::int64_t n) { return p + (n << 32); };
  bool cancel = false;
  DriverHooks().IsCancelRequested = [&] { return cancel; };
  std::int64_t advanced = 0;
  DriverHooks().AdvanceProgress = [&](std::int64_t n) { advanced += n; };
  Pass();  // the monitor notes the tempo
  // Without a pending locate only the progress advances.
  EXPECT_EQ(PreloadProgress(100, 10, nullptr), 0);
  EXPECT_TRUE(located.empty());
  EXPECT_EQ(advanced, 100);
  s.pending_locate = std::int64_t{1000} << 32;
  s.pending_locate_end = std::int64_t{1050} << 32;
  s.output_latency = 20;
  EXPECT_EQ(PreloadProgress(20, 10, nullptr), 0);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_EQ(located[0], std::int64_t{1050} << 32);
  EXPECT_EQ(s.last_located, located[0]);
  // The end was reached: it moves one 4/4 bar on.
  EXPECT_EQ(s.pending_locate_end, std::int64_t{1050 + 3840} << 32);
  EXPECT_EQ(advanced, 120);
  // Short of the end and no tempo change: the work stops here.
  EXPECT_EQ(PreloadProgress(1, 1, nullptr), 0);
  EXPECT_EQ(advanced, 120);
  // A tempo change since the monitor's pass goes on.
  s.no_song_settings.tempo_value = 1000000;
  EXPECT_EQ(PreloadProgress(1, 1, nullptr), 0);
  EXPECT_EQ(advanced, 121);
  cancel = true;
  EXPECT_EQ(PreloadProgress(1, 0, nullptr), -128);
}

}  // namespace
}  // namespace pdx
