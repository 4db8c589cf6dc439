#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/engine_timer_task.h"
#include "base/project_services.h"
#include "environment/midi_input.h"
#include "event_path_fixture.h"
#include "realtime/event_dispatch.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"
#include "song/song.h"
#include "toolbox/time_manager.h"

namespace pdx::testing {
namespace {

constexpr std::uint64_t kMillisecond = 1'000'000;

// The engine song under a manual clock; the main routine is called by the
// test (no timer tasks).
class SequencerRoutine : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    clock_scope_.emplace(clock_);
    SetSongPosition(song_.get(), kSongStartClock);
    Seq().SongWords.tempo.store(1200000);
    calls().clear();
  }
  void TearDown() override {
    clock_scope_.reset();
    EventPathFixture::TearDown();
  }
  static std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
  }
  void Start() { SetSongTransportRunning(song_.get(), true); }
  base::ManualClock clock_;
  std::optional<base::ScopedClock> clock_scope_;
};

TEST_F(SequencerRoutine, TheFirstRunningPassStartsPlaybackAndTheClock) {
  static std::vector<std::uint8_t> sync;
  sync.clear();
  ObjectHandlers()[kEnvInterface] = [](CEv* e, CInstCommon* o) {
    sync.push_back(e->GetStatus());
    sync.push_back(o->U8(env_data::kPort));
  };
  Seq().SongWords.sync_ports[0].store(0x80 | 3);
  Seq().Preferences.policy_period = 0;  // not above 0: its default, written back
  Start();
  SequencerMainRoutine();
  EXPECT_TRUE(Seq().WasRunning);
  EXPECT_EQ(Seq().SongWords.play_state.load(), 1);  // ready became playing
  EXPECT_EQ(Seq().Preferences.policy_period, 1000);
  EXPECT_EQ(Seq().PolicyPeriod, 1'000'000);  // host time of 1000 us
  EXPECT_EQ(Seq().PolicyComputation, 700'000);
  EXPECT_NE(Seq().PolicyThread.load(), 0u);
  EXPECT_EQ(sync, (std::vector<std::uint8_t>{0xFB, 3}));
  clock_.Advance(1000 * kMillisecond);
  SequencerMainRoutine();
  EXPECT_EQ(ClockHigh(SongPosition(song_.get())), 38400 + 1920);
  // The stop is seen once: 0xFC goes out and the previous position stays.
  SetSongTransportRunning(song_.get(), false);
  SequencerMainRoutine();
  SequencerMainRoutine();
  EXPECT_FALSE(Seq().WasRunning);
  EXPECT_EQ(sync, (std::vector<std::uint8_t>{0xFB, 3, 0xFC, 3}));
  EXPECT_EQ(Seq().SongWords.previous_position.load(), SongPosition(song_.get()));
}

TEST_F(SequencerRoutine, TheStopPositionCallbackRunsOnceAndTheStopAtRuleStops) {
  static int stops = 0;
  stops = 0;
  Start();
  SequencerMainRoutine();
  SequencerSetStopPosition(MakeClock(38400 + 100, 0), [] { ++stops; });
  for (int i = 0; i < 4; ++i) {
    clock_.Advance(100 * kMillisecond);  // 192 ticks
    SequencerMainRoutine();
  }
  EXPECT_EQ(stops, 1);
  // Recording's stop-at position: the transport stops there, when the word
  // of the song allows it and the position is less than 240 ticks past.
  Seq().SongWords.stop_at_word.store(0);
  const std::int64_t mark = ClockAdd(SongPosition(song_.get()), MakeClock(100, 0));
  SequencerSetStopAtPosition(mark);
  clock_.Advance(100 * kMillisecond);
  SequencerMainRoutine();
  EXPECT_FALSE(SongTransportRunning(song_.get()));
  EXPECT_EQ(SongPosition(song_.get()), mark);
  EXPECT_EQ(Seq().StopAtPosition.load(), kEndClock);
}

TEST_F(SequencerRoutine, ANestedEntryOnlyUpdatesThePositionAndTheStopPosition) {
  static int stops = 0;
  static int nested = 0;
  stops = 0;
  nested = 0;
  Start();
  SequencerMainRoutine();
  // The second timed queue runs during the pass; there a handler calls the
  // routine again after the clock moved past the stop position.
  SequencerSetStopPosition(MakeClock(38400 + 100, 0), [] { ++stops; });
  Seq().Neighbours.RunTimedQueue = [](std::int32_t queue, std::uint64_t) {
    if (queue != 1 || nested++ > 0) return;
    base::ManualClock& c = static_cast<base::ManualClock&>(base::ProcessClock());
    c.Advance(100 * kMillisecond);
    SequencerMainRoutine();
  };
  const std::uint32_t passes = Seq().Counters.passes.load();
  SequencerMainRoutine();
  EXPECT_EQ(Seq().Counters.passes.load(), passes + 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(ClockHigh(SongPosition(song_.get())), 38400 + 192);
}

TEST_F(SequencerRoutine, NothingRunsWhileAnEditHoldsTheSequencerOff) {
  const std::uint32_t passes = Seq().Counters.passes.load();
  BeginSongEdit();
  SequencerMainRoutine();
  EXPECT_EQ(Seq().Counters.passes.load(), passes);
  EndSongEdit();
  SequencerMainRoutine();
  EXPECT_EQ(Seq().Counters.passes.load(), passes + 1);
}

TEST_F(SequencerRoutine, ASongMarkedHandsOffAndAnOpenEditKeepTheSequencerOffTheSong) {
  Start();
  SequencerMainRoutine();
  const std::int64_t position = SongPosition(song_.get());
  const std::uint32_t passes = Seq().Counters.passes.load();
  // Marked -1 (being switched in, loaded or torn down): no pass, no clock.
  song_->SetEditMark(-1);
  clock_.Advance(100 * kMillisecond);
  SequencerMainRoutine();
  EXPECT_EQ(Seq().Counters.passes.load(), passes);
  EXPECT_EQ(SongPosition(song_.get()), position);
  EXPECT_EQ(Engine().SequencerBusy.load(), -1);
  song_->SetEditMark(1);
  SequencerMainRoutine();
  EXPECT_EQ(Seq().Counters.passes.load(), passes + 1);
  // The clock task's count is taken from the song only inside a run: while
  // an edit is open it reads nothing and comes back at the default delay.
  static std::int64_t first = kEndClock;
  first = ClockAdd(Seq().Clock.anchor_position, MakeClock(9, 0));
  Seq().Neighbours.FirstScheduledPosition = [] { return first; };
  const std::int64_t before = SongPosition(song_.get());
  clock_.Advance(10 * kMillisecond);
  BeginSongEdit();
  Seq().Tasks.clock_primed.store(false);
  ScheduleNextClockTick();
  EXPECT_EQ(Seq().Counters.last_clock_count.load(), -kDefaultClockDelay);
  EXPECT_EQ(SongPosition(song_.get()), before);
  EndSongEdit();
  Seq().Tasks.clock_primed.store(false);
  ScheduleNextClockTick();
  EXPECT_NE(Seq().Counters.last_clock_count.load(), -kDefaultClockDelay);
  EXPECT_GT(SongPosition(song_.get()), before);
}

// The manual clock, counting its reads: a test sees when a waiting loop
// has looked at the time it set.
class ReadCountingClock final : public base::Clock {
 public:
  explicit ReadCountingClock(base::ManualClock& clock) : clock_(clock) {}
  base::HostTime Now() const override {
    reads_.fetch_add(1);  // before the read: a later count saw the time set before
    return clock_.Now();
  }
  bool SleepUntil(base::WaitPoint& wp, base::HostTime deadline) override {
    return clock_.SleepUntil(wp, deadline);
  }
  void SleepUntilWoken(base::WaitPoint& wp) override { clock_.SleepUntilWoken(wp); }
  std::uint64_t Reads() const { return reads_.load(); }

 private:
  base::ManualClock& clock_;
  mutable std::atomic<std::uint64_t> reads_{0};
};

TEST_F(SequencerRoutine, DetachingTheSongGivesUpAfter3000Milliseconds) {
  // A routine that never finishes (its busy word stays up).
  Engine().SequencerBusy.store(0);
  ReadCountingClock counting(clock_);
  clock_scope_.reset();
  clock_scope_.emplace(counting);
  const base::HostTime start = clock_.Now();
  std::atomic<bool> done{false};
  std::thread detach([&] {
    SequencerDetachSong();
    done.store(true);
  });
  // Waits (bounded, generously) until the detaching loop has read the time
  // again, or has given up.
  auto looked = [&](std::uint64_t reads) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counting.Reads() <= reads && !done.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    return counting.Reads() > reads || done.load();
  };
  // The loop took its start time and looked once; then the clock moves in
  // 50 ms steps, each seen by the loop before the next.
  ASSERT_TRUE(looked(1));
  std::uint64_t steps = 0;
  while (!done.load() && steps < 100) {
    clock_.Advance(50 * kMillisecond);
    ++steps;
    // Two more reads: the loop's test saw the new time and went round.
    const std::uint64_t reads = counting.Reads();
    ASSERT_TRUE(looked(reads + 1)) << "step " << steps;
  }
  detach.join();
  clock_scope_.reset();
  clock_scope_.emplace(clock_);
  EXPECT_EQ(Engine().PlayingSong, nullptr);
  // It gave up at the first look at or past 3000 ms, not before.
  EXPECT_EQ(clock_.Now() - start, 3000 * kMillisecond);
  Engine().SequencerBusy.store(-1);
}

TEST_F(SequencerRoutine, TheClockTaskWakesBetween1And6MillisecondsWhileRunning) {
  struct Case {
    const char* name;
    bool running;
    std::int32_t first_item;  // ticks from the anchor; < 0: nothing scheduled
    long count;
  };
  // The Time Manager count is negative microseconds: the time to the first
  // scheduled item (less the look-ahead), 300 us early, between 1 and 6 ms.
  // At 120 bpm a tick is 520.8 us.
  const Case cases[] = {
      {"stopped", false, -1, -7000},
      {"nothing scheduled", true, -1, -6000},
      {"an item 9 ticks ahead", true, 9, -(4687 + 300)},
      {"an item due now", true, 0, -(2000 + 300)},
      {"an item a tick ahead", true, 1, -1000},
  };
  static std::int64_t first = kEndClock;
  Seq().Neighbours.FirstScheduledPosition = [] { return first; };
  for (const Case& c : cases) {
    SetSongTransportRunning(song_.get(), c.running);
    Seq().WasRunning = c.running;
    SequencerReanchorClock(song_.get(), 0);
    first = c.first_item < 0 ? kEndClock
                             : ClockAdd(Seq().Clock.anchor_position, MakeClock(c.first_item, 0));
    Seq().Tasks.clock_primed.store(false);
    ScheduleNextClockTick();
    EXPECT_EQ(Seq().Counters.last_clock_count.load(), c.count) << c.name;
    // Once per tick: a second call before the tick changes nothing.
    Seq().Counters.last_clock_count.store(1);
    ScheduleNextClockTick();
    EXPECT_EQ(Seq().Counters.last_clock_count.load(), 1) << c.name;
  }
}

// The sequencer on its two timer tasks under the manual clock.
class SequencerTasksThreads : public SequencerRoutine {
 protected:
  void SetUp() override {
    SequencerRoutine::SetUp();
    Make(kEnvSequencerInput);
    const std::int32_t input = Make(kEnvPhysicalInput);
    const std::int32_t observer = Make(kEnvType28);
    Connect(input, 1, observer);
    ObjectHandlers()[kEnvType28] = [](CEv* e, CInstCommon*) {
      std::lock_guard lock(Mutex());
      Observed().push_back(e->GetMB1());
    };
    Observed().clear();
    ResetMidiInputRing();
    MidiInputSetPort(1);
    gate_open_ = true;
    SetSequencerRoutineSlot(&GatedRoutine);
    SequencerInstallTasks();
    ASSERT_EQ(Seq().Tasks.install_state, 2);
  }
  void TearDown() override {
    OpenGate();
    // The removal waits 14 ticks on the process clock.
    std::atomic<bool> done{false};
    std::thread ticker([&] {
      while (!done.load()) {
        clock_.Advance(5 * kMillisecond);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    SequencerRemoveTasks();
    done.store(true);
    ticker.join();
    SetSequencerRoutineSlot(nullptr);
    ObjectHandlers()[kEnvType28] = &NoOpProcessEvent;
    SequencerRoutine::TearDown();
  }
  // The main routine behind a gate the test can close.
  static void GatedRoutine() {
    {
      std::unique_lock lock(Mutex());
      ++Entered();
      Cv().notify_all();
      Cv().wait(lock, [] { return gate_open_.load(); });
    }
    SequencerMainRoutine();
  }
  static void OpenGate() {
    std::lock_guard lock(Mutex());
    gate_open_ = true;
    Cv().notify_all();
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& Cv() {
    static std::condition_variable cv;
    return cv;
  }
  static int& Entered() {
    static int n = 0;
    return n;
  }
  static std::vector<std::int32_t>& Observed() {
    static std::vector<std::int32_t> v;
    return v;
  }
  template <typename F>
  static bool WaitFor(F&& done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<std::int32_t> Seen() {
    std::lock_guard lock(Mutex());
    return Observed();
  }
  static inline std::atomic<bool> gate_open_{true};
};

TEST_F(SequencerTasksThreads, EachStoredInputEventWakesTheEventTaskOnce) {
  // A note wakes the event task, which drains it at once: the manual clock
  // does not move.
  MidiParseInputByte(0x90);
  MidiParseInputByte(60);
  MidiParseInputByte(100);
  ASSERT_TRUE(WaitFor([&] { return Seen().size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return !Seq().Tasks.wake.load(); }));
  EXPECT_EQ(Seq().Counters.clock_ticks.load(), 0u);
  // While the clock task's pass is held at the gate, two notes wake the
  // event task once: its body runs only after the pass, and until it has
  // run a second wake does nothing.
  {
    std::lock_guard lock(Mutex());
    gate_open_ = false;
    Entered() = 0;
  }
  clock_.Advance(kMillisecond);  // the clock task's first tick
  {
    std::unique_lock lock(Mutex());
    ASSERT_TRUE(Cv().wait_for(lock, std::chrono::seconds(2), [] { return Entered() > 0; }));
  }
  const std::uint32_t primed = Seq().Counters.wakes_primed.load();
  MidiParseInputByte(61);
  MidiParseInputByte(100);
  MidiParseInputByte(62);
  MidiParseInputByte(100);
  EXPECT_EQ(Seq().Counters.wakes_primed.load(), primed + 1);
  EXPECT_TRUE(Seq().Tasks.wake.load());
  OpenGate();
  ASSERT_TRUE(WaitFor([&] { return Seen().size() == 3; }));
  EXPECT_EQ(Seen(), (std::vector<std::int32_t>{60, 61, 62}));
  ASSERT_TRUE(WaitFor([&] { return !Seq().Tasks.wake.load(); }));
  // The next note primes it again.
  MidiParseInputByte(63);
  MidiParseInputByte(100);
  ASSERT_TRUE(WaitFor([&] { return Seen().size() == 4; }));
  EXPECT_EQ(Seq().Counters.wakes_primed.load(), primed + 2);
}

TEST_F(SequencerTasksThreads, StoppedTheClockTaskRePrimesItself7MillisecondsAhead) {
  clock_.Advance(kMillisecond);
  ASSERT_TRUE(WaitFor([&] { return Seq().Counters.clock_ticks.load() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return toolbox::TaskActive(Seq().Tasks.clock_task.task); }));
  EXPECT_EQ(Seq().Counters.last_clock_count.load(), -7000);
  clock_.Advance(6 * kMillisecond);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Seq().Counters.clock_ticks.load(), 1u);
  clock_.Advance(kMillisecond);
  ASSERT_TRUE(WaitFor([&] { return Seq().Counters.clock_ticks.load() == 2; }));
  // Running, the clock task keeps the song position moving.
  SetSongTransportRunning(song_.get(), true);
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t ticks = Seq().Counters.clock_ticks.load();
    ASSERT_TRUE(WaitFor([&] { return toolbox::TaskActive(Seq().Tasks.clock_task.task); }));
    clock_.Advance(10 * kMillisecond);
    ASSERT_TRUE(WaitFor([&] { return Seq().Counters.clock_ticks.load() > ticks; }));
  }
  ASSERT_TRUE(WaitFor([&] { return Engine().SequencerBusy.load() == -1; }));
  EXPECT_GE(ClockHigh(SequencerPositionNow()), 38400 + 1900);
  EXPECT_EQ(Seq().SongWords.play_state.load(), 1);
}

}  // namespace
}  // namespace pdx::testing
