// Starting, stopping, suspending and resuming the drivers; sample rate,
// sync, varispeed and monitoring.
#include "realtime/driver_control.h"

#include <gtest/gtest.h>

#include "driver_test_support.h"
#include "environment/driver_neighbours.h"
#include "realtime/channel_control.h"
#include "song/song.h"

namespace pdx {
namespace {

using testing::DriverCall;
using testing::DriverRecordsTest;
using testing::FakeDriver;

class DriverControlTest : public DriverRecordsTest {
 protected:
  void SetUp() override {
    DriverRecordsTest::SetUp();
    d_ = Install();
    // A channel switched on with a source: the driver needs to run.
    Rec()->active_channel_mask = 0x80000000u;
  }
  // The driver runs and plays, as after a transport start.
  void RunAndPlay() {
    ASSERT_NE(StartAudioDrivers(), 0u);
    StartDriverPlayback();
    ASSERT_TRUE(d_->running);
    ASSERT_TRUE(d_->playing);
    d_->log.clear();
  }
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const DriverCall& c : d_->log) out.push_back(c.op);
    return out;
  }
  FakeDriver* d_ = nullptr;
};

TEST_F(DriverControlTest, StartingPrimesThenStartsPlaybackOnce) {
  EXPECT_EQ(StartAudioDrivers(), 2u);
  EXPECT_TRUE(d_->running);
  EXPECT_EQ(StartAudioDrivers(), 0u);  // already running
  StartDriverPlayback();
  EXPECT_TRUE(d_->playing);
  EXPECT_EQ(d_->Count("Prime"), 1);
  EXPECT_EQ(DriverRecords().playing_mask, 2u);
  EXPECT_EQ(DriverRecords().transport.start_position, -(std::int64_t{1} << 32));
  // A driver with nothing to do does not start.
  StopDriverPlayback();
  StopAudioDrivers();
  Rec()->active_channel_mask = 0;
  EXPECT_EQ(StartAudioDrivers(), 0u);
  EXPECT_FALSE(d_->running);
  DriverRecords().force_start = 1;
  EXPECT_EQ(StartAudioDrivers(), 2u);
}

TEST_F(DriverControlTest, SuspendAndResumeReturnExactlyToThePreviousLevel) {
  // Running but not playing: the high half is empty and resuming does not
  // start playback.
  ASSERT_EQ(StartAudioDrivers(), 2u);
  d_->log.clear();
  const std::uint32_t mask = SuspendAudioDrivers();
  EXPECT_EQ(mask, 0x0002u);
  EXPECT_FALSE(d_->running);
  ResumeAudioDrivers(mask);
  EXPECT_TRUE(d_->running);
  EXPECT_FALSE(d_->playing);
  EXPECT_EQ(d_->Count("StartPlayback"), 0);
  EXPECT_EQ(d_->Calls("SetPosition").front().args, std::vector<std::int64_t>{0});

  // Playing: both halves; resuming restarts playback where it was.
  StartDriverPlayback();
  d_->log.clear();
  const std::uint32_t both = SuspendAudioDrivers();
  EXPECT_EQ(both, 0x00020002u);
  EXPECT_FALSE(d_->playing);
  EXPECT_FALSE(d_->running);
  ResumeAudioDrivers(both);
  EXPECT_TRUE(d_->playing);
  EXPECT_EQ(Ops(), (std::vector<std::string>{"StopPlayback", "Stop", "SetPosition", "Start",
                                             "Prime", "StartPlayback"}));
}

TEST_F(DriverControlTest, NestedSuspensionsResumeOnlyAtTheOutermostLevel) {
  RunAndPlay();
  {
    ScopedDriverSuspension outer;
    EXPECT_EQ(outer.mask(), 0x00020002u);
    {
      ScopedDriverSuspension inner;
      EXPECT_EQ(inner.mask(), 0u);
    }
    EXPECT_FALSE(d_->running) << "the inner resume restarted the drivers";
    ResumeAudioDrivers(0);
    EXPECT_FALSE(d_->running);
  }
  EXPECT_TRUE(d_->running);
  EXPECT_TRUE(d_->playing);
}

TEST_F(DriverControlTest, AnEarlyReturnNeverLeavesTheDriversSuspended) {
  RunAndPlay();
  auto work = [](bool fail) {
    ScopedDriverSuspension suspension;
    if (fail) return -1;
    return 0;
  };
  EXPECT_EQ(work(true), -1);
  EXPECT_TRUE(d_->running);
  EXPECT_TRUE(d_->playing);
  // An exception unwinds through the bracket too.
  try {
    ScopedDriverSuspension suspension;
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(d_->playing);
}

TEST_F(DriverControlTest, StoppingResetsChannelStatesAndHandsNodesBack) {
  RunAndPlay();
  DriverRecordState& s = DriverRecords();
  ASSERT_EQ(AllocEventPool(), 0);
  EngineChannel* inst = GetDriverChannel(1, kChannelInst, 0);
  EngineEventNode* node = s.event_free_list;
  s.event_free_list = node->next;
  node->next = nullptr;
  inst->pending_nodes = node;
  s.transport.start_position = 0;
  s.transport.song_position = 1234;
  s.punch_on_the_fly = true;
  EXPECT_EQ(StopAudioDrivers(), 2u);
  EXPECT_EQ(s.monitoring_mode, 6);
  EXPECT_EQ(inst->pending_nodes, nullptr);
  EXPECT_EQ(s.event_free_list, node);
  EXPECT_EQ(inst->Large()->state, -1);
  EXPECT_EQ(GetAudioChannelOfType(1, 0)->state, -1);
  EXPECT_EQ(s.transport.start_position, -(std::int64_t{1} << 32));
  EXPECT_EQ(s.transport.song_position, 0);
  EXPECT_FALSE(s.punch_on_the_fly);
  EXPECT_EQ(s.stop_start_counter, 0);
  // Nothing running: nothing happens.
  s.monitoring_mode = 0;
  EXPECT_EQ(StopAudioDrivers(), 0u);
  EXPECT_EQ(s.monitoring_mode, 0);
}

TEST_F(DriverControlTest, DriverErrorsOfStartAndStopAreReportedAndTriedAgain) {
  d_->start_result = engine_error::kHardwareInUse;
  EXPECT_EQ(StartAudioDrivers(), 2u);
  EXPECT_FALSE(d_->running);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_NE(responder_.panels()[0].informative_text.find("Hardware already in use."),
            std::string::npos);
  d_->start_result = 0;
  EXPECT_EQ(StartAudioDrivers(), 2u);
  EXPECT_TRUE(d_->running);
  // User cancel (-128) and 0 show nothing.
  d_->stop_result = -128;
  StopAudioDrivers();
  EXPECT_EQ(responder_.panels().size(), 1u);
}

TEST_F(DriverControlTest, WithSyncSlavesOnlyTheSlavesStartAndPlay) {
  DriverRecords().sync_slave_mask = 1u << 3;  // some other type
  EXPECT_EQ(StartAudioDrivers(), 0u);
  EXPECT_FALSE(d_->running);
  d_->running = true;  // running by other means: still not played
  StartDriverPlayback();
  EXPECT_FALSE(d_->playing);
  EXPECT_EQ(d_->Count("Prime"), 0);
  DriverRecords().sync_slave_mask = 2;
  StartDriverPlayback();
  EXPECT_TRUE(d_->playing);
}

TEST_F(DriverControlTest, PlaybackDoesNotStartInsideAStopOrStart) {
  ASSERT_EQ(StartAudioDrivers(), 2u);
  DriverRecords().stop_start_counter = 1;
  StartDriverPlayback();
  EXPECT_FALSE(d_->playing);
  DriverRecords().stop_start_counter = 0;
  // Offline playback primes nothing and reports nothing.
  DriverRecords().offline_flag = 0;
  d_->start_playback_result = -50;
  StartDriverPlayback();
  EXPECT_EQ(d_->Count("Prime"), 0);
  EXPECT_EQ(d_->Calls("StartPlayback").size(), 1u);
  EXPECT_TRUE(responder_.panels().empty());
}

TEST_F(DriverControlTest, PositionsGoToEveryDriver) {
  EXPECT_EQ(SetDriverPositions(4410), 0);
  EXPECT_EQ(Rec()->start_position, 4410u);
  EXPECT_EQ(DriverRecords().transport.driver_start_position, 4410);
  EXPECT_EQ(GetDriverPosition(-1), 4410);
  EXPECT_EQ(GetDriverPosition(1), 4410);
  EXPECT_EQ(GetDriverPosition(0), 0);
  EXPECT_EQ(GetSecondDriverPosition(-1), 4410);
  Rec()->second_driver = nullptr;
  EXPECT_EQ(GetSecondDriverPosition(-1), 0);
  Rec()->second_driver = Rec()->driver;
}

TEST_F(DriverControlTest, SampleRatesCommonLowestAndListed) {
  d_->rates = {32000, 48000, 96000};
  d_->current_rate = 0;
  EXPECT_EQ(GetCommonSampleRate(), 44100);  // nobody reports a rate
  d_->current_rate = 48000;
  EXPECT_EQ(GetCommonSampleRate(), 48000);
  EXPECT_EQ(GetLowestCommonSampleRate(), 48000);
  EXPECT_EQ(GetDriverSampleRateAt(2), 96000);
  EXPECT_EQ(GetDriverSampleRateAt(3), 0);
  d_->rates = {22050, 32000};
  EXPECT_EQ(GetLowestCommonSampleRate(), 44100);
}

TEST_F(DriverControlTest, ARateNoDriverListsIsAlertedOnceUntilRearmed) {
  ASSERT_EQ(StartAudioDrivers(), 2u);
  d_->rates = {44100, 48000};
  EXPECT_EQ(SetSampleRate(12345), 0u);
  EXPECT_EQ(SetSampleRate(12345), 0u);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_NE(responder_.panels()[0].informative_text.find("Sample Rate 12345 not allowed."),
            std::string::npos)
      << responder_.panels()[0].informative_text;
  EXPECT_EQ(d_->Count("SetSampleRate"), 0);
  EXPECT_EQ(d_->current_rate, 44100);
  // The drivers run again afterwards.
  EXPECT_TRUE(d_->running);
  // A listed rate is taken and becomes the engine's.
  EXPECT_EQ(SetSampleRate(48000), 2u);
  EXPECT_EQ(DriverRecords().engine_sample_rate, 48000);
  EXPECT_EQ(Rec()->rate_block->words[0], 48000u);
  EXPECT_EQ(SetSampleRate(48000), 1u);  // already in effect
  // A driver that accepts any rate takes an unlisted one.
  Rec()->features |= driver_feature::kAnySampleRate;
  EXPECT_EQ(SetSampleRate(12345), 2u);
  // A refusing driver leaves the engine's rate.
  d_->set_rate_result = -50;
  EXPECT_EQ(SetSampleRate(96000), 0u);
  EXPECT_EQ(DriverRecords().engine_sample_rate, 12345);
}

TEST_F(DriverControlTest, SyncModesFromTheSongsByteAndTheDriversFeatures) {
  AudioDriverTypeInfo* r = Rec();
  SongAudioSettings& song = DriverRecords().no_song_settings;
  struct Case {
    std::uint8_t m;
    std::uint32_t features;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, 0x20, 1}, {0, 0x10, 2}, {0, 0, 3}, {1, 0x20, 1}, {1, 0x10, 2}, {1, 0, 3},   {2, 0x20, 2},
      {2, 0, 3},    {3, 0, 3},    {4, 0, 4}, {5, 0, 4},    {6, 0x20, 3}, {200, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.m} << " " << c.features);
    song.sync_modes[1] = c.m;
    r->features = c.features;
    EXPECT_EQ(GetSupportedSyncMode(r), c.expected);
  }
  // Mode 5 on a type other than 1, and the type-0 special case.
  AudioDriverTypeInfo* r0 = GetDriverEngineRec(0);
  song.sync_modes[0] = 5;
  EXPECT_EQ(GetSupportedSyncMode(r0), 5);
  song.sync_modes[0] = 0;
  song.sync_settings = 0x4;
  EXPECT_EQ(GetSupportedSyncMode(r0), 4);
}

TEST_F(DriverControlTest, SyncedDriversGetRateDeviationsWithinTenPercent) {
  Rec()->features = driver_feature::kExternalSync;
  DriverRecords().engine_sample_rate = 44100;
  // No song: the deviation follows the engine rate (0 sent once).
  ApplySyncAndRate();
  EXPECT_EQ(d_->Calls("Deviation"), (std::vector<DriverCall>{{"Deviation", {0}}}));
  ApplySyncAndRate();
  EXPECT_EQ(d_->Count("Deviation"), 1);
  // With a song syncing in mode 1: a request 12 % off becomes the engine
  // rate; one 5 % off is followed.
  auto song = CSong::Allocate(CSong::kMinAllocation, CSong::kMinAllocation);
  ASSERT_TRUE(song);
  Engine().CurrentSong = song.get();
  SongAudioSettings* settings = SongAudioSettingsOf(song.get());
  settings->sync_option = 0x08;
  settings->sync_modes[1] = 1;
  Rec()->requested_rate = 44100 * 112 / 100;
  Rec()->deviation_rate = 0;
  d_->log.clear();
  ApplySyncAndRate();
  EXPECT_EQ(Rec()->requested_rate, 44100u);
  EXPECT_EQ(d_->Calls("Deviation"), (std::vector<DriverCall>{{"Deviation", {0}}}));
  Rec()->requested_rate = 46305;
  ApplySyncAndRate();
  EXPECT_EQ(d_->Calls("Deviation").back().args, std::vector<std::int64_t>{46305 - 44100});
  Engine().CurrentSong = nullptr;
  ForgetSongAudioSettings(song.get());
}

TEST_F(DriverControlTest, VarispeedAndExternalSync) {
  Rec()->features = driver_feature::kExternalSync;
  EXPECT_EQ(GetVarispeed(), 0x40000000);
  EXPECT_EQ(SetVarispeed(std::int64_t{0x40000000} * 2), 2);
  EXPECT_EQ(d_->Calls("Deviation").back().args, std::vector<std::int64_t>{44100});
  EXPECT_EQ(SetVarispeed(std::int64_t{0x40000000} / 2), 2);
  EXPECT_EQ(d_->Calls("Deviation").back().args, std::vector<std::int64_t>{-22050});
  d_->deviation_result = -50;
  EXPECT_EQ(SetVarispeed(0x40000000), -1);
  EXPECT_EQ(responder_.panels().size(), 1u);
  // External sync needs query 16 and an Audio channel with a track object.
  EXPECT_EQ(SetExternalSync(1, 0, 0, 1), -1);
  d_->answers[16] = 1;
  EXPECT_EQ(SetExternalSync(1, -1, 0, 1), -1);
  EXPECT_EQ(SetExternalSync(1, 0, 0, 1), -1);
  int live = 0;
  testing::FakeTrackObject track(&live);
  GetAudioChannelOfType(1, 0)->track_object = &track;
  EXPECT_EQ(SetExternalSync(1, 0, 0, 1), 1);
  EXPECT_EQ(DriverRecords().sync_slave_mask, 2u);
  d_->sync_result = -50;
  EXPECT_EQ(SetExternalSync(1, 0, 0, 1), -1);
  EXPECT_EQ(DriverRecords().sync_slave_mask, 0u);
  GetAudioChannelOfType(1, 0)->track_object = nullptr;
}

TEST_F(DriverControlTest, MonitoringModeAndSwitch) {
  SongAudioSettings& song = DriverRecords().no_song_settings;
  EXPECT_EQ(SetMonitorMode(Rec(), 0), 0);  // no software monitoring
  song.audio_options = 0x10;
  EXPECT_EQ(SetMonitorMode(Rec(), 1), 1);
  EXPECT_EQ(DriverRecords().monitoring_mode, 3);
  SetMonitorMode(Rec(), 0);
  EXPECT_EQ(DriverRecords().monitoring_mode, 7);
  song.monitoring_options = 0x01;
  SetMonitorMode(Rec(), 0);
  EXPECT_EQ(DriverRecords().monitoring_mode, 5);
  // The switch: on for recording drivers, off for the type given.
  UpdateDriverMonitoring(-1);
  EXPECT_EQ(d_->monitoring, 0);
  GetAudioChannelOfType(1, 0)->record_enable = 1;
  UpdateDriverMonitoring(-1);
  EXPECT_EQ(d_->monitoring, 1);
  UpdateDriverMonitoring(1);
  EXPECT_EQ(d_->monitoring, 0);
  GetAudioChannelOfType(1, 0)->record_enable = 0;
  d_->answers[34] = 1;
  UpdateDriverMonitoring(-1);
  EXPECT_EQ(d_->monitoring, 1);
}

TEST_F(DriverControlTest, PrimingPreloadsFilesWithProgressAndLocates) {
  ASSERT_EQ(StartAudioDrivers(), 2u);
  DriverRecordState& s = DriverRecords();
  std::vector<std::string> titles;
  int closed = 0;
  std::vector<std::int64_t> locates;
  DriverHooks().OpenProgress = [&](const std::string& t) { titles.push_back(t); };
  DriverHooks().CloseProgress = [&] { ++closed; };
  DriverHooks().LocateSequencer = [&](std::int64_t a, std::int64_t, std::int64_t) {
    locates.push_back(a);
  };
  // Files to freeze, and a driver in preload mode.
  s.preload_count = -5;
  d_->answers[36] = 1;
  EXPECT_EQ(PrimeDrivers(0), 0);
  EXPECT_EQ(d_->Calls("Preload"), (std::vector<DriverCall>{{"Preload", {5}}}));
  EXPECT_EQ(titles, std::vector<std::string>{"Freezing..."});
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(s.preload_cancelled);
  EXPECT_EQ(s.preload_byte, 0);
  EXPECT_EQ(s.priming_type, -1);
  // Once until the next start.
  EXPECT_EQ(PrimeDrivers(0), 1);
  EXPECT_EQ(d_->Count("Prime"), 1);
  // Nothing to preload: nothing shown.
  StopAudioDrivers();
  StartAudioDrivers();
  EXPECT_EQ(PrimeDrivers(0), 1);
  EXPECT_EQ(d_->Count("Preload"), 1);
  // A song asking for a quiet prime gets one, once.
  auto song = CSong::Allocate(CSong::kMinAllocation, CSong::kMinAllocation);
  ASSERT_TRUE(song);
  Engine().CurrentSong = song.get();
  SongAudioSettingsOf(song.get())->state = 0x40;
  StopAudioDrivers();
  StartAudioDrivers();
  PrimeDrivers(0);
  EXPECT_EQ(d_->Calls("Prime").back().args, std::vector<std::int64_t>{1});
  EXPECT_EQ(SongAudioSettingsOf(song.get())->state, 0);
  Engine().CurrentSong = nullptr;
  ForgetSongAudioSettings(song.get());
}

TEST_F(DriverControlTest, LocatingForThePrimeOnlyWhenEverythingIsInPlace) {
  DriverRecordState& s = DriverRecords();
  std::vector<std::array<std::int64_t, 3>> locates;
  DriverHooks().LocateSequencer = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
    locates.push_back({a, b, c});
  };
  DriverHooks().PositionAfterSamples = [](std::int64_t p, std::int64_t n) { return p + (n << 32); };
  auto song = CSong::Allocate(CSong::kMinAllocation, CSong::kMinAllocation);
  ASSERT_TRUE(song);
  const std::int64_t position = std::int64_t{40000} << 32;
  s.output_latency = 441;
  s.transport.song_position = position;
  s.priming_type = 1;
  LocateForPrime();  // no playing song
  EXPECT_TRUE(locates.empty());
  Engine().CurrentSong = Engine().PlayingSong = song.get();
  s.recording_driver_type = 1;
  LocateForPrime();  // a recording runs
  EXPECT_TRUE(locates.empty());
  s.recording_driver_type = -1;
  LocateForPrime();
  const std::int64_t target = position + (std::int64_t{441} << 32);
  ASSERT_EQ(locates.size(), 1u);
  EXPECT_EQ(locates[0], (std::array<std::int64_t, 3>{position, target, position}));
  EXPECT_EQ(s.last_located, target);
  // During a preload the locate is pending and its third pair is none.
  s.preload_byte = 1;
  LocateForPrime();
  EXPECT_EQ(locates[1], (std::array<std::int64_t, 3>{position, target, -1}));
  EXPECT_EQ(s.pending_locate, position);
  EXPECT_EQ(s.pending_locate_end, position);
  s.preload_byte = 0;
  Engine().CurrentSong = Engine().PlayingSong = nullptr;
  ForgetSongAudioSettings(song.get());
}

TEST_F(DriverControlTest, TheOutputLatencyIsAtLeastTenMilliseconds) {
  RealtimeGlobals().EngineLatency = 100;
  UpdateOutputLatency();
  EXPECT_EQ(DriverRecords().output_latency, 441);
  RealtimeGlobals().EngineLatency = 2048;
  GetDriverChannel(1, kChannelInst, 1)->compensation = -300;
  UpdateOutputLatency();
  EXPECT_EQ(DriverRecords().output_latency, 2348);
}

TEST_F(DriverControlTest, RestartOnRequestAndQuery37) {
  RunAndPlay();
  RestartDriversIfNeeded();
  EXPECT_TRUE(d_->log.empty());
  DriverRecords().restart_request = 1;
  DriverRecords().restart_request_word = 1;
  RestartDriversIfNeeded();
  EXPECT_EQ(d_->Count("Stop"), 1);
  EXPECT_TRUE(d_->playing);
  d_->answers[37] = 9;
  EXPECT_EQ(GetMaxDriverQuery37(), 9);
}

}  // namespace
}  // namespace pdx
