// Appending to an instrument's MIDI ring: releases are never crowded out.
#include <gtest/gtest.h>

#include "realtime/stream_midi_ring.h"

namespace pdx::testing {
namespace {

MidiRingEntry Entry(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int32_t time = 0) {
  MidiRingEntry e;
  e.time = time;
  e.status = status;
  e.data1 = d1;
  e.data2 = d2;
  return e;
}

TEST(StreamMidiRing, AppendsAndMarksTheEnd) {
  StreamMidiRing ring;
  ASSERT_TRUE(MDStreamPutEvent(ring, Entry(0x90, 60, 100, 5)));
  EXPECT_EQ(ring.write.load(), 1);
  EXPECT_EQ(ring.entries[0].status, 0x90);
  EXPECT_EQ(ring.entries[1].time, kMidiRingEndMarker);
  // A note with a duration brings its release along.
  ASSERT_TRUE(MDStreamPutEvent(ring, Entry(0x91, 62, 90, 100), 50));
  EXPECT_EQ(ring.write.load(), 3);
  EXPECT_EQ(ring.entries[2].time, 149);
  EXPECT_EQ(ring.entries[2].status, 0x91);
  EXPECT_EQ(ring.entries[2].data2, 0);
}

TEST(StreamMidiRing, ReleasesKeepTheirRoomWhenNotesFloodTheRing) {
  StreamMidiRing ring;
  int notes = 0;
  while (MDStreamPutEvent(ring, Entry(0x90, static_cast<std::uint8_t>(notes % 128), 100))) ++notes;
  EXPECT_EQ(notes, kMidiRingEntries - 1 - kMidiRingReleaseReserve);
  EXPECT_FALSE(MDStreamPutEvent(ring, Entry(0xB0, 7, 100)));  // other events wait too
  const std::pair<std::uint8_t, std::uint8_t> releases[] = {{0x80, 64}, {0x90, 0}, {0xB0, 0}};
  int released = 0;
  for (int i = 0; i < kMidiRingReleaseReserve; ++i) {
    auto [status, velocity] = releases[i % 3];
    const std::uint8_t d1 = status == 0xB0 ? 64 : static_cast<std::uint8_t>(i);
    if (MDStreamPutEvent(ring, Entry(status, d1, velocity))) ++released;
  }
  EXPECT_EQ(released, kMidiRingReleaseReserve);
  EXPECT_EQ(MidiRingFreeEntries(ring), 0);
  EXPECT_FALSE(MDStreamPutEvent(ring, Entry(0x80, 1, 0)));  // only a full ring refuses
  // The reader frees room: notes come back once the reserve is free again.
  ring.read.store(kMidiRingReleaseReserve + 1);
  EXPECT_TRUE(MDStreamPutEvent(ring, Entry(0x90, 60, 1)));
  EXPECT_FALSE(MDStreamPutEvent(ring, Entry(0x90, 61, 1)));
}

TEST(StreamMidiRing, WhatCountsAsARelease) {
  struct Case {
    std::uint8_t status, d1, d2;
    bool release;
  };
  const Case cases[] = {
      {0x85, 60, 40, true}, {0x93, 60, 0, true},  {0x93, 60, 1, false},
      {0xB2, 64, 0, true},  {0xB2, 64, 1, false}, {0xB0, 123, 0, true},
      {0xB0, 120, 0, true}, {0xE0, 0, 64, false}, {0xA0, 60, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMidiRelease(c.status, c.d1, c.d2), c.release) << std::hex << int(c.status);
}

}  // namespace
}  // namespace pdx::testing
