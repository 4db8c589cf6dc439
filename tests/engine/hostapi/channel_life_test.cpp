// Channel life through the host interface: creation at an index (held
// channels are left alone), initialisation, deletion that keeps the record
// for the next channel, the shared-record report, change groups and the
// MIDI calls that reach objects at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_fixture.h"
#include "hostapi/channel_calls.h"

namespace pdx {
namespace {

namespace cv = channel_value;

class ChannelLife : public testing::ChannelFixture {};

std::int32_t HeldList(std::int32_t held, std::int32_t, std::int32_t i) {
  return i == 0 ? held : -1;
}

TEST_F(ChannelLife, CreatingAtAnIndexInitialisesUnlessHeld) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  SAUCONFNODE* r = Record(conf_kind::kAux, 0);
  r->SetU8(SAUCONFNODE::kMute, 1);
  EXPECT_EQ(CreateChannelAtIndex(h, conf_kind::kAux, 0, 2, &HeldList, aux, 0), 0);
  EXPECT_EQ(Record(conf_kind::kAux, 0)->U8(SAUCONFNODE::kMute), 1);  // left as it is
  EXPECT_EQ(CreateChannelAtIndex(h, conf_kind::kAux, 0, 2, &HeldList, -1, 0), aux);
  r = Record(conf_kind::kAux, 0);
  EXPECT_EQ(r->U8(SAUCONFNODE::kMute), 0);
  EXPECT_EQ(r->S8(SAUCONFNODE::kStereoMode), 1);
  EXPECT_EQ(r->Input(), -1);
  EXPECT_EQ(CreateChannelAtIndex(h, conf_kind::kAux, 7, 2, nullptr, 0, 0), -1);  // no record
}

TEST_F(ChannelLife, DeletionKeepsTheRecordForTheNextChannel) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  EXPECT_EQ(GetChannelType(h, aux), conf_kind::kAux);
  EXPECT_EQ(DeleteChannel(h, aux), kHostOK);
  EXPECT_EQ(GetChannelType(h, aux), 0);
  ASSERT_NE(Record(conf_kind::kAux, 0), nullptr);
  const std::int32_t again = CreateChannelAtIndex(h, conf_kind::kAux, 0, 1, nullptr, 0, 0);
  ASSERT_GT(again, 0);
  EXPECT_EQ(GetChannelType(h, again), conf_kind::kAux);
  EXPECT_EQ(GetChannelIndexWithGInstID(h, again), 0);
  EXPECT_EQ(DeleteChannel(h, 9999), kHostNoSuchObject);
}

TEST_F(ChannelLife, SharedRecordsAreReported) {
  AddChannel(conf_kind::kAux, 0);
  AddChannel(conf_kind::kAux, 1);
  Record(conf_kind::kAux, 0)->SetS8(SAUCONFNODE::kInUse, 1);
  Record(conf_kind::kAux, 1)->SetS8(SAUCONFNODE::kInUse, 1);
  std::string text = "untouched";
  EXPECT_EQ(CheckAudioObjectUse(h, &text), 1);
  EXPECT_EQ(text, "untouched");
  static std::vector<std::int32_t> seen;
  seen.clear();
  IterateAudioObjects(
      h, [](std::int32_t, std::int32_t, std::int32_t id) { seen.push_back(id); }, 0, 0);
  EXPECT_EQ(seen.size(), 2u);
  Record(conf_kind::kAux, 1)->SetS8(SAUCONFNODE::kInUse, 3);
  EXPECT_EQ(CheckAudioObjectUse(h, &text), 0);
  EXPECT_EQ(text, "Audio object with type 66, index 1 used 3 times\n");
}

TEST_F(ChannelLife, ChangeGroupsAreCounted) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  CInstCommon* o = Song()->GetEnvObject(aux);
  std::int32_t flags = -1;
  o->SetU32(audio_object::kCurrentFlags, 0);
  EXPECT_EQ(GetParameterChangeFlags(h, aux, &flags), 0);
  EXPECT_EQ(flags, 0);
  o->SetU32(audio_object::kCurrentFlags, 0x00030403);  // 0, 1, 10, two send bits
  EXPECT_EQ(GetParameterChangeFlags(h, aux, &flags), 4);
  EXPECT_EQ(flags, 0x00030403);
}

TEST_F(ChannelLife, MidiReachesObjectsAtOnce) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  SendMidiToObject(h, aux, 0x91, 60, 100, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 0x91);
  SendPendraluxAutomation(h, aux, 5, 0.5f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].status, 0x51);
  EXPECT_EQ(events[1].number, 5);
  EXPECT_EQ(events[1].value, 0x3F800000u);
  SendPendraluxAutomation(h, aux, 5, -1.0f);
  EXPECT_EQ(events[2].value, 0u);

  MidiQueueReset(h);
  std::uint8_t s = 0xFF, d1 = 0xFF, d2 = 0xFF;
  EXPECT_EQ(GetNextMidiQueueEvent(h, &s, &d1, &d2), 0);
  EXPECT_EQ(s, 0xFF);
}

TEST_F(ChannelLife, MarkersAreKeptOnTheObject) {
  const std::int32_t a = AddChannel(conf_kind::kAux, 0);
  const std::int32_t b = AddChannel(conf_kind::kAux, 1);
  SetChannelMarker(h, a, 1);
  EXPECT_EQ(GetChannelMarker(h, a), 1);
  EXPECT_EQ(GetChannelMarker(h, b), 0);
  CopyChannelMarker(h, 0, b, a);
  EXPECT_EQ(GetChannelMarker(h, b), 1);
}

}  // namespace
}  // namespace pdx
