// The JACK backend against a real server: the test starts `jackd` with its
// dummy driver under a name of its own, and stops it again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_device.h"
#include "audio/system.h"
#include "audio_test_support.h"
#include "base/realtime.h"

extern char** environ;

namespace pdx::audio {
namespace {

using testing::ListenerRecorder;
using testing::WaitFor;

std::string FindInPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + tool;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// A jackd with the dummy driver, alive for the scope.
class JackServer {
 public:
  explicit JackServer(std::string name) : name_(std::move(name)) {}
  ~JackServer() { Stop(); }

  bool Start() {
    const std::string jackd = FindInPath("jackd");
    if (jackd.empty()) return false;
    std::vector<std::string> args = {jackd, "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.emplace_back("JACK_NO_AUDIO_RESERVATION=1");
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int err = posix_spawn(&pid_, jackd.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) pid_ = -1;
    return pid_ > 0;
  }

  // Terminates the server and reaps it (killing it when it lingers), and
  // removes the shared-memory files a server stopped under its clients
  // leaves behind.
  void Stop() {
    if (pid_ <= 0) return;
    Terminate();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
      if (e.path().filename().string().find("_" + name_ + "_") != std::string::npos)
        std::filesystem::remove(e.path(), ec);
    }
  }

 private:
  void Terminate() {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 public:
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

// Records each cycle into storage reserved up front: the I/O proc runs on
// the server's real-time thread and must not allocate.
struct Probe {
  static constexpr std::size_t kCapacity = 1 << 16;
  Probe() {
    sample_times.reserve(kCapacity);
    bytes.reserve(kCapacity);
  }
  std::mutex mutex;
  std::vector<double> sample_times;
  std::vector<std::uint32_t> bytes;
  std::thread::id thread;
  bool ftz = true;
  static Status Proc(DeviceID, const AudioTimeStamp* now, const AudioBufferList* in,
                     const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*,
                     void* client) {
    auto* self = static_cast<Probe*>(client);
    // A quiet tone out, to pass through the server.
    auto* p = static_cast<float*>(out->mBuffers[0].mData);
    for (std::uint32_t i = 0; i < out->mBuffers[0].mDataByteSize / 4; ++i) p[i] = 0.01f;
    const bool ftz = base::DenormalsFlushToZero();
    std::lock_guard lock(self->mutex);
    if (self->sample_times.size() < kCapacity) {
      self->sample_times.push_back(now->mSampleTime);
      self->bytes.push_back(in->mNumberBuffers ? in->mBuffers[0].mDataByteSize : 0);
    }
    self->thread = std::this_thread::get_id();
    self->ftz = self->ftz && ftz;
    return kNoError;
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return sample_times.size();
  }
};

TEST(JackDeviceThreads, RunsOnADummyServerAndGoesAwayWithIt) {
  const std::string name = "pdxtest-" + std::to_string(::getpid());
  JackServer server(name);
  if (!server.Start()) GTEST_SKIP() << "jackd is not installed";
  ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  // Wait for the server to take clients.
  std::shared_ptr<JackDevice> probe;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (!probe && std::chrono::steady_clock::now() < until && server.Running()) {
    probe = JackDevice::Connect({});
    if (!probe) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!probe) {
    ::unsetenv("JACK_DEFAULT_SERVER");
    GTEST_SKIP() << "jackd did not start";
  }
  probe.reset();

  SystemConfig config;
  config.backend = Backend::kJack;
  config.null.clocking = NullClocking::kManual;
  config.jack.client_name = "pdx-test";
  System system(config);
  auto device = std::dynamic_pointer_cast<JackDevice>(system.FindDeviceByUID("pdx.jack." + name));
  ASSERT_NE(device, nullptr);
  const DeviceID id = device->id();
  EXPECT_EQ(device->Name(), "JACK (" + name + ")");
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), id);  // before the null device
  EXPECT_EQ(device->NominalRate(), 48000.0);
  EXPECT_EQ(device->FrameSize(), 256u);
  EXPECT_EQ(device->Channels(Direction::kOutput), 2u);
  EXPECT_EQ(device->Channels(Direction::kInput), 2u);
  // The server decides rate and buffer size.
  EXPECT_EQ(device->Set(prop::kNominalSampleRate, false, 44100.0), kUnsupportedFormatError);
  EXPECT_EQ(device->Set<std::uint32_t>(prop::kBufferFrameSize, false, 512), kIllegalOperationError);
  EXPECT_EQ(device->Set<std::uint32_t>(prop::kBufferFrameSize, false, 256), kNoError);

  ListenerRecorder overloads, hardware;
  ASSERT_EQ(system.notifier().AddDeviceListener(id, kWildcardChannel, kWildcardSection,
                                                prop::kProcessorOverload, &ListenerRecorder::Device,
                                                &overloads),
            kNoError);
  ASSERT_EQ(
      system.notifier().AddHardwareListener(hw::kDevices, &ListenerRecorder::Hardware, &hardware),
      kNoError);

  Probe p;
  ASSERT_EQ(device->AddIOProc(&Probe::Proc, &p), kNoError);
  ASSERT_EQ(device->Start(&Probe::Proc), kNoError);
  // 375 cycles are 2 s of the server's clock; a loaded machine takes longer.
  EXPECT_TRUE(WaitFor([&] { return p.Count() >= 375; }));
  ASSERT_EQ(device->Stop(&Probe::Proc), kNoError);
  {
    std::lock_guard lock(p.mutex);
    for (std::size_t i = 0; i < p.sample_times.size(); ++i) ASSERT_EQ(p.sample_times[i], 256.0 * i);
    for (std::uint32_t b : p.bytes) ASSERT_EQ(b, 256u * 8);
    EXPECT_NE(p.thread, std::this_thread::get_id());
    EXPECT_TRUE(p.ftz);
  }
  // The server reports xruns on its notification thread, late and apart
  // from the cycles, and a loaded machine may well have caused some: with
  // the device stopped, wait until each counted xrun has become an overload
  // and each overload has reached the listener or was counted as dropped.
  const auto settled = [&] {
    system.WaitForNotifications();
    const std::uint64_t overload_count = device->OverloadCount();
    const std::size_t heard = overloads.Calls().size();
    return device->XrunCount() == overload_count && heard <= overload_count &&
           heard + system.notifier().DroppedRealtimeEvents() >= overload_count;
  };
  EXPECT_TRUE(WaitFor(settled));
  EXPECT_EQ(device->XrunCount(), device->OverloadCount());
  // The dropped count covers every real-time event, not only overloads.
  EXPECT_LE(overloads.Calls().size(), device->OverloadCount());
  EXPECT_GE(overloads.Calls().size() + system.notifier().DroppedRealtimeEvents(),
            device->OverloadCount());

  // The server goes: the device is unplugged.
  server.Stop();
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (system.FindDevice(id) && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(system.FindDevice(id), nullptr);
  // The device list's change reaches the listener on the notification thread.
  EXPECT_TRUE(WaitFor([&] {
    system.WaitForNotifications();
    return !hardware.Calls().empty();
  }));
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), system.null_device()->id());
}

}  // namespace
}  // namespace pdx::audio
