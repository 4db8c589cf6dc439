// The sequencer's timer tasks and its main routine.
//
// The sequencer has no thread of its own: it runs on two Time Manager
// tasks, a clock task that re-primes itself 1 to 6 ms ahead while the
// transport runs (7 ms while it is stopped) and an event task that
// WakeSequencerTask primes at once after each stored MIDI input event,
// song edit or posted command. Both run the routine in the engine's
// routine slot (base/engine_timer_task.h), which the engine start sets to
// the main routine (SequencerMainRoutine, the flat SequencerThreadMain of
// base/engine_hooks.h): it advances the song position from the clock,
// drains the MIDI input ring into the environment, starts and runs
// playback, runs the commands other threads post and the timed callback
// queues.
//
// Each task has a timer thread of its own, so the two task bodies could
// run at the same time; they do not: a body that finds the other one
// running leaves its work to it (the running body does it before it
// returns) and returns, so the main routine never runs on two threads at
// once and no wake-up is lost. A call of the main routine from inside
// itself (a handler that runs it) does only the position update and the
// stop-position check, as a nested entry.
//
// The tasks, the routine and everything they call allocate nothing, take
// no lock shared with other threads and do no I/O. Installing and removing
// the tasks are the main thread's.
#pragma once

#include <cstdint>

#include "song/clock.h"
#include "toolbox/compat/timer.h"

namespace pdx {

class CSong;

// The time-constraint policy's defaults (microseconds).
inline constexpr std::int32_t kDefaultPolicyPeriod = 1000;
inline constexpr std::int32_t kDefaultPolicyComputation = 700;
inline constexpr std::int32_t kDefaultPolicyConstraint = 1000;
// The clock task's delay while the transport is stopped, the default
// delay and its limits while it runs (microseconds).
inline constexpr std::int32_t kStoppedClockDelay = 7000;
inline constexpr std::int32_t kDefaultClockDelay = 2000;
inline constexpr long kEarliestClockCount = -1000;
inline constexpr long kLatestClockCount = -6000;
// The unset SMPTE deadline.
inline constexpr std::int32_t kSmpteDeadlineUnset = 0x7FFFFFFF;
// Playback pass limits: item steps of a start, output-window steps.
inline constexpr int kStartItemSteps = 3840;
inline constexpr int kOutputWindowSteps = 10;
// The stop-at rule lets the position lie up to this far past the mark.
inline constexpr std::int64_t kStopAtSlack = MakeClock(240, 0);

// --- the tasks ---
// Installs the clock task (extended, primed 1 ms ahead) and the event task
// (primed on demand), removing earlier ones first. Nothing while the
// routine slot holds the empty routine.
void SequencerInstallTasks();
// Removes both tasks (after 12 ticks) and disposes their routines (after 2
// more). Nothing while the routine slot holds the empty routine.
void SequencerRemoveTasks();
// The names the MIDI set-up and the command channel call them by.
inline void InstallSequencerTimerTasks() {
  SequencerInstallTasks();
}
inline void RemoveSequencerTimerTasks() {
  SequencerRemoveTasks();
}
// Primes the event task to run at once unless a wake is pending (the flag
// stays set until the task has run). Real-time safe: the MIDI input
// parser calls it. The flat WakeSequencerTask of base/engine_hooks.h.
void WakeSequencerTaskNow();
// The task bodies (Time Manager procedures).
void SequencerClockTask(TMTaskPtr task);
void SequencerEventTask(TMTaskPtr task);
// Primes the clock task for its next tick (once per tick).
void ScheduleNextClockTick();
// A Time Manager procedure that does nothing (spare tasks use it).
void EmptyTimerProc(TMTaskPtr task);

// --- the main routine ---
void SequencerMainRoutine();
// While the main routine runs, polls the millisecond clock until it has
// finished or `milliseconds` have passed (main thread).
void SequencerWaitIdle(std::int32_t milliseconds);
// Holds the sequencer off, waits (at most 3000 ms) until its main routine
// has left and clears the engine song (main thread).
void SequencerDetachSong();
// The position at which recording stops the transport (unset: the end).
void SequencerSetStopAtPosition(std::int64_t position);
// The position at which `callback` runs once (unset: the end).
void SequencerSetStopPosition(std::int64_t position, void (*callback)());
// Sends a real-time status byte (0xFA, 0xFB, 0xFC ...) to the song's sync
// output ports.
void SendSyncRealtimeByte(std::uint8_t status);
// Stops the transport from the sequencer's side (a fader's stop, the stop
// meta event).
void SequencerStopTransport();
// The song starts or stops playing: sets the transport-running byte (the
// audio transport's and the tests' entry).
void SequencerSetTransportRunning(CSong* song, bool running);

}  // namespace pdx
