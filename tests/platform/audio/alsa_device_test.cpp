// The ALSA backend. CI machines have no sound card (/dev/snd is absent):
// there the enumeration must come back empty; with a card, the first
// device is opened and run briefly. Every machine runs the backend on
// alsa-lib's "null" PCM, which needs neither a card nor a kernel module:
// it takes any format and never makes the I/O thread wait.
#include <gtest/gtest.h>

#include <cerrno>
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

// A running device whose card is pulled out gets errors other than an xrun
// or a suspend; those stop its I/O thread and remove the device, where an
// xrun or a suspend is recovered and the stream goes on.
TEST(AlsaDevices, OnlyErrorsOtherThanXrunOrSuspendMeanTheDeviceIsGone) {
  struct Case {
    int err;
    bool gone;
  };
  for (const Case c :
       {Case{-EPIPE, false}, Case{-ESTRPIPE, false}, Case{-EAGAIN, false}, Case{-EINTR, false},
        Case{0, false}, Case{-ENODEV, true}, Case{-EBADFD, true}, Case{-EIO, true}}) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(AlsaErrorMeansDeviceGone(c.err), c.gone);
  }
}

TEST(AlsaDeviceThreads, TheNullPcmNegotiatesRunsCyclesAndStops) {
  SystemConfig config;
  config.backend = Backend::kAlsa;
  config.null.clocking = NullClocking::kManual;
  config.alsa.pcms = {"null", "pdx-no-such-pcm"};
  System system(config);
  std::shared_ptr<Device> device;
  for (DeviceID id : system.Devices()) {
    auto d = system.FindDevice(id);
    EXPECT_NE(d->UID(), "alsa:pdx-no-such-pcm");  // a PCM that does not open is no device
    if (d->UID() == "alsa:null") device = d;
  }
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Name(), "ALSA null");
  EXPECT_EQ(device->Channels(Direction::kOutput), 2u);
  EXPECT_EQ(device->Channels(Direction::kInput), 2u);
  EXPECT_EQ(device->NominalRate(), 44100.0);  // preferred over 48 kHz
  EXPECT_EQ(device->FrameSize(), 512u);
  // Rate and period are negotiated with the PCM when the device starts.
  ASSERT_EQ(device->Set(prop::kNominalSampleRate, false, 48000.0), kNoError);
  ASSERT_EQ(device->Set<std::uint32_t>(prop::kBufferFrameSize, false, 256), kNoError);
  EXPECT_EQ(device->NominalRate(), 48000.0);
  EXPECT_EQ(device->FrameSize(), 256u);

  testing::ProcRecorder rec;
  rec.calls.reserve(1 << 16);
  ASSERT_EQ(device->AddIOProc(&testing::ProcRecorder::Proc, &rec), kNoError);
  ASSERT_EQ(device->Start(&testing::ProcRecorder::Proc), kNoError);
  EXPECT_TRUE(device->IsRunning());
  EXPECT_TRUE(testing::WaitFor([&] { return rec.Count() >= 50; }));
  ASSERT_EQ(device->Stop(&testing::ProcRecorder::Proc), kNoError);
  EXPECT_FALSE(device->IsRunning());
  const std::size_t ran = rec.Count();
  EXPECT_GE(ran, 50u);
  const auto calls = rec.Calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    const testing::CycleCall& c = calls[i];
    ASSERT_EQ(c.now.mSampleTime, 256.0 * static_cast<double>(i));
    ASSERT_EQ(c.output_buffers, 1u);
    ASSERT_EQ(c.output_bytes[0], 256u * 2 * 4);  // two float channels
    ASSERT_EQ(c.input_bytes.size(), 1u);
    ASSERT_EQ(c.input_bytes[0], 256u * 2 * 4);
    ASSERT_EQ(c.input_first[0], 0.0f);  // the null PCM captures silence
    ASSERT_NE(c.thread, std::this_thread::get_id());
  }
  // It starts again after a stop.
  ASSERT_EQ(device->Start(&testing::ProcRecorder::Proc), kNoError);
  EXPECT_TRUE(testing::WaitFor([&] { return rec.Count() >= ran + 10; }));
  ASSERT_EQ(device->Stop(&testing::ProcRecorder::Proc), kNoError);
  const std::size_t stopped = rec.Count();
  EXPECT_EQ(device->OverloadCount(), 0u);  // the null PCM never runs late
  EXPECT_EQ(rec.Count(), stopped);         // nothing after Stop returned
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
  EXPECT_TRUE(testing::WaitFor([&] { return rec.Count() > 0; }));
  ASSERT_EQ(device->Stop(&testing::ProcRecorder::Proc), kNoError);
  EXPECT_GT(rec.Count(), 0u);
  const auto calls = rec.Calls();
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].now.mSampleTime, static_cast<double>(device->FrameSize()) * i);
}

}  // namespace
}  // namespace pdx::audio
