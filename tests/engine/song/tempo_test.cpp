// Tempo lookups and the conversions between song positions, SMPTE time,
// bars and beats and linear view pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/new_song_contents.h"
#include "engine/song/song_fixture.h"
#include "song/static_data.h"
#include "song/tempo.h"
#include "song/tempo_cache.h"

namespace pdx::testing {
namespace {

constexpr std::int32_t k120 = 1200000;  // 120 BPM
constexpr std::int32_t k60 = 600000;    // 60 BPM

std::int64_t Ticks(std::int64_t t) {
  return TicksToClock(t);
}

class TempoTest : public SongFixture {
 protected:
  void SetFrameRate(std::int8_t index) {
    song().SetByte(song_header::kFrameRateIndex, static_cast<std::uint8_t>(index));
  }
  void SetFixedTempo(std::int32_t tempo) {
    song().SetWord(song_header::kFixedTempo, static_cast<std::uint32_t>(tempo));
  }
  // Appends a tempo event behind the last one, with the SMPTE time that the
  // tempo map before it gives.
  CEv* AddTempo(std::int64_t tick, std::int32_t tempo) {
    std::int64_t smpte = 0;
    if (CEv* before = song().GetTempoEventAt(Ticks(tick), nullptr)) {
      smpte =
          TempoEventSmpte(before) +
          TicksToSmpteUnits(&song(), tick - before->GetPosition().High(), TempoEventTempo(before));
    }
    return CreateTempoEvent(0, Ticks(tick), static_cast<std::int32_t>(smpte), tempo, 0, 0);
  }
};

// --- frame rates and SMPTE units ---

struct RateCase {
  std::int8_t index;
  std::int64_t units_of_a_quarter;  // 960 ticks at 120 BPM: half a second
};

TEST_F(TempoTest, TicksBecomeUnitsAtEveryFrameRate) {
  const RateCase cases[] = {{0, 960},  {1, 1000}, {2, 1200},
                            {3, 1200}, {4, 1199},  // 1198.8 rounded
                            {5, 1199}, {6, 959}};  // 959.04 rounded
  for (const RateCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.index));
    SetFrameRate(c.index);
    EXPECT_EQ(TicksToSmpteUnits(&song(), 960, k120), c.units_of_a_quarter);
    EXPECT_EQ(TicksToSmpteUnits(&song(), -960, k120), -c.units_of_a_quarter);
    // Back again lands within half a unit's worth of ticks.
    EXPECT_NEAR(SmpteUnitsToTicks(&song(), c.units_of_a_quarter, k120), 960, 1);
    EXPECT_NEAR(SmpteUnitsToTicks(&song(), -c.units_of_a_quarter, k120), -960, 1);
  }
}

TEST_F(TempoTest, UnitConversionsRoundAndGuardTheirDivisors) {
  SetFrameRate(1);  // 25 fps, R = 1250000
  // 12.5 frames for a quarter note at 120 BPM.
  EXPECT_EQ(TicksToSmpteUnits(&song(), 960, k120), 1000);
  // Halves round away from zero: 1 tick = 1.0416 units, 12 ticks = 12.5.
  EXPECT_EQ(TicksToSmpteUnits(&song(), 12, k120), 13);
  EXPECT_EQ(TicksToSmpteUnits(&song(), -12, k120), -13);
  // A tempo of 0 counts as 1.
  EXPECT_EQ(TicksToSmpteUnits(&song(), 1, 0), 1250000);
  // (MulDiv(units, 2 x tempo, R) + 1) / 2: 1 unit = 0.96 ticks -> 1.
  EXPECT_EQ(SmpteUnitsToTicks(&song(), 1, k120), 1);
  EXPECT_EQ(SmpteUnitsToTicks(&song(), -1, k120), -1);
  EXPECT_EQ(SmpteUnitsToTicks(&song(), 1000, k120), 960);
  // Out-of-table frame-rate indexes are clamped, not read past the table.
  SetFrameRate(-5);
  EXPECT_EQ(SongFrameRate(&song()).fps, 24);
  SetFrameRate(100);
  EXPECT_EQ(SongFrameRate(&song()).divisor, 1198800);
}

struct SplitCase {
  std::int8_t index;
  std::int64_t frames;
  SmpteTime expected;
};

TEST(SmpteSplit, SplitsFramesAtEveryRateWithDropFrameCounting) {
  const SplitCase cases[] = {
      {0, 24, {0, 0, 1, 0, 17}},
      {0, 24 * 3600, {1, 0, 0, 0, 17}},
      {1, 25 * 61 + 3, {0, 1, 1, 3, 17}},
      {3, 1800, {0, 1, 0, 0, 17}},     // 30 non-drop
      {5, 1800, {0, 1, 0, 0, 17}},     // 29.97 non-drop counts like 30
      {6, 24 * 60, {0, 1, 0, 0, 17}},  // 23.976 counts like 24
      // Drop-frame: frame numbers 0 and 1 are skipped each minute...
      {4, 1799, {0, 0, 59, 29, 17}},
      {4, 1800, {0, 1, 0, 2, 17}},
      {4, 3598, {0, 2, 0, 2, 17}},
      // ... but not in every tenth minute: 17982 frames are ten minutes.
      {4, 17982, {0, 10, 0, 0, 17}},
      {4, 17982 + 1800, {0, 11, 0, 2, 17}},
      {4, 17982 * 6, {1, 0, 0, 0, 17}},
      {2, 1800, {0, 1, 0, 2, 17}},  // the 30 fps drop rate drops too
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.index} << " " << c.frames);
    const SmpteTime t = SplitSmpteUnits(c.frames * 80 + 17, c.index);
    EXPECT_EQ(t.hours, c.expected.hours);
    EXPECT_EQ(t.minutes, c.expected.minutes);
    EXPECT_EQ(t.seconds, c.expected.seconds);
    EXPECT_EQ(t.frames, c.expected.frames);
    EXPECT_EQ(t.eightieths, c.expected.eightieths);
  }
  // A negative count splits its magnitude, every field negated.
  const SmpteTime before = SplitSmpteUnits(-(25 * 80 + 81), 1);
  EXPECT_EQ(before.seconds, -1);
  EXPECT_EQ(before.frames, -1);
  EXPECT_EQ(before.eightieths, -1);
}

// --- tempo lookups ---

TEST_F(TempoTest, SongWithoutTempoEventsUsesItsFixedTempo) {
  SetFixedTempo(900000);
  ASSERT_EQ(song().CheckEntry(kTableTempo, 0), 3);
  CEv* events = song().GetTempoEvents();
  ASSERT_TRUE(events->HasTempoExt());
  EXPECT_EQ(TempoEventTempo(events), 900000);
  EXPECT_EQ(events->GetPosition(), kSongStartClock);
  EXPECT_EQ(song().GetTempoEventAt(Ticks(50000), nullptr), nullptr);
  for (std::int64_t tick : {0, 38400, 100000, 0x3FFFFFFE}) {
    CEv* ev = song().GetTempoEventAtCached(Ticks(tick));
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(TempoEventTempo(ev), 900000);
  }
  // A fixed tempo outside the stored range is clamped.
  SetFixedTempo(10);
  EXPECT_EQ(TempoEventTempo(song().GetTempoEventAtCached(Ticks(40000))), kMinTempo);
  EXPECT_EQ(TempoEventTempo(song().GetTempoEvents()), kMinTempo);
  SetFixedTempo(20000000);
  EXPECT_EQ(TempoEventTempo(song().GetTempoEventAtCached(Ticks(40000))), kMaxTempo);
}

TEST_F(TempoTest, LookupsFindTheTempoInForceFromAnyDirection) {
  ASSERT_NE(AddTempo(38400, k120), nullptr);
  ASSERT_NE(AddTempo(42240, k60), nullptr);
  ASSERT_NE(AddTempo(46080, 1800000), nullptr);
  song().SetEditMark(1);  // settled: the cache is trusted
  struct Case {
    std::int64_t tick;
    std::int32_t tempo;
  };
  // Forwards, backwards and repeated, so the cache is entered from every side.
  const Case cases[] = {{38400, k120},    {42239, k120}, {42240, k60},
                        {50000, 1800000}, {42240, k60},  {1000, k120},
                        {46080, 1800000}, {46079, k60},  {0x3FFFFFFE, 1800000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    CEv* cached = song().GetTempoEventAtCached(Ticks(c.tick));
    EXPECT_EQ(TempoEventTempo(cached), c.tempo);
    CEv* plain = song().GetTempoEventAt(Ticks(c.tick), nullptr);
    // Before the first tempo event the first one rules.
    if (plain != nullptr) {
      EXPECT_EQ(plain, cached);
    }
  }
  // A sub-tick fraction still belongs to the tick's tempo event.
  EXPECT_EQ(TempoEventTempo(song().GetTempoEventAtCached(MakeClock(42240, 0x80000000))), k60);
}

TEST_F(TempoTest, TheCacheIsRetiredWhenSongMemoryMoves) {
  ASSERT_NE(AddTempo(38400, k120), nullptr);
  ASSERT_NE(AddTempo(46080, k60), nullptr);
  song().SetEditMark(1);
  CEv* before = song().GetTempoEventAtCached(Ticks(50000));
  EXPECT_EQ(TempoEventTempo(before), k60);
  // A new tempo event in between moves the cached event's bytes.
  ASSERT_NE(AddTempo(48000, 1800000), nullptr);
  CEv* after = song().GetTempoEventAtCached(Ticks(50000));
  EXPECT_EQ(TempoEventTempo(after), 1800000);
  EXPECT_EQ(after->GetPosition(), Ticks(48000));
  // While an edit is open the cache is not trusted; the answer stays right.
  {
    SongEditScope edit;
    EXPECT_EQ(TempoEventTempo(song().GetTempoEventAtCached(Ticks(47000))), k60);
  }
}

// --- positions and SMPTE time ---

TEST_F(TempoTest, PositionsConvertToSmpteAndBackAcrossTempoChanges) {
  SetFrameRate(1);  // 25 fps: 1000 units a quarter note at 120 BPM
  ASSERT_NE(AddTempo(38400, k120), nullptr);
  ASSERT_NE(AddTempo(42240, k60), nullptr);  // one 4/4 bar later: 4000 units
  EXPECT_EQ(TempoEventSmpte(song().GetTempoEventAt(Ticks(42240), nullptr)), 4000);
  struct Case {
    std::int64_t tick;
    std::int64_t units;
  };
  const Case cases[] = {
      {38400, 0},           {39360, 1000},
      {42240, 4000},        {43200, 6000},  // a quarter at 60 BPM is 2000 units
      {38400 - 960, -1000},                 // before the first tempo event: its tempo
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(PositionToSmpteUnits(&song(), Ticks(c.tick)), c.units);
    EXPECT_EQ(SmpteUnitsToPosition(&song(), c.units), Ticks(c.tick));
  }
  // Only whole ticks count.
  EXPECT_EQ(PositionToSmpteUnits(&song(), MakeClock(39360, 0xFFFF0000)), 1000);
  // Lengths measure the SMPTE time between two positions, across the change.
  EXPECT_EQ(SmpteLengthBetween(&song(), Ticks(41280), Ticks(1920)), 1000 + 2000);
  // 4400 units at 25 fps: 55 frames, 2 s 5 frames.
  const SmpteTime t = SmpteUnitsToTime(&song(), 4400);
  EXPECT_EQ(t.seconds, 2);
  EXPECT_EQ(t.frames, 5);
}

TEST_F(TempoTest, SmpteBeyondTheSongsRangeIsClamped) {
  ASSERT_NE(AddTempo(38400, k120), nullptr);
  song().SetEditMark(1);  // settled: the range cache answers
  // Below the units of tick 3840 and above those of 0x3FFFF0FF.
  EXPECT_EQ(SmpteUnitsToPosition(&song(), PositionToSmpteUnits(&song(), Ticks(3840)) - 1),
            Ticks(3840));
  EXPECT_EQ(SmpteUnitsToPosition(&song(), INT64_C(1) << 50), Ticks(0x3FFFF0FF));
  EXPECT_EQ(SmpteUnitsToPosition(&song(), -(INT64_C(1) << 50)), Ticks(3840));
  // While an edit is open the range cache is not used: the plain clamps
  // hold (at least tick 1, at most 0x3FFFFFFF).
  SongEditScope edit;
  EXPECT_EQ(SmpteUnitsToPosition(&song(), -(INT64_C(1) << 40)), Ticks(1));
  EXPECT_EQ(SmpteUnitsToPosition(&song(), INT64_C(1) << 50), Ticks(0x3FFFFFFF));
}

// --- bars and beats ---

TEST(BarsConversion, BarsAndPositionsConvertBothWays) {
  const BarsFormat four4{4, 4, 16};
  const BarsFormat three4{3, 4, 16};
  const BarsFormat six8{6, 8, 16};
  struct Case {
    BarsFormat format;
    BarsPosition bars;
    std::int64_t clock;
  };
  const Case cases[] = {
      {four4, {1, 1, 1, 1, 1}, Ticks(38400)},
      {four4, {3, 2, 3, 5, 1}, Ticks(38400 + 2 * 3840 + 960 + 2 * 240 + 4)},
      {four4, {1, 1, 1, 1, 0x8001}, MakeClock(38400, 0x80000000)},
      {three4, {2, 1, 1, 1, 1}, Ticks(38400 + 2880)},
      {six8, {2, 4, 2, 1, 1}, Ticks(38400 + 2880 + 3 * 480 + 240)},
  };
  for (const Case& c : cases) {
    const BarsPosition& b = c.bars;
    EXPECT_EQ(BarsToPosition(b.bar, b.beat, b.division, b.tick, b.fraction, c.format), c.clock);
    const BarsPosition back = PositionToBars(c.clock, c.format);
    EXPECT_EQ(back.bar, b.bar);
    EXPECT_EQ(back.beat, b.beat);
    EXPECT_EQ(back.division, b.division);
    EXPECT_EQ(back.tick, b.tick);
    EXPECT_EQ(back.fraction, b.fraction);
  }
  // A format with a zero note value does not divide by zero.
  const BarsPosition odd = PositionToBars(Ticks(40000), {0, 0, 0});
  EXPECT_EQ(odd.bar, 1600 + 1);
}

TEST(BarsConversion, BarsTextCountsFromZeroAndWarnsAbout44) {
  EXPECT_EQ(PositionToBarsText(Ticks(3840 * 2 + 960 + 240 + 7), {4, 4, 16}),
            "2  1  1  7(only valid for 4/4)");
  EXPECT_EQ(PositionToBarsText(0, {3, 4, 16}), "0  0  0  0(only valid for 4/4)");
}

// --- linear views ---

TEST(ViewConversion, PixelsAndPositionsOfALinearView) {
  // 960 ticks in 160 pixels.
  EXPECT_EQ(PositionToViewX(Ticks(38400 + 960), 0, 960.0), 160);
  EXPECT_EQ(PositionToViewX(Ticks(38400 - 960), 0, 960.0), -160);
  // Rounded to the nearest pixel: 3 ticks are 0.5 pixels.
  EXPECT_EQ(PositionToViewX(Ticks(38400 + 3), 0, 960.0), 1);
  EXPECT_EQ(PositionToViewX(Ticks(38400 + 2), 0, 960.0), 0);
  // The fraction counts as a fixed-point part of the tick (one tick a pixel).
  EXPECT_EQ(PositionToViewX(MakeClock(38400, 0x80000000), 0, 160.0), 1);
  EXPECT_EQ(PositionToViewX(MakeClock(38400, 0x40000000), 0, 160.0), 0);
  // Saturates; non-linear view modes give 0; a zero zoom does not divide by 0.
  EXPECT_EQ(PositionToViewX(Ticks(0x3FFFFFFE), 0, 1.0), 0x7FFFFFFF);
  EXPECT_EQ(PositionToViewX(Ticks(50000), 1, 960.0), 0);
  EXPECT_EQ(PositionToViewX(Ticks(50000), 2, 960.0), 0);
  EXPECT_EQ(PositionToViewX(Ticks(38401), 0, 0.0), 160);

  EXPECT_EQ(ViewXToPosition(0, 0, 960.0), Ticks(38400));
  EXPECT_EQ(ViewXToPosition(160, 0, 960.0), Ticks(38400 + 960));
  EXPECT_EQ(ViewXToPosition(-80, 0, 960.5), Ticks(38400 - 480));
  EXPECT_EQ(ViewXToPosition(160, 1, 960.0), 0);
  EXPECT_EQ(ViewXToPosition(160, 2, 960.0), 0);
}

// --- tempo events ---

TEST(TempoEvents, MakeTempoEventBuildsTheStoredLayout) {
  CEv parts[3];
  parts[2].InitEndMarker();
  MakeTempoEvent(parts, 0, Ticks(40000), 1234, 20, 5);
  EXPECT_TRUE(parts[0].HasTempoExt());
  EXPECT_EQ(parts[0].GetStatus(), 0x60);
  EXPECT_EQ(parts[0].GetData1(), 127);
  EXPECT_EQ(parts[0].GetPosition(), Ticks(40000));
  EXPECT_EQ(parts[1].GetExtType(), Type_PrivateExtEv);
  EXPECT_EQ(TempoEventSmpte(parts), 1234);
  EXPECT_EQ(TempoEventTempo(parts), kMinTempo);  // 20 clamped
  EXPECT_EQ(parts[1].bytes[1] >> 5, 5);
  MakeTempoEvent(parts, 0, Ticks(40000), 0, 99000000, 0);
  EXPECT_EQ(TempoEventTempo(parts), kMaxTempo);
}

// --- the sequencer thread converts while the main thread edits ---

class TempoCacheThreads : public TempoTest {};

TEST_F(TempoCacheThreads, SequencerConvertsWhileTheMainThreadEdits) {
  ASSERT_NE(AddTempo(38400, k120), nullptr);
  ASSERT_NE(AddTempo(42240, k60), nullptr);
  song().SetEditMark(1);
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::atomic<int> wrong{0};
  CSong* playing = &song();
  std::thread sequencer([&] {
    while (!stop.load()) {
      if (SequencerTryBeginRun()) {
        // The first bar always plays at 120 BPM, whatever the edits add later.
        if (PositionToSmpteUnits(playing, Ticks(39360)) != 960) wrong.fetch_add(1);
        if (TempoEventTempo(playing->GetTempoEventAtCached(Ticks(40000))) != k120)
          wrong.fetch_add(1);
        SequencerEndRun();
        passes.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
    const int before = passes.load();
    while (passes.load() == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    SongEditScope edit;
    // Each edit moves the tempo list's bytes and retires every cache.
    ASSERT_NE(AddTempo(50000 + 100 * i, 900000 + i), nullptr);
    EXPECT_EQ(TempoEventTempo(song().GetTempoEventAtCached(Ticks(50000 + 100 * i))), 900000 + i);
  }
  stop.store(true);
  sequencer.join();
  EXPECT_GT(passes.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace pdx::testing
