// The clocked null device: its own real-time I/O thread sleeping to
// deadlines on the process clock.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/null_device.h"
#include "audio/system.h"
#include "audio_test_support.h"
#include "base/clock.h"
#include "base/realtime.h"

namespace pdx::audio {
namespace {

using testing::ListenerRecorder;

struct ThreadProbe {
  std::mutex mutex;
  std::vector<double> sample_times;
  std::thread::id thread;
  bool ftz = true;
  std::string name;
  static Status Proc(DeviceID, const AudioTimeStamp* now, const AudioBufferList*,
                     const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* client) {
    auto* self = static_cast<ThreadProbe*>(client);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    const bool ftz = base::DenormalsFlushToZero();
    std::lock_guard lock(self->mutex);
    if (self->sample_times.empty()) self->name = name;
    self->sample_times.push_back(now->mSampleTime);
    self->thread = std::this_thread::get_id();
    self->ftz = self->ftz && ftz;
    return kNoError;
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return sample_times.size();
  }
};

NullDeviceConfig Clocked(std::uint32_t frames) {
  NullDeviceConfig c;
  c.clocking = NullClocking::kClocked;
  c.sample_rate = 48000;
  c.frames = frames;
  return c;
}

TEST(NullClockedThreads, RunsOnItsOwnThreadAndStopsCleanly) {
  NullDevice device(Clocked(256));  // 5.3 ms cycles
  ThreadProbe probe;
  ASSERT_EQ(device.AddIOProc(&ThreadProbe::Proc, &probe), kNoError);
  ASSERT_EQ(device.Start(&ThreadProbe::Proc), kNoError);
  // 37 cycles are 200 ms of the device's clock; a loaded machine takes longer.
  EXPECT_TRUE(testing::WaitFor([&] { return probe.Count() >= 37; }));
  ASSERT_EQ(device.Stop(&ThreadProbe::Proc), kNoError);
  EXPECT_FALSE(device.IsRunning());
  const std::size_t ran = probe.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(probe.Count(), ran);  // nothing after Stop returned

  std::lock_guard lock(probe.mutex);
  EXPECT_GE(ran, 37u);
  for (std::size_t i = 0; i < probe.sample_times.size(); ++i)
    EXPECT_EQ(probe.sample_times[i], 256.0 * i);
  EXPECT_NE(probe.thread, std::this_thread::get_id());
  EXPECT_EQ(probe.name, "pdx-null-io");
  EXPECT_TRUE(probe.ftz);
  EXPECT_EQ(device.CycleCount(), ran);
}

TEST(NullClockedThreads, CyclesFollowTheProcessClockAndLateOnesAreOverloads) {
  base::ManualClock clock(1'000'000'000);
  base::ScopedClock scoped(clock);
  SystemConfig config;
  config.null_device = false;
  System system(config);
  auto device = std::make_shared<NullDevice>(Clocked(480));  // 10 ms cycles
  const DeviceID id = system.AddDevice(device);
  ListenerRecorder overloads;
  ASSERT_EQ(system.notifier().AddDeviceListener(id, kWildcardChannel, kWildcardSection,
                                                prop::kProcessorOverload, &ListenerRecorder::Device,
                                                &overloads),
            kNoError);
  ThreadProbe probe;
  ASSERT_EQ(device->AddIOProc(&ThreadProbe::Proc, &probe), kNoError);
  ASSERT_EQ(device->Start(&ThreadProbe::Proc), kNoError);

  auto wait_for = [&](std::size_t cycles) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((probe.Count() < cycles || clock.Sleepers() < 1) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  wait_for(1);  // the first cycle runs at once, then the thread sleeps
  EXPECT_EQ(probe.Count(), 1u);
  for (std::size_t i = 2; i <= 4; ++i) {
    clock.AdvanceMilliseconds(10);
    wait_for(i);
    EXPECT_EQ(probe.Count(), i);
  }
  EXPECT_EQ(device->OverloadCount(), 0u);

  // Waking 30 ms late: the cycle ends more than a buffer after its deadline.
  clock.AdvanceMilliseconds(30);
  wait_for(5);
  EXPECT_EQ(probe.Count(), 5u);
  EXPECT_EQ(device->OverloadCount(), 1u);
  // The missed cycles are not made up; the clock goes on from now.
  clock.AdvanceMilliseconds(10);
  wait_for(6);
  EXPECT_EQ(probe.Count(), 6u);
  EXPECT_EQ(device->OverloadCount(), 1u);

  ASSERT_EQ(device->Stop(&ThreadProbe::Proc), kNoError);
  system.WaitForNotifications();
  ASSERT_EQ(overloads.Calls().size(), 1u);
  EXPECT_EQ(overloads.Calls()[0].thread, system.notifier().ThreadId());
  std::lock_guard lock(probe.mutex);
  for (std::size_t i = 0; i < probe.sample_times.size(); ++i)
    EXPECT_EQ(probe.sample_times[i], 480.0 * i);
}

}  // namespace
}  // namespace pdx::audio
