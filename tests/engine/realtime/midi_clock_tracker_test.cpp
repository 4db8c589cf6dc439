#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.h"
#include "environment/midi_input.h"
#include "event_path_fixture.h"
#include "realtime/midi_clock_tracker.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"

namespace pdx::testing {
namespace {

// MIDI timing clock fed under a manual clock; each sequencer pass applies
// the tempo the tracker measured.
class MidiClockTracking : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    clock_scope_.emplace(clock_);
    ResetMidiInputRing();
    SequencerPublishClock();  // the sequencer has a song
    Seq().SongWords.tempo.store(kDefaultTempoWord);
    SequencerReanchorClock(song_.get(), 0);
    next_ = static_cast<double>(clock_.Now());
  }
  void TearDown() override {
    clock_scope_.reset();
    EventPathFixture::TearDown();
  }
  // `seconds` of clock at a tempo (24 clocks to a quarter note).
  void Clocks(double bpm, double seconds) {
    const double interval = 60e9 / (24.0 * bpm);
    for (double t = 0; t < seconds * 1e9; t += interval) {
      next_ += interval;
      clock_.Set(static_cast<base::HostTime>(std::llround(next_)));
      MidiParseInputByte(0xF8);
    }
    SequencerMainRoutine();
  }
  base::ManualClock clock_;
  std::optional<base::ScopedClock> clock_scope_;
  double next_ = 0;
};

TEST_F(MidiClockTracking, TheTempoFollowsTheClockBetween40And250Bpm) {
  struct Case {
    double bpm;
    std::int32_t tempo;  // expected; kDefaultTempoWord: unchanged
    std::int32_t tolerance;
  };
  const Case cases[] = {
      {100, 1000000, 0},          {120, 1200000, 20},          {40, 400000, 20},
      {250, 2500000, 100},        {300, kDefaultTempoWord, 0}, {30, kDefaultTempoWord, 0},
      {39, kDefaultTempoWord, 0},
  };
  for (const Case& c : cases) {
    SequencerEngineState& s = Seq();
    s.ClockAccumulated = s.ClockCount = s.ClockPrevious = 0;
    s.ClockStage1 = s.ClockStage2 = 0;
    SequencerChangeTempo(kDefaultTempoWord);
    // A note in between does not disturb the count.
    MidiParseInputByte(0x90);
    Clocks(c.bpm, 2.0);
    EXPECT_NEAR(s.Clock.tempo, c.tempo, c.tolerance) << c.bpm;
    EXPECT_NEAR(s.SongWords.tempo.load(), c.tempo, c.tolerance) << c.bpm;
    if (c.tempo != kDefaultTempoWord) {
      EXPECT_EQ(GetMidiTempo(), s.Clock.tempo) << c.bpm;
    }
  }
}

TEST_F(MidiClockTracking, SmallChangesAreSmoothedLargeOnesTakenAtOnce) {
  Clocks(120, 2.0);
  ASSERT_NEAR(Seq().Clock.tempo, 1200000, 20);
  // One window (0.2 s) at 121 bpm moves the tempo part of the way.
  Clocks(121, 0.21);
  EXPECT_GT(Seq().Clock.tempo, 1200100);
  EXPECT_LT(Seq().Clock.tempo, 1205000);
  // It settles there.
  Clocks(121, 20.0);
  EXPECT_NEAR(Seq().Clock.tempo, 1210000, 50);
  // 10 bpm more is taken at once: in the first window that holds only the
  // new tempo.
  Clocks(131, 0.41);
  EXPECT_NEAR(Seq().Clock.tempo, 1310000, 100);
}

TEST_F(MidiClockTracking, NothingIsFollowedWhenSwitchedOffOrWithoutASong) {
  SetFollowMidiTempo(0);
  Clocks(100, 2.0);
  EXPECT_EQ(Seq().Clock.tempo, kDefaultTempoWord);
  SetFollowMidiTempo(1);
  Engine().PlayingSong = nullptr;
  SequencerPublishClock();
  const std::uint64_t accumulated = Seq().ClockAccumulated;
  Clocks(100, 2.0);
  EXPECT_EQ(Seq().ClockAccumulated, accumulated);  // not even measured
  Engine().PlayingSong = song_.get();
  EXPECT_EQ(Seq().Clock.tempo, kDefaultTempoWord);
}

TEST_F(MidiClockTracking, UniversalRealtimeSystemExclusiveIsDroppedWithASong) {
  auto send = [] {
    for (std::uint8_t b : {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7}) MidiParseInputByte(b);
  };
  send();
  EXPECT_EQ(Env().Ring->Published(), 0u);
  // Other system exclusive is kept; so is universal real-time with the
  // filter off, or without a song.
  for (std::uint8_t b : {0xF0, 0x43, 0x10, 0x4C, 0xF7}) MidiParseInputByte(b);
  EXPECT_EQ(Env().Ring->Published(), 2u);
  Env().Parser.filter_universal_realtime.store(false);
  send();
  EXPECT_EQ(Env().Ring->Published(), 4u);
  Env().Parser.filter_universal_realtime.store(true);
  Engine().PlayingSong = nullptr;
  SequencerPublishClock();
  send();
  EXPECT_EQ(Env().Ring->Published(), 6u);
  Engine().PlayingSong = song_.get();
}

TEST_F(MidiClockTracking, TheInputPortIsKeptWithThePreferences) {
  MidiInputSetPort(0x1234);
  MidiInputSavePort();
  EXPECT_EQ(Seq().Preferences.input_port, 0x34);
  MidiInputSetPort(2);
  MidiInputRestorePort();
  EXPECT_EQ(Env().Parser.port.load(), 0x34);
}

}  // namespace
}  // namespace pdx::testing
