// The engine's start from a start record, its idle passes for a document,
// the callbacks it reports through, its devices and its shutdown: a whole
// engine on the null audio device (its threads run, so the suites here are
// Threads suites).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/system.h"
#include "base/clock.h"
#include "base/message_queue.h"
#include "core/sequencer_init.h"
#include "environment/audio_config_records.h"
#include "environment/audio_config_state.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"
#include "environment/env_state.h"
#include "environment/midi_client.h"
#include "host_fixture.h"
#include "hostapi/audio_device_calls.h"
#include "hostapi/document_song_data.h"
#include "hostapi/engine_startup.h"
#include "hostapi/host_callbacks.h"
#include "hostapi/host_neighbours.h"
#include "hostapi/host_state.h"
#include "realtime/audio_engine_startup.h"
#include "realtime/core_audio_driver.h"
#include "realtime/device_list.h"
#include "realtime/realtime_state.h"

namespace pdx {
namespace {

// The device-layer driver with an input gain on its first two inputs.
class GainDriver : public CCoreAudioDriver {
 public:
  std::int32_t GetChannelProperty(std::int32_t kind, std::int32_t index,
                                  std::int32_t selector) override {
    if (selector == kHasInputGainRequest) return index < 2 ? 1 : 0;
    if (selector == kInputGainRequest) return gains[{kind, index}];
    return CCoreAudioDriver::GetChannelProperty(kind, index, selector);
  }
  std::int32_t SetChannelParameter(std::int32_t kind, std::int32_t index, std::int32_t selector,
                                   std::int32_t value) override {
    if (selector == kInputGainRequest) {
      gains[{kind, index}] = value;
      return 0;
    }
    return CCoreAudioDriver::SetChannelParameter(kind, index, selector, value);
  }
  std::map<std::pair<int, int>, std::int32_t> gains;
};

class EngineStartupThreads : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    system_.emplace();
    system_scope_.emplace(*system_);
    SetEngineStatusTextCallback(this, "status:", [](void* t, const char*, const char* text) {
      static_cast<EngineStartupThreads*>(t)->status_.emplace_back(text);
    });
  }
  void TearDown() override {
    while (EngineStartCount() > 0) EngineShutdown();
    HostFixture::TearDown();
    system_scope_.reset();
    system_.reset();
  }
  EngineStartRecord Record() {
    EngineStartRecord r{};
    r.programName = "Pendralux";
    r.audioLatency = -1;  // 256 frames
    r.safetyBuffer = 1;
    r.numberOfAudioTracks = 12;
    r.numberOfInstrumentTracks = 16;
    return r;
  }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count(status_.begin(), status_.end(), text));
  }

  std::optional<audio::System> system_;
  std::optional<audio::ScopedSystem> system_scope_;
  std::vector<std::string> status_;
};

std::vector<int>* g_slots = nullptr;
std::int32_t Note(void* target, const char*, const void*) {
  g_slots->push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(target)));
  return 0;
}
void* Target(int slot) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(slot));
}

TEST_F(EngineStartupThreads, StartsReadsIdlesReportsAndShutsDown) {
  const EngineStartRecord record = Record();
  ASSERT_EQ(EngineStartup(&record), 0);
  EXPECT_EQ(EngineStartCount(), 1);
  EXPECT_TRUE(EngineRunning());
  EXPECT_EQ(Count("Sequencer Init finished 1"), 1);
  EXPECT_EQ(Engine().ProgramName, "Pendralux");
  EXPECT_EQ(Engine().AudioTrackCount, 12);
  const EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  EXPECT_STREQ(prefs.OutputDeviceName, "System Default");
  EXPECT_STREQ(prefs.InputDeviceName, "System Default");
  EXPECT_EQ(prefs.BufferSizeExponent, -1);
  EXPECT_EQ(prefs.AudioSettings[0] & 0x01, 0x01);
  // The audio configuration and the MIDI side are connected.
  const EngineHooks& hooks = Engine().Hooks;
  EXPECT_TRUE(hooks.GetAudioObjectConfigRecordOf);
  EXPECT_TRUE(hooks.GetFreezeState);
  EXPECT_TRUE(hooks.Project.SwapSongAudioConfigurations);
  EXPECT_TRUE(hooks.Project.ReadAllAudioConfigurations);
  EXPECT_TRUE(Env().TypeInitialisers[kEnvChannelStrip]);
  EXPECT_TRUE(DriverHooks().DisableAllRecordChannels);
  EXPECT_TRUE(AudioConfigGlobals().Services.SetRecordEnable);
  EXPECT_TRUE(hooks.MidiDriverMode);

  // A document reads its song data and takes its callbacks.
  std::vector<std::uint8_t> data;
  {
    VRDOCUMENT* source = NewSongHandle();
    data.resize(static_cast<std::size_t>(CopyDocumentSongData(source, 0, nullptr)));
    CopyDocumentSongData(source, static_cast<std::int32_t>(data.size()), data.data());
    Release(source);
  }
  VRDOCUMENT* h = NewHandle();
  ASSERT_EQ(ReadDocumentSongData(data.data(), static_cast<std::int32_t>(data.size()),
                                 ScratchPath("Live.concert").c_str(), h),
            0);
  std::vector<int> slots;
  g_slots = &slots;
  SetMidiDeviceChangedCallback(h, Target(4), "midiDeviceChanged:", &Note);
  SetAudioDeviceAddedCallback(h, Target(5), "audioDeviceAdded:", &Note);
  SetAudioDeviceRemovedCallback(h, Target(6), "audioDeviceRemoved:", nullptr);  // cleared
  CSong* song = h->engineDocument->songMemory->get();
  // Read after the load: the device layer's configuration is complete.
  const SAUCONFNODE* config = GetDriverConfigObjectInSong(song, kCoreAudioDriverType);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->S8(SAUCONFNODE::kComplete), 1);
  EXPECT_GT(config->TotalCount(), 0);
  PostUMessage4(140, 0, song, 0);
  PostUMessage4(165, 0, song, 0);  // its slot is empty: skipped
  PostUMessage4(292, 0, song, 0);  // no setter: never registered, skipped
  PostUMessage4(166, 0, song, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EngineIdle(h), 1);
  EXPECT_EQ(slots, (std::vector<int>{4, 5}));
  EXPECT_EQ(GetCurrentDocumentHandle(), h);
  EXPECT_EQ(EngineIdle(nullptr), 0);  // the pass without a document

  // The audio engine runs on the null device (kept running without a
  // channel that needs it) and counts its cycles: 256 frames at 44.1 kHz.
  SetAudioDeviceAlwaysRunning(true);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (GetAudioEngineStatus().cycles == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  AudioEngineStatus audio = GetAudioEngineStatus();
  EXPECT_TRUE(audio.running);
  EXPECT_EQ(audio.outputDevice, "Null Audio Device");
  EXPECT_EQ(audio.sampleRate, 44100);
  EXPECT_EQ(audio.bufferFrames, 256u);
  EXPECT_GT(audio.cycles, 0u);
  SetAudioDeviceAlwaysRunning(false);
  audio = GetAudioEngineStatus();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(GetAudioEngineStatus().cycles, audio.cycles);  // stopped again

  // A second start only counts; one shutdown leaves the engine running.
  const std::size_t texts = status_.size();
  ASSERT_EQ(EngineStartup(&record), 0);
  EXPECT_EQ(EngineStartCount(), 2);
  EXPECT_EQ(status_.size(), texts);
  EngineShutdown();
  EXPECT_EQ(EngineStartCount(), 1);
  EXPECT_TRUE(EngineRunning());
  Release(h);
  g_slots = nullptr;
  EngineShutdown();
  EXPECT_EQ(EngineStartCount(), 0);
  EXPECT_FALSE(EngineRunning());
  EXPECT_EQ(MidiStateWord(), kMidiStateOff);  // the sequencer's shutdown closed it
  EngineShutdown();                           // one too many changes nothing
  EXPECT_EQ(EngineStartCount(), 0);
}

TEST_F(EngineStartupThreads, RecordWordsAndDeviceFallbacks) {
  Engine().AudioTrackCount = 20;
  EngineStartRecord record = Record();
  record.numberOfAudioTracks = 12;  // smaller: stays 20
  record.safetyBuffer = 0;
  record.outputDeviceName = "No Such Device";
  record.programName = "Stage";
  ASSERT_EQ(EngineStartup(&record), 0);
  EXPECT_EQ(Engine().AudioTrackCount, 20);
  EXPECT_EQ(RealtimeGlobals().Preferences.AudioSettings[0] & 0x01, 0);
  // An unknown device name falls back to the default device's name.
  EXPECT_STREQ(RealtimeGlobals().Preferences.OutputDeviceName, "Null Audio Device");
  EXPECT_EQ(Engine().ProgramName, "Stage");
  EngineShutdown();
}

TEST_F(EngineStartupThreads, DeviceSelectionSampleRateAndInputGain) {
  SetAudioDriverFactory([] { return new GainDriver; });
  const EngineStartRecord record = Record();
  ASSERT_EQ(EngineStartup(&record), 0);

  std::int16_t count = 0;
  EXPECT_EQ(GetAudioDeviceCount(&count, 0), 0);
  EXPECT_GE(count, 1);
  char name[8];
  std::int32_t info = -1;
  GetAudioDeviceNameAndInfo(0, 0, 7, name, &info);
  EXPECT_EQ(std::string(name, 7), std::string("Null Au"));  // cut, zero-filled
  GetAudioDeviceNameAndInfo(99, 0, 7, name, nullptr);
  EXPECT_EQ(name[0], 0);
  EXPECT_FALSE(GetAudioDeviceDisplayName(-1, 0).has_value());
  EXPECT_EQ(GetAudioDeviceWord(99, 1), 0u);

  std::int16_t index = -9;
  std::uint8_t is_default = 0;
  GetSelectedAudioDevice(&index, 0, &is_default);
  EXPECT_EQ(is_default, 1);
  EXPECT_EQ(index, FindAudioDevice(std::string_view("System Default"), false));
  EXPECT_EQ(GetDefaultAudioDeviceName(0, nullptr), "Null Audio Device");

  EXPECT_EQ(SelectAudioDevice(0, 0), 0);  // by index: the device's own name
  EXPECT_STREQ(RealtimeGlobals().Preferences.OutputDeviceName, "Null Audio Device");
  GetSelectedAudioDevice(&index, 0, &is_default);
  EXPECT_EQ(is_default, 0);
  EXPECT_EQ(SelectAudioDevice(-1, 0), 0);
  EXPECT_STREQ(RealtimeGlobals().Preferences.OutputDeviceName, "System Default");

  const float rate = GetSampleRate();
  EXPECT_GT(rate, 0.0f);
  EXPECT_EQ(SetSampleRate(rate + 0.75), rate);  // truncated: the rate in force

  EXPECT_EQ(HasInputGain(0), 1);
  EXPECT_EQ(HasInputGain(5), 0);
  EXPECT_EQ(SetInputGain(1, 0.5), 0);
  auto* driver = static_cast<GainDriver*>(GetDriverEngineRec(1)->driver);
  EXPECT_EQ((driver->gains[{kChannelInput & 7, 1}]), 5000);
  float gain = 0.0f;
  EXPECT_EQ(GetInputGain(1, &gain), 0);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  EngineShutdown();
  // Without a driver there is no gain.
  EXPECT_EQ(HasInputGain(0), 0);
  EXPECT_EQ(GetInputGain(1, &gain), 2);
  EXPECT_EQ(gain, 0.0f);
}

TEST(EngineHostSettings, LoadMetersAndKeyboardSensitivity) {
  ResetEngineState();
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  static std::int16_t raw = 100;
  HostGlobals().RawLoadForTesting = [](std::int32_t) { return raw; };
  EXPECT_EQ(GetCoreLoadMeter(0), 100);  // a higher load is taken at once
  raw = 0;
  EXPECT_EQ(GetCoreLoadMeter(0), 100);               // within 40 ticks: the stored value
  clock.Advance(base::MillisecondsToHostTime(700));  // 42 ticks
  EXPECT_EQ(GetCoreLoadMeter(0), 50);
  clock.Advance(base::MillisecondsToHostTime(700));
  EXPECT_EQ(GetCoreLoadMeter(0), 25);
  raw = -10;
  clock.Advance(base::MillisecondsToHostTime(700));
  EXPECT_EQ(GetCoreLoadMeter(0), 8);  // 25 - 35/2
  clock.Advance(base::MillisecondsToHostTime(700));
  EXPECT_EQ(GetCoreLoadMeter(0), 0);  // never negative
  EXPECT_EQ(GetCoreLoadMeter(8), 0);
  EXPECT_EQ(GetCoreLoadMeter(-1), 0);
  EXPECT_EQ(GetProcessorCount() >= 1, true);

  struct Case {
    std::int32_t sensitivity;
    std::int32_t offset;
  };
  for (const Case c :
       {Case{127, 31}, Case{64, 0}, Case{0, -21}, Case{65, 0}, Case{62, 0}, Case{61, -1}}) {
    SetKeyboardSensitivity(c.sensitivity);
    EXPECT_EQ(KeyboardVelocityOffset(), c.offset) << c.sensitivity;
  }
  EXPECT_EQ(CallEngineTestHook(), 0);
  SetEngineTestHook([] { return 0; });
  EXPECT_EQ(CallEngineTestHook(), 1);
  SetEngineTestHook([] { return 5; });
  EXPECT_EQ(CallEngineTestHook(), 0);
  EXPECT_EQ(MakeEmptyEngineString(), "");
  EXPECT_EQ(HostGlobals().EngineStringFlag, 1);
  ResetEngineState();
}

}  // namespace
}  // namespace pdx
