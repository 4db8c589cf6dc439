#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "event_path_fixture.h"
#include "realtime/event_dispatch.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_command_queue.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_state.h"

namespace pdx::testing {
namespace {

std::uint32_t Hi(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p) >> 32);
}
std::uint32_t Lo(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The commands run by SequencerRunCommands on the test's thread; the
// sequencer's neighbours record what they are asked.
class CommandQueue : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    Log().clear();
    SequencerNeighbours& n = Seq().Neighbours;
    n.CommandOdds = [](std::int64_t a) { Note("odds " + std::to_string(a)); };
    n.ResetSequencerEngine = [] { Note("reset"); };
    n.ReleaseHeldInputNotes = [] { Note(Seq().OutputBurst ? "release in burst" : "release"); };
    n.EngineStaticRoutine = [] { Note("routine"); };
    n.FlushPending = [](std::int32_t mode) { Note("flush " + std::to_string(mode)); };
    n.ScanTo = [](std::int64_t a, std::int64_t b, std::int64_t c) {
      Note("scan " + std::to_string(ClockHigh(a)) + " " + std::to_string(ClockHigh(b)) + " " +
           std::to_string(ClockHigh(c)));
    };
    n.StartPlayback = [](CSong*) {
      const SequencerEngineState& s = Seq();
      Note("start flags " + std::to_string(s.SongWords.flags_word.load()) +
           (s.FullChase ? " chase" : ""));
      Seq().SongWords.play_state.store(1);
    };
    n.SetUpSequenceCursors = [](std::int64_t p) {
      Note("cursors " + std::to_string(ClockHigh(p)));
    };
    n.ChaseEvents = [](std::int64_t p) { Note("chase " + std::to_string(ClockHigh(p))); };
    n.JumpTo = [](CSong*, std::int64_t p) { Note("jump " + std::to_string(ClockHigh(p))); };
    n.PortOutput = [](CEv* e, std::int32_t w) {
      Note("port " + std::to_string(e->GetData1()) + " " + std::to_string(w));
    };
  }
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static void Note(const std::string& s) { Log().push_back(s); }
  void Run() { SequencerRunCommands(song_.get()); }
};

TEST_F(CommandQueue, CodesReachTheirServicesInOrder) {
  ASSERT_EQ(SequencerCommand2(-3, 0, 42), 0);
  ASSERT_EQ(SequencerCommand2(-4, 0, 0), 0);
  ASSERT_EQ(SequencerCommand2(-14, 0, 0), 0);  // unknown: skipped
  ASSERT_EQ(SequencerCommand2(-5, 0, 0), 0);
  Run();
  EXPECT_EQ(Log(), (std::vector<std::string>{"odds 42", "reset", "release in burst"}));
  EXPECT_EQ(Seq().CommandFill.load(), 0);
  Log().clear();
  ASSERT_EQ(SequencerCommand7(23, 100, 0, 200, 0, 300, 0), 0);
  ASSERT_EQ(SequencerCommand2(-6, 0, 0), 0);
  Run();
  EXPECT_EQ(Log(), (std::vector<std::string>{"scan 100 200 300", "routine"}));
}

TEST_F(CommandQueue, AFirstRecordWithCode0RunsNothing) {
  SequencerEngineState& s = Seq();
  s.CommandBuffer.fill(0);
  base::StoreBE16(s.CommandBuffer.data() + 2, 20);
  base::StoreBE16(s.CommandBuffer.data() + 20, 3);  // behind the end: never read
  base::StoreBE16(s.CommandBuffer.data() + 22, 20);
  s.CommandFill.store(20);
  Run();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(s.CommandFill.load(), 0);
}

TEST_F(CommandQueue, AHaltedSequencerLeavesTheQueueWaiting) {
  Seq().SongWords.play_state.store(-1);
  ASSERT_EQ(SequencerCommand2(-4, 0, 0), 0);
  Run();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Seq().CommandFill.load(), 20);
  Seq().SongWords.play_state.store(0);
  Run();
  EXPECT_EQ(Log(), std::vector<std::string>{"reset"});
}

TEST_F(CommandQueue, TheStopCommandSetsTheOutputOverride) {
  ASSERT_EQ(SequencerCommand2(-1, 0x11223344, 0x55667788), 0);
  Run();
  EXPECT_EQ(Log(), std::vector<std::string>{"flush 1"});
  const SequencerEngineState& s = Seq();
  // Bytes 0-5 (code 1, length 20, the argument's top half), 6-11, ...
  EXPECT_EQ(s.OverrideWords[0], 0x00010014);
  EXPECT_EQ(s.OverrideShorts[0], 0x1122);
  EXPECT_EQ(s.OverrideWords[1], 0x33445566);
  EXPECT_EQ(s.OverrideShorts[1], 0x7788);
  EXPECT_EQ(s.OverrideCounter, 0);
}

TEST_F(CommandQueue, AFullStartPreparesPlaybackWithoutChangingThePlayState) {
  Seq().SongWords.flags_word.store(0x4);
  ASSERT_EQ(SequencerCommand2(-15, 0, 0), 0);
  Run();
  EXPECT_EQ(Log(), std::vector<std::string>{"start flags 772 chase"});  // 0x304
  EXPECT_EQ(Seq().SongWords.play_state.load(), 0);
  EXPECT_EQ(Seq().SongWords.flags_word.load(), 0x4u);
  EXPECT_FALSE(Seq().FullChase);
  EXPECT_FALSE(Seq().FullStartRequest);
}

TEST_F(CommandQueue, LocatingWithChaseStopsShortOfTheSongEnd) {
  // Target = position + distance, beyond the song's end.
  ASSERT_EQ(SequencerCommand(-22, 0x3FFFFF00, 0, 0x1000, 0, 5000, 0, 0, 0, 0), 0);
  Run();
  EXPECT_EQ(Log(), (std::vector<std::string>{"flush 2", "cursors 1073741822", "chase 1073741817",
                                             "flush 0", "jump 5000"}));
  EXPECT_EQ(Seq().CurrentPlayPosition, MakeClock(0x3FFFFFFE, 0));
  EXPECT_EQ(Seq().PassMode, 0);
  // While the transport runs the command does nothing.
  Log().clear();
  SetSongTransportRunning(song_.get(), true);
  ASSERT_EQ(SequencerCommand(-22, 1000, 0, 0, 0, 2000, 0, 0, 0, 0), 0);
  Run();
  EXPECT_TRUE(Log().empty());
}

TEST_F(CommandQueue, DispatchingRaisesALowBudgetTo50) {
  static std::int16_t budget = 0;
  ObjectHandlers()[kEnvType27] = [](CEv*, CInstCommon*) { budget = Env().DispatchBudget; };
  const std::int32_t o = Make(kEnvType27);
  auto e = Channel(0x90, 60, 100);
  Env().DispatchBudget = 10;
  ASSERT_EQ(SequencerCommand7(-10, Hi(e.get()), Lo(e.get()), Hi(Obj(o)), Lo(Obj(o)), 0, 0), 0);
  Run();
  EXPECT_EQ(budget, 49);  // 50, less the dispatch itself
  // A higher budget stays.
  Env().DispatchBudget = 300;
  ASSERT_EQ(SequencerCommand7(-10, Hi(e.get()), Lo(e.get()), Hi(Obj(o)), Lo(Obj(o)), 0, 0), 0);
  Run();
  EXPECT_EQ(budget, 299);
  ObjectHandlers()[kEnvType27] = &NoOpProcessEvent;
}

TEST_F(CommandQueue, EventsPlayedOnATrack) {
  static std::vector<std::string> played;
  played.clear();
  SequencerNeighbours& n = Seq().Neighbours;
  n.PlayStepInputEvent = [](CEv* e, CInstCommon*, std::int64_t) {
    played.push_back("step " + std::to_string(e->GetData1()) + " port " +
                     std::to_string(CurrentInputPort()));
  };
  n.PlayEvent = [](CEv* e, CInstCommon*, const std::uint8_t* parameters) {
    played.push_back("play " + std::to_string(e->GetData1()) + " track " +
                     std::to_string(base::LoadBE32(parameters)));
  };
  std::vector<CEv> recorded;
  Seq().SequencerInput = [&](CEv* e) { recorded.push_back(*e); };
  const std::int32_t target = Make(kEnvMonitor);
  auto e = Channel(0x90, 61, 100);
  const std::uint32_t word = (5u << 24) | static_cast<std::uint32_t>(target);
  // Code 18 with the default parameters is step input, with the port byte.
  ASSERT_EQ(SequencerCommand(-18, Hi(e.get()), Lo(e.get()), 0, word, 0, 0, 0, 0, 0), 0);
  // Code 19 plays the event with the parameters, whose track is set.
  ASSERT_EQ(
      SequencerCommand(-19, Hi(e.get()), Lo(e.get()), 0, word, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0), 0);
  Run();
  EXPECT_EQ(played, (std::vector<std::string>{"step 61 port 5",
                                              "play 61 track " + std::to_string(target)}));
  EXPECT_EQ(Seq().CurrentTrack, target);
  EXPECT_EQ(CurrentInputPort(), 0);
  // Track 20 without a Sequencer Input object of its own: the sequencer
  // input takes it.
  ASSERT_EQ(SequencerCommand(-19, Hi(e.get()), Lo(e.get()), 0, 20, 0, 0, 0, 0, 0), 0);
  Run();
  EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(CommandQueue, EventListsGoToPortsAndToChannelStripObjects) {
  CEv list[3];
  list[0] = Channel(0xB0, 7, 100).parts[0];
  list[1] = Channel(0xB0, 10, 64).parts[0];
  list[2].InitEndMarker();
  ASSERT_EQ(SequencerCommand(-21, Hi(list), Lo(list), 0, 0x80 | 3, 0, 0, 0, 0, 0), 0);
  Run();
  EXPECT_EQ(Log(), (std::vector<std::string>{"port 7 131", "port 10 131"}));
  // Command 13: the objects whose configuration record has kind 67.
  const std::int32_t strip = Make(kEnvMonitor);
  const std::int32_t other = Make(kEnvMonitor);
  static std::uint8_t* strip_block = nullptr;
  strip_block = Obj(strip)->Bytes();
  Engine().Hooks.GetAudioObjectConfigRecordOf = [](const std::uint8_t* o) -> const std::uint8_t* {
    static std::uint8_t record[8] = {0, 0, 0, 0, 0, 67, 0, 0};
    return o == strip_block ? record : nullptr;
  };
  ASSERT_EQ(SequencerCommand(-13, Hi(list), Lo(list), 0, 0, 0, 0, 0, 0, 0), 0);
  Run();
  EXPECT_EQ(Monitored(strip).size(), 2u);
  EXPECT_TRUE(Monitored(other).empty());
}

TEST_F(CommandQueue, AControllerRampSendsTheValuesInBetween) {
  struct Item {
    CEv* event;
    std::int64_t position;
    void (*deliver)(CEv*, std::int32_t);
    std::int32_t value;
  };
  static std::vector<Item> items;
  items.clear();
  Seq().Neighbours.ScheduleEvent = [](CEv* e, std::int32_t kind, std::int64_t p,
                                      void (*deliver)(CEv*, std::int32_t), std::int32_t v) {
    EXPECT_EQ(kind, kOneShotItemKind);
    items.push_back({e, p, deliver, v});
    return true;
  };
  const std::int32_t monitor = Make(kEnvMonitor);
  auto controller = Channel(0xB0, 1, 0);
  const std::int64_t start = MakeClock(1000, 0);
  EXPECT_FALSE(ScheduleControllerRamp(controller.get(), monitor, start, MakeClock(1040, 0), 5, 5));
  ASSERT_TRUE(ScheduleControllerRamp(controller.get(), monitor, start, MakeClock(1040, 0), 0, 4));
  // Play the items as the scheduler would, at their positions.
  std::vector<std::int32_t> sent;
  for (std::size_t i = 0; i < items.size() && i < 20; ++i) {
    Seq().CurrentPlayPosition = items[i].position;
    items[i].deliver(items[i].event, items[i].value);
  }
  for (const CEv& e : Monitored(monitor)) sent.push_back(e.GetData2());
  EXPECT_EQ(sent, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1].position, MakeClock(1010, 0));
  EXPECT_EQ(items[4].position, MakeClock(1040, 0));
}

TEST_F(CommandQueue, TheRampCommandMergesTheControllersThatFollowSoon) {
  static std::vector<std::int64_t> ramps;
  ramps.clear();
  static std::vector<CEv*> erased;
  erased.clear();
  Seq().Neighbours.ScheduleEvent = [](CEv* e, std::int32_t, std::int64_t,
                                      void (*)(CEv*, std::int32_t), std::int32_t) {
    ramps.push_back(e[1].bytes[2]);  // the end value
    return true;
  };
  Seq().Neighbours.EraseEvent = [](CEv* e) { erased.push_back(e); };
  // 500 ms of ramp at 120 bpm: 960 ticks; events within 240 ticks merge.
  Seq().SongWords.ramp_time.store(500);
  SetSongPosition(song_.get(), MakeClock(38400, 0));
  CEv list[5];
  list[0] = Channel(0xB0, 7, 10).parts[0];
  list[0].SetPosition(MakeClock(38400, 0));
  list[1] = Channel(0xB0, 7, 50).parts[0];
  list[1].SetPosition(MakeClock(38500, 0));
  list[2] = Channel(0xB0, 8, 90).parts[0];  // another controller
  list[2].SetPosition(MakeClock(38550, 0));
  list[3] = Channel(0xB0, 7, 80).parts[0];
  list[3].SetPosition(MakeClock(38900, 0));  // too late
  list[4].InitEndMarker();
  ControllerRampRecord record;
  record.event = &list[0];
  ASSERT_EQ(SequencerCommand(-20, Hi(&record), Lo(&record), 0, 3, 0, 10, 0, 0, 0), 0);
  Run();
  EXPECT_EQ(ramps, std::vector<std::int64_t>{50});
  EXPECT_EQ(erased, std::vector<CEv*>{&list[1]});
  EXPECT_EQ(record.event, &list[1]);
}

}  // namespace
}  // namespace pdx::testing
