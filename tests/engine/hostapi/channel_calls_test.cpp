// Channel values through the host interface: what is read from a channel
// record, the control events sent for volume, pan, mute and solo, the
// routing range checks and unknown channels and selectors.
#include <gtest/gtest.h>

#include <cstdint>

#include "channel_fixture.h"
#include "environment/driver_records.h"
#include "hostapi/channel_calls.h"

namespace pdx {
namespace {

namespace cv = channel_value;

class ChannelCalls : public testing::ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    audio = AddChannel(conf_kind::kAudio, 0);
    master = AddChannel(conf_kind::kMaster, 0);
    ASSERT_GT(audio, 0);
    ASSERT_GT(master, 0);
  }
  float Float(std::int32_t id, std::int32_t selector) {
    float f = -99.0f;
    EXPECT_EQ(GetChannelValue(h, id, &f, nullptr, selector), kHostOK);
    return f;
  }
  std::int32_t Int(std::int32_t id, std::int32_t selector) {
    std::int32_t i = -99;
    EXPECT_EQ(GetChannelValue(h, id, nullptr, &i, selector), kHostOK);
    return i;
  }
  std::int32_t audio = 0;
  std::int32_t master = 0;
};

TEST_F(ChannelCalls, VolumeAndPanAreReadFromTheRecord) {
  SAUCONFNODE* r = Record(conf_kind::kAudio, 0);
  r->SetU8(SAUCONFNODE::kVolume, 127);
  r->SetU32(SAUCONFNODE::kChannelValue, 0);  // stale fine value: the byte counts
  EXPECT_FLOAT_EQ(Float(audio, cv::kVolume), 1.0f);
  EXPECT_EQ(Int(audio, cv::kVolume), 127 << 24);
  r->SetU8(SAUCONFNODE::kVolume, 0x40);
  r->SetU32(SAUCONFNODE::kChannelValue, 0x40800000);
  EXPECT_EQ(Int(audio, cv::kVolume), 0x40800000);
  struct Case {
    std::uint8_t byte;
    float value;
  };
  for (const Case& c : {Case{0, -1.0f}, Case{64, 0.0f}, Case{127, 1.0f}, Case{32, -0.5f}}) {
    r->SetU8(SAUCONFNODE::kPan, c.byte);
    EXPECT_FLOAT_EQ(Float(audio, cv::kPan), c.value) << int(c.byte);
    EXPECT_EQ(Int(audio, cv::kPan127), c.byte);
  }
}

TEST_F(ChannelCalls, ControlsAreSentToTheChannelObject) {
  struct Case {
    std::int32_t selector;
    std::int32_t integer;
    float value;
    std::uint8_t status;
    std::int16_t number;
    std::uint32_t sent;
  };
  const Case cases[] = {
      {cv::kPan, 0, 0.5f, 0xB0, 10, 95u << 24},
      {cv::kPan, 0, -1.0f, 0xB0, 10, 0},
      {cv::kPan, 0, 1.0f, 0xB0, 10, 127u << 24},
      {cv::kPan127, 0, 0.0f, 0xB0, 10, 0},       // -64: hard left
      {cv::kPan127, 127, 0.0f, 0xB0, 10, 127u << 24},
      {cv::kPan127, 64, 0.0f, 0xB0, 10, 64u << 24},
      {cv::kVolume127, 127, 0.0f, 0xB0, 7, 0x7F000000},
      {cv::kVolume, 0, -0.5f, 0xB0, 7, 0},
      {cv::kSolo, 0, 1.0f, 0x50, 3, 0x7F000000},
      {cv::kMute, 0, 1.0f, 0x50, 9, 0x7F000000},
  };
  for (const Case& c : cases) {
    events.clear();
    ASSERT_EQ(SetChannelValue(h, audio, 0, c.integer, c.selector, c.value), kHostOK);
    ASSERT_EQ(events.size(), 1u) << c.selector;
    EXPECT_EQ(events[0].status, c.status) << c.selector;
    EXPECT_EQ(events[0].number, c.number) << c.selector;
    EXPECT_EQ(events[0].value, c.sent) << c.selector << " " << c.integer << " " << c.value;
  }
}

TEST_F(ChannelCalls, UnmuteKeepsOnlyTheSoloMuteBit) {
  SAUCONFNODE* r = Record(conf_kind::kAudio, 0);
  r->SetU8(SAUCONFNODE::kMute, 0x07);
  EXPECT_EQ(SetChannelValue(h, audio, 0, 0, cv::kMute, 0.0f), kHostOK);
  EXPECT_EQ(r->U8(SAUCONFNODE::kMute), 0x02);
  EXPECT_EQ(Int(audio, cv::kMute), 0);
  EXPECT_EQ(SetChannelValue(h, audio, 0, 0, cv::kMute, 1.0f), kHostOK);
  EXPECT_EQ(r->U8(SAUCONFNODE::kMute), 0x03);
  EXPECT_FLOAT_EQ(Float(audio, cv::kMute), 1.0f);
}

TEST_F(ChannelCalls, UnknownChannelsAndSelectorsAnswerTwoAndChangeNothing) {
  SAUCONFNODE* r = Record(conf_kind::kAudio, 0);
  r->SetU8(SAUCONFNODE::kMute, 0x00);
  float f = 5.0f;
  std::int32_t i = 5;
  EXPECT_EQ(GetChannelValue(h, 9999, &f, &i, cv::kVolume), kHostNoSuchObject);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(GetChannelValue(h, audio, &f, &i, 36), kHostNoSuchObject);
  EXPECT_EQ(SetChannelValue(h, 9999, 0, 0, cv::kMute, 1.0f), kHostNoSuchObject);
  EXPECT_EQ(SetChannelValue(h, audio, 0, 0, 36, 1.0f), kHostNoSuchObject);
  EXPECT_EQ(r->U8(SAUCONFNODE::kMute), 0x00);
  EXPECT_TRUE(events.empty());
  // Inputs only for audio and aux channels.
  EXPECT_EQ(GetChannelValue(h, master, &f, &i, cv::kInputRelative), kHostNoSuchObject);
  EXPECT_EQ(SetChannelValue(h, master, 0, 0, cv::kInputAbsolute, 0.0f), kHostNoSuchObject);
}

TEST_F(ChannelCalls, RoutingIsRangeCheckedBeforeAnythingIsStored) {
  SAUCONFNODE* r = Record(conf_kind::kAudio, 0);
  SAUCONFNODE* top = Top();
  top->SetS16(30, 0);   // first mono input
  top->SetS16(38, 4);   // inputs
  top->SetS16(52, 10);  // first output
  EXPECT_EQ(SetChannelValue(h, audio, 0, 2, cv::kInputRelative, 0.0f), kHostOK);
  EXPECT_EQ(r->Input(), 2);
  EXPECT_EQ(Int(audio, cv::kInputRelative), 2);
  EXPECT_EQ(SetChannelValue(h, audio, 0, 4, cv::kInputAbsolute, 0.0f), kHostNoSuchObject);
  EXPECT_EQ(SetChannelValue(h, audio, 0, -2, cv::kInputAbsolute, 0.0f), kHostNoSuchObject);
  EXPECT_EQ(r->Input(), 2);
  EXPECT_EQ(SetChannelValue(h, audio, 0, 3, cv::kOutputRelative, 0.0f), kHostOK);
  EXPECT_EQ(r->Output(), 13);
  EXPECT_EQ(Int(audio, cv::kOutputRelative), 3);
  EXPECT_EQ(Int(audio, cv::kOutputAbsolute), -1);
  EXPECT_EQ(SetChannelValue(h, audio, 0, 2, cv::kChannels, 0.0f), kHostOK);
  EXPECT_EQ(Int(audio, cv::kChannels), 2);
}

TEST_F(ChannelCalls, ChannelsAreNamedByKindAndIndex) {
  EXPECT_EQ(GetChannelType(h, master), conf_kind::kMaster);
  EXPECT_EQ(GetChannelIndexWithGInstID(h, master), 0);
  EXPECT_EQ(GetGInstIDWithType(h, conf_kind::kMaster, 0), master);
  EXPECT_EQ(GetChannelType(h, 9999), 0);
  EXPECT_EQ(GetChannelIndexWithGInstID(h, 9999), -1);
  EXPECT_EQ(GetNumSendSlots(h), 8);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

class SendCalls : public testing::ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    aux = AddChannel(conf_kind::kAux, 0);
    AudioDriverTypeInfo* rec = GetDriverEngineRec(1);
    rec->bus_number_offset = 10;
    rec->channel_counts[5] = 4;  // buses 11 ... 14
  }
  std::int32_t Int(std::int32_t slot, std::int32_t selector) {
    std::int32_t i = -99;
    EXPECT_EQ(GetSendValue(h, aux, slot, nullptr, &i, selector), kHostOK);
    return i;
  }
  std::int32_t aux = 0;
};

TEST_F(SendCalls, SendsAreMadeRoutedAndRemoved) {
  EXPECT_EQ(Int(2, send_value::kBus), -1);
  EXPECT_EQ(Int(2, send_value::kMute), 0);
  EXPECT_EQ(SetSendValue(h, aux, 2, -1, send_value::kBus, 0.0f), kHostOK);  // nothing to remove
  EXPECT_EQ(SetSendValue(h, aux, 2, 0, send_value::kPreFader, 1.0f), kHostNoSuchObject);
  EXPECT_EQ(SetSendValue(h, aux, 2, 4, send_value::kBus, 0.0f), kHostNoSuchObject);  // 15
  EXPECT_EQ(SetSendValue(h, aux, 2, 3, send_value::kBus, 0.0f), kHostOK);
  EXPECT_EQ(Int(2, send_value::kBus), 3);
  EXPECT_EQ(SetSendValue(h, aux, 2, 0, send_value::kPreFader, 1.0f), kHostOK);
  EXPECT_EQ(Int(2, send_value::kPreFader), 1);
  events.clear();
  EXPECT_EQ(SetSendValue(h, aux, 2, 0, send_value::kLevel, 0.5f), kHostOK);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 30);  // 28 + slot
  EXPECT_EQ(SetSendValue(h, aux, 2, -1, send_value::kBus, 0.0f), kHostOK);
  EXPECT_EQ(Int(2, send_value::kBus), -1);
  EXPECT_EQ(GetSendValue(h, 9999, 2, nullptr, nullptr, send_value::kBus), kHostNoSuchObject);
}

TEST_F(SendCalls, ARefusedRoutingRemovesTheNewSend) {
  ChannelServices().Reconfigure = [](std::int32_t) { return false; };
  EXPECT_EQ(SetSendValue(h, aux, 1, 0, send_value::kBus, 0.0f), kHostEngineRefused);
  ChannelServices().Reconfigure = nullptr;
  EXPECT_EQ(Int(1, send_value::kBus), -1);
}

}  // namespace
}  // namespace pdx
