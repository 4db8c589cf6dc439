#include "realtime/sequencer_task.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/engine_state.h"
#include "base/engine_timer_task.h"
#include "base/project_services.h"
#include "realtime/environment_processing.h"
#include "realtime/event_dispatch.h"
#include "realtime/midi_clock_tracker.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_command_queue.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_state.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

constexpr std::int16_t kTasksInstalled = 2;
constexpr std::uint32_t kClockWork = 1;
constexpr std::uint32_t kEventWork = 2;
constexpr int kScheduleTries = 16;
// The SMPTE deadline's window around the frame counter (1/80 frames).
constexpr std::int32_t kDeadlineEarliest = 80;
constexpr std::int32_t kDeadlineLatest = 320;
constexpr std::uint16_t kSyncLate = 8;
constexpr std::uint16_t kSyncEarly = 4;

// How deep the calling thread is inside the main routine.
thread_local int t_main_depth = 0;

SequencerEngineState& Owner(TMTaskPtr task) {
  // The task record is the first member of its SequencerTimerTask.
  return *reinterpret_cast<SequencerTimerTask*>(task)->owner;
}

void RunTimedQueue(const SequencerEngineState& s, std::int32_t queue, std::uint64_t time) {
  if (s.Neighbours.RunTimedQueue != nullptr) s.Neighbours.RunTimedQueue(queue, time);
}

std::int64_t FirstScheduled(const SequencerEngineState& s) {
  return s.Neighbours.FirstScheduledPosition != nullptr ? s.Neighbours.FirstScheduledPosition()
                                                        : kEndClock;
}

void RequestRecordingStop(const SequencerEngineState& s) {
  if (s.Neighbours.RequestRecordingStop != nullptr) s.Neighbours.RequestRecordingStop();
}

// The song position has reached the stop position: unset it and call the
// stop callback, once.
void CheckStopPosition(SequencerEngineState& s, CSong* song) {
  if (s.StopPosition == kEndClock || SongPosition(song) < s.StopPosition) return;
  s.StopPosition = kEndClock;
  void (*callback)() = s.StopCallback;
  if (callback != nullptr) callback();
}

// Replaces a figure not above 0 by its default (written back).
std::int32_t PolicyFigure(std::int32_t& stored, std::int32_t fallback) {
  if (stored <= 0) stored = fallback;
  return stored;
}

// The first pass on a running transport puts the sequencer's thread under
// the time-constraint policy (once per process). The task threads run in
// the sequencer's real-time role already; the figures are kept with the
// thread they were set for.
void SetTimeConstraintPolicy(SequencerEngineState& s) {
  SequencerPreferences& p = s.Preferences;
  s.PolicyPeriod = static_cast<std::int64_t>(
      base::MicrosecondsToHostTime(PolicyFigure(p.policy_period, kDefaultPolicyPeriod)));
  s.PolicyComputation = static_cast<std::int64_t>(
      base::MicrosecondsToHostTime(PolicyFigure(p.policy_computation, kDefaultPolicyComputation)));
  s.PolicyConstraint = static_cast<std::int64_t>(
      base::MicrosecondsToHostTime(PolicyFigure(p.policy_constraint, kDefaultPolicyConstraint)));
  s.PolicyThread.store(static_cast<std::uint64_t>(pthread_self()));
}

void EndOfPass(SequencerEngineState& s) {
  RunTimedQueue(s, 0, s.Clock.now);
  if (--s.SlowQueueDivider <= 0) {
    s.SlowQueueDivider = 2;
    RunTimedQueue(s, 2, s.Clock.now);
  }
}

void DrainAndRunQueuedEvents() {
  if (SequencerHasUnreadInput()) SequencerDrainMidiInput();
  PerformanceRunQueuedEvents();
}

// Transport not running (the only instance).
void StoppedPass(SequencerEngineState& s, CSong* song) {
  if (s.WasRunning) {
    s.WasRunning = false;
    s.SongWords.previous_position.store(SongPosition(song));
    RequestRecordingStop(s);
    s.SmpteDeadline = kSmpteDeadlineUnset;
    SendSyncRealtimeByte(0xFC);
    s.SyncState[0] = -1;
    s.SyncState[1] = -1;
  }
  s.Clock.now = base::MicrosecondsNow();
  RunTimedQueue(s, 1, s.Clock.now);
  DrainAndRunQueuedEvents();
  if (s.SongWords.play_state.load() >= 0) SequencerRunCommands(song);
  if (s.SyncPositionRequest.exchange(false) && s.Neighbours.SyncPositionOutput != nullptr)
    s.Neighbours.SyncPositionOutput(SongPosition(song));
}

// The playback pass: the scheduler runs up to the look-ahead window's end,
// in item steps after a start and in output-window steps before the end.
void PlaybackPass(SequencerEngineState& s, CSong* song, bool started) {
  const SequencerNeighbours& n = s.Neighbours;
  const SequencerClock& c = s.Clock;
  auto run = [&](std::int64_t up_to) {
    if (n.RunScheduler != nullptr) n.RunScheduler(song, up_to);
  };
  if (n.ClearLastRegion != nullptr) n.ClearLastRegion();
  std::int64_t previous = SongPosition(song);
  s.SongWords.previous_position.store(previous);
  std::int64_t window_end = ClockAdd(previous, c.lookahead_window);
  if (started) {
    run(previous);
    for (int i = 0; i < kStartItemSteps && FirstScheduled(s) < window_end; ++i)
      run(FirstScheduled(s) | 0xFF);
  }
  for (int i = 0;
       i < kOutputWindowSteps && FirstScheduled(s) < ClockSub(window_end, c.output_window); ++i)
    run(ClockAdd(FirstScheduled(s), c.half_output_window));
  run(window_end);
  if (started) {
    previous = SongPosition(song);
    s.SongWords.previous_position.store(previous);
    window_end = ClockAdd(previous, c.lookahead_window);
    run(window_end);
  }
  if (window_end > s.FurthestWindowEnd) s.FurthestWindowEnd = window_end;
}

// Transport running (the only instance). When the stop-at rule stops the
// transport, the rest of the pass is left out.
void RunningPass(SequencerEngineState& s, CSong* song) {
  SequencerClock& c = s.Clock;
  const SequencerNeighbours& n = s.Neighbours;
  if (!s.WasRunning) {
    // The first pass after the transport started.
    if (s.PolicyThread.load() == 0) SetTimeConstraintPolicy(s);
    SequencerReanchorClock(song, 0);
    if (n.RunHook != nullptr) n.RunHook();
    if ((s.SongWords.start_flags.load() & 1) == 0) {
      s.WasRunning = true;
      s.CurrentPlayPosition = SongPosition(song);
      SendSyncRealtimeByte(0xFB);
    }
  }
  SequencerUpdatePosition(song);
  CheckStopPosition(s, song);
  RunTimedQueue(s, 1, c.now);
  if (s.SmpteDeadline != kSmpteDeadlineUnset && c.frame_counter >= s.SmpteDeadline &&
      n.SmpteDeadlineHandler != nullptr)
    n.SmpteDeadlineHandler();
  DrainAndRunQueuedEvents();
  const std::int64_t stop_at = s.StopAtPosition.load();
  const std::int64_t position = SongPosition(song);
  if (stop_at != kEndClock && position >= stop_at) {
    s.StopAtPosition.store(kEndClock);
    if (s.SongWords.stop_at_word.load() != -1 && ClockSub(position, stop_at) < kStopAtSlack &&
        s.SongWords.punch_flag.load() == 0) {
      SetSongTransportRunning(song, false);
      SetSongPosition(song, stop_at);
      return;
    }
  }
  s.StartedThisPass = false;
  const std::int8_t play_state = s.SongWords.play_state.load();
  if (play_state >= 0) {
    if (play_state == 0) {
      if (n.StartPlayback != nullptr) {
        n.StartPlayback(song);
      } else {
        s.SongWords.play_state.store(1);
      }
      s.StartedThisPass = true;
    }
    PlaybackPass(s, song, s.StartedThisPass);
  }
  SequencerRunCommands(song);
}

// The task bodies.
void ClockBody(SequencerEngineState& s) {
  s.Tasks.clock_primed.store(false);
  s.Tasks.nesting.fetch_add(1);
  s.Counters.clock_ticks.fetch_add(1);
  SequencerRoutineSlot()();
  ScheduleNextClockTick();
  s.Tasks.nesting.fetch_sub(1);
}

void EventBody(SequencerEngineState& s) {
  s.Tasks.wake.store(false);
  s.Tasks.nesting.fetch_add(1);
  s.Counters.event_runs.fetch_add(1);
  SequencerRoutineSlot()();
  s.Tasks.nesting.fetch_sub(1);
}

// Runs task bodies one at a time, whichever timer thread comes first; a
// body that finds another running leaves its work to that one.
void RunTaskBodies(SequencerEngineState& s, std::uint32_t work) {
  SequencerTaskState& t = s.Tasks;
  for (;;) {
    bool idle = false;
    if (!t.running.compare_exchange_strong(idle, true)) {
      t.requests.fetch_or(work);
      // The runner takes the request unless it finished meanwhile.
      if (t.running.load()) return;
      work = t.requests.exchange(0);
      if (work == 0) return;
      continue;
    }
    do {
      if ((work & kClockWork) != 0) ClockBody(s);
      if ((work & kEventWork) != 0) EventBody(s);
      work = t.requests.exchange(0);
    } while (work != 0);
    t.running.store(false);
    work = t.requests.exchange(0);
    if (work == 0) return;
  }
}

long ClockCount(SequencerEngineState& s, CSong* song) {
  if (song == nullptr || !SongTransportRunning(song)) return -kStoppedClockDelay;
  SequencerClock& c = s.Clock;
  const SequencerNeighbours& n = s.Neighbours;
  long count = kEarliestClockCount;
  for (int tries = 0; tries < kScheduleTries; ++tries) {
    const std::uint64_t anchor = c.anchor_time;
    SequencerUpdatePosition(song);
    std::int64_t target = ClockSub(FirstScheduled(s), c.lookahead_window);
    if (target > s.StopPosition) target = s.StopPosition;
    const std::int64_t distance = ClockSub(target, c.anchor_position);
    std::int64_t delay = kDefaultClockDelay;
    if (distance > 0 && c.anchor_time == anchor) {
      delay = TicksToMicrosecondsAtTempo(distance, c.tempo);
      if (s.SmpteDeadline != kSmpteDeadlineUnset) {
        if (s.SmpteDeadline < c.frame_counter - kDeadlineEarliest ||
            s.SmpteDeadline > c.frame_counter + kDeadlineLatest) {
          s.SyncStatus = static_cast<std::uint16_t>(
              s.SyncStatus | (s.SmpteDeadline < c.frame_counter ? kSyncLate : kSyncEarly));
          if (n.SyncErrorHandler != nullptr) n.SyncErrorHandler();
        }
        if (s.SmpteDeadline > c.anchor_frames) {
          const std::int32_t rate =
              kSequencerFrameRates[static_cast<std::size_t>(SongFrameRateIndex(song))];
          const std::int64_t to_deadline =
              static_cast<std::int64_t>(s.SmpteDeadline - c.anchor_frames) * 10000000 / rate;
          delay = std::min(delay, to_deadline);
        }
      }
      if (n.NextTimedDue != nullptr) {
        const std::uint64_t due = n.NextTimedDue(c.anchor_time);
        if (due > c.anchor_time && static_cast<std::int64_t>(due - c.anchor_time) < delay)
          delay = static_cast<std::int64_t>(due - c.anchor_time);
      }
    }
    const std::int64_t since = static_cast<std::int64_t>(c.now - c.anchor_time);
    count = static_cast<long>(
        std::clamp<std::int64_t>(since - delay - 300, kLatestClockCount, kEarliestClockCount));
    if (c.anchor_time == anchor) break;
  }
  return count;
}

}  // namespace

// --- the tasks ---

void SequencerInstallTasks() {
  if (SequencerRoutineSlot() == &EmptySequencerRoutine) return;
  SequencerEngineState& s = Seq();
  SequencerRemoveTasks();
  SequencerTaskState& t = s.Tasks;
  t.clock_task = SequencerTimerTask{};
  t.event_task = SequencerTimerTask{};
  t.clock_task.owner = &s;
  t.event_task.owner = &s;
  t.install_state = kTasksInstalled;
  t.clock_task.task.tmAddr = NewTimerUPP(&SequencerClockTask);
  InsXTime(&t.clock_task.task);
  PrimeTime(&t.clock_task.task, 1);
  t.event_task.task.tmAddr = NewTimerUPP(&SequencerEventTask);
  InsTime(&t.event_task.task);
}

void SequencerRemoveTasks() {
  if (SequencerRoutineSlot() == &EmptySequencerRoutine) return;
  SequencerTaskState& t = Seq().Tasks;
  if (t.install_state == kTasksInstalled) {
    Delay(12, nullptr);
    RmvTime(&t.clock_task.task);
    RmvTime(&t.event_task.task);
  }
  if (t.install_state != 0) {
    Delay(2, nullptr);
    DisposeTimerUPP(t.clock_task.task.tmAddr);
    DisposeTimerUPP(t.event_task.task.tmAddr);
  }
  t.install_state = 0;
  t.wake.store(false);
}

void WakeSequencerTaskNow() {
  SequencerEngineState& s = Seq();
  SequencerTaskState& t = s.Tasks;
  if (t.wake.exchange(true)) return;
  std::atomic_ref<long>(t.event_task.task.tmWakeUp).store(0, std::memory_order_relaxed);
  // Not installed: nothing will run, so the next wake must try again.
  if (PrimeTime(&t.event_task.task, 0) != noErr) {
    t.wake.store(false);
    return;
  }
  s.Counters.wakes_primed.fetch_add(1);
}

void SequencerClockTask(TMTaskPtr task) {
  RunTaskBodies(Owner(task), kClockWork);
}

void SequencerEventTask(TMTaskPtr task) {
  RunTaskBodies(Owner(task), kEventWork);
}

void ScheduleNextClockTick() {
  SequencerEngineState& s = Seq();
  SequencerTaskState& t = s.Tasks;
  if (t.clock_primed.exchange(true)) return;
  // The count reads the playing song and moves its position: only inside
  // a run. Held off, the tick comes at the running default delay, and the
  // edit's end wakes the event task anyway.
  long count = -kDefaultClockDelay;
  if (SequencerTryBeginRun()) {
    count = ClockCount(s, ActiveSong());
    SequencerEndRun();
  }
  s.Counters.last_clock_count.store(count);
  std::atomic_ref<long>(t.clock_task.task.tmWakeUp).store(0, std::memory_order_relaxed);
  PrimeTime(&t.clock_task.task, count);
}

void EmptyTimerProc(TMTaskPtr /*task*/) {}

// --- the main routine ---

void SequencerMainRoutine() {
  SequencerEngineState& s = Seq();
  // The playing song is read only inside the run: the main thread switches
  // or frees songs only while it holds the sequencer off.
  switch (SequencerBeginRun()) {
    case SequencerEntry::kHeldOff:
      return;
    case SequencerEntry::kOverlap:
      if (t_main_depth > 0) {
        // Nested inside the routine on this thread (whose run covers this
        // one): only the position and the stop position, and only while
        // the transport runs.
        CSong* song = ActiveSong();
        if (SongTransportRunning(song) && s.StopPosition != kEndClock) {
          SequencerUpdatePosition(song);
          CheckStopPosition(s, song);
        }
        EndOfPass(s);
      } else {
        // Running on another thread: that pass goes round once more.
        s.Tasks.requests.fetch_or(kEventWork);
      }
      return;
    case SequencerEntry::kRun:
      break;
  }
  CSong* song = ActiveSong();
  if (song == nullptr) {
    // Input is consumed without delivery.
    SequencerDrainMidiInput();
    s.Clock.now = base::MicrosecondsNow();
    RunTimedQueue(s, 0, s.Clock.now);
    SequencerPublishClock();
    SequencerEndRun();
    return;
  }
  // A song marked -1 is not to be touched: it is being switched, loaded
  // or torn down.
  if (song->EditMark() < 0) {
    SequencerEndRun();
    return;
  }
  const bool running = SongTransportRunning(song);
  ++t_main_depth;
  s.Counters.passes.fetch_add(1);
  ApplyMeasuredClockTempo();
  if (running) {
    RunningPass(s, song);
  } else {
    StoppedPass(s, song);
  }
  SequencerPublishClock();
  EndOfPass(s);
  --t_main_depth;
  SequencerEndRun();
}

void SequencerWaitIdle(std::int32_t milliseconds) {
  const std::uint32_t start = base::MillisecondsNow();
  while (Engine().SequencerBusy.load() >= 0 &&
         static_cast<std::int32_t>(base::MillisecondsNow() - start) < milliseconds)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void SequencerDetachSong() {
  DetachSequencerSong();
}

void SequencerSetStopAtPosition(std::int64_t position) {
  Seq().StopAtPosition.store(position);
}

void SequencerSetStopPosition(std::int64_t position, void (*callback)()) {
  SequencerEngineState& s = Seq();
  s.StopPosition = position;
  s.StopCallback = callback;
}

void SendSyncRealtimeByte(std::uint8_t status) {
  SequencerEngineState& s = Seq();
  if (ActiveSong() == nullptr) return;
  CEv* event = s.SyncEvent.data();
  event[0].Init(1);
  event[0].SetStatus(status);
  event[1].InitEndMarker();
  const std::uint8_t flags = s.SongWords.sync_flags.load();
  // A port byte without either of its two top bits is not in use.
  if ((flags & 0x01) == 0) SendEventToPortDirect(event, s.SongWords.sync_ports[0].load());
  if ((flags & 0x20) != 0) SendEventToPortDirect(event, s.SongWords.sync_ports[1].load());
}

void SequencerStopTransport() {
  SequencerEngineState& s = Seq();
  s.EngineStopFlag.store(true);
  if ((s.SongWords.sync_flags.load() & 0x02) == 0) s.SongWords.sync_mode.store(0);
  s.ExternalSync.store(false);
  SetSongTransportRunning(ActiveSong(), false);
  // The stop commands, without waiting for the queue.
  SequencerCommand2(-1, 0, 0);
  SequencerCommand2(-4, 0, 0);
  RequestRecordingStop(s);
  s.SyncState = {-1, -1, -1, 20};
}

void SequencerSetTransportRunning(CSong* song, bool running) {
  SetSongTransportRunning(song, running);
}

}  // namespace pdx
