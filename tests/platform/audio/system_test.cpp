// The audio system: device registry, defaults, hot-plug and the delivery of
// property listeners on the one notification thread. Every system runs a
// notification thread, hence the Threads suites.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/compat/audio_hardware.h"
#include "audio/fake_device.h"
#include "audio/system.h"
#include "audio_test_support.h"

namespace pdx::audio {
namespace {

using testing::ListenerCall;
using testing::ListenerRecorder;
using testing::ProcRecorder;

SystemConfig ManualConfig() {
  SystemConfig c;
  c.null.clocking = NullClocking::kManual;
  return c;
}

std::shared_ptr<FakeDevice> Fake(const char* name, const char* uid, std::vector<std::uint32_t> in,
                                 std::vector<std::uint32_t> out, int priority = 10) {
  DeviceInfo info = MakeFakeInfo(name, uid, std::move(in), std::move(out));
  info.default_priority = priority;
  return std::make_shared<FakeDevice>(info);
}

TEST(AudioSystemThreads, TheNullDeviceIsTheDefaultWhereNothingElseIs) {
  System system(ManualConfig());
  ScopedSystem scope(system);
  ASSERT_EQ(system.Devices().size(), 1u);
  const DeviceID null = system.Devices()[0];
  EXPECT_EQ(system.null_device()->id(), null);
  for (PropertyID p :
       {hw::kDefaultOutputDevice, hw::kDefaultInputDevice, hw::kDefaultSystemOutputDevice}) {
    AudioDeviceID id = 0;
    std::uint32_t size = sizeof id;
    ASSERT_EQ(AudioHardwareGetProperty(p, &size, &id), kNoError);
    EXPECT_EQ(id, null);
  }
  EXPECT_EQ(system.SystemDefaultDeviceName(Direction::kOutput), "Null Audio Device");
  EXPECT_EQ(system.FindDeviceByName(kSystemDefaultName, Direction::kInput)->id(), null);
  EXPECT_EQ(system.FindDeviceByName("Null Audio Device", Direction::kOutput)->id(), null);
  EXPECT_EQ(system.FindDeviceByUID("pdx.null")->id(), null);
  std::uint32_t tran = 0;
  ASSERT_EQ(system.FindDevice(null)->Get(prop::kTransportType, false, &tran), kNoError);
  EXPECT_EQ(tran, transport::kBuiltIn);

  SystemConfig none = ManualConfig();
  none.null_device = false;
  System empty(none);
  EXPECT_TRUE(empty.Devices().empty());
  EXPECT_EQ(empty.DefaultDevice(DefaultKind::kOutput), kNoDevice);
  EXPECT_EQ(empty.FindDeviceByName(kSystemDefaultName, Direction::kOutput), nullptr);
  EXPECT_EQ(empty.SystemDefaultDeviceName(Direction::kOutput), "");
}

TEST(AudioSystemThreads, PluggingAndUnpluggingFireListenersOnTheNotificationThread) {
  System system(ManualConfig());
  ScopedSystem scope(system);
  const DeviceID null = system.Devices()[0];
  ListenerRecorder hardware;
  ASSERT_EQ(
      AudioHardwareAddPropertyListener(kWildcardProperty, &ListenerRecorder::Hardware, &hardware),
      kNoError);

  auto fake = Fake("USB Box", "fake.usb", {2}, {2});
  const DeviceID id = system.AddDevice(fake);
  system.WaitForNotifications();
  EXPECT_EQ(hardware.Properties(),
            (std::vector<PropertyID>{hw::kDevices, hw::kDefaultOutputDevice,
                                     hw::kDefaultInputDevice, hw::kDefaultSystemOutputDevice}));
  for (const ListenerCall& c : hardware.Calls()) {
    EXPECT_EQ(c.thread, system.notifier().ThreadId());
    EXPECT_NE(c.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), id);
  AudioDeviceID list[4] = {};
  std::uint32_t size = sizeof list;
  ASSERT_EQ(AudioHardwareGetProperty(hw::kDevices, &size, list), kNoError);
  ASSERT_EQ(size, 2 * sizeof(AudioDeviceID));
  EXPECT_EQ(list[0], null);
  EXPECT_EQ(list[1], id);

  ListenerRecorder device;
  ASSERT_EQ(AudioDeviceAddPropertyListener(id, kWildcardChannel, kWildcardSection,
                                           kWildcardProperty, &ListenerRecorder::Device, &device),
            kNoError);
  hardware.Clear();
  ASSERT_EQ(system.RemoveDevice(id), kNoError);
  system.WaitForNotifications();
  ASSERT_EQ(device.Calls().size(), 1u);
  EXPECT_EQ(device.Calls()[0].property, prop::kIsAlive);
  EXPECT_EQ(device.Calls()[0].device, id);
  EXPECT_EQ(hardware.Properties(),
            (std::vector<PropertyID>{hw::kDevices, hw::kDefaultOutputDevice,
                                     hw::kDefaultInputDevice, hw::kDefaultSystemOutputDevice}));
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), null);

  // The ID is gone for good; the object answers that it is dead.
  std::uint32_t alive = 1;
  size = sizeof alive;
  EXPECT_EQ(AudioDeviceGetProperty(id, 0, 0, prop::kIsAlive, &size, &alive), kBadDeviceError);
  EXPECT_EQ(AudioDeviceStart(id, nullptr), kBadDeviceError);
  EXPECT_FALSE(fake->IsAlive());
  EXPECT_EQ(system.RemoveDevice(id), kBadDeviceError);
  EXPECT_EQ(AudioDeviceRemovePropertyListener(id, kWildcardChannel, kWildcardSection,
                                              kWildcardProperty, &ListenerRecorder::Device),
            kNoError);
  EXPECT_EQ(AudioHardwareRemovePropertyListener(kWildcardProperty, &ListenerRecorder::Hardware),
            kNoError);
  // A new device never reuses the old ID.
  EXPECT_NE(system.AddDevice(Fake("USB Box", "fake.usb", {2}, {2})), id);
}

TEST(AudioSystemThreads, UnpluggingARunningDeviceStopsIt) {
  System system(ManualConfig());
  auto fake = Fake("Live", "fake.live", {2}, {2});
  const DeviceID id = system.AddDevice(fake);
  ProcRecorder rec;
  ASSERT_EQ(fake->AddIOProc(&ProcRecorder::Proc, &rec), kNoError);
  ASSERT_EQ(fake->Start(&ProcRecorder::Proc), kNoError);
  ASSERT_EQ(fake->RunCycles(1), 1);
  ListenerRecorder device;
  ASSERT_EQ(
      system.notifier().AddDeviceListener(id, kWildcardChannel, kWildcardSection, kWildcardProperty,
                                          &ListenerRecorder::Device, &device),
      kNoError);
  ASSERT_EQ(system.RemoveDevice(id), kNoError);
  system.WaitForNotifications();
  EXPECT_EQ(device.Properties(), (std::vector<PropertyID>{prop::kIsAlive, prop::kIsRunning}));
  EXPECT_FALSE(fake->IsRunning());
  EXPECT_EQ(fake->RunCycles(1), 0);
  EXPECT_EQ(fake->Start(&ProcRecorder::Proc), kBadDeviceError);
}

TEST(AudioSystemThreads, DefaultsFollowExplicitChoicesAndEligibility) {
  System system(ManualConfig());
  ScopedSystem scope(system);
  const DeviceID null = system.Devices()[0];
  const DeviceID a = system.AddDevice(Fake("Speakers", "fake.a", {}, {2}, 20));
  const DeviceID b = system.AddDevice(Fake("Interface", "fake.b", {2}, {2}, 5));
  auto hidden_info = MakeFakeInfo("Hidden", "fake.hidden", {2}, {2});
  hidden_info.hidden = true;
  hidden_info.default_priority = 99;
  const DeviceID hidden = system.AddDevice(std::make_shared<FakeDevice>(hidden_info));
  auto never_info = MakeFakeInfo("Never", "fake.never", {2}, {2});
  never_info.output.can_be_default = false;
  never_info.default_priority = 99;
  const DeviceID never = system.AddDevice(std::make_shared<FakeDevice>(never_info));

  // Automatic choice: the highest priority that may be default.
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), a);
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kInput), never);  // its input may be default
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kSystemOutput), a);

  struct Case {
    DefaultKind kind;
    DeviceID id;
    Status want;
  };
  for (const Case& c : {Case{DefaultKind::kInput, a, kIllegalOperationError},
                        Case{DefaultKind::kOutput, hidden, kIllegalOperationError},
                        Case{DefaultKind::kOutput, never, kIllegalOperationError},
                        Case{DefaultKind::kOutput, 0xDEAD, kBadDeviceError}}) {
    EXPECT_EQ(system.SetDefaultDevice(c.kind, c.id), c.want) << c.id;
  }

  ListenerRecorder hardware;
  ASSERT_EQ(AudioHardwareAddPropertyListener(hw::kDefaultOutputDevice, &ListenerRecorder::Hardware,
                                             &hardware),
            kNoError);
  AudioDeviceID chosen = b;
  ASSERT_EQ(AudioHardwareSetProperty(hw::kDefaultOutputDevice, sizeof chosen, &chosen), kNoError);
  system.WaitForNotifications();
  EXPECT_EQ(hardware.Properties(), (std::vector<PropertyID>{hw::kDefaultOutputDevice}));
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), b);
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kSystemOutput), b);  // follows the output
  // Choosing it again changes nothing and fires nothing.
  ASSERT_EQ(system.SetDefaultDevice(DefaultKind::kOutput, b), kNoError);
  system.WaitForNotifications();
  EXPECT_EQ(hardware.Calls().size(), 1u);

  // The chosen device goes: the automatic choice returns.
  ASSERT_EQ(system.RemoveDevice(b), kNoError);
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), a);
  ASSERT_EQ(system.RemoveDevice(a), kNoError);
  ASSERT_EQ(system.RemoveDevice(never), kNoError);
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kOutput), null);
  EXPECT_EQ(system.DefaultDevice(DefaultKind::kInput), null);
  AudioHardwareRemovePropertyListener(hw::kDefaultOutputDevice, &ListenerRecorder::Hardware);
}

TEST(AudioSystemThreads, PropertyChangesReachListenersByChannelAndDirection) {
  System system(ManualConfig());
  ScopedSystem scope(system);
  DeviceInfo info = MakeFakeInfo("Mixer", "fake.mixer", {4}, {2});
  info.input.volumes = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}};
  const DeviceID id = system.AddDevice(std::make_shared<FakeDevice>(info));
  ListenerRecorder all, ch2_in, ch1_in, rate_out;
  ASSERT_EQ(AudioDeviceAddPropertyListener(id, kWildcardChannel, kWildcardSection,
                                           kWildcardProperty, &ListenerRecorder::Device, &all),
            kNoError);
  auto add = [&](std::uint32_t ch, Boolean in, PropertyID p, ListenerRecorder* r) {
    // Distinct procs would be needed for one key; distinct keys share one.
    return system.notifier().AddDeviceListener(id, ch, in, p, &ListenerRecorder::Device, r);
  };
  ASSERT_EQ(add(2, 1, prop::kVolumeScalar, &ch2_in), kNoError);
  ASSERT_EQ(add(1, 1, prop::kVolumeScalar, &ch1_in), kNoError);
  ASSERT_EQ(add(0, 0, prop::kNominalSampleRate, &rate_out), kNoError);

  const float v = 0.5f;
  ASSERT_EQ(AudioDeviceSetProperty(id, nullptr, 2, 1, prop::kVolumeScalar, sizeof v, &v), kNoError);
  // The same value again is no change.
  ASSERT_EQ(AudioDeviceSetProperty(id, nullptr, 2, 1, prop::kVolumeScalar, sizeof v, &v), kNoError);
  const double rate = 48000;
  ASSERT_EQ(AudioDeviceSetProperty(id, nullptr, 0, 1, prop::kNominalSampleRate, sizeof rate, &rate),
            kNoError);
  system.WaitForNotifications();

  ASSERT_EQ(ch2_in.Calls().size(), 1u);
  const ListenerCall c = ch2_in.Calls()[0];
  EXPECT_EQ(c.device, id);
  EXPECT_EQ(c.channel, 2u);
  EXPECT_EQ(c.is_input, 1);
  EXPECT_EQ(c.property, prop::kVolumeScalar);
  EXPECT_EQ(c.thread, system.notifier().ThreadId());
  EXPECT_TRUE(ch1_in.Calls().empty());
  // A device-wide property reaches a listener of any section and channel.
  ASSERT_EQ(rate_out.Calls().size(), 1u);
  EXPECT_EQ(rate_out.Calls()[0].channel, 0u);
  EXPECT_EQ(all.Properties(),
            (std::vector<PropertyID>{prop::kVolumeScalar, prop::kNominalSampleRate,
                                     prop::kStreamFormat, prop::kStreamFormat}));
  for (const ListenerCall& call : all.Calls()) EXPECT_NE(call.thread, std::this_thread::get_id());
}

TEST(AudioSystemThreads, ScriptedHardwareChangesFireAsRealOnesWould) {
  System system(ManualConfig());
  auto fake = Fake("Box", "fake.box", {2}, {2});
  const DeviceID id = system.AddDevice(fake);
  ListenerRecorder all;
  ASSERT_EQ(system.notifier().AddDeviceListener(id, kWildcardChannel, kWildcardSection,
                                                kWildcardProperty, &ListenerRecorder::Device, &all),
            kNoError);
  ASSERT_EQ(fake->Change([](DeviceInfo& s) { s.name = "Box 2"; }), kNoError);
  system.WaitForNotifications();
  EXPECT_EQ(all.Properties(), (std::vector<PropertyID>{prop::kDeviceName, prop::kName}));

  all.Clear();
  ASSERT_EQ(fake->Change([](DeviceInfo& s) {
    s.input.streams.push_back({1, {}, false, "Extra"});
    s.input.channel_names = {"", "", "Talkback"};
  }),
            kNoError);
  system.WaitForNotifications();
  std::vector<ListenerCall> calls = all.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].property, prop::kStreamConfiguration);
  EXPECT_EQ(calls[1].property, prop::kStreams);
  EXPECT_EQ(calls[2].property, prop::kStreamFormats);
  EXPECT_EQ(calls[3].property, prop::kStreamFormat);
  EXPECT_EQ(calls[4].property, prop::kChannelName);
  EXPECT_EQ(calls[4].channel, 3u);
  for (const auto& call : calls) EXPECT_EQ(call.is_input, 1);
  EXPECT_EQ(fake->Streams(Direction::kInput).size(), 2u);

  all.Clear();
  fake->SignalConfigurationChange();
  fake->SignalOverload();  // through the real-time ring
  system.WaitForNotifications();
  EXPECT_EQ(all.Properties().size(), 2u);
  EXPECT_EQ(fake->OverloadCount(), 1u);
  std::uint32_t overloads = 0;
  ASSERT_EQ(fake->Get(prop::kProcessorOverload, false, &overloads), kNoError);
  EXPECT_EQ(overloads, 1u);
}

struct SlowListener {
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  static Status Proc(DeviceID, std::uint32_t, std::uint8_t, PropertyID, void* client) {
    auto* self = static_cast<SlowListener*>(client);
    self->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    self->finished = true;
    return kNoError;
  }
};

struct SelfRemover {
  System* system;
  DeviceID id;
  int calls = 0;
  Status removal = -1;
  static Status Proc(DeviceID, std::uint32_t, std::uint8_t, PropertyID, void* client) {
    auto* self = static_cast<SelfRemover*>(client);
    ++self->calls;
    self->removal = self->system->notifier().RemoveDeviceListener(
        self->id, kWildcardChannel, kWildcardSection, kWildcardProperty, &SelfRemover::Proc);
    return kNoError;
  }
};

TEST(AudioSystemThreads, RemovedListenersAreNeverCalledAgain) {
  System system(ManualConfig());
  auto fake = Fake("Box", "fake.box", {2}, {2});
  const DeviceID id = system.AddDevice(fake);
  Notifier& n = system.notifier();

  // Removal waits for a call in progress on the notification thread.
  SlowListener slow;
  ASSERT_EQ(n.AddDeviceListener(id, kWildcardChannel, kWildcardSection, kWildcardProperty,
                                &SlowListener::Proc, &slow),
            kNoError);
  fake->SignalConfigurationChange();
  while (!slow.entered) std::this_thread::yield();
  ASSERT_EQ(n.RemoveDeviceListener(id, kWildcardChannel, kWildcardSection, kWildcardProperty,
                                   &SlowListener::Proc),
            kNoError);
  EXPECT_TRUE(slow.finished);
  slow.finished = false;
  fake->SignalConfigurationChange();
  system.WaitForNotifications();
  EXPECT_FALSE(slow.finished);

  // A listener may remove itself while it is being called.
  SelfRemover self{&system, id};
  ASSERT_EQ(n.AddDeviceListener(id, kWildcardChannel, kWildcardSection, kWildcardProperty,
                                &SelfRemover::Proc, &self),
            kNoError);
  fake->SignalConfigurationChange();
  fake->SignalConfigurationChange();
  system.WaitForNotifications();
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(self.removal, kNoError);
  EXPECT_EQ(n.DeviceListenerCount(id), 0u);
  EXPECT_EQ(n.RemoveDeviceListener(id, 0, 0, prop::kVolumeScalar, &SelfRemover::Proc),
            kIllegalOperationError);
}

// The engine's way with a device, through the named calls only.
TEST(AudioSystemThreads, NamedCallsDriveADeviceFromOpenToClose) {
  System system(ManualConfig());
  ScopedSystem scope(system);
  DeviceInfo info = MakeFakeInfo("Stage Interface", "fake.stage", {1}, {2, 2});
  info.sample_rates = {{44100, 44100}, {48000, 48000}};
  info.output.streams[0].channel_options = {8};
  info.frame_size_range = {64, 1024};
  info.default_priority = 50;
  auto fake = std::make_shared<FakeDevice>(info);
  system.AddDevice(fake);

  AudioDeviceID dev = 0;
  std::uint32_t size = sizeof dev;
  ASSERT_EQ(AudioHardwareGetProperty(hw::kDefaultOutputDevice, &size, &dev), kNoError);
  ASSERT_EQ(dev, fake->id());
  char name[32];
  size = sizeof name;
  ASSERT_EQ(AudioDeviceGetProperty(dev, 0, 0, prop::kDeviceName, &size, name), kNoError);
  EXPECT_STREQ(name, "Stage Interface");

  // Formats at the wanted rate: take the one with the most channels.
  ASSERT_EQ(AudioDeviceGetPropertyInfo(dev, 0, 0, prop::kStreamFormats, &size, nullptr), kNoError);
  std::vector<AudioStreamBasicDescription> formats(size / sizeof(AudioStreamBasicDescription));
  ASSERT_EQ(AudioDeviceGetProperty(dev, 0, 0, prop::kStreamFormats, &size, formats.data()),
            kNoError);
  const AudioStreamBasicDescription* best = nullptr;
  for (const auto& f : formats)
    if (f.mSampleRate == 48000 && (!best || f.mChannelsPerFrame > best->mChannelsPerFrame))
      best = &f;
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->mChannelsPerFrame, 8u);
  ASSERT_EQ(AudioDeviceSetProperty(dev, nullptr, 0, 0, prop::kStreamFormat, sizeof *best, best),
            kNoError);

  AudioValueRange range{};
  size = sizeof range;
  ASSERT_EQ(AudioDeviceGetProperty(dev, 0, 0, prop::kBufferFrameSizeRange, &size, &range),
            kNoError);
  std::uint32_t frames = std::clamp<std::uint32_t>(2048, static_cast<std::uint32_t>(range.mMinimum),
                                                   static_cast<std::uint32_t>(range.mMaximum));
  ASSERT_EQ(
      AudioDeviceSetProperty(dev, nullptr, 0, 0, prop::kBufferFrameSize, sizeof frames, &frames),
      kNoError);
  frames = 0;
  size = sizeof frames;
  ASSERT_EQ(AudioDeviceGetProperty(dev, 0, 0, prop::kBufferFrameSize, &size, &frames), kNoError);
  EXPECT_EQ(frames, 1024u);

  // Channels per direction from the stream configuration.
  auto channels = [&](Boolean input) {
    std::uint32_t sz = 0;
    EXPECT_EQ(AudioDeviceGetPropertyInfo(dev, 0, input, prop::kStreamConfiguration, &sz, nullptr),
              kNoError);
    std::vector<std::uint64_t> storage(sz / 8 + 1);
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    EXPECT_EQ(AudioDeviceGetProperty(dev, 0, input, prop::kStreamConfiguration, &sz, list),
              kNoError);
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < list->mNumberBuffers; ++i) n += list->mBuffers[i].mNumberChannels;
    return n;
  };
  EXPECT_EQ(channels(0), 10u);
  EXPECT_EQ(channels(1), 1u);

  // Streams and their names.
  AudioStreamID streams[4] = {};
  size = sizeof streams;
  ASSERT_EQ(AudioDeviceGetProperty(dev, 0, 0, prop::kStreams, &size, streams), kNoError);
  ASSERT_EQ(size, 2 * sizeof(AudioStreamID));
  ScopedString stream_name;
  size = sizeof(StringRef);
  ASSERT_EQ(AudioStreamGetProperty(streams[1], 0, stream_prop::kName, &size, stream_name.out()),
            kNoError);
  EXPECT_EQ(stream_name.str(), "Stage Interface Out 2");
  std::uint32_t first_channel = 0;
  size = sizeof first_channel;
  ASSERT_EQ(
      AudioStreamGetProperty(streams[1], 0, stream_prop::kStartingChannel, &size, &first_channel),
      kNoError);
  EXPECT_EQ(first_channel, 9u);
  EXPECT_EQ(AudioStreamGetProperty(0xBAD, 0, stream_prop::kName, &size, &first_channel),
            kBadStreamError);

  ProcRecorder rec;
  ASSERT_EQ(AudioDeviceAddIOProc(dev, &ProcRecorder::Proc, &rec), kNoError);
  ASSERT_EQ(AudioDeviceStart(dev, &ProcRecorder::Proc), kNoError);
  ASSERT_EQ(fake->RunCycles(2), 2);
  AudioTimeStamp now{};
  ASSERT_EQ(AudioDeviceGetCurrentTime(dev, &now), kNoError);
  EXPECT_GE(now.mSampleTime, 1024.0);
  ASSERT_EQ(AudioDeviceStop(dev, &ProcRecorder::Proc), kNoError);
  ASSERT_EQ(AudioDeviceRemoveIOProc(dev, &ProcRecorder::Proc), kNoError);
  const auto calls = rec.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].now.mSampleTime, 1024.0);
  EXPECT_EQ(calls[0].output_channels, (std::vector<std::uint32_t>{8, 2}));
  EXPECT_EQ(calls[0].output_bytes, (std::vector<std::uint32_t>{1024 * 32, 1024 * 8}));
  EXPECT_EQ(calls[0].input_channels, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(calls[0].device, dev);
}

}  // namespace
}  // namespace pdx::audio
