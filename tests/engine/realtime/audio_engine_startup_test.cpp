// The audio engine's start-up, driver lifecycle and shut-down: on a
// scripted driver for the figures, and on the device layer's null device
// (manual clocking) from the start to the shut-down.
#include "realtime/audio_engine_startup.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include "base/endian.h"
#include "driver_test_support.h"
#include "environment/driver_neighbours.h"
#include "realtime/channel_control.h"
#include "realtime/driver_control.h"
#include "realtime/engine_errors.h"
#include "realtime/worker_threads.h"

namespace pdx {
namespace {

using testing::DriverCall;
using testing::EngineTest;
using testing::FakeDriver;
using testing::ScopedAudioSystem;

class AudioEngineStartupTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DriverHooks().SetStatusText = [this](const std::string& t) { status_.push_back(t); };
  }
  // Makes scripted drivers answering `answers`; `made` sees each one.
  void UseScriptedDrivers(std::map<std::int32_t, std::int32_t> answers,
                          std::function<void(FakeDriver*)> made = nullptr) {
    SetAudioDriverFactory([this, answers, made]() -> CAudioDriver* {
      auto* d = new FakeDriver;
      d->answers = answers;
      d->destroyed = &destroyed_[made_count_ % 4];
      destroyed_[made_count_ % 4] = false;
      ++made_count_;
      last_ = d;
      if (made) made(d);
      return d;
    });
  }
  AudioDriverTypeInfo* Rec() { return GetDriverEngineRec(1); }
  std::vector<std::string> status_;
  FakeDriver* last_ = nullptr;
  int made_count_ = 0;
  bool destroyed_[4] = {};
};

TEST_F(AudioEngineStartupTest, ChannelCountsReportedAndRefusedAtStartUp) {
  struct Case {
    const char* name;
    std::map<std::int32_t, std::int32_t> answers;
    std::array<std::int16_t, 16> counts;
    std::int16_t sends, slots;
  };
  const Case cases[] = {
      {"limits",
       {{1, 12}, {2, 3}, {3, 2}, {4, 40}, {5, 300}, {8, 9}, {13, 200}, {28, 3}, {31, 1}},
       {8, 3, 256, 3, 2, 32, 1, 0, 4, 1, 128, 0, 1, 16, 0, 0},
       8,
       127},
      {"within the limits",
       {{1, 6}, {2, 8}, {3, 8}, {4, 16}, {5, 64}, {8, 4}, {13, 15}, {28, 64}},
       {6, 8, 64, 64, 8, 16, 0, 0, 3, 4, 32, 0, 4, 8, 0, 0},
       4,
       15},
      {"negative answers count as none",
       {{1, -4}, {2, -1}, {3, -2}, {4, -9}, {5, -1}, {8, -1}, {13, -3}, {28, -2}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseScriptedDrivers(c.answers);
    ASSERT_EQ(InitAudioDriver(1), 0);
    EXPECT_EQ(Rec()->channel_counts, c.counts);
    EXPECT_EQ(Rec()->send_count, c.sends);
    EXPECT_EQ(Rec()->plugin_slot_count, c.slots);
    EXPECT_EQ(Rec()->bus_number_offset, c.counts[4]);
    for (std::int32_t kind = kChannelAudio; kind <= kChannelMaster; ++kind)
      EXPECT_EQ(GetDriverChannel(1, kind, c.counts[static_cast<std::size_t>(kind & 15)]), nullptr);
    CloseAudioDriver(1);
    ClearDriverEngineRec(Rec(), 1, true);
  }
}

TEST_F(AudioEngineStartupTest, CapabilitiesFeaturesAndHandlersFromTheQueries) {
  UseScriptedDrivers({{1, 2},
                      {2, 2},
                      {3, 2},
                      {4, 2},
                      {5, 2},
                      {6, 1},
                      {8, 2},
                      {9, 1},
                      {11, 1},
                      {13, 4},
                      {15, 1},
                      {17, 1},
                      {18, 1},
                      {19, 1},
                      {21, 1},
                      {25, 1},
                      {28, 1},
                      {31, 1}});
  ASSERT_EQ(InitAudioDriver(1), 0);
  AudioDriverTypeInfo* r = Rec();
  EXPECT_EQ(r->capability, 0x15100u | 0x10000000u | 0x8 | 0x1 | 0x1000000 | 0x400 | 0x800 |
                               0x80000000u | 0x4000000 | 0x40000000);
  EXPECT_EQ(r->features, 0xCu | 0xF00 | 0x10 | 0x20 | 0x1 | 0x1000 | 0x80);
  EXPECT_EQ(r->record_capable, 1);
  EXPECT_EQ(r->speaker_hook, &QueryChannelSpeakers);
  EXPECT_EQ(r->monitor_hook, &SetMonitorMode);
  EXPECT_EQ(r->send_hook, &AssignSend);
  // Per kind.
  EngineChannel* audio = GetDriverChannel(1, kChannelAudio, 1);
  EXPECT_EQ(audio->value_handler, &AudioValueHandler);
  EXPECT_EQ(audio->assign_handler, &ChannelAssignHandler);
  EXPECT_EQ(audio->flags, r->capability | 0x2A000 | 0x200 | 0x2000000 | 0x22 | 0x8000000);
  EXPECT_NE(audio->Large()->track_object, nullptr);
  EXPECT_EQ(audio->Large()->buffer_owner, audio->Large()->track_object);
  EngineChannel* out = GetDriverChannel(1, kChannelOutput, 0);
  EXPECT_EQ(out->value_handler, &OutputValueHandler);
  // 0x2240 with feature 0x80, then 0x40 off again with capability 0x800.
  EXPECT_EQ(out->flags, (r->capability | 0x2240 | 0x8020000) & ~0x40u);
  EXPECT_EQ(GetDriverChannel(1, kChannelMaster, 0)->flags, r->capability | 0x82080);
  EngineChannel* in = GetDriverChannel(1, kChannelInput, 0);
  EXPECT_EQ(in->value_handler, &InputValueHandler);
  EXPECT_EQ(in->assign_handler, &InputAssignHandler);
  EXPECT_EQ(in->flags, r->capability | 0xA02A020);
  EngineChannel* aux = GetDriverChannel(1, kChannelAux, 0);
  EXPECT_EQ(aux->value_handler, &MixValueHandler);
  EXPECT_EQ(aux->assign_handler, &AuxAssignHandler);
  EXPECT_EQ(aux->flags, r->capability | 0xA02A002 | 0x20);
  EngineChannel* inst = GetDriverChannel(1, kChannelInst, 0);
  EXPECT_EQ(inst->value_handler, &MixValueHandler);
  EXPECT_EQ(inst->assign_handler, &ChannelAssignHandler);
  EXPECT_EQ(inst->format, 0x20000u);
  EXPECT_EQ(last_->Calls("Attach"), (std::vector<DriverCall>{{"Attach", {3, 0, 0}}}));
  // Few outputs with capability 0x800 and without bit 31? Not here (bit 31
  // is set): the Bus keeps its output.
  EngineChannel* bus = GetDriverChannel(1, kChannelBus, 1);
  EXPECT_EQ(bus->value_handler, &BusValueHandler);
  EXPECT_EQ(bus->assign_handler, &BusAssignHandler);
  EXPECT_EQ(bus->flags, r->capability | 0x2A060 | 0x8000000);
  // The driver was started once for its channels and ends stopped.
  EXPECT_EQ(last_->Count("Start"), 1);
  EXPECT_FALSE(last_->running);
  EXPECT_EQ(status_, std::vector<std::string>{"Initializing Core Audio"});
}

TEST_F(AudioEngineStartupTest, BussesOfADriverWithFewOutputsGoToTheFirstPair) {
  UseScriptedDrivers({{1, 1}, {3, 2}, {4, 2}, {8, 1}, {10, 0}});
  ASSERT_EQ(InitAudioDriver(1), 0);
  EngineChannel* bus = GetDriverChannel(1, kChannelBus, 1);
  EXPECT_EQ(bus->flags & channel_flag::kHasOutput, 0u);
  EXPECT_EQ(last_->Calls("Output"),
            (std::vector<DriverCall>{{"Output", {5, 0, 0, 1}}, {"Output", {5, 1, 0, 1}}}));
}

TEST_F(AudioEngineStartupTest, TheAlternateDeviceLayerModeDropsPairsAndTheCatalogueFlag) {
  DriverRecords().no_song_settings.audio_options = 0x40;
  std::vector<std::int32_t> catalogues;
  DriverHooks().BuildPluginCatalogue = [&](std::int32_t t) { catalogues.push_back(t); };
  UseScriptedDrivers({{1, 4}, {4, 4}, {5, 4}, {13, 2}});
  ASSERT_EQ(InitAudioDriver(1), 0);
  EXPECT_TRUE(IsCoreAudioAltMode(1));
  EXPECT_FALSE(IsCoreAudioAltMode(0));
  EXPECT_EQ(last_->Calls("SetOption"), (std::vector<DriverCall>{{"SetOption", {27, 1}}}));
  EXPECT_EQ(Rec()->channel_counts[8], 0);
  EXPECT_EQ(Rec()->channel_counts[10], 0);
  EXPECT_EQ(Rec()->channel_counts[13], 0);
  EXPECT_EQ(Rec()->capability & (0x800 | 0x400000 | 0x800000), 0x800u | 0x400000 | 0x800000);
  EXPECT_EQ(Rec()->capability & 0x40000000, 0u);
  EXPECT_EQ(catalogues, std::vector<std::int32_t>{1});
  EXPECT_NE(GetDriverChannel(1, kChannelAux, 0)->flags & channel_flag::kStereoSwitchable, 0u);
  EXPECT_NE(GetDriverChannel(1, kChannelBus, 0)->flags & channel_flag::kStereoSwitchable, 0u);
  EXPECT_NE(GetDriverChannel(1, kChannelAudio, 0)->flags & channel_flag::kStereoSwitchable, 0u);
}

TEST_F(AudioEngineStartupTest, ATrackObjectThatFailsEndsTheLoop) {
  UseScriptedDrivers({{1, 4}, {2, 2}}, [](FakeDriver* d) { d->failing_track_init = 1; });
  ASSERT_EQ(InitAudioDriver(1), 0);
  EXPECT_NE(GetAudioChannelOfType(1, 0)->track_object, nullptr);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(GetAudioChannelOfType(1, i)->track_object, nullptr) << i;
  EXPECT_EQ(last_->live_tracks, 1);  // the failed one was released
  // Later channels keep the plain capability and no assignment handler.
  EXPECT_EQ(GetDriverChannel(1, kChannelAudio, 2)->assign_handler, &NoOpAssignmentHandler);
  CloseAudioDriver(1);
  EXPECT_TRUE(destroyed_[0]);
}

TEST_F(AudioEngineStartupTest, TypesWithoutADriverAndFailingOpens) {
  UseScriptedDrivers({});
  GetDriverEngineRec(2)->open_argument = 7;
  EXPECT_EQ(InitAudioDriver(2), -108);
  {
    const AudioDriverTypeInfo* r2 = GetDriverEngineRec(2);
    EXPECT_EQ(r2->driver, nullptr);
    EXPECT_EQ(r2->capability, 0u);
    EXPECT_EQ(r2->features, 0u);
    EXPECT_EQ(r2->open_argument, 7u);
    EXPECT_EQ(r2->CountOf(kChannelAudio), 4);
    for (EngineChannel* a : r2->channel_arrays) EXPECT_EQ(a, nullptr);
    EXPECT_EQ(r2->speaker_hook, &DefaultSpeakerQueryHook);
  }
  EXPECT_EQ(status_, std::vector<std::string>{"Initializing Driver 2"});
  EXPECT_EQ(made_count_, 0);
  EXPECT_EQ(InitAudioDriver(13), -1);
  EXPECT_EQ(InitAudioDriver(-1), -1);
  // No driver object at all.
  SetAudioDriverFactory([] { return nullptr; });
  EXPECT_EQ(InitAudioDriver(1), -108);
  // An open that fails destroys the object and leaves the record empty;
  // from the engine start the error is shown.
  UseScriptedDrivers({}, [](FakeDriver* d) { d->open_result = engine_error::kDriverNotFound; });
  EXPECT_EQ(InitAudioEngine(), engine_error::kDriverNotFound);
  EXPECT_TRUE(destroyed_[0]);
  EXPECT_EQ(Rec()->driver, nullptr);
  EXPECT_EQ(DriverRecords().active_head, nullptr);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_NE(responder_.panels()[0].informative_text.find("Selected Driver not found."),
            std::string::npos);
  EXPECT_EQ(DriverRecords().pref_active_drivers, 0u);
}

TEST_F(AudioEngineStartupTest, NoEventPoolMeansNoDriver) {
  UseScriptedDrivers({});
  DriverRecords().fail_event_pool = true;
  EXPECT_EQ(InitAudioEngine(), -108);
  EXPECT_EQ(made_count_, 0);
}

TEST_F(AudioEngineStartupTest, EngineStartFillsThePreferencesAndShutDownReleasesEverything) {
  int scans = 0;
  DriverHooks().SamplerPresent = [] { return true; };
  DriverHooks().ScanSamplerInstruments = [&] { ++scans; };
  DriverHooks().StopAudioFileLayer = [] { return 5; };
  UseScriptedDrivers({{1, 2}, {2, 2}, {3, 2}});
  ASSERT_EQ(InitAudioEngine(), 0);
  DriverRecordState& s = DriverRecords();
  EXPECT_EQ(s.pref_enabled_drivers, 2u);
  EXPECT_EQ(s.pref_active_drivers, 2u);
  EXPECT_EQ(s.pref_enabled_inputs, 2u);
  EXPECT_EQ(s.default_driver_mask, 2u);
  EXPECT_TRUE(s.preferences_changed);
  EXPECT_EQ(Rec()->open_argument, 1u);
  EXPECT_EQ(last_->Calls("Open"), (std::vector<DriverCall>{{"Open", {1}}}));
  EXPECT_NE(s.event_pool, nullptr);
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(status_, (std::vector<std::string>{"Initializing Core Audio",
                                               "Scanning Quillex24 Instruments"}));
  // Shut down: the driver goes, the records are fresh, the pool is freed.
  EXPECT_EQ(ShutdownAudioEngine(), 5);
  EXPECT_TRUE(destroyed_[0]);
  EXPECT_EQ(Rec()->driver, nullptr);
  EXPECT_EQ(Rec()->channel_arrays[0], nullptr);
  EXPECT_EQ(s.event_pool, nullptr);
  EXPECT_EQ(s.active_head, nullptr);
}

TEST_F(AudioEngineStartupTest, RestartReplacesTheDriverAndStartsTheTransportAgain) {
  UseScriptedDrivers({{1, 2}, {2, 2}, {3, 2}});
  ASSERT_EQ(InitAudioEngine(), 0);
  DriverRecordState& s = DriverRecords();
  s.rate_alert_armed = false;
  s.channels_changed = 0;
  EXPECT_EQ(RestartAudioDriver(1), 0);
  EXPECT_TRUE(destroyed_[0]);
  EXPECT_EQ(made_count_, 2);
  EXPECT_FALSE(destroyed_[1]);
  EXPECT_EQ(Rec()->driver, last_);
  EXPECT_TRUE(s.rate_alert_armed);
  EXPECT_EQ(s.channels_changed, 1);
  EXPECT_EQ(SamplerLoadNesting(), 0);
  // A restart whose open fails is reported and leaves no driver.
  UseScriptedDrivers({}, [](FakeDriver* d) { d->open_result = engine_error::kHardwareInUse; });
  EXPECT_EQ(RestartAudioDriver(1), engine_error::kHardwareInUse);
  EXPECT_EQ(Rec()->driver, nullptr);
  EXPECT_EQ(responder_.panels().size(), 1u);
  ShutdownAudioEngine();
}

TEST_F(AudioEngineStartupTest, TheSequencerStartUpHooksReachTheAudioEngine) {
  UseScriptedDrivers({{1, 2}, {3, 2}});
  InstallAudioEngineHooks();
  ScanSamplerInstruments();
  EXPECT_NE(Rec()->driver, nullptr);
  StopAudioEngine();
  EXPECT_EQ(Rec()->driver, nullptr);
  EXPECT_TRUE(destroyed_[0]);
}

// --- on the device layer's null device ---

// The threads of this process.
int ThreadCount() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
  }
  return n;
}

// A source record for a channel strip (an Inst channel's configuration
// record).
struct SourceRecord {
  alignas(4) std::array<std::uint8_t, 132> bytes{};
  SourceRecord() {
    base::StoreBE32(bytes.data(), 132);
    base::StoreBE16(bytes.data() + 4, 67);
    base::StoreBE16(bytes.data() + 10, 0x1234);
    base::StoreBE16(bytes.data() + 22, 1);
    base::StoreBE16(bytes.data() + 92, 0xFFFF);
  }
  SAUCONFNODE* node() { return reinterpret_cast<SAUCONFNODE*>(bytes.data()); }
};

class AudioEngineThreads : public AudioEngineStartupTest {
 protected:
  void SetUp() override {
    AudioEngineStartupTest::SetUp();
    RealtimeGlobals().Preferences.BufferSizeExponent = -1;  // 256 frames
    base::SetProcessorCountForTesting(2);
    RealtimeGlobals().MultiprocessingInitialized = true;
  }
};

TEST_F(AudioEngineThreads, StartsOnTheNullDeviceRunsRestartsAndShutsDownJoiningItsThreads) {
  ScopedAudioSystem audio;
  const int threads_before = ThreadCount();
  ASSERT_EQ(InitAudioEngine(), 0);
  AudioDriverTypeInfo* r = Rec();
  ASSERT_NE(r->driver, nullptr);
  // What the device layer's driver reports on a stereo null device.
  EXPECT_EQ(r->CountOf(kChannelAudio), 8);
  EXPECT_EQ(r->CountOf(kChannelInput), 2);
  EXPECT_EQ(r->CountOf(kChannelOutput), 2);
  EXPECT_EQ(r->CountOf(kChannelMaster), 1);
  EXPECT_EQ(r->channel_counts[9], 1);   // one Input pair
  EXPECT_EQ(r->channel_counts[12], 1);  // one Output pair
  EXPECT_EQ(r->send_count, 8);
  EXPECT_EQ(r->record_capable, 1);
  EXPECT_NE(r->capability & 0x10000000, 0u);
  EXPECT_NE(r->features & driver_feature::kPreFaderMetering, 0u);
  EXPECT_EQ(r->sample_rate, 44100u);
  EXPECT_EQ(status_.front(), "Initializing Core Audio");
  EXPECT_FALSE(r->driver->IsActive()) << "the driver ends its start-up stopped";
  EXPECT_TRUE(responder_.panels().empty());

  // A strip gets its Inst channel: the driver now has work and starts.
  EngineChannel* inst = GetDriverChannel(1, kChannelInst, 0);
  SourceRecord source;
  inst->assign_handler(inst, source.node());
  EXPECT_NE(r->active_channel_mask & 0x80000000u, 0u);
  ASSERT_EQ(StartAudioDrivers(), 2u);
  StartDriverPlayback();
  auto* d = static_cast<CCoreAudioDriver*>(r->driver);
  ASSERT_TRUE(d->IsRunning()) << "the transport does not run";
  auto run = [&](int cycles) {
    for (int i = 0; i < cycles; ++i) {
      ASSERT_EQ(audio.null()->RunCycles(1), 1);
      d->task_service.WaitIdle();
    }
  };
  run(8);
  EXPECT_EQ(d->CycleCount(), 8u);

  // Nested suspensions: only the outermost resume restarts.
  {
    ScopedDriverSuspension outer;
    EXPECT_EQ(outer.mask(), 0x00020002u);
    {
      ScopedDriverSuspension inner;
      EXPECT_EQ(inner.mask(), 0u);
    }
    run(4);
    EXPECT_EQ(d->CycleCount(), 8u) << "cycles ran while suspended";
  }
  ASSERT_TRUE(d->IsRunning());
  run(4);
  EXPECT_EQ(d->CycleCount(), 12u);

  // Restart: a new driver, the channel counts again, and the drivers start
  // again once a channel is assigned.
  ASSERT_EQ(RestartAudioDriver(1), 0);
  ASSERT_NE(r->driver, nullptr);
  EXPECT_EQ(r->CountOf(kChannelAudio), 8);
  inst = GetDriverChannel(1, kChannelInst, 0);
  inst->assign_handler(inst, source.node());
  ASSERT_EQ(StartAudioDrivers(), 2u);
  StartDriverPlayback();
  d = static_cast<CCoreAudioDriver*>(r->driver);
  ASSERT_TRUE(d->IsRunning());
  run(3);
  EXPECT_EQ(d->CycleCount(), 3u);

  // Shut down: everything made since the start is gone again.
  ShutdownAudioEngine();
  EXPECT_EQ(r->driver, nullptr);
  EXPECT_EQ(ThreadCount(), threads_before);
  EXPECT_TRUE(responder_.panels().empty());
}

}  // namespace
}  // namespace pdx
