// Transport, tempo and song-position calls: the song range and its clamps,
// the MIDI tempo's starting values, the key commands' states, the
// note-value table and the answers without a song.
#include <gtest/gtest.h>

#include <cstdint>

#include "host_fixture.h"
#include "hostapi/host_state.h"
#include "hostapi/transport_calls.h"
#include "korvath/compat/memory.h"
#include <cstring>
#include "realtime/sequencer_clock.h"
#include "song/clock.h"

namespace pdx {
namespace {

class TransportCalls : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    h = NewSongHandle();
  }
  VRDOCUMENT* h = nullptr;
};

constexpr std::int64_t Ticks(std::int64_t t) { return t << 32; }

TEST_F(TransportCalls, GoToPositionStaysInsideTheSong) {
  const std::int64_t start = GetSongStartPosition(h);
  EXPECT_EQ(start, kSongStartClock);
  EXPECT_EQ(GoToPosition(h, 0), 0);
  EXPECT_EQ(GetPlaybackPosition(h), start);
  SetSongEndPosition(h, Ticks(100000));
  GoToPosition(h, Ticks(200000));
  EXPECT_EQ(GetPlaybackPosition(h), Ticks(100000));
  GoToPosition(h, Ticks(50000) | 0x1234FFFF);  // the low 16 bits are cleared
  EXPECT_EQ(GetPlaybackPosition(h), Ticks(50000) | 0x12340000);
  SetSongEndPosition(h, MakeClock(-1, 0));  // a negative high word is ignored
  EXPECT_EQ(GetSongEndPosition(h), Ticks(100000));
}

TEST_F(TransportCalls, MidiTempoStartsFollowingAt120Bpm) {
  EXPECT_EQ(GetFollowMIDITempo(), 1);
  EXPECT_EQ(GetMIDIClockTempo(h), 1200000);
  SetFollowMIDITempo(h, 0);
  EXPECT_EQ(GetFollowMIDITempo(), 0);
  SetTempo(h, 900000);
  EXPECT_EQ(GetTempo(h), 900000);
}

TEST_F(TransportCalls, NoteValueLengthsFollowTheDivisorTable) {
  struct Case {
    std::int32_t code;
    std::int64_t ticks;
  };
  for (const Case& c : {Case{5, 240}, Case{0, 1}, Case{-14, 1}, Case{-13, 3840}, Case{-10, 960},
                        Case{-34, 20}, Case{-22, 320}, Case{-18, 160}, Case{-1, 40},
                        Case{-35, 240}}) {
    EXPECT_EQ(NoteValueLength(c.code), Ticks(c.ticks)) << c.code;
  }
  EXPECT_EQ(BarFraction(3), kOneBarClock / 3);  // keeps the fraction
  EXPECT_NE(BarFraction(7) & 0xFFFFFFFF, 0);
  EXPECT_EQ(GetOneBarLength(), Ticks(3840));
}

TEST_F(TransportCalls, KeyCommandsAndCycle) {
  EXPECT_EQ(IsCommandPlayOn(h), 0);
  CommandPlay(h);
  EXPECT_EQ(IsCommandPlayOn(h), 1);
  CommandPause(h);
  EXPECT_EQ(IsCommandPauseOn(h), 1);
  CommandStop(h);
  EXPECT_EQ(IsCommandPlayOn(h), 0);
  EXPECT_EQ(IsCommandPauseOn(h), 0);
  CommandRecord(h);
  EXPECT_EQ(IsCommandRecordOn(h), 1);
  CommandStop(h);
  EXPECT_EQ(IsCommandRecordOn(h), 0);

  EXPECT_EQ(IsCycleOn(h), 0);
  SetCycle(h, 5);
  EXPECT_EQ(IsCycleOn(h), 1);
  SetCycle(h, 1);  // already on: nothing changes
  EXPECT_EQ(IsCycleOn(h), 1);
  SetCycle(h, 0);
  EXPECT_EQ(IsCycleOn(h), 0);

  // The forward commands stop at the song end.
  SetSongEndPosition(h, ClockAdd(kSongStartClock, Ticks(5000)));
  GoToPosition(h, 0);
  CommandFastForward(h);
  EXPECT_EQ(GetPlaybackPosition(h), ClockAdd(kSongStartClock, Ticks(5000)));
  CommandRewind(h);
  EXPECT_EQ(GetPlaybackPosition(h), ClockAdd(kSongStartClock, Ticks(5000 - 3840)));
}

TEST_F(TransportCalls, PanicReachesTheEnginesNoteOffs) {
  static int calls = 0;
  calls = 0;
  HostGlobals().SendDiscreteNoteOffs = [] { ++calls; };
  EXPECT_EQ(SendPanic(h), 0);
  CommandSendNoteOffs(h);
  EXPECT_EQ(calls, 2);
}

TEST_F(TransportCalls, WithoutASongEverythingAnswersZero) {
  VRDOCUMENT* empty = NewHandle();
  EXPECT_EQ(GetTempo(empty), 0);
  EXPECT_EQ(GetSongStartOffset(empty), 0);
  EXPECT_EQ(GetSongStartPosition(empty), 0);
  EXPECT_EQ(GetSongEndPosition(empty), 0);
  EXPECT_EQ(GoToPosition(empty, Ticks(1000)), 0);
  EXPECT_EQ(IsCycleOn(empty), 0);
  EXPECT_EQ(CommandPlay(empty), 0);
  EXPECT_EQ(IsCommandPlayOn(empty), 0);
  EXPECT_EQ(GetEarlierSongMark(empty), 0);
  EXPECT_EQ(SnapPositionToGrid(empty, Ticks(40000), 1, 0), 0);
  EXPECT_EQ(GetSongStartOffset(h), kSongStartClock);
}

TEST_F(TransportCalls, SnapRoundsToTheNearestGridLine) {
  EXPECT_EQ(SnapPositionToGrid(h, ClockAdd(kSongStartClock, Ticks(1900)), 1, 0), kSongStartClock);
  EXPECT_EQ(SnapPositionToGrid(h, ClockAdd(kSongStartClock, Ticks(1950)), 1, 0),
            ClockAdd(kSongStartClock, Ticks(3840)));
  EXPECT_EQ(SnapPositionToGrid(h, ClockAdd(kSongStartClock, Ticks(500)), 2, 0),
            ClockAdd(kSongStartClock, Ticks(960)));
  EXPECT_EQ(SnapPositionToGrid(h, ClockSub(kSongStartClock, Ticks(130)), 3, 0),
            ClockSub(kSongStartClock, Ticks(240)));
  EXPECT_EQ(SnapPositionToGrid(h, Ticks(40001), 0, 0), Ticks(40001));
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

TEST_F(TransportCalls, TopFolderAndUndoRecords) {
  EXPECT_GE(CountTopFolderTracks(h), 0);
  VRDOCUMENT* empty = NewHandle();
  EXPECT_EQ(CountTopFolderTracks(empty), 0);
  EXPECT_EQ(GetTopFolderSequence(empty), 4);
  EXPECT_EQ(GetTopFolderSequence(h), h->engineDocument->songMemory->get()->RootFolderRef());
  static int undos = 0;
  undos = 0;
  HostGlobals().UndoHooks.PerformUndo = [](std::int32_t) { ++undos; };
  void* record = Mem_calloc(1, 2 * sizeof(void*));
  std::memcpy(record, &h, sizeof h);
  UndoAndDispose(record);
  EXPECT_EQ(undos, 1);
  UndoAndDispose(nullptr);
  EXPECT_EQ(DeleteSequenceRef(empty, 1, 8, 0, 0), 0);
}

}  // namespace
}  // namespace pdx
