// The engine's device lists on fake devices: entries per direction,
// pairing, interface models, limits, lookups and the remembered device.
#include "realtime/device_list.h"

#include <gtest/gtest.h>

#include "realtime_test_support.h"

namespace pdx {
namespace {

using audio::FakeDevice;
using audio::MakeFakeInfo;
using testing::EngineTest;
using testing::ScopedAudioSystem;
using testing::ScopedDefaults;

class DeviceListTest : public EngineTest {
 protected:
  // A system without the null device, so the fakes are all there is.
  ScopedAudioSystem audio{ScopedAudioSystem::ManualNull(), false};

  std::shared_ptr<FakeDevice> Plug(const std::string& name, std::vector<std::uint32_t> in,
                                   std::vector<std::uint32_t> out, bool built_in = false) {
    audio::DeviceInfo info = MakeFakeInfo(name, "uid." + name, std::move(in), std::move(out));
    if (built_in) info.transport_type = audio::transport::kBuiltIn;
    auto dev = std::make_shared<FakeDevice>(info);
    audio.system().AddDevice(dev);
    return dev;
  }
  static std::vector<std::string> Names(bool is_input) {
    std::vector<std::string> out;
    for (int i = 0; i < AudioDeviceCount(is_input); ++i)
      out.push_back(GetAudioDeviceName(i, is_input));
    return out;
  }
  using Names_t = std::vector<std::string>;
};

TEST_F(DeviceListTest, DuplexDevicesPairAndOneDirectionDevicesFollow) {
  auto duplex = Plug("Studio Interface", {2}, {8});
  auto out_only = Plug("Headphones", {}, {2});
  auto in_only = Plug("USB Microphone", {1}, {});
  BuildAudioDeviceList();
  EXPECT_EQ(Names(false), (Names_t{"Studio Interface", "Headphones"}));
  EXPECT_EQ(Names(true), (Names_t{"Studio Interface", "USB Microphone"}));
  // The paired entry opens one device for both directions.
  EXPECT_EQ(GetAudioDeviceID(0, false), duplex->id());
  EXPECT_EQ(GetAudioDeviceID(0, true), duplex->id());
  EXPECT_EQ(GetAudioDeviceEntry(0, false)->input_device, duplex->id());
  EXPECT_EQ(GetAudioDeviceEntry(1, false)->input_device, 0u);
  EXPECT_EQ(GetAudioDeviceID(1, true), in_only->id());
  // Out of range.
  EXPECT_EQ(GetAudioDeviceName(2, false), "---");
  EXPECT_EQ(GetAudioDeviceName(-1, true), "---");
  EXPECT_EQ(GetAudioDeviceID(2, false), 0u);
  EXPECT_EQ(GetAudioDeviceNameRef(2, false), nullptr);
  EXPECT_FALSE(DeviceSupports44k(5, false));
  EXPECT_FALSE(IsAudioDeviceHidden(0, false));
  ASSERT_NE(GetAudioDeviceNameRef(1, true), nullptr);
  EXPECT_EQ(GetAudioDeviceNameRef(1, true)->str(), "USB Microphone");
  EXPECT_TRUE(DeviceSupports44k(0, false));
}

TEST_F(DeviceListTest, BuiltInOutputPairsWithBuiltInInputOnlyWhenItIsTheOnlyOne) {
  Plug("Built-in Output", {}, {2}, true);
  Plug("Built-in Microphone", {2}, {}, true);
  BuildAudioDeviceList();
  ASSERT_EQ(AudioDeviceCount(false), 1);
  EXPECT_EQ(GetAudioDeviceName(0, false), "Built-in Microphone");  // the input's name
  EXPECT_NE(GetAudioDeviceEntry(0, false)->input_device, 0u);
  EXPECT_EQ(AudioDeviceCount(true), 1);

  Plug("Built-in Line Out", {}, {2}, true);  // a second output-only built-in device
  BuildAudioDeviceList();
  EXPECT_EQ(Names(false), (Names_t{"Built-in Output", "Built-in Line Out"}));
  EXPECT_EQ(Names(true), (Names_t{"Built-in Microphone"}));
}

TEST_F(DeviceListTest, InterfaceModelsComeFromTheNames) {
  struct Case {
    const char* name;
    std::uint8_t model;
  };
  for (const Case& c :
       {Case{"Apogee Duet USB", kInterfaceDuet}, Case{"Ensemble Duet", kInterfaceEnsemble},
        Case{"Symphony I/O", kInterfaceSymphony}, Case{"duet", kInterfaceNone}})
    EXPECT_EQ(InterfaceModelFromName(c.name), c.model) << c.name;
  Plug("My Duet", {2}, {2});
  Plug("Plain", {2}, {2});
  BuildAudioDeviceList();
  EXPECT_EQ(GetAudioDeviceEntry(0, false)->interface_model, kInterfaceDuet);
  EXPECT_EQ(RealtimeGlobals().DetectedInterfaceModel, kInterfaceDuet);
}

TEST_F(DeviceListTest, OnlyTheFirstFiftyDevicesAreExamined) {
  for (int i = 0; i < 55; ++i) Plug("Device " + std::to_string(i), {}, {2});
  BuildAudioDeviceList();
  EXPECT_EQ(AudioDeviceCount(false), 50);
  EXPECT_EQ(GetAudioDeviceName(49, false), "Device 49");
}

TEST_F(DeviceListTest, DevicesWithoutFormatsOrNamesOrHiddenMicrophonesAreLeftOut) {
  auto nameless = Plug("Nameless", {}, {2});
  nameless->FailReads(audio::prop::kDeviceName, 100);
  Plug("No Streams", {}, {});
  auto mic = Plug("Internal Mic", {2}, {});
  mic->Change(
      [](audio::DeviceInfo& i) { i.input.data_source = audio::source::kInternalMicrophone; });
  BuildAudioDeviceList();
  EXPECT_EQ(AudioDeviceCount(false), 0);
  EXPECT_EQ(Names(true), (Names_t{"Internal Mic"}));
  ScopedDefaults defaults;
  defaults.Set("HideInternalMicrophoneInput", true);
  BuildAudioDeviceList();
  EXPECT_EQ(AudioDeviceCount(true), 0);
}

TEST_F(DeviceListTest, SystemDefaultFollowsTheHardwareDefault) {
  auto builtin = Plug("Built-in Output", {}, {2}, true);
  auto usb = Plug("USB Box", {}, {2});
  BuildAudioDeviceList();
  ASSERT_EQ(audio.system().SetDefaultDevice(audio::DefaultKind::kOutput, usb->id()),
            audio::kNoError);
  EXPECT_EQ(FindAudioDevice("System Default", false), 1);
  EXPECT_EQ(FindAudioDevice("USB Box", false), 1);
  EXPECT_EQ(FindAudioDevice("usb box", false), -1);
  EXPECT_EQ(FindAudioDevice(std::nullopt, false), 0);  // the built-in device
  // A default that is not listed resolves to the built-in device.
  auto late = Plug("Late Arrival", {}, {2});
  ASSERT_EQ(audio.system().SetDefaultDevice(audio::DefaultKind::kOutput, late->id()),
            audio::kNoError);
  EXPECT_EQ(FindAudioDevice("System Default", false), 0);
  // No default input at all: nothing is found.
  EXPECT_EQ(FindAudioDevice("System Default", true), -1);
}

TEST_F(DeviceListTest, ProbeFindsFortyFourPointOneInFormatsRangesOrTheCurrentFormat) {
  auto fixed48 = Plug("Only 48k", {}, {2});
  fixed48->Change([](audio::DeviceInfo& i) {
    i.sample_rates = {{48000, 48000}};
    i.nominal_rate = 48000;
  });
  auto range = Plug("Range", {}, {2});
  range->Change([](audio::DeviceInfo& i) {
    i.sample_rates = {{8000, 96000}};
    i.nominal_rate = 48000;
  });
  auto narrow = Plug("Narrow", {}, {2});
  narrow->Change([](audio::DeviceInfo& i) {
    i.sample_rates = {{48000, 96000}};
    i.nominal_rate = 48000;
  });
  BuildAudioDeviceList();
  EXPECT_FALSE(DeviceSupports44k(FindAudioDevice("Only 48k", false), false));
  EXPECT_TRUE(DeviceSupports44k(FindAudioDevice("Range", false), false));
  // A range that misses 44.1 kHz counts nothing: the current 48 kHz decides.
  EXPECT_FALSE(DeviceSupports44k(FindAudioDevice("Narrow", false), false));
  EXPECT_EQ(MaxRateOfRangeWith44k(range->id(), false), 96000);
  EXPECT_EQ(MaxRateOfRangeWith44k(narrow->id(), false), 0);
  // An unreadable list falls back to the current format.
  EXPECT_TRUE(ProbeSupports44k(fixed48->id(), true, 0));  // no input format: unknown means yes
}

TEST_F(DeviceListTest, RebuildingHandsBackThePreviousLists) {
  Plug("First", {}, {2});
  BuildAudioDeviceList();
  Plug("Second", {}, {2});
  AudioDeviceList previous = BuildAudioDeviceList();
  ASSERT_EQ(previous.output.size(), 1u);
  EXPECT_STREQ(previous.output[0].name, "First");
  EXPECT_EQ(AudioDeviceCount(false), 2);
}

TEST_F(DeviceListTest, RememberedDeviceGoesIntoTheHardwarePreferences) {
  auto dev = Plug("Remembered", {2}, {2});
  dev->Change([](audio::DeviceInfo& i) { i.model_uid = "model.42"; });
  RememberAudioDevice(dev->id(), false);
  RememberAudioDevice(dev->id(), true);
  EXPECT_EQ(GetAudioHardwarePreference("CurrentCoreAudioDeviceID")->as_int(), dev->id());
  EXPECT_EQ(GetAudioHardwarePreference("CurrentCoreAudioDeviceUID")->as_string(), "uid.Remembered");
  EXPECT_EQ(GetAudioHardwarePreference("CurrentCoreAudioInputModelUID")->as_string(), "model.42");
  // A UID that cannot be read is not written.
  auto other = Plug("No Model", {}, {2});
  SetAudioHardwarePreference("CurrentCoreAudioModelUID", "keep");
  RememberAudioDevice(other->id(), false);
  EXPECT_EQ(GetAudioHardwarePreference("CurrentCoreAudioModelUID")->as_string(), "keep");
  foundation::UserDefaults::Standard().RemoveObject("AudioHardwarePreferences");
}

}  // namespace
}  // namespace pdx
