// Device properties: sizes, truncation, formats, per-channel controls and
// the status codes of refused reads and writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "audio/audio_string.h"
#include "audio/fake_device.h"
#include "audio/null_device.h"

namespace pdx::audio {
namespace {

DeviceInfo InterfaceInfo() {
  DeviceInfo s = MakeFakeInfo("Studio Interface", "fake.studio", {2, 4}, {8});
  s.sample_rates = {{44100, 44100}, {48000, 48000}, {8000, 96000}};
  s.nominal_rate = 48000;
  s.frame_size_range = {32, 2048};
  s.frame_size = 256;
  s.output.streams[0].channel_options = {2};
  s.input.latency = 21;
  s.output.latency = 33;
  s.input.safety_offset = 7;
  s.input.channel_names = {"Mic 1", "Mic 2", "", "Line 4"};
  s.input.volumes = {{0, 0.5f}, {2, 0.25f}};
  s.input.volume_db_range = {-40, 12};
  s.input.data_source = source::kInternalMicrophone;
  s.input.data_sources = {source::kInternalMicrophone, source::kLineIn};
  s.model_uid = "fake.model";
  return s;
}

TEST(AudioRecords, LayoutsAreByteExact) {
  EXPECT_EQ(FourCC("nsrt"), 0x6E737274u);
  EXPECT_EQ(kUnknownPropertyError, 0x77686F3F);  // 'who?'
  const AudioStreamBasicDescription f = FloatFormat(44100, 2, false);
  std::uint8_t bytes[40];
  std::memcpy(bytes, &f, 40);
  double rate;
  std::uint32_t words[8];
  std::memcpy(&rate, bytes, 8);
  std::memcpy(words, bytes + 8, 32);
  EXPECT_EQ(rate, 44100.0);
  EXPECT_EQ(words[0], FourCC("lpcm"));
  EXPECT_EQ(words[1], kFormatFlagIsFloat | kFormatFlagIsPacked);
  EXPECT_EQ(words[2], 8u);  // bytes per packet
  EXPECT_EQ(words[3], 1u);  // frames per packet
  EXPECT_EQ(words[4], 8u);  // bytes per frame
  EXPECT_EQ(words[5], 2u);  // channels
  EXPECT_EQ(words[6], 32u);
  EXPECT_EQ(words[7], 0u);
  const AudioStreamBasicDescription split = FloatFormat(48000, 6, true);
  EXPECT_EQ(split.mBytesPerFrame, 4u);
  EXPECT_EQ(split.mFormatFlags & kFormatFlagIsNonInterleaved, kFormatFlagIsNonInterleaved);
  EXPECT_EQ(BufferListSize(0), sizeof(AudioBufferList));
  EXPECT_EQ(BufferListSize(3), 8 + 3 * sizeof(AudioBuffer));
}

TEST(DeviceProperties, CStringNamesAreCutToTheRoomGiven) {
  FakeDevice device(InterfaceInfo());
  struct Case {
    std::uint32_t room;
    const char* text;
  };
  for (const Case& c : {Case{64, "Studio Interface"}, Case{17, "Studio Interface"},
                        Case{7, "Studio"}, Case{1, ""}}) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    std::uint32_t size = c.room;
    ASSERT_EQ(device.GetProperty(0, false, prop::kDeviceName, &size, buf), kNoError) << c.room;
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(size, std::strlen(c.text) + 1);
  }
  std::uint32_t size = 0;
  char buf[4];
  EXPECT_EQ(device.GetProperty(0, false, prop::kDeviceName, &size, buf), kBadPropertySizeError);
  ASSERT_EQ(device.GetPropertyInfo(0, false, prop::kDeviceName, &size, nullptr), kNoError);
  EXPECT_EQ(size, 17u);
}

TEST(DeviceProperties, StringReferencesBelongToTheCaller) {
  FakeDevice device(InterfaceInfo());
  for (PropertyID p : {prop::kName, prop::kDeviceUID, prop::kModelUID, prop::kManufacturer}) {
    ScopedString s;
    std::uint32_t size = sizeof(StringRef);
    ASSERT_EQ(device.GetProperty(0, false, p, &size, s.out()), kNoError);
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(s.get()->RetainCountForTesting(), 1);
  }
  ScopedString uid;
  std::uint32_t size = sizeof(StringRef);
  ASSERT_EQ(device.GetProperty(0, false, prop::kDeviceUID, &size, uid.out()), kNoError);
  EXPECT_EQ(uid.str(), "fake.studio");
  // A device without a model identifier has no such property.
  DeviceInfo plain = InterfaceInfo();
  plain.model_uid.clear();
  FakeDevice other(plain);
  ScopedString none;
  EXPECT_EQ(other.GetProperty(0, false, prop::kModelUID, &size, none.out()), kUnknownPropertyError);
}

TEST(DeviceProperties, FixedValuesPerDirection) {
  FakeDevice device(InterfaceInfo());
  struct Case {
    PropertyID p;
    bool input;
    std::uint32_t want;
  };
  for (const Case& c : {Case{prop::kLatency, true, 21}, Case{prop::kLatency, false, 33},
                        Case{prop::kSafetyOffset, true, 7}, Case{prop::kSafetyOffset, false, 0},
                        Case{prop::kBufferFrameSize, false, 256},
                        Case{prop::kTransportType, false, transport::kUSB},
                        Case{prop::kIsAlive, false, 1}, Case{prop::kIsRunning, false, 0},
                        Case{prop::kDataSource, true, source::kInternalMicrophone}}) {
    std::uint32_t v = 0;
    ASSERT_EQ(device.Get(c.p, c.input, &v), kNoError);
    EXPECT_EQ(v, c.want);
  }
  double rate = 0;
  ASSERT_EQ(device.Get(prop::kNominalSampleRate, false, &rate), kNoError);
  EXPECT_EQ(rate, 48000.0);
  AudioValueRange range{};
  ASSERT_EQ(device.Get(prop::kBufferFrameSizeRange, false, &range), kNoError);
  EXPECT_EQ(range.mMinimum, 32.0);
  EXPECT_EQ(range.mMaximum, 2048.0);
  // Too little room for a fixed-size value.
  std::uint16_t small = 0;
  std::uint32_t size = sizeof small;
  EXPECT_EQ(device.GetProperty(0, false, prop::kBufferFrameSize, &size, &small),
            kBadPropertySizeError);
  // A direction without a data source control.
  std::uint32_t v = 0;
  EXPECT_EQ(device.Get(prop::kDataSource, false, &v), kUnknownPropertyError);
}

TEST(DeviceProperties, StreamConfigurationAndFormatsPerDirection) {
  FakeDevice device(InterfaceInfo());
  std::uint32_t size = 0;
  ASSERT_EQ(device.GetPropertyInfo(0, true, prop::kStreamConfiguration, &size, nullptr), kNoError);
  EXPECT_EQ(size, BufferListSize(2));
  std::vector<std::uint64_t> storage(size / 8 + 1);
  auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
  ASSERT_EQ(device.GetProperty(0, true, prop::kStreamConfiguration, &size, list), kNoError);
  ASSERT_EQ(list->mNumberBuffers, 2u);
  EXPECT_EQ(list->mBuffers[0].mNumberChannels, 2u);
  EXPECT_EQ(list->mBuffers[1].mNumberChannels, 4u);

  // The current format of the stream that holds a channel.
  AudioStreamBasicDescription f{};
  ASSERT_EQ(device.Get(prop::kStreamFormat, true, &f, 4), kNoError);
  EXPECT_EQ(f.mChannelsPerFrame, 4u);
  EXPECT_EQ(f.mSampleRate, 48000.0);
  ASSERT_EQ(device.Get(prop::kStreamFormat, true, &f, 0), kNoError);
  EXPECT_EQ(f.mChannelsPerFrame, 2u);
  EXPECT_EQ(device.Get(prop::kStreamFormat, true, &f, 7), kUnknownPropertyError);

  // Formats: per rate (0 for the continuous range), per channel choice,
  // interleaved before non-interleaved.
  ASSERT_EQ(device.GetPropertyInfo(0, false, prop::kStreamFormats, &size, nullptr), kNoError);
  ASSERT_EQ(size, 3u * 4 * sizeof(AudioStreamBasicDescription));
  std::vector<AudioStreamBasicDescription> formats(12);
  ASSERT_EQ(device.GetProperty(0, false, prop::kStreamFormats, &size, formats.data()), kNoError);
  EXPECT_EQ(formats[0].mSampleRate, 44100.0);
  EXPECT_EQ(formats[0].mChannelsPerFrame, 8u);
  EXPECT_EQ(formats[0].mFormatFlags & kFormatFlagIsNonInterleaved, 0u);
  EXPECT_NE(formats[1].mFormatFlags & kFormatFlagIsNonInterleaved, 0u);
  EXPECT_EQ(formats[2].mChannelsPerFrame, 2u);
  EXPECT_EQ(formats[4].mSampleRate, 48000.0);
  EXPECT_EQ(formats[8].mSampleRate, 0.0);
  // Room for one and a half descriptions gives one.
  size = sizeof(AudioStreamBasicDescription) * 3 / 2;
  ASSERT_EQ(device.GetProperty(0, false, prop::kStreamFormats, &size, formats.data()), kNoError);
  EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));

  // A direction without streams: empty lists, no current format.
  FakeDevice output_only(MakeFakeInfo("Out", "out", {}, {2}));
  ASSERT_EQ(output_only.GetPropertyInfo(0, true, prop::kStreamFormats, &size, nullptr), kNoError);
  EXPECT_EQ(size, 0u);
  size = sizeof(AudioBufferList);
  ASSERT_EQ(output_only.GetProperty(0, true, prop::kStreamConfiguration, &size, list), kNoError);
  EXPECT_EQ(list->mNumberBuffers, 0u);
  EXPECT_EQ(output_only.Get(prop::kStreamFormat, true, &f), kUnknownPropertyError);
}

TEST(DeviceProperties, SettingAStreamFormat) {
  FakeDevice device(InterfaceInfo());
  struct Case {
    const char* what;
    AudioStreamBasicDescription format;
    Status want;
  };
  AudioStreamBasicDescription int16 = FloatFormat(48000, 8, false);
  int16.mFormatFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
  int16.mBitsPerChannel = 16;
  int16.mBytesPerFrame = int16.mBytesPerPacket = 16;
  AudioStreamBasicDescription wrong_id = FloatFormat(48000, 8, false);
  wrong_id.mFormatID = FourCC("aac ");
  AudioStreamBasicDescription bad_bytes = FloatFormat(48000, 8, false);
  bad_bytes.mBytesPerFrame = 4;
  for (const Case& c : {
           Case{"16-bit integers", int16, kUnsupportedFormatError},
           Case{"not linear PCM", wrong_id, kUnsupportedFormatError},
           Case{"inconsistent sizes", bad_bytes, kUnsupportedFormatError},
           Case{"channels not offered", FloatFormat(48000, 6, false), kUnsupportedFormatError},
           Case{"rate not offered", FloatFormat(192000, 8, false), kUnsupportedFormatError},
           Case{"rate in the range", FloatFormat(22050, 8, false), kNoError},
           Case{"other channel choice", FloatFormat(0, 2, true), kNoError},
       }) {
    EXPECT_EQ(device.Set(prop::kStreamFormat, false, c.format), c.want) << c.what;
  }
  // The last accepted change: 2 channels, split, rate kept from before.
  AudioStreamBasicDescription now{};
  ASSERT_EQ(device.Get(prop::kStreamFormat, false, &now), kNoError);
  EXPECT_TRUE(SameFormat(now, FloatFormat(22050, 2, true)));
  EXPECT_EQ(device.NominalRate(), 22050.0);
  EXPECT_EQ(device.Channels(Direction::kOutput), 2u);
  std::uint32_t size = BufferListSize(4);
  std::vector<std::uint64_t> storage(size / 8 + 1);
  auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
  ASSERT_EQ(device.GetProperty(0, false, prop::kStreamConfiguration, &size, list), kNoError);
  EXPECT_EQ(list->mNumberBuffers, 2u);
  EXPECT_EQ(device.Set<std::uint32_t>(prop::kStreamFormat, false, 7), kBadPropertySizeError);
}

TEST(DeviceProperties, ChannelNamesAndVolumesPerChannel) {
  FakeDevice device(InterfaceInfo());
  char name[32];
  struct NameCase {
    std::uint32_t channel;
    Status status;
    const char* text;
  };
  for (const NameCase& c :
       {NameCase{1, kNoError, "Mic 1"}, NameCase{4, kNoError, "Line 4"},
        NameCase{3, kUnknownPropertyError, ""}, NameCase{0, kUnknownPropertyError, ""},
        NameCase{5, kUnknownPropertyError, ""}, NameCase{7, kUnknownPropertyError, ""}}) {
    std::uint32_t size = sizeof name;
    EXPECT_EQ(device.GetProperty(c.channel, true, prop::kChannelName, &size, name), c.status)
        << c.channel;
    if (c.status == kNoError) {
      EXPECT_STREQ(name, c.text);
    }
  }
  // Output channels have no names.
  std::uint32_t size = sizeof name;
  EXPECT_EQ(device.GetProperty(1, false, prop::kChannelName, &size, name), kUnknownPropertyError);

  float v = 0;
  ASSERT_EQ(device.Get(prop::kVolumeScalar, true, &v, 0), kNoError);
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(device.Get(prop::kVolumeScalar, true, &v, 1), kUnknownPropertyError);
  AudioValueRange db{};
  ASSERT_EQ(device.Get(prop::kVolumeRangeDecibels, true, &db, 2), kNoError);
  EXPECT_EQ(db.mMaximum - db.mMinimum, 52.0);
  bool writable = false;
  ASSERT_EQ(device.GetPropertyInfo(2, true, prop::kVolumeScalar, &size, &writable), kNoError);
  EXPECT_TRUE(writable);

  struct SetCase {
    std::uint32_t channel;
    float value;
    Status status;
    float stored;
  };
  for (const SetCase& c :
       {SetCase{2, 0.75f, kNoError, 0.75f}, SetCase{2, 1.5f, kNoError, 1.0f},
        SetCase{0, -0.2f, kNoError, 0.0f}, SetCase{1, 0.5f, kUnknownPropertyError, 0},
        SetCase{2, std::numeric_limits<float>::quiet_NaN(), kIllegalOperationError, 1.0f}}) {
    EXPECT_EQ(device.Set(prop::kVolumeScalar, true, c.value, c.channel), c.status)
        << c.channel << " " << c.value;
    if (c.status == kNoError || c.status == kIllegalOperationError) {
      ASSERT_EQ(device.Get(prop::kVolumeScalar, true, &v, c.channel), kNoError);
      EXPECT_EQ(v, c.stored);
    }
  }
}

TEST(DeviceProperties, RefusedWritesAndUnknownProperties) {
  FakeDevice device(InterfaceInfo());
  struct Case {
    const char* what;
    PropertyID p;
    std::uint32_t size;
    double value;
    Status want;
  };
  for (const Case& c : {
           Case{"read-only", prop::kLatency, 4, 0, kIllegalOperationError},
           Case{"read-only name", prop::kDeviceName, 4, 0, kIllegalOperationError},
           Case{"unknown", FourCC("zzzz"), 4, 0, kUnknownPropertyError},
           Case{"short rate", prop::kNominalSampleRate, 4, 0, kBadPropertySizeError},
           Case{"rate not offered", prop::kNominalSampleRate, 8, 192000, kUnsupportedFormatError},
           Case{"rate in the range", prop::kNominalSampleRate, 8, 32000, kNoError},
       }) {
    EXPECT_EQ(device.SetProperty(0, false, c.p, c.size, &c.value), c.want) << c.what;
  }
  std::uint32_t v = 0;
  EXPECT_EQ(device.Get(FourCC("zzzz"), false, &v), kUnknownPropertyError);
  // Data sources: only those offered.
  EXPECT_EQ(device.Set<std::uint32_t>(prop::kDataSource, true, source::kLineIn), kNoError);
  EXPECT_EQ(device.Set<std::uint32_t>(prop::kDataSource, true, source::kHeadphones),
            kIllegalOperationError);
  ASSERT_EQ(device.Get(prop::kDataSource, true, &v), kNoError);
  EXPECT_EQ(v, source::kLineIn);
}

TEST(DeviceProperties, ScriptedAnswersAndFailures) {
  FakeDevice device(InterfaceInfo());
  device.FailReads(prop::kStreamFormat, 2, kUnspecifiedError);
  AudioStreamBasicDescription f{};
  EXPECT_EQ(device.Get(prop::kStreamFormat, false, &f), kUnspecifiedError);
  EXPECT_EQ(device.Get(prop::kStreamFormat, false, &f), kUnspecifiedError);
  EXPECT_EQ(device.Get(prop::kStreamFormat, false, &f), kNoError);
  EXPECT_EQ(device.ReadCount(prop::kStreamFormat), 3);

  // A private property with a request record, answered by a handler.
  device.SetPropertyHandler(FourCC("AEml"), [](PropertyRequest& r) -> std::optional<Status> {
    if (r.op != PropertyRequest::Op::kGet) return kNoError;
    const std::uint32_t flag = r.channel == 1 ? 1 : 0;
    std::memcpy(r.data, &flag, 4);
    *r.size = 4;
    return kNoError;
  });
  std::uint32_t flag = 7;
  ASSERT_EQ(device.Get(FourCC("AEml"), true, &flag, 1), kNoError);
  EXPECT_EQ(flag, 1u);
  device.SetRawProperty(FourCC("lmak"), {'A', 'B', 0});
  char maker[8];
  std::uint32_t size = sizeof maker;
  ASSERT_EQ(device.GetProperty(0, false, FourCC("lmak"), &size, maker), kNoError);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(maker, "AB");
}

}  // namespace
}  // namespace pdx::audio
