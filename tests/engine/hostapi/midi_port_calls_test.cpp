// MIDI input ports as the host lists them, and track states.
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "hostapi/midi_port_calls.h"
#include "song/sequence.h"
#include "song/track_list.h"

namespace pdx {
namespace {

class MidiPortCalls : public testing::ChannelFixture {};

TEST_F(MidiPortCalls, PortsAreNumberedFromOne) {
  MidiPortEntry& e = Env().Midi.sources[0];
  e.endpoint = 77;
  e.name = "Keystation";
  e.display_name = "Keystation 88";
  e.manufacturer = "M-Audio";
  Env().Midi.source_count = 1;
  EXPECT_EQ(GetMidiInputPortCount(), 1);
  std::uint32_t endpoint = 0;
  EXPECT_EQ(GetMidiInputPortEndpoint(1, &endpoint), 1);
  EXPECT_EQ(endpoint, 77u);
  EXPECT_EQ(GetMidiInputPortEndpoint(2, &endpoint), 0);
  EXPECT_EQ(GetMidiInputPortEndpoint(1, nullptr), 0);
  EXPECT_EQ(GetMidiInputPortLabel(1), "Keystation 88");
  EXPECT_EQ(GetMidiInputPortLabel(0), "Illegal Input");
  EXPECT_EQ(GetMidiInputPortLabel(2), "(unused)");
  EXPECT_EQ(GetMidiPortName(1), "Keystation");
  EXPECT_EQ(GetMidiPortManufacturer(1), "M-Audio");
  EXPECT_EQ(GetMidiPortName(5), "");
}

TEST_F(MidiPortCalls, TrackStates) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  std::int32_t number = 0;
  {
    CSongContextGuard guard(h);
    number = InsertTrackForObject(Song()->RootFolderRef(), 1, aux);
  }
  ASSERT_GE(number, 1);
  std::int32_t v = -1;
  EXPECT_EQ(SetTrackState(h, number, 0, 0, 0, 1.0f), 0);
  GetTrackState(h, number, nullptr, &v, 0);
  EXPECT_EQ(v, 1);
  SetTrackState(h, number, 0, 0, 0, 0.0f);
  GetTrackState(h, number, nullptr, &v, 0);
  EXPECT_EQ(v, 0);
  for (std::int32_t word : {0x50000065, 0x6000007F, 0x40000123, 0x0042}) {
    SetTrackState(h, number, 0, word, 2, 0.0f);
    GetTrackState(h, number, nullptr, &v, 2);
    EXPECT_EQ(v, word) << std::hex << word;
  }
  SetTrackState(h, number, 0, 0x1B, 3, 0.0f);
  GetTrackState(h, number, nullptr, &v, 3);
  EXPECT_EQ(v, 0x0B);
  float f = -1.0f;
  EXPECT_EQ(GetTrackState(h, 999, &f, &v, 0), 0);  // no such track: 0, nothing read
  EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace pdx
