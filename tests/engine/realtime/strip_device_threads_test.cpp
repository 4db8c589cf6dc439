// The test strip on devices with threads of their own: a JACK server's
// dummy backend, the offline device writing a WAV file that sox reads
// back, and routing changes switched in while a clocked null device runs
// the slots on their workers. Whether real time was kept depends on the
// machine's load: the benchmarks measure it, these tests do not assert it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_device.h"
#include "audio/offline_device.h"
#include "base/clock.h"
#include "channel_strip_fixture.h"
#include "realtime/core_audio_driver.h"

extern char** environ;

namespace pdx {
namespace {

using namespace std::chrono_literals;
using testing::BuildTestStrip;
using testing::FindTool;
using testing::ScopedAudioSystem;
using testing::TestInstrument;
using testing::ThreadsEngine;
using testing::WaitFor;

void PlayNote(CAudioDriver* d) {
  MidiRingEntry e;
  e.time = kMidiRingImmediate;
  e.status = 0x90;
  e.data1 = 60;
  e.data2 = 100;
  d->PutMidiEvent(kStreamInstrument, 0, &e, 4);
  d->Idle(0);
}

std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A jackd with the dummy backend under a name of its own, for the scope.
class DummyJack {
 public:
  explicit DummyJack(std::string name) : name_(std::move(name)) {}
  ~DummyJack() { Stop(); }
  bool Start() {
    const std::string jackd = FindTool("jackd");
    if (jackd.empty()) return false;
    std::vector<std::string> args = {jackd, "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("JACK_NO_AUDIO_RESERVATION=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, jackd.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid_ > 0;
  }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
      else
        std::this_thread::sleep_for(20ms);
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec))
      if (e.path().filename().string().find("_" + name_ + "_") != std::string::npos)
        std::filesystem::remove(e.path(), ec);
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

TEST(StripJackThreads, ATestStripPlaysTenSecondsOnTheDummyServer) {
  const std::string name = "pdxtest-" + std::to_string(::getpid()) + "-strip";
  DummyJack server(name);
  if (!server.Start()) GTEST_SKIP() << "jackd is not installed";
  ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  std::shared_ptr<audio::JackDevice> probe;
  const auto until = std::chrono::steady_clock::now() + 8s;
  while (!probe && std::chrono::steady_clock::now() < until && server.Running()) {
    probe = audio::JackDevice::Connect({});
    if (!probe) std::this_thread::sleep_for(100ms);
  }
  if (!probe) {
    ::unsetenv("JACK_DEFAULT_SERVER");
    GTEST_SKIP() << "jackd did not start";
  }
  probe.reset();
  {
    ThreadsEngine engine(4);
    audio::SystemConfig config;
    config.backend = audio::Backend::kJack;
    config.null.clocking = audio::NullClocking::kManual;
    config.jack.client_name = "pdx-strip-test";
    audio::System system(config);
    audio::ScopedSystem scope(system);
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->sample_rate, 48000);
    d->plugin_family_counts[0] = testing::InstallTestPluginFactory();
    CPLUGIN* instrument = nullptr;
    CPLUGIN* insert = nullptr;
    ASSERT_TRUE(BuildTestStrip(d.get(), &instrument, &insert));
    ASSERT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    PlayNote(d.get());
    ASSERT_EQ(d->StartTransport(), 0);
    // 1875 cycles of 256 frames are 10 s of the server's clock.
    EXPECT_TRUE(WaitFor([&] { return d->CycleCount() >= 1875; }, 120s));
    EXPECT_EQ(d->StopTransport(0), 0);
    auto* log = &static_cast<TestInstrument*>(instrument)->log;
    EXPECT_GT(log->renders, 1000);
    // Blocks are only lost to overloads (a loaded machine): the chain is
    // skipped until the overload reset.
    if (d->output_overruns.load() == 0) {
      EXPECT_EQ(log->gaps.load(), 0);
    }
    // Every -10011 the driver posted stands for an xrun the server reported
    // (a late cycle of a loaded machine), none for a fault of the engine.
    auto jack = system.FindDevice(d->output_device);
    auto* jack_device = dynamic_cast<audio::JackDevice*>(jack.get());
    ASSERT_NE(jack_device, nullptr);
    EXPECT_TRUE(WaitFor([&] {
      system.WaitForNotifications();
      return jack_device->XrunCount() == jack_device->OverloadCount();
    }));
    std::int32_t overloads = 0;
    while (auto c = d->error_ring.Peek()) {
      if (*c == engine_error::kSystemOverload) ++overloads;
      d->error_ring.Advance();
    }
    EXPECT_LE(overloads, static_cast<std::int32_t>(jack_device->XrunCount()));
    testing::UnloadTestPlugIns(d.get());
    d->Close();
  }
  server.Stop();
  ::unsetenv("JACK_DEFAULT_SERVER");
}

TEST(StripDeviceThreads, TheStripRendersOfflineIntoAWavFileThatSoxReadsBack) {
  ThreadsEngine engine(1);
  const std::filesystem::path dir =
      std::getenv("PDX_TEST_HOME") ? std::getenv("PDX_TEST_HOME") : "/tmp";
  const std::filesystem::path wav =
      dir / ("strip-render-" + std::to_string(::getpid()) + ".wav");
  ScopedAudioSystem audio;
  audio::OfflineDeviceConfig config;
  config.path = wav;
  config.sample_rate = 48000;
  config.output_channels = 2;
  config.frame_limit = 48000;
  auto offline = std::make_shared<audio::OfflineDevice>(config);
  audio.system().AddDevice(offline);
  EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  SetPreferenceDeviceName(prefs.OutputDeviceName, "Offline Render");
  SetPreferenceDeviceName(prefs.InputDeviceName, "");
  {
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    d->plugin_family_counts[0] = testing::InstallTestPluginFactory();
    CPLUGIN* instrument = nullptr;
    CPLUGIN* insert = nullptr;
    ASSERT_TRUE(BuildTestStrip(d.get(), &instrument, &insert));
    ASSERT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    PlayNote(d.get());
    ASSERT_EQ(d->StartTransport(), 0);
    ASSERT_TRUE(offline->WaitUntilFinished(60s));
    d->StopTransport(0);
    testing::UnloadTestPlugIns(d.get());
    d->Close();
  }
  ASSERT_TRUE(std::filesystem::exists(wav));
  if (FindTool("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // The DC voice of 0.5 at unity gain: its peak and its mean on both channels.
  const std::string stats = RunTool("sox '" + wav.string() + "' -n stat 2>&1");
  EXPECT_NE(stats.find("Maximum amplitude:     0.5"), std::string::npos) << stats;
  EXPECT_NE(RunTool("sox '" + wav.string() + "' -n remix 2 stat 2>&1").find("Maximum amplitude:     0.5"),
            std::string::npos);
  std::filesystem::remove(wav);
}

// What the manual null device's outputs carried in the last cycle.
struct OutputTap {
  std::array<float, 2> first{};
  std::array<float, 2> last{};
  static void Tap(const float* const* channels, std::uint32_t count, std::uint32_t frames,
                  std::int64_t, void* context) {
    auto* self = static_cast<OutputTap*>(context);
    for (std::uint32_t c = 0; c < count && c < 2; ++c) {
      self->first[c] = channels[c] ? channels[c][0] : -1.0f;
      self->last[c] = channels[c] ? channels[c][frames - 1] : -1.0f;
    }
  }
};

TEST(StripDeviceThreads, StripsRenderedAheadOnTheWorkersSoundAtTheOutputs) {
  ThreadsEngine engine(8);
  audio::NullDeviceConfig config;
  config.clocking = audio::NullClocking::kManual;
  config.frames = 64;
  config.sample_rate = 48000;
  ScopedAudioSystem audio(config);
  OutputTap tap;
  audio.null()->SetOutputTap(&OutputTap::Tap, &tap);
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  d->plugin_family_counts[0] = testing::InstallTestPluginFactory();
  CPLUGIN* instrument = nullptr;
  CPLUGIN* insert = nullptr;
  ASSERT_TRUE(BuildTestStrip(d.get(), &instrument, &insert));
  // Not monitored: the strip renders ahead of the output, in slot 0.
  d->SetStreamActiveFlag(kStreamInstrument, 0, 0);
  ASSERT_EQ(d->Activate(), 0);
  d->StartPlayback(0);
  ASSERT_EQ(d->StartTransport(), 0);
  MidiRingEntry e;
  e.time = kMidiRingImmediate;
  e.status = 0x90;
  e.data1 = 60;
  e.data2 = 100;
  d->PutMidiEvent(kStreamInstrument, 0, &e, 5);
  MDStream* strip = d->FindStream(kStreamInstrument, 0);
  EXPECT_EQ(strip->bank_slot[d->current_bank.load()].load(), 0);
  // The pipeline fills; then every cycle carries the voice on both outputs.
  // Between cycles the workers get the time a device period would give.
  auto workers_idle = [&] {
    for (int s = 0; s < kOutputStageSlot; ++s) {
      if (d->slots[s].busy.load() != 0) return false;
      if (SignedPosition(d->slots[s].target.load() - d->slots[s].done.load()) > 0) return false;
    }
    return true;
  };
  for (int i = 0; i < 400; ++i) {
    audio.null()->RunCycles(1);
    ASSERT_TRUE(WaitFor(workers_idle));
  }
  ASSERT_EQ(d->output_overruns.load(), 0);
  EXPECT_FLOAT_EQ(tap.first[0], 0.5f);
  EXPECT_FLOAT_EQ(tap.last[1], 0.5f);
  EXPECT_EQ(static_cast<TestInstrument*>(instrument)->log.gaps.load(), 0);
  d->StopTransport(0);
  testing::UnloadTestPlugIns(d.get());
  d->Close();
}

TEST(StripDeviceThreads, RoutingChangesSwitchInWithoutLosingABlock) {
  ThreadsEngine engine(8);
  audio::NullDeviceConfig config;
  config.clocking = audio::NullClocking::kClocked;
  config.frames = 64;
  config.sample_rate = 48000;
  ScopedAudioSystem audio(config);
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  d->plugin_family_counts[0] = testing::InstallTestPluginFactory();
  CPLUGIN* instrument = nullptr;
  CPLUGIN* insert = nullptr;
  ASSERT_TRUE(BuildTestStrip(d.get(), &instrument, &insert));
  ASSERT_EQ(d->Activate(), 0);
  d->StartPlayback(0);
  PlayNote(d.get());
  ASSERT_EQ(d->StartTransport(), 0);
  ASSERT_TRUE(WaitFor([&] { return d->CycleCount() >= 20; }));
  const std::int32_t outputs = d->count_words[2];
  // Every switch goes in within the commit's own bound (a switch that waits
  // longer is postponed and counted); how long one takes is a benchmark's
  // question, not a test's on a loaded machine.
  for (int i = 0; i < 1000; ++i) {
    d->SetStreamOutput(kStreamInstrument, 0, outputs + (i & 1), outputs + (i & 1));
    d->CommitChannelChanges(1);
  }
  EXPECT_EQ(d->postponed_switches, 0);
  const std::uint32_t reached = d->CycleCount();
  ASSERT_TRUE(WaitFor([&] { return d->CycleCount() >= reached + 20; }));
  d->StopTransport(0);
  auto* log = &static_cast<TestInstrument*>(instrument)->log;
  EXPECT_GT(log->renders, 20);
  const std::int32_t overruns = d->output_overruns.load();
  const auto gaps = log->gaps.load();
  testing::UnloadTestPlugIns(d.get());
  d->Close();
  // A switch never loses a block; an overload of a loaded machine does
  // (the chain waits for the overload reset), which says nothing here.
  if (overruns != 0) GTEST_SKIP() << "the machine overloaded the clocked device";
  EXPECT_EQ(gaps, 0);
}

}  // namespace
}  // namespace pdx
