// Sequencer start-up and shutdown. Before the engine can play, its
// process-wide sequencer state is built once: the undo texts, the static
// end event, the play-cursor pool, the engine's timer task with the
// sequencer's routine, the MIDI drivers, the crash handler and the audio
// calibration. The engine start calls SequencerInit; engine stop calls
// SequencerShutdown, which undoes what the start made.
//
// Threads: SequencerInit and SequencerShutdown run on the main thread. The
// timer task's procedure runs on its own timer thread and calls the routine
// slot. EmergencyStop runs in signal context: it only touches lock-free
// atomics and calls async-signal-safe code.
#pragma once

#include <cstdint>

#include "base/engine_timer_task.h"
#include "song/play_cursor.h"
#include "song/song_engine_state.h"

namespace pdx {

// The play-cursor pool: 2000 cursors in one allocation (the stored layout
// is 2000 records of 138 bytes, 276,000 bytes).
inline constexpr int kPlayCursorCount = 2000;
inline constexpr int kPlayCursorRecordSize = 138;
inline constexpr int kPlayCursorPoolBytes = kPlayCursorCount * kPlayCursorRecordSize;

// The start-up status texts, in the order they are shown.
inline constexpr const char* kStatusInitializingSequencer = "Initializing Sequencer Engine";
inline constexpr const char* kStatusCheckingMidiDrivers = "Checking MIDI Drivers";
inline constexpr const char* kStatusCalibratingToAudio = "Calibrating to Audio";
inline constexpr const char* kStatusSequencerInitFinished = "Sequencer Init finished 1";

// The user default that leaves the crash handler out.
inline constexpr const char* kDebugDefaultKey = "DEBUG";

// Builds the sequencer's process-wide state once; later calls return 0 at
// once. Always 0.
std::int32_t SequencerInit();
// Stops the sequencer when it was initialised and releases what
// SequencerInit made (timer task removed and its thread joined, play-cursor
// pool freed, crash handler removed).
void SequencerShutdown();

// --- steps of start-up and shutdown ---
// The engine's 24-bit clock scale, the MIDI clock state, and the sequencer's
// main routine in the routine slot; applies the playing song's fixed tempo.
void InstallSequencerRoutine();
// Stops playback, the MIDI driver, recording and the MIDI timers when a
// MIDI driver is running (mode word not 0).
void StopPlaybackForShutdown();

// --- play cursors ---
// The free list (the active list runs from SongEngine().PlayCursorHead to
// SongEngine().PlayCursorTail, both the end cursor while it is empty).
PlayCursor* PlayCursorFreeList();
int CountFreePlayCursors();

// --- the emergency stop ---
// The crash handler's hook (async-signal-safe): marks the sequencer as
// stopping, gives the sequencer's timer task the empty routine so it does
// no more work, and runs the audio-file clean-up once. The crash handler
// then writes its line and lets the signal end the process.
void EmergencyStop();
// Set by the emergency stop; playback stops skip their waits while it is set.
bool SequencerStopping();
// Set on the first entry of the emergency stop.
bool CrashHandled();

// --- small entries of the engine ---
// Copies the 554 bytes from byte 230 of the current song to byte 1014.
void SaveTransportState();
// With the sequencer initialised and no record lock: hands the value to the
// audio-recording command; value 0 also raises the refresh request.
void ForwardRecordCommand(std::int32_t value);
std::int32_t SetEngineRunFlag();
std::int32_t ClearEngineRunFlag();
void SelectSampleRateIndex(std::int32_t index);
// Clears the MIDI clock byte and sets its 16-bit word to -1.
void ResetMidiClockState();

}  // namespace pdx
