// The ALSA backend. CI machines have no sound card (/dev/snd is absent):
// there the enumeration must come back empty; with a card, the first
// device is opened and run briefly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/alsa_device.h"
#include "audio/system.h"
#include "audio_test_support.h"

namespace pdx::audio {
namespace {

bool HaveSoundCards() {
  return std::filesystem::exists("/dev/snd");
}

TEST(AlsaDevices, NoCardsGiveNoDevices) {
  if (HaveSoundCards()) GTEST_SKIP() << "this machine has sound cards";
  EXPECT_TRUE(EnumerateAlsaDevices({}).empty());
  EXPECT_FALSE(ProbeAlsaPcm("hw:0,0", false).present);
}

TEST(AlsaDeviceThreads, TheFirstCardOpensAndRuns) {
  if (!HaveSoundCards()) GTEST_SKIP() << "no sound card";
  SystemConfig config;
  config.backend = Backend::kAlsa;
  config.null.clocking = NullClocking::kManual;
  System system(config);
  std::shared_ptr<Device> device;
  for (DeviceID id : system.Devices()) {
    auto d = system.FindDevice(id);
    if (d->UID().rfind("alsa:", 0) == 0 && d->Channels(Direction::kOutput) > 0) {
      device = d;
      break;
    }
  }
  if (!device) GTEST_SKIP() << "no playback PCM";
  testing::ProcRecorder rec;
  ASSERT_EQ(device->AddIOProc(&testing::ProcRecorder::Proc, &rec), kNoError);
  const Status st = device->Start(&testing::ProcRecorder::Proc);
  if (st != kNoError) GTEST_SKIP() << "the card is busy or refuses its own configuration";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(device->Stop(&testing::ProcRecorder::Proc), kNoError);
  EXPECT_GT(rec.Count(), 0u);
  const auto calls = rec.Calls();
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].now.mSampleTime, static_cast<double>(device->FrameSize()) * i);
}

}  // namespace
}  // namespace pdx::audio
