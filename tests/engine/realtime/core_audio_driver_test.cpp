// The device-layer driver on the audio layer's null and fake devices:
// device choice, negotiation, channel counts, callbacks and transport.
#include "realtime/core_audio_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/system_log.h"
#include "realtime_test_support.h"

namespace pdx {
namespace {

using audio::FakeDevice;
using audio::MakeFakeInfo;
using testing::EngineTest;
using testing::ScopedAudioSystem;

// The null device's input: channel c carries 1000 (c + 1) + the position.
void RampInput(float* const* ch, std::uint32_t count, std::uint32_t frames,
               std::int64_t sample_time, void*) {
  for (std::uint32_t c = 0; c < count; ++c)
    for (std::uint32_t f = 0; f < frames; ++f)
      ch[c][f] = 1000.0f * static_cast<float>(c + 1) + static_cast<float>(sample_time + f);
}

// What reached the null device's outputs.
struct OutputTap {
  std::mutex mutex;
  std::vector<std::vector<float>> channels;
  static void Tap(const float* const* out, std::uint32_t count, std::uint32_t frames, std::int64_t,
                  void* ctx) {
    auto* self = static_cast<OutputTap*>(ctx);
    std::lock_guard lock(self->mutex);
    self->channels.resize(count);
    for (std::uint32_t c = 0; c < count; ++c)
      self->channels[c].insert(self->channels[c].end(), out[c], out[c] + frames);
  }
};

class CoreAudioDriverTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RealtimeGlobals().Preferences.BufferSizeExponent = -1;  // 256 frames
  }
  // Opens, activates and prepares play-back.
  void Prepare(CCoreAudioDriver& d) {
    ASSERT_EQ(d.Open(1), 0);
    ASSERT_EQ(d.Activate(), 0);
    d.StartPlayback(0);
    ASSERT_EQ(d.active.load(), 2);
  }
  void SetNames(const char* output, const char* input) {
    EnginePreferenceRecord& p = RealtimeGlobals().Preferences;
    SetPreferenceDeviceName(p.OutputDeviceName, output);
    SetPreferenceDeviceName(p.InputDeviceName, input);
  }
};

TEST_F(CoreAudioDriverTest, SystemDefaultOpensOnTheNullDeviceAndRunsCyclesInline) {
  ScopedAudioSystem audio;
  OutputTap tap;
  audio.null()->SetInputSource(&RampInput, nullptr);
  audio.null()->SetOutputTap(&OutputTap::Tap, &tap);
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  EXPECT_EQ(d->output_device, audio.null()->id());
  EXPECT_EQ(d->input_device, audio.null()->id());
  EXPECT_TRUE(d->output_follows_default);
  EXPECT_TRUE(d->input_follows_default);
  EXPECT_STREQ(d->output_device_name, "Null Audio Device");
  EXPECT_EQ(d->device_buffer_size, 256u);
  EXPECT_EQ(d->sample_rate, 44100);
  EXPECT_EQ(d->count_words[1], 2);
  EXPECT_EQ(d->count_words[2], 2);
  EXPECT_EQ(d->driver_type, 1);
  EXPECT_EQ(d->settings, RealtimeGlobals().Preferences.AudioSettings.data());
  EXPECT_FALSE(RealtimeGlobals().SeparateDevices);
  EXPECT_NE(d->duplex_record.input, nullptr);
  EXPECT_EQ(d->input_record.input, nullptr);
  // Every rate the null device offers, in its order.
  EXPECT_EQ(d->GetProperty(14), 4);
  EXPECT_EQ(d->GetSupportedSampleRate(1), 48000);

  d->render_hook = &testing::ConstantOutputStage;
  ASSERT_EQ(d->StartTransport(), 0);
  EXPECT_TRUE(d->IsRunning());
  // The manual device runs cycles back to back, far faster than real time:
  // let the disk task keep up between them as it does at the real pace.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(audio.null()->RunCycles(1), 1);
    d->task_service.WaitIdle();
  }
  EXPECT_EQ(d->CycleCount(), 300u);
  EXPECT_EQ(d->output_position.load(), 300u * 256u);
  EXPECT_EQ(d->output_counter.load(), 300u * 256u);
  // The device input is in the input rings at its position.
  MDStream* in1 = d->FindStream(kStreamInput, 1);
  EXPECT_EQ(in1->ring->ring_next->planes[0][70000 - 65536], 2000.0f + 70000.0f);
  EXPECT_EQ(in1->ring->planes[0][100], 2000.0f + 100.0f);
  // The output stage reached the device.
  {
    std::lock_guard lock(tap.mutex);
    ASSERT_EQ(tap.channels.size(), 2u);
    ASSERT_EQ(tap.channels[1].size(), 300u * 256u);
    EXPECT_EQ(tap.channels[0][0], 0.25f);
    EXPECT_EQ(tap.channels[1][300 * 256 - 1], 0.25f);
  }
  EXPECT_EQ(d->StopTransport(0), 0);
  EXPECT_FALSE(d->IsRunning());
  EXPECT_EQ(audio.null()->RunCycles(5), 5);  // the hardware runs on ...
  EXPECT_EQ(d->CycleCount(), 300u);          // ... without the callback
  EXPECT_TRUE(d->error_ring.Empty()) << "first error " << d->error_ring.Peek().value_or(0);
}

TEST_F(CoreAudioDriverTest, ChannelCountsAreLimited) {
  struct Case {
    std::vector<std::uint32_t> in, out;
    std::int32_t inputs, outputs;
  };
  const std::vector<Case> cases = {
      {{1}, {2}, 2, 2},  // a mono input opens as two
      {{200}, {100, 100}, 128, 128},
      {{2, 2, 2}, {4, 4}, 6, 8},  // summed over the streams
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs);
    ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
    audio::DeviceInfo info = MakeFakeInfo("Box", "uid.box", c.in, c.out);
    info.frame_size = 256;
    auto dev = std::make_shared<FakeDevice>(info);
    audio.system().AddDevice(dev);
    BuildAudioDeviceList();
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->count_words[1], c.inputs);
    EXPECT_EQ(d->count_words[2], c.outputs);
    int outputs = 0;
    for (MDStream* s = d->FirstStream(kStreamOutput); s; s = s->next_of_kind) ++outputs;
    EXPECT_EQ(outputs, c.outputs);
  }
}

TEST_F(CoreAudioDriverTest, AMonoInputFeedsBothInputStreams) {
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  audio::DeviceInfo info = MakeFakeInfo("Mono", "uid.mono", {1}, {2});
  info.frame_size = 256;
  auto dev = std::make_shared<FakeDevice>(info);
  audio.system().AddDevice(dev);
  dev->SetInputSource(&RampInput, nullptr);
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  ASSERT_EQ(d->StartTransport(), 0);
  dev->RunCycles(2);
  EXPECT_EQ(d->FindStream(kStreamInput, 0)->ring->planes[0][300], 1300.0f);
  EXPECT_EQ(d->FindStream(kStreamInput, 1)->ring->planes[0][300], 1300.0f);
}

TEST_F(CoreAudioDriverTest, NoOutputDeviceAtAllOrNoOutputChannels) {
  {
    ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    EXPECT_EQ(d->Open(1), -10202);
    SetNames("", "");
    EXPECT_EQ(d->Open(1), -10201);
  }
  // A device whose stream configuration reports no output channels.
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  auto dev = std::make_shared<FakeDevice>(MakeFakeInfo("Silent", "uid.silent", {}, {2}));
  dev->SetPropertyHandler(audio::prop::kStreamConfiguration, [](audio::PropertyRequest& r) {
    if (r.is_input) return std::optional<audio::Status>{};
    std::uint32_t n = 0;
    if (r.op == audio::PropertyRequest::Op::kInfo) {
      *r.size = sizeof n;
    } else {
      std::memcpy(r.data, &n, sizeof n);
      *r.size = sizeof n;
    }
    return std::optional<audio::Status>{audio::kNoError};
  });
  audio.system().AddDevice(dev);
  BuildAudioDeviceList();
  SetNames("Silent", "");
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  EXPECT_EQ(d->Open(1), -2);
}

TEST_F(CoreAudioDriverTest, TheNamedDeviceAndTheBuiltInFallback) {
  ScopedAudioSystem audio;
  auto usb = std::make_shared<FakeDevice>(MakeFakeInfo("USB Box", "uid.usb", {2}, {2}));
  audio.system().AddDevice(usb);
  SetNames("USB Box", "USB Box");
  {
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->output_device, usb->id());
    EXPECT_FALSE(d->output_follows_default);
  }
  // A name that is not there opens the built-in (null) device.
  SetNames("Gone Interface", "Gone Interface");
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  EXPECT_EQ(d->output_device, audio.null()->id());
  EXPECT_EQ(d->input_device, audio.null()->id());
  EXPECT_FALSE(d->output_follows_default);
}

TEST_F(CoreAudioDriverTest, SeparateInputAndOutputDevicesGetTheirOwnCallbacks) {
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  audio::DeviceInfo out_info = MakeFakeInfo("Speakers", "uid.spk", {}, {2});
  audio::DeviceInfo in_info = MakeFakeInfo("Microphone", "uid.mic", {2}, {});
  auto out = std::make_shared<FakeDevice>(out_info);
  auto in = std::make_shared<FakeDevice>(in_info);
  audio.system().AddDevice(out);
  audio.system().AddDevice(in);
  in->SetInputSource(&RampInput, nullptr);
  SetNames("Speakers", "Microphone");
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  EXPECT_EQ(d->output_device, out->id());
  EXPECT_EQ(d->input_device, in->id());
  EXPECT_TRUE(RealtimeGlobals().SeparateDevices);
  EXPECT_EQ(d->duplex_record.output, nullptr);
  ASSERT_NE(d->input_record.input, nullptr);
  ASSERT_NE(d->output_record.output, nullptr);
  // Each callback is registered on its own device only.
  EXPECT_EQ(AudioDeviceAddIOProc(out->id(), &CCoreAudioDriver::OutputIOProc, nullptr),
            kAudioHardwareIllegalOperationError);
  EXPECT_EQ(AudioDeviceAddIOProc(in->id(), &CCoreAudioDriver::InputIOProc, nullptr),
            kAudioHardwareIllegalOperationError);
  ASSERT_EQ(d->StartTransport(), 0);
  // An input counter still before the run's start only advances.
  d->input_counter.store(0u - 256u);
  in->RunCycles(1);
  EXPECT_EQ(d->input_counter.load(), 0u);
  EXPECT_EQ(d->CycleCount(), 0u);
  in->RunCycles(2);
  out->RunCycles(3);
  EXPECT_EQ(d->CycleCount(), 5u);
  EXPECT_EQ(d->input_position.load(), 512u);
  EXPECT_EQ(d->output_position.load(), 768u);
  // The skipped cycle's frames never reach the ring: it starts with the
  // device's second cycle.
  EXPECT_EQ(d->FindStream(kStreamInput, 0)->ring->planes[0][300], 1000.0f + 256 + 300);
  EXPECT_EQ(d->Close(), 0);
  // The callbacks are gone with the close.
  EXPECT_EQ(AudioDeviceAddIOProc(out->id(), &CCoreAudioDriver::OutputIOProc, nullptr),
            kAudioHardwareNoError);
  AudioDeviceRemoveIOProc(out->id(), &CCoreAudioDriver::OutputIOProc);
}

TEST_F(CoreAudioDriverTest, AnOutputOnlyDeviceHasNoInputCallback) {
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  auto out = std::make_shared<FakeDevice>(MakeFakeInfo("Speakers", "uid.spk", {}, {2}));
  audio.system().AddDevice(out);
  SetNames("Speakers", "");
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  EXPECT_EQ(d->input_device, 0u);
  EXPECT_EQ(d->input_record.input, nullptr);
  EXPECT_EQ(d->count_words[1], 0);
  EXPECT_EQ(d->GetProperty(18), 0);
}

TEST_F(CoreAudioDriverTest, AnInputThatKeepsReportingNoChannelsIsAskedThreeTimes) {
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  auto dev = std::make_shared<FakeDevice>(MakeFakeInfo("Flaky", "uid.flaky", {2}, {2}));
  dev->SetPropertyHandler(audio::prop::kStreamConfiguration, [](audio::PropertyRequest& r) {
    if (!r.is_input) return std::optional<audio::Status>{};
    std::uint32_t n = 0;
    if (r.op == audio::PropertyRequest::Op::kGet) std::memcpy(r.data, &n, sizeof n);
    *r.size = sizeof n;
    return std::optional<audio::Status>{audio::kNoError};
  });
  audio.system().AddDevice(dev);
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  EXPECT_EQ(d->GetProperty(18), 0);
  EXPECT_EQ(d->count_words[1], 0);
}

TEST_F(CoreAudioDriverTest, NegotiationSetsTheRicherFormatOrOnlyTheNominalRate) {
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  audio::DeviceInfo info = MakeFakeInfo("Wide", "uid.wide", {}, {2});
  info.output.streams[0].channel_options = {6};
  info.sample_rates = {{44100, 44100}, {48000, 48000}};
  info.nominal_rate = 48000;
  auto wide = std::make_shared<FakeDevice>(info);
  audio.system().AddDevice(wide);
  SetNames("Wide", "");
  {
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->sample_rate, 48000);                          // the current rate is kept
    EXPECT_EQ(wide->Channels(audio::Direction::kOutput), 6u);  // the most channels at it
    EXPECT_EQ(d->count_words[2], 6);
  }
  // No current format and only a continuous range: the nominal rate alone.
  audio::DeviceInfo cont = MakeFakeInfo("Continuous", "uid.cont", {}, {2});
  cont.sample_rates = {{8000, 96000}};
  cont.nominal_rate = 32000;
  auto dev = std::make_shared<FakeDevice>(cont);
  dev->FailReads(audio::prop::kStreamFormat, 2);
  audio.system().AddDevice(dev);
  BuildAudioDeviceList();
  SetNames("Continuous", "");
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  EXPECT_EQ(dev->NominalRate(), 44100.0);
  EXPECT_EQ(d->sample_rate, 44100);
  EXPECT_EQ(d->GetProperty(14), 1);  // no fixed rate offered: 44100 alone
  EXPECT_EQ(d->GetSupportedSampleRate(0), 44100);
}

TEST_F(CoreAudioDriverTest, SupportedRatesAreThoseBothDirectionsOffer) {
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};
  audio::DeviceInfo out_info = MakeFakeInfo("Out", "uid.out", {}, {2});
  out_info.sample_rates = {{44100, 44100}, {48000, 48000}, {96000, 96000}, {8000, 8000}};
  out_info.nominal_rate = 44100;
  audio::DeviceInfo in_info = MakeFakeInfo("In", "uid.in", {2}, {});
  in_info.sample_rates = {{48000, 48000}, {96000, 96000}, {44100, 44100}};
  in_info.nominal_rate = 44100;
  audio.system().AddDevice(std::make_shared<FakeDevice>(out_info));
  audio.system().AddDevice(std::make_shared<FakeDevice>(in_info));
  SetNames("Out", "In");
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  // In the order the output listed them; 8000 is below 22050.
  ASSERT_EQ(d->GetProperty(14), 3);
  EXPECT_EQ(d->GetSupportedSampleRate(0), 44100);
  EXPECT_EQ(d->GetSupportedSampleRate(1), 48000);
  EXPECT_EQ(d->GetSupportedSampleRate(2), 96000);
  EXPECT_EQ(d->GetSupportedSampleRate(3), 96000);  // beyond the list: the fixed table
}

TEST_F(CoreAudioDriverTest, BufferSizeFollowsThePreferenceWithinTheDeviceRange) {
  struct Case {
    std::int8_t exponent;
    std::uint32_t frames;
  };
  for (const Case& c : {Case{-1, 256}, Case{1, 1024}, Case{-6, 16}, Case{4, 4096}, Case{-9, 16}}) {
    SCOPED_TRACE(int(c.exponent));
    ScopedAudioSystem audio;
    RealtimeGlobals().Preferences.BufferSizeExponent = c.exponent;
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->device_buffer_size, c.frames);
    EXPECT_EQ(audio.null()->FrameSize(), c.frames);
  }
}

TEST_F(CoreAudioDriverTest, CallbacksRefuseReentryAndStaySilentWhenStopped) {
  ScopedAudioSystem audio;
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  ASSERT_EQ(d->StartTransport(), 0);
  audio.null()->RunCycles(2);
  // A second entry while one is inside.
  d->duplex_entries.store(1);
  audio.null()->RunCycles(1);
  d->duplex_entries.store(0);
  EXPECT_EQ(d->CycleCount(), 2u);
  EXPECT_EQ(d->error_ring.Peek().value_or(0), -10012);
  // The stop flag silences every callback.
  d->stop_flag.store(true);
  const std::uint32_t counter = d->output_counter.load();
  audio.null()->RunCycles(3);
  EXPECT_EQ(d->CycleCount(), 2u);
  EXPECT_EQ(d->output_counter.load(), counter);
}

TEST_F(CoreAudioDriverTest, DevicePositionGrowsWithTheHostClockBetweenCallbacks) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  ScopedAudioSystem audio;
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  EXPECT_EQ(d->GetDevicePosition(), 0);  // transport stopped
  ASSERT_EQ(d->StartTransport(), 0);
  EXPECT_EQ(d->GetDevicePosition(), 0);  // counter 0 right after the start
  audio.null()->RunCycles(4);
  // 4 cycles counted; the position lags one buffer behind the counter.
  EXPECT_EQ(d->GetDevicePosition(), 3 * 256);
  clock.Advance(base::MicrosecondsToHostTime(2000));  // 2 ms: 88 frames
  EXPECT_EQ(d->GetDevicePosition(), 3 * 256 + 88);
  d->SetPositionOffset(1000);
  EXPECT_EQ(d->GetPosition(), 3 * 256 + 88 + 1000);
  // Stopping continues from the stop point.
  EXPECT_EQ(d->StopTransport(0), 0);
  EXPECT_EQ(d->position_offset, 3 * 256 + 88 + 1000);
  EXPECT_EQ(d->previous_position_offset, 1000);
  EXPECT_EQ(d->GetPosition(), 3 * 256 + 88 + 1000);
}

TEST_F(CoreAudioDriverTest, SetSampleRateChangesTheDeviceOnlyWhenItDiffers) {
  ScopedAudioSystem audio;
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  ASSERT_EQ(d->StartTransport(), 0);
  // The rate the device has already: no stop and no settling delay.
  std::int32_t status = -1;
  EXPECT_TRUE(testing::ReturnsUnderAStoppedClock([&] { status = d->SetSampleRate(44100); }));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(audio.null()->RunCycles(2), 2);
  EXPECT_EQ(d->CycleCount(), 2u);  // the callbacks were started again
  EXPECT_EQ(d->SetSampleRate(48000), 0);
  EXPECT_EQ(audio.null()->NominalRate(), 48000.0);
  EXPECT_EQ(d->sample_rate, 48000);
  EXPECT_EQ(d->nominal_sample_rate, 48000);
  // A rate the device refuses is reported.
  EXPECT_NE(d->SetSampleRate(12345), 0);
}

TEST_F(CoreAudioDriverTest, BackgroundRunKeepsTheCallbacksWithoutTheTransport) {
  ScopedAudioSystem audio;
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  Prepare(*d);
  d->SetDeviceRunning(1);
  EXPECT_EQ(d->device_started.load(), 1);
  EXPECT_EQ(d->transport_state.load(), -1);
  audio.null()->RunCycles(3);
  EXPECT_EQ(d->CycleCount(), 3u);
  // The transport starts and stops; the callbacks go on in background run.
  d->StartPlayback(0);  // stops the device and prepares play-back
  EXPECT_EQ(d->device_started.load(), -1);
  ASSERT_EQ(d->StartTransport(), 0);
  EXPECT_EQ(d->transport_state.load(), 1);
  audio.null()->RunCycles(2);
  EXPECT_EQ(d->StopTransport(0), 0);
  EXPECT_EQ(d->transport_state.load(), -1);
  EXPECT_EQ(d->device_started.load(), 1);
  const std::uint32_t cycles = d->CycleCount();
  audio.null()->RunCycles(2);
  EXPECT_EQ(d->CycleCount(), cycles + 2);
  d->SetDeviceRunning(0);
  EXPECT_EQ(d->transport_state.load(), 0);
  EXPECT_EQ(d->device_started.load(), 0);
  audio.null()->RunCycles(2);
  EXPECT_EQ(d->CycleCount(), cycles + 2);
}

// The listeners run on the audio layer's notification thread.
class CoreAudioDriverThreads : public CoreAudioDriverTest {};

TEST_F(CoreAudioDriverThreads, ListenersRecordHardwareAndDeviceChanges) {
  ScopedAudioSystem audio;
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  ASSERT_EQ(d->Open(1), 0);
  audio::DeviceInfo info = MakeFakeInfo("New", "uid.new", {2}, {2});
  info.input.can_be_default = info.output.can_be_default = false;  // no default change
  audio.system().AddDevice(std::make_shared<FakeDevice>(info));
  audio.system().WaitForNotifications();
  EXPECT_EQ(d->pending_hardware_change.load(), audio::hw::kDevices);
  audio.null()->ReportOverload();
  audio.null()->NotifyPropertyChanged(audio::prop::kStreamConfiguration);  // not recorded
  audio.system().WaitForNotifications();
  ASSERT_EQ(d->notifications.write.load(), 1);
  EXPECT_EQ(d->notifications.slots[0].property, audio::prop::kProcessorOverload);
  d->Close();
  // After the close nothing more is recorded.
  audio.null()->ReportOverload();
  audio.system().WaitForNotifications();
  EXPECT_EQ(d->notifications.write.load(), 1);
}

}  // namespace
}  // namespace pdx
