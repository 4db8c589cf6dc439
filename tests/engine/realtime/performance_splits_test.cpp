// Note memory and smart splits of the performance object.
#include <gtest/gtest.h>

#include "engine/realtime/performance_fixture.h"
#include "realtime/performance_internal.h"

namespace pdx::testing {
namespace {

class PerformanceSplitsTest : public PerformanceFixture {
 protected:
  // C2-B3 and C4-C6, growing towards each other by up to five semitones.
  void TwoSmartParts() {
    PartSpec lower, upper;
    lower.low = 36;
    lower.high = 59;
    lower.high_smart = 5;
    upper.low = 60;
    upper.high = 84;
    upper.low_smart = 5;
    Patch({lower, upper});
  }
  std::vector<std::int32_t> Destinations() {
    std::vector<std::int32_t> out;
    for (const Delivery& d : TakeDeliveries()) out.push_back(d.destination);
    return out;
  }
};

TEST_F(PerformanceSplitsTest, PartGrowsTowardsTheHandAndTheNeighbourGivesWay) {
  TwoSmartParts();
  NoteOn(59);
  EXPECT_EQ(EffHigh(0), 64);  // min(B3 + 5, B3 + 12)
  EXPECT_EQ(EffLow(1), 65);
  NoteOn(62);  // now the lower part's
  EXPECT_EQ(Destinations(), std::vector<std::int32_t>({dest[0], dest[0]}));
}

TEST_F(PerformanceSplitsTest, SplitLandsHalfwayWhileTheNeighbourStillSounds) {
  TwoSmartParts();
  NoteOn(60);  // C4 in the upper part, which reaches down to G3 now
  EXPECT_EQ(EffLow(1), 55);
  EXPECT_EQ(EffHigh(0), 54);
  NoteOn(52);                 // the lower part, while C4 is still held
  EXPECT_EQ(EffHigh(0), 56);  // (52 + 60) / 2, within 54..64
  EXPECT_EQ(EffLow(1), 57);
  NoteOff(60);
  NoteOff(52);
  AdvanceMs(1000);  // released long enough: nothing holds the split any more
  NoteOn(59);       // the upper part's now; it reaches down again
  EXPECT_EQ(EffLow(1), 55);
  EXPECT_EQ(EffHigh(0), 54);
  NoteOff(59);
  AdvanceMs(500);  // still counts half a second after its release
  NoteOn(50);
  // Halfway between 50 and the upper part's 59, which still counts.
  EXPECT_EQ(EffHigh(0), 54);
  EXPECT_EQ(EffLow(1), 55);
  AdvanceMs(500);  // 59 is a second old now
  NoteOn(51);
  EXPECT_EQ(EffHigh(0), 63);
  EXPECT_EQ(EffLow(1), 64);
}

TEST_F(PerformanceSplitsTest, PartsWithoutSmartValuesKeepTheirRanges) {
  PartSpec lower, upper;
  lower.low = 36;
  lower.high = 50;
  upper.low = 60;
  upper.high = 84;
  Patch({lower, upper});
  for (int note : {45, 50, 62, 36, 84, 55}) {
    NoteOn(note);
    EXPECT_EQ(EffLow(0), 36);
    EXPECT_EQ(EffHigh(0), 50);
    EXPECT_EQ(EffLow(1), 60);
    EXPECT_EQ(EffHigh(1), 84);
  }
}

TEST_F(PerformanceSplitsTest, EffectiveRangesStayOnTheKeyboard) {
  PartSpec top;
  top.low = 120;
  top.high = 127;
  top.high_smart = 10;
  top.low_smart = 10;
  Patch({top});
  NoteOn(127);
  EXPECT_EQ(EffHigh(0), 127);
  NoteOn(120);
  EXPECT_EQ(EffLow(0), 110);
  NoteOn(127);
  NoteOn(126);
  EXPECT_EQ(TakeDeliveries().size(), 4u);  // every note still inside the part
}

class NoteMemoryTest : public ::testing::Test {
 protected:
  NoteDestinationMemory memory;
  static constexpr std::int32_t kDest = 40;
  bool Live(int note, std::int32_t now) {
    return HasLiveEntry(memory.notes[static_cast<std::size_t>(note)], now, kDest);
  }
  void Press(int note, std::int32_t now, int channel = 0) {
    RememberNoteDestination(memory, now, 1, channel, note, note, kDest, channel);
  }
  void Release(int note, std::int32_t now, int channel = 0) {
    NoteDestinationEntry* e =
        FindHeldEntry(memory.notes[static_cast<std::size_t>(note)], now, 1, channel);
    ASSERT_NE(e, nullptr);
    e->expiry = MilliLater(now, 1000);
  }
};

TEST_F(NoteMemoryTest, ReleasedNotesCountForASecond) {
  Press(60, 1000);
  Release(60, 1100);
  EXPECT_TRUE(Live(60, 1600));
  EXPECT_TRUE(Live(60, 2099));
  EXPECT_FALSE(Live(60, 2100));
  // The expired entry was freed: the list takes the next note in its place.
  Press(60, 2200);
  EXPECT_EQ(memory.notes[60][0].expiry, 0);
  EXPECT_EQ(memory.notes[60][1].destination, -1);
}

TEST_F(NoteMemoryTest, ANeighbouringNoteCutsReleasedNotesShort) {
  struct Case {
    int neighbour, channel;
    std::int32_t live_until;  // after the neighbour was played at 1200
  };
  const Case cases[] = {
      {61, 0, 1210}, {58, 0, 1210}, {63, 0, 1400}, {56, 0, 1400},
      {67, 0, 1500}, {53, 0, 1500}, {68, 0, 2100}, {61, 5, 2100},  // too far, other source
  };
  for (const Case& c : cases) {
    memory = NoteDestinationMemory();
    Press(60, 1000);
    Release(60, 1100);  // would count until 2100
    Press(c.neighbour, 1200, c.channel);
    EXPECT_TRUE(Live(60, c.live_until - 1)) << c.neighbour;
    EXPECT_FALSE(Live(60, c.live_until)) << c.neighbour;
  }
}

TEST_F(NoteMemoryTest, HeldNotesAreNotCutShort) {
  Press(60, 1000);
  Press(61, 1200);
  EXPECT_TRUE(Live(60, 90000));
}

TEST_F(NoteMemoryTest, AListHoldsTwentyNotes) {
  for (int k = 0; k < 21; ++k) RememberNoteDestination(memory, 1000, 1, 0, 60, 60, 100 + k, 0);
  int held = 0;
  for (const NoteDestinationEntry& e : memory.notes[60])
    if (e.destination > 0) ++held;
  EXPECT_EQ(held, 20);
  EXPECT_FALSE(HasLiveEntry(memory.notes[60], 1000, 120));
  EXPECT_EQ(memory.notes[60][20].destination, -1);
}

TEST_F(NoteMemoryTest, AReleasedEntryOfTheSameSourceIsReused) {
  Press(60, 1000);
  Release(60, 1100);
  Press(60, 1200);  // takes the released entry, not a new one
  EXPECT_EQ(memory.notes[60][0].expiry, 0);
  EXPECT_EQ(memory.notes[60][1].destination, -1);
}

}  // namespace
}  // namespace pdx::testing
