#include <gtest/gtest.h>

#include "base/clock.h"
#include "environment/midi_input.h"
#include "event_path_fixture.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_state.h"
#include "song/song.h"

namespace pdx::testing {
namespace {

constexpr std::int32_t k120 = 1200000;
constexpr std::uint64_t kSecond = 1'000'000'000;

// The engine song under a manual clock, anchored at bar 11 (38400 ticks)
// with the transport running.
class SequencerClockTest : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    clock_scope_.emplace(clock_);
    Seq().SongWords.tempo.store(k120);
    SetSongPosition(song_.get(), kSongStartClock);
    SetSongTransportRunning(song_.get(), true);
    Seq().WasRunning = true;
    SequencerReanchorClock(song_.get(), 0);
  }
  void TearDown() override {
    clock_scope_.reset();
    EventPathFixture::TearDown();
  }
  std::int64_t Position() { return SongPosition(song_.get()); }
  std::int32_t Ticks(std::int64_t position) { return ClockHigh(position); }
  SequencerClock& C() { return Seq().Clock; }

  base::ManualClock clock_;
  std::optional<base::ScopedClock> clock_scope_;
};

TEST(SequencerClockConversions, FiguresOfTheTempoWord) {
  EXPECT_EQ(MicrosecondsToTicks(1'000'000, k120), 1920);
  EXPECT_EQ(MicrosecondsToTicks(-500'000, k120), -960);
  EXPECT_EQ(MicrosecondsToPosition(1'000'000, k120), MakeClock(1920, 0));
  EXPECT_EQ(TicksToMicroseconds(MakeClock(1920, 0), k120), 1'000'000);
  // A tempo of 0 is taken as 1, or as 10000 (1 bpm) at the clock's tempo.
  EXPECT_EQ(TicksToMicroseconds(MakeClock(1, 0), 0), 625'000'000);
  EXPECT_EQ(TicksToMicrosecondsAtTempo(MakeClock(1, 0), 0), 62'500);
  // 44100 samples are one second: 1920 ticks at 120 bpm.
  EXPECT_EQ(SamplesToTicks(44100, k120), MakeClock(1920, 0));
  EXPECT_EQ(PackWordPair(1, 2), 0x10002);
  EXPECT_EQ(PackWordPair(-1, 0), 0xFFFF0000);
  EXPECT_EQ(MulDiv64(std::int64_t{1} << 40, 3, 2), std::int64_t{3} << 39);
  EXPECT_EQ(MulDiv64(5, 1, 0), 0);
}

TEST_F(SequencerClockTest, APositionFollowsTheClockAtTheTempo) {
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Ticks(Position()), 38400 + 1920);
  // At 60 bpm from a new anchor, half as fast.
  SequencerSetTempo(song_.get(), 600000);
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Ticks(Position()), 38400 + 1920 + 960);
  // While the transport has not been seen running only a forced update
  // moves the position.
  Seq().WasRunning = false;
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Ticks(Position()), 38400 + 2880);
  SequencerLocateNow(song_.get(), MakeClock(40000, 0));
  EXPECT_EQ(Position(), MakeClock(40000, 0));
}

TEST_F(SequencerClockTest, TheFrameCounterFollowsTheFrameRate) {
  struct Case {
    std::uint8_t index;
    std::int32_t per_second;  // 1/80 frames
  };
  const Case cases[] = {{0, 1920}, {1, 2000}, {2, 2400}, {4, 2397}, {6, 1917}};
  for (const Case& c : cases) {
    song_->SetByte(song_header::kFrameRateIndex, c.index);
    SequencerReanchorClock(song_.get(), 0);
    const std::int32_t start = C().anchor_frames;
    clock_.Advance(kSecond);
    SequencerUpdatePosition(song_.get());
    EXPECT_EQ(C().frame_counter - start, c.per_second) << int{c.index};
  }
}

TEST_F(SequencerClockTest, AnOldAnchorIsRetakenWithoutAJump) {
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  const std::int64_t before = Position();
  // 40 minutes without an update (the machine slept).
  clock_.Advance(40ull * 60 * kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Position(), before);
  EXPECT_EQ(C().anchor_time, base::MicrosecondsNow());
  EXPECT_EQ(C().anchor_position, before);
  // From there it runs on normally.
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Ticks(Position()), Ticks(before) + 1920);
  // An anchor just past 0x7FE00000 microseconds (about 35.7 minutes) is
  // retaken after the position has moved the whole way.
  SequencerReanchorClock(song_.get(), 0);
  const std::int64_t start = Position();
  clock_.Advance(std::uint64_t{kClockReanchorSpan + 1000} * 1000);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Ticks(Position()), Ticks(start) + MicrosecondsToTicks(kClockReanchorSpan + 1000, k120));
  EXPECT_EQ(C().anchor_position, Position());
}

TEST_F(SequencerClockTest, LimitsOfThePosition) {
  // Below 0 the position becomes the song start.
  C().anchor_position = MakeClock(-100, 0);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Position(), kSongStartClock);
  // A hold stops it, and the look-ahead window is then 0.
  SequencerReanchorClock(song_.get(), 0);
  C().lookahead_time = 10000;
  C().position_hold = MakeClock(38400 + 100, 0);
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Position(), C().position_hold);
  SequencerChangeTempo(k120);
  EXPECT_EQ(C().lookahead_window, 0);
  C().position_hold = kPositionHoldUnset;
  SequencerChangeTempo(k120);
  EXPECT_EQ(C().lookahead_window, MakeClock(19, 0));  // 10 ms at 120 bpm
  // In a sync mode with bit 0 the position stays a tick below the limit.
  Seq().SongWords.sync_mode.store(1);
  C().sync_limit = MakeClock(38400 + 50, 0);
  C().anchor_position = kSongStartClock;
  clock_.Advance(kSecond);
  SequencerUpdatePosition(song_.get());
  EXPECT_EQ(Position(), MakeClock(38400 + 49, 0));
}

TEST_F(SequencerClockTest, TempoChangesAndTheirWindows) {
  // The tempo in use already: nothing happens, not even a new anchor.
  clock_.Advance(kSecond);
  const std::uint64_t anchor = C().anchor_time;
  SequencerSetTempo(song_.get(), k120);
  EXPECT_EQ(C().anchor_time, anchor);
  // An outside tempo keeps the song's tempo out of the clock.
  C().external_tempo = true;
  SequencerSetTempo(song_.get(), 900000);
  EXPECT_EQ(C().tempo, k120);
  C().external_tempo = false;
  // The output window: 2 ms of position, at least 2 ticks.
  struct Case {
    std::int32_t tempo;
    std::int64_t output;
  };
  const Case cases[] = {
      {k120, MakeClock(3, 0)}, {50000, MakeClock(2, 0)}, {9900000, MakeClock(31, 0)}};
  for (const Case& c : cases) {
    SequencerChangeTempo(c.tempo);
    EXPECT_EQ(C().output_window, c.output) << c.tempo;
    EXPECT_EQ(C().half_output_window, c.output >> 1);
    EXPECT_EQ(Seq().SongWords.tempo.load(), c.tempo);
    EXPECT_EQ(C().tempo, c.tempo);
  }
}

TEST_F(SequencerClockTest, HostTimesAndInputStamps) {
  std::uint64_t due = 0;
  SequencerPositionToHostTime(ClockAdd(C().anchor_position, MakeClock(1920, 0)), 500, &due);
  EXPECT_EQ(due, C().anchor_time + 1'000'500);
  SequencerPositionToHostTime(C().anchor_position, 500, &due);
  EXPECT_EQ(due, C().anchor_time);
  // Input latency while running: the ticks of 1/750 s (2 at 120 bpm) and
  // the latency setting.
  std::int64_t latency = 0;
  SequencerInputLatency(&latency);
  EXPECT_EQ(latency, MakeClock(2, 0));
  Seq().Preferences.input_latency_samples.store(4410);
  SequencerInputLatency(&latency);
  EXPECT_EQ(latency, MakeClock(2 + 192, 0));
  // A note arriving half a second after the anchor, during a pre-roll.
  SequencerSetInputOffset(MakeClock(-100, 0));
  clock_.Advance(kSecond / 2);
  MidiParseInputByte(0x90);
  MidiParseInputByte(60);
  MidiParseInputByte(100);
  const CEv stored = Env().Ring->SlotCopy(0);
  EXPECT_EQ(stored.GetPureClock(), MakeClock(38400 + 960 - 194 - 100, 0));
  // With a position hold the stamp is 0.
  C().position_hold = MakeClock(50000, 0);
  SequencerPublishClock();
  MidiParseInputByte(62);
  MidiParseInputByte(100);
  EXPECT_EQ(Env().Ring->SlotCopy(1).GetPureClock(), 0);
  // So is it without a song, and while the transport is stopped it is the
  // song position.
  C().position_hold = kPositionHoldUnset;
  SequencerSetInputOffset(0);
  Seq().WasRunning = false;
  SetSongTransportRunning(song_.get(), false);
  SequencerPublishClock();
  EXPECT_EQ(SequencerInputTimeStamp(), Position());
  Engine().PlayingSong = nullptr;
  SequencerPublishClock();
  EXPECT_EQ(SequencerInputTimeStamp(), 0);
}

}  // namespace
}  // namespace pdx::testing
