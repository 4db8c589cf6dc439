// The driver running on devices with threads of their own: worker slots
// under the cycle, the offline render device writing a WAV file, a JACK
// server's dummy backend, a clocked null device over seconds, and the
// overload reset of a device whose output stage lost blocks. No test here
// asserts that real time was kept: that depends on the machine's load and
// is measured by the benchmarks under bench/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_device.h"
#include "audio/offline_device.h"
#include "base/system_log.h"
#include "realtime_test_support.h"

extern char** environ;

namespace pdx {
namespace {

using namespace std::chrono_literals;
using testing::FindTool;
using testing::ScopedAudioSystem;
using testing::ThreadsEngine;
using testing::WaitFor;

// Which threads rendered each slot, and a little work per block. The hook
// runs on real-time threads, so it records into a fixed table.
struct SlotRecorder {
  struct Run {
    int slot;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::array<Run, 128> runs{};
  std::size_t run_count = 0;
  std::atomic<int> blocks{0};
  static void Hook(CAudioDriver*, MDStream* s, int slot, std::uint32_t position,
                   std::uint32_t frames, std::uint32_t phase, void* ctx) {
    auto* self = static_cast<SlotRecorder*>(ctx);
    if (s->kind == kStreamOutput && slot == kOutputStageSlot) {
      StreamBuffer* b = s->cursors[slot];
      for (std::uint32_t i = 0; i < frames; ++i)
        b->planes[0][phase + i] = 0.1f * std::sin(0.05f * static_cast<float>(position + i));
      b->content[slot].store(1);
    }
    self->blocks.fetch_add(1);
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard lock(self->mutex);
    for (std::size_t i = 0; i < self->run_count; ++i)
      if (self->runs[i].slot == slot && self->runs[i].thread == thread) return;
    if (self->run_count < self->runs.size()) self->runs[self->run_count++] = {slot, thread};
  }
  bool Ran(int slot, std::thread::id thread) {
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < run_count; ++i)
      if (runs[i].slot == slot && runs[i].thread == thread) return true;
    return false;
  }
  std::set<int> SlotsRunOff(std::thread::id io_thread) {
    std::lock_guard lock(mutex);
    std::set<int> out;
    for (std::size_t i = 0; i < run_count; ++i)
      if (runs[i].thread != io_thread) out.insert(runs[i].slot);
    return out;
  }
};

// Places one auxiliary stream in each slot that has a worker.
void SpreadOverWorkerSlots(CAudioDriver& d, const std::vector<int>& slots) {
  int index = 0;
  for (int s : slots) d.FindStream(kStreamAux, index++)->stage = s;
  d.CommitChannelChanges(0);
  d.CommitChannelChanges(1);
}

// True when every worker slot has finished the blocks it was woken for.
bool WorkersIdle(const CAudioDriver& d) {
  for (int s = 0; s < kOutputStageSlot; ++s) {
    if (d.slots[s].busy.load() != 0) return false;
    if (SignedPosition(d.slots[s].target.load() - d.slots[s].done.load()) > 0) return false;
  }
  return true;
}

TEST(DriverRunThreads, CyclesWakeTheWorkerSlotsAndTheOutputStageRunsOnTheDevice) {
  ThreadsEngine engine(4);  // slots 0, 1, 2 and 6 have threads
  ScopedAudioSystem audio;
  SlotRecorder rec;  // outlives the driver's workers
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  std::set<int> threaded;
  for (int s = 0; s < kProcessingSlots; ++s)
    if (d->workers[s].HasThread()) threaded.insert(s);
  EXPECT_EQ(threaded, (std::set<int>{0, 1, 2, 6}));
  d->render_hook = &SlotRecorder::Hook;
  d->render_context = &rec;
  ASSERT_EQ(d->Activate(), 0);
  // With four workers the plan uses stages 0 to 2; slot 3 has no thread.
  SpreadOverWorkerSlots(*d, {0, 1, 2, 3});
  d->StartPlayback(0);
  ASSERT_EQ(d->StartTransport(), 0);
  // The manual device runs its cycles on this thread; before the next one
  // the workers finish what the cycle woke them for, as they would within
  // a real device period.
  for (int i = 0; i < 150; ++i) {
    audio.null()->RunCycles(1);
    ASSERT_TRUE(WaitFor([&] { return WorkersIdle(*d); })) << "cycle " << i;
  }
  EXPECT_EQ(d->StopTransport(0), 0);
  DrainEngineWorkers(d.get());
  const std::set<int> off = rec.SlotsRunOff(std::this_thread::get_id());
  EXPECT_EQ(off, (std::set<int>{0, 1, 2}));  // slot 3 has no thread: inline
  EXPECT_TRUE(rec.Ran(3, std::this_thread::get_id()));
  EXPECT_TRUE(rec.Ran(7, std::this_thread::get_id()));
  EXPECT_EQ(d->output_overruns.load(), 0);
  EXPECT_TRUE(d->error_ring.Empty());
  // The slots kept their order: each one ahead of the next.
  for (int s = 1; s < kProcessingSlots; ++s)
    EXPECT_GE(SignedPosition(d->slots[s - 1].done.load()), SignedPosition(d->slots[s].done.load()));
}

TEST(DriverRunThreads, SynchronousModeProcessesEverySlotInline) {
  ThreadsEngine engine(8);
  ScopedAudioSystem audio;
  SlotRecorder rec;  // outlives the driver's workers
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  d->render_hook = &SlotRecorder::Hook;
  d->render_context = &rec;
  ASSERT_EQ(d->Activate(), 0);
  SpreadOverWorkerSlots(*d, {0, 1, 2, 3, 4, 5, 6});
  d->PrepareBackgroundRun();
  ASSERT_EQ(d->RenderOffline(nullptr, nullptr, 20000), 0);
  EXPECT_TRUE(rec.SlotsRunOff(std::this_thread::get_id()).empty());
  EXPECT_GE(d->output_position.load(), 20000u);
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

TEST(DriverRunThreads, TheOfflineDeviceRendersTheEngineIntoAWavFile) {
  ThreadsEngine engine(1);
  const std::filesystem::path dir =
      std::getenv("PDX_TEST_HOME") ? std::getenv("PDX_TEST_HOME") : "/tmp";
  const std::filesystem::path wav = dir / "engine-render.wav";
  ScopedAudioSystem audio;
  audio::OfflineDeviceConfig config;
  config.path = wav;
  config.sample_rate = 48000;
  config.output_channels = 2;
  config.frame_limit = 96000;  // two seconds
  auto offline = std::make_shared<audio::OfflineDevice>(config);
  audio.system().AddDevice(offline);
  EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  SetPreferenceDeviceName(prefs.OutputDeviceName, "Offline Render");
  SetPreferenceDeviceName(prefs.InputDeviceName, "");
  {
    SlotRecorder rec;  // outlives the driver's workers
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->output_device, offline->id());
    EXPECT_EQ(d->input_device, 0u);
    EXPECT_EQ(d->sample_rate, 48000);
    d->render_hook = &SlotRecorder::Hook;
    d->render_context = &rec;
    ASSERT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    ASSERT_EQ(d->StartTransport(), 0);
    ASSERT_TRUE(offline->WaitUntilFinished(30s));
    EXPECT_EQ(offline->FramesRendered(), 96000u);
    EXPECT_EQ(offline->LastStatus(), audio::kNoError);
    d->StopTransport(0);
  }
  ASSERT_TRUE(std::filesystem::exists(wav));
  bool checked = false;
  if (!FindTool("soxi").empty()) {
    EXPECT_EQ(RunTool("soxi -r '" + wav.string() + "'"), "48000");
    EXPECT_EQ(RunTool("soxi -c '" + wav.string() + "'"), "2");
    EXPECT_EQ(RunTool("soxi -s '" + wav.string() + "'"), "96000");
    checked = true;
  }
  if (!FindTool("python3").empty()) {
    const std::string script =
        "import sys, wave; w = wave.open(sys.argv[1]); d = w.readframes(w.getnframes()); "
        "print(w.getframerate(), w.getnchannels(), w.getnframes(), int(any(d)))";
    EXPECT_EQ(RunTool("python3 -c \"" + script + "\" '" + wav.string() + "'"), "48000 2 96000 1");
    checked = true;
  }
  if (!checked) GTEST_SKIP() << "neither soxi nor python3 is installed";
}

// A jackd with the dummy backend under a name of its own, for the scope.
class JackServer {
 public:
  explicit JackServer(std::string name) : name_(std::move(name)) {}
  ~JackServer() { Stop(); }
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

// True when the output stage lost a block; takes the waiting codes.
bool HasOverload(CAudioDriver& d) {
  bool found = d.output_overruns.load() != 0;
  while (auto c = d.error_ring.Peek()) {
    found = found || *c == engine_error::kSystemOverload;
    d.error_ring.Advance();
  }
  return found;
}

TEST(DriverRunThreads, RunsOnAJackServerAtItsRateAndBufferSize) {
  const std::string name = "pdxtest-" + std::to_string(::getpid()) + "-engine";
  JackServer server(name);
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
    RealtimeGlobals().Preferences.BufferSizeExponent = 0;  // asks 512; the server says 256
    audio::SystemConfig config;
    config.backend = audio::Backend::kJack;
    config.null.clocking = audio::NullClocking::kManual;
    config.jack.client_name = "pdx-engine-test";
    audio::System system(config);
    audio::ScopedSystem scope(system);
    SlotRecorder rec;  // outlives the driver's workers
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    auto jack = system.FindDevice(d->output_device);
    ASSERT_NE(jack, nullptr);
    EXPECT_EQ(jack->UID(), "pdx.jack." + name);
    EXPECT_EQ(d->device_buffer_size, 256u);
    EXPECT_EQ(d->sample_rate, 48000);
    EXPECT_EQ(d->count_words[2], 2);
    d->render_hook = &SlotRecorder::Hook;
    d->render_context = &rec;
    ASSERT_EQ(d->Activate(), 0);
    SpreadOverWorkerSlots(*d, {0, 1, 2});
    d->StartPlayback(0);
    ASSERT_EQ(d->StartTransport(), 0);
    // 375 cycles are 2 s of the server's clock; a loaded machine takes longer.
    EXPECT_TRUE(WaitFor([&] { return d->CycleCount() >= 375; }));
    EXPECT_EQ(d->StopTransport(0), 0);
    // Whether the server kept its deadlines depends on the machine's load
    // (the benchmarks measure the cycle's cost). What must hold: each xrun
    // the server reports, late and on its notification thread, becomes one
    // overload of the device.
    auto* jack_device = dynamic_cast<audio::JackDevice*>(jack.get());
    ASSERT_NE(jack_device, nullptr);
    EXPECT_TRUE(WaitFor([&] {
      system.WaitForNotifications();
      return jack_device->XrunCount() == jack_device->OverloadCount();
    }));
    HasOverload(*d);  // takes the waiting codes
    EXPECT_EQ(d->StopTransport(0), 0);
    d->Close();
  }
  server.Stop();
  ::unsetenv("JACK_DEFAULT_SERVER");
}

TEST(DriverRunThreads, AClockedNullDeviceRunsEverySlotOnItsWorker) {
  // 500 cycles (about 3 s of the device's clock); 10,000 with PDX_LONG_TESTS=1.
  // Whether the cycles keep their deadlines on this machine is measured by
  // the audio cycle benchmark, not asserted here.
  const char* long_tests = std::getenv("PDX_LONG_TESTS");
  const std::uint32_t cycles = long_tests && std::string(long_tests) == "1" ? 10000 : 500;
  ThreadsEngine engine(8);  // every slot up to 6 has a thread and looks ahead
  audio::NullDeviceConfig config;
  config.clocking = audio::NullClocking::kClocked;
  config.frames = 256;
  ScopedAudioSystem audio(config);
  SlotRecorder rec;  // outlives the driver's workers
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  d->render_hook = &SlotRecorder::Hook;
  d->render_context = &rec;
  ASSERT_EQ(d->Activate(), 0);
  SpreadOverWorkerSlots(*d, {0, 1, 2, 3, 4, 5, 6});
  d->StartPlayback(0);
  EXPECT_EQ(d->StartTransport(), 0);
  EXPECT_TRUE(WaitFor([&] { return d->CycleCount() >= cycles; }, 600s));
  d->StopTransport(0);
  EXPECT_EQ(rec.SlotsRunOff(std::this_thread::get_id()), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  HasOverload(*d);  // takes the waiting codes
}

// Holds slot 6 inside its block until released.
struct StuckSlotSix {
  std::atomic<bool> armed{false};
  std::atomic<bool> hold{true};
  std::atomic<bool> held{false};
  static void Hook(CAudioDriver*, MDStream*, int slot, std::uint32_t, std::uint32_t, std::uint32_t,
                   void* ctx) {
    auto* self = static_cast<StuckSlotSix*>(ctx);
    if (slot != 6 || !self->armed.load()) return;
    while (self->hold.load()) {
      self->held.store(true);
      std::this_thread::sleep_for(100us);
    }
  }
};

TEST(DriverRunThreads, AnOverloadedBackgroundRunIsResetOnce) {
  ThreadsEngine engine(8);  // slot 6 has a thread and one block of look-ahead
  ScopedAudioSystem audio;
  testing::ScopedDefaults defaults;
  defaults.Set("MD_TraceOverload", true);
  StuckSlotSix stuck;  // outlives the driver's workers
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  d->render_hook = &StuckSlotSix::Hook;
  d->render_context = &stuck;
  ASSERT_EQ(d->Activate(), 0);
  SpreadOverWorkerSlots(*d, {6});
  d->SetDeviceRunning(1);  // the device runs without the transport
  ASSERT_EQ(d->device_started.load(), 1);
  stuck.armed.store(true);
  // Slot 6 falls behind: the output stage loses blocks, and says so once.
  for (int i = 0; i < 40; ++i) {
    audio.null()->RunCycles(1);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(WaitFor([&] { return stuck.held.load(); }));
  EXPECT_GT(d->output_overruns.load(), 1);
  ASSERT_EQ(d->error_ring.Count(), 1);
  EXPECT_EQ(d->error_ring.Peek().value_or(0), -10011);
  stuck.hold.store(false);
  base::SystemLogCapture log;
  EXPECT_EQ(d->ServiceErrors(), -10011);
  EXPECT_EQ(log.Count("Audio engine overloaded, resetting"), 1);
  EXPECT_EQ(d->output_overruns.load(), 0);  // the restart primed the slots
  EXPECT_EQ(d->device_started.load(), 1);
  EXPECT_EQ(d->transport_state.load(), -1);
  // Running again, with the workers given the time a device period gives
  // them, nothing is lost.
  for (int i = 0; i < 40; ++i) {
    audio.null()->RunCycles(1);
    ASSERT_TRUE(WaitFor([&] { return WorkersIdle(*d); })) << "cycle " << i;
  }
  EXPECT_EQ(d->output_overruns.load(), 0);
  EXPECT_EQ(d->ServiceErrors(), 0);
  d->SetDeviceRunning(0);
}

}  // namespace
}  // namespace pdx
