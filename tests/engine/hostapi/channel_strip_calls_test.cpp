// Channel-strip settings through the host interface: a channel as data
// with its marker and end record, type and info of the data (also written
// in the other byte order), names and categories, the process-wide path
// and the clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "channel_fixture.h"
#include "environment/audio_config_reader.h"
#include "hostapi/channel_strip_calls.h"

namespace pdx {
namespace {

class ChannelStripCalls : public testing::ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    audio = AddChannel(conf_kind::kAudio, 0);
    ASSERT_GT(audio, 0);
  }
  std::vector<std::uint8_t> Data(std::string* name = nullptr, std::string* category = nullptr) {
    const std::int32_t size = GetChannelStripData(h, audio, nullptr, nullptr, nullptr, 63);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    EXPECT_EQ(GetChannelStripData(h, audio, data.data(), name, category, 63), size);
    return data;
  }
  std::int32_t audio = 0;
};

TEST_F(ChannelStripCalls, AChannelAsData) {
  Record(conf_kind::kAudio, 0)->SetU32(112, 0x18005);
  EXPECT_EQ(SetChannelStripName(h, audio, "Warm Pad"), kHostOK);
  EXPECT_EQ(SetChannelStripCategory(h, audio, "Pads"), kHostOK);
  std::string name, category;
  std::vector<std::uint8_t> data = Data(&name, &category);
  EXPECT_EQ(name, "Warm Pad");
  EXPECT_EQ(category, "Pads");
  EXPECT_EQ(base::LoadBE16(data.data() + 10), kChannelStripMarker);
  EXPECT_EQ(base::LoadBE32(data.data() + 112), 0x0005u);  // the icon masked with 0x7FFF
  const std::size_t end = data.size() - kChannelStripEndRecord;
  EXPECT_EQ(base::LoadBE32(data.data() + end), 14u);
  EXPECT_EQ(base::LoadBES16(data.data() + end + 4), -1);
  const auto data_size = static_cast<std::int32_t>(data.size());
  EXPECT_EQ(GetChannelStripType(h, data.data(), data_size), '@');
  EXPECT_EQ(GetChannelStripInfo(h, 3, data.data(), data_size), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(GetChannelStripInfo(h, 8, data.data(), data_size)),
               "Warm Pad");
  EXPECT_EQ(GetChannelStripInfo(h, 16, data.data(), data_size), 0);
  EXPECT_EQ(GetChannelStripData(h, 9999, nullptr, &name, nullptr, 63), 0);
  EXPECT_EQ(SetChannelStripName(h, 9999, "x"), kHostNoSuchObject);
  EXPECT_EQ(SetChannelStripName(h, audio, nullptr), kHostNoSuchObject);
}

TEST_F(ChannelStripCalls, TypesAndMarkers) {
  std::vector<std::uint8_t> data = Data();
  const auto size = static_cast<std::int32_t>(data.size());
  base::StoreBES16(data.data() + 4, 0x44);  // type bits 4
  EXPECT_EQ(GetChannelStripType(h, data.data(), size), 'L');
  base::StoreBES16(data.data() + 4, 0x47);
  EXPECT_EQ(GetChannelStripType(h, data.data(), size), -1);
  base::StoreBE16(data.data() + 10, 0x9999);
  EXPECT_EQ(GetChannelStripType(h, data.data(), size), -1);
  EXPECT_EQ(GetChannelStripInfo(h, 0, data.data(), size), 0);
}

TEST_F(ChannelStripCalls, DataOfTheOtherByteOrderIsConvertedOnce) {
  Record(conf_kind::kAudio, 0)->SetS16(SAUCONFNODE::kInput, 3);
  std::vector<std::uint8_t> data = Data();
  const auto size = static_cast<std::int32_t>(data.size());
  std::vector<std::uint8_t> other = data;
  WriteAudioConfigurationInOtherOrder(std::span<std::uint8_t>(other));
  ASSERT_EQ(base::LoadBE16(other.data() + 10), 0x3412);
  EXPECT_EQ(GetChannelStripType(h, other.data(), size), '@');
  EXPECT_EQ(GetChannelStripInfo(h, 13, other.data(), size), 3);
  EXPECT_EQ(base::LoadBE16(other.data() + 10), kChannelStripMarker);
  EXPECT_EQ(GetChannelStripInfo(h, 13, other.data(), size), 3);  // already converted
}

TEST_F(ChannelStripCalls, PathClipboardAndLoader) {
  const std::int32_t other = AddChannel(conf_kind::kAudio, 1);
  SetChannelStripFullPath(h, audio, "/strips/a.cst");
  EXPECT_EQ(GetChannelStripFullPath(h, other), "/strips/a.cst");
  EXPECT_EQ(CanPasteChannelStrip(h, other), 0);
  EXPECT_EQ(CopyChannelStrip(h, audio), kHostOK);
  EXPECT_EQ(CanPasteChannelStrip(h, other), 1);
  static std::vector<std::int32_t> modes;
  modes.clear();
  SetChannelStripLoader([](std::int32_t, std::uint8_t*, std::int32_t, std::int32_t mode) {
    modes.push_back(mode);
    return 0;
  });
  EXPECT_EQ(PasteChannelStrip(h, other), kHostOK);
  EXPECT_EQ(ResetChannelStrip(h, other), kHostOK);
  std::vector<std::uint8_t> data = Data();
  EXPECT_EQ(SetChannelStripData(h, other, data.data(), static_cast<std::int32_t>(data.size()),
                                "Lead", "Synths"),
            kHostOK);
  EXPECT_EQ(modes, (std::vector<std::int32_t>{47, 15, 0}));
  std::string name;
  GetChannelStripData(h, other, nullptr, &name, nullptr, 2);
  EXPECT_EQ(name, "Le");  // at most the given length
}

}  // namespace
}  // namespace pdx
