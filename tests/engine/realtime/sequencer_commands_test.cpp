#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_timer_task.h"
#include "base/system_log.h"
#include "event_path_fixture.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"
#include "song/song_memory.h"
#include "toolbox/time_manager.h"

namespace pdx::testing {
namespace {

class SequencerCommands : public EventPathFixture {
 protected:
  std::vector<SequencerCommandRecord> Take() {
    std::vector<SequencerCommandRecord> out;
    TakeSequencerCommands([&](const SequencerCommandRecord& r) { out.push_back(r); });
    return out;
  }
  std::int16_t Fill() { return Seq().CommandFill.load(); }
  std::uint16_t CodeAt(int offset) { return base::LoadBE16(Seq().CommandBuffer.data() + offset); }
  std::int16_t LengthAt(int offset) {
    return base::LoadBES16(Seq().CommandBuffer.data() + offset + 2);
  }
};

TEST_F(SequencerCommands, RecordLayout) {
  struct Case {
    std::int32_t code;
    std::uint16_t stored;
    std::int16_t length;
  };
  const Case cases[] = {{15, 15, 20}, {16, 16, 36}, {-15, 15, 20}, {-16, 16, 36}, {25, 25, 36}};
  for (const Case& c : cases) {
    ASSERT_EQ(SequencerCommand(c.code, 1, 2, 3, 4, 5, 6, 7, 8, 0), 0);
    EXPECT_EQ(CodeAt(0), c.stored);
    EXPECT_EQ(LengthAt(0), c.length);
    EXPECT_EQ(Fill(), c.length);
    EXPECT_EQ(CodeAt(c.length), 0);  // the terminator
    const auto taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].args[0], (std::int64_t{1} << 32) | 2);
    EXPECT_EQ(taken[0].args[1], (std::int64_t{3} << 32) | 4);
    EXPECT_EQ(taken[0].args[2], c.length == 36 ? (std::int64_t{5} << 32) | 6 : 0);
    EXPECT_EQ(Fill(), 0);
  }
}

TEST_F(SequencerCommands, UnwaitedRecordsQueueBehindEachOtherUntilTheBufferIsFull) {
  ASSERT_EQ(SequencerCommand2(3, 0, 0), 0);
  ASSERT_EQ(Fill(), 20);
  EXPECT_EQ(SequencerCommand2(-1, 0, 0), 0);
  EXPECT_EQ(SequencerCommand2(-4, 0, 0), 0);
  EXPECT_EQ(Fill(), 20 + 40);
  EXPECT_EQ(CodeAt(20), 1);
  EXPECT_EQ(CodeAt(40), 4);
  EXPECT_EQ(CodeAt(60), 0);
  EXPECT_EQ(SequencerCommand2(-5, 0, 0), 0);  // 80 bytes and the terminator fit
  EXPECT_EQ(SequencerCommand2(-6, 0, 0), 1);  // this one would not: refused
  EXPECT_EQ(Fill(), 80);
  std::vector<std::uint16_t> codes;
  for (const auto& r : Take()) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{3, 1, 4, 5}));
}

TEST_F(SequencerCommands, CommandsDuringASongEditAreHeldInOrder) {
  // A record still in the buffer when the edit opens comes first.
  ASSERT_EQ(SequencerCommand2(3, 9, 0), 0);
  BeginSongEdit();
  EXPECT_EQ(SequencerCommand2(4, 10, 0), 0);
  EXPECT_EQ(SequencerCommand2(-1, 11, 0), 0);
  EXPECT_EQ(Fill(), 20);
  EXPECT_TRUE(HasHeldSequencerCommands());
  EndSongEdit();
  // Behind held commands a new one waits its turn too.
  EXPECT_EQ(SequencerCommand2(5, 12, 0), 0);
  EXPECT_EQ(Fill(), 20);
  std::vector<std::int64_t> order;
  for (const auto& r : Take()) order.push_back(r.args[0] >> 32);
  EXPECT_EQ(order, (std::vector<std::int64_t>{9, 10, 11, 12}));
  EXPECT_FALSE(HasHeldSequencerCommands());
  // With nothing held the buffer is used again.
  EXPECT_EQ(SequencerCommand2(6, 13, 0), 0);
  EXPECT_EQ(Fill(), 20);
}

TEST_F(SequencerCommands, RefusalsAndTheStopRequest) {
  Engine().PlayingSong = nullptr;
  EXPECT_EQ(SequencerCommand2(3, 0, 0), 0);
  EXPECT_EQ(Fill(), 0);
  EXPECT_EQ(SequencerCommand(3, 0, 0, 0, 0, 0, 0, 0, 0, kCommandWithoutSong), 0);
  EXPECT_EQ(Fill(), 20);
  Take();
  Engine().PlayingSong = song_.get();
  // A second writer while one runs queues nothing.
  Seq().CommandReentry.store(1);
  EXPECT_EQ(SequencerCommand2(3, 0, 0), 1);
  EXPECT_EQ(Fill(), 0);
  Seq().CommandReentry.store(0);
  // The engine's flat name reaches the channel; code 1 raises the stop request.
  SendSequencerCommand(1);
  EXPECT_EQ(Seq().StopRequest.load(), 1);
  EXPECT_EQ(CodeAt(0), 1);
}

TEST_F(SequencerCommands, WaitingWithoutASequencer) {
  base::SystemLogCapture log;
  Engine().PlayingSong = nullptr;
  EXPECT_EQ(WaitForSequencer(5), 0);
  Engine().PlayingSong = song_.get();
  EXPECT_EQ(WaitForSequencer(5), 0);  // the buffer is empty
  ASSERT_EQ(SequencerCommand2(-3, 0, 0), 0);
  EXPECT_EQ(WaitForSequencer(5), 0);  // the first time-out counts as success
  EXPECT_EQ(WaitForSequencer(5), 1);
  EXPECT_EQ(log.Count("Sequencer engine timed out after 5 milliseconds"), 2);
  EXPECT_TRUE(AlertMessages().empty());
}

// The sequencer on its timer tasks. Code 3 hands its argument to the
// sequencer engine's odds, which the test records.
class SequencerCommandThreads : public SequencerCommands {
 protected:
  void SetUp() override {
    SequencerCommands::SetUp();
    current_ = this;
    Seq().Neighbours.CommandOdds = [](std::int64_t argument) {
      std::lock_guard lock(current_->mutex_);
      current_->taken_.push_back(argument >> 32);
    };
    SetSequencerRoutineSlot(&SequencerMainRoutine);
    SequencerInstallTasks();
    ASSERT_EQ(Seq().Tasks.install_state, 2);
    // Let the first passes after the installation go by.
    for (int settled = 0, i = 0; settled < 3 && i < 500; ++i) {
      settled = Engine().SequencerBusy.load() == -1 ? settled + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void TearDown() override {
    SequencerRemoveTasks();
    SetSequencerRoutineSlot(nullptr);
    current_ = nullptr;
    SequencerCommands::TearDown();
  }
  std::vector<std::int64_t> Taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }
  static inline SequencerCommandThreads* current_ = nullptr;
  std::mutex mutex_;
  std::vector<std::int64_t> taken_;
};

TEST_F(SequencerCommandThreads, CommandsReachTheSequencerInOrderAndNoneIsLostInAnEdit) {
  constexpr int kCommands = 60;
  std::vector<std::int64_t> expected;
  for (int i = 0; i < kCommands; ++i) {
    if (i % 10 == 3) BeginSongEdit();
    ASSERT_EQ(SequencerCommand2(3, static_cast<std::uint32_t>(i), 0), 0);
    expected.push_back(i);
    if (i % 10 == 7) EndSongEdit();
  }
  ASSERT_EQ(Engine().SongEditNesting.load(), 0);
  for (int tries = 0; tries < 2000 && Taken().size() < expected.size(); ++tries) {
    WaitForSequencer(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Taken(), expected);
}

TEST_F(SequencerCommandThreads, UnwaitedRecordsAreTakenAtTheNextClockTickLongWaitsWake) {
  // An unwaited record wakes nobody; the clock task's next tick (every
  // 7 ms while stopped) takes it, and a short wait does not wake either.
  const std::uint32_t wakes = Seq().Counters.wakes_primed.load();
  ASSERT_EQ(SequencerCommand2(-3, 7, 0), 0);
  // Whether the tick comes within the short wait depends on the machine's
  // load; the tick takes the record in any case.
  WaitForSequencer(100);
  for (int tries = 0; tries < 30000 && Fill() != 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Seq().Counters.wakes_primed.load(), wakes);
  EXPECT_EQ(Fill(), 0);
  EXPECT_EQ(Taken(), std::vector<std::int64_t>{7});
  // A long wait primes the event task first.
  ASSERT_EQ(SequencerCommand2(-3, 8, 0), 0);
  EXPECT_EQ(WaitForSequencer(2000), 0);
  EXPECT_GT(Seq().Counters.wakes_primed.load(), wakes);
  EXPECT_EQ(Taken(), (std::vector<std::int64_t>{7, 8}));
}

TEST(SequencerCommandStuckThreads, ABufferThatNeverDrainsGivesTheConflictAlertOnce) {
  ResetEngineState();
  InstallDefaultAlertTextCallback();
  ScriptedAlertResponder responder;
  ScopedAlertResponder responder_scope(responder);
  auto song = CSong::Allocate(kTestSongSize);
  AttachSongMemory(song.get(), kTestSongSize);
  song->Init(0, 1);
  Engine().PlayingSong = song.get();
  InitSequencerEngine();
  base::ManualClock clock;
  base::ScopedClock clock_scope(clock);
  ASSERT_EQ(SequencerCommand2(-9, 0, 0), 0);  // stays: nobody reads
  const auto before = Seq().CommandBuffer;
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done.load()) {
      clock.AdvanceMilliseconds(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::int32_t result = SequencerCommand2(4, 0, 0);
  done.store(true);
  ticker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Seq().CommandBuffer, before);
  EXPECT_EQ(Seq().CommandFill.load(), 20);
  ASSERT_EQ(responder.panels().size(), 1u);
  EXPECT_NE(responder.panels()[0].message_text.find("possible conflict"), std::string::npos);
  EXPECT_EQ(Seq().CommandReentry.load(), 0);
  Engine().PlayingSong = nullptr;
  song.reset();
  ResetEngineState();
}

}  // namespace
}  // namespace pdx::testing
