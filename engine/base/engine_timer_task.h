// The engine's Time Manager task and the routine slot it calls. The task
// runs on a timer thread of its own whenever it is primed; its procedure
// calls whatever routine the slot holds (the empty routine until the
// sequencer is installed). Priming is real-time safe and may come from any
// thread; installing and removing are the main thread's.
#pragma once

#include "toolbox/compat/timer.h"

namespace pdx {

// --- the routine slot ---
using SequencerRoutine = void (*)();
// The routine that does nothing.
void EmptySequencerRoutine();
SequencerRoutine SequencerRoutineSlot();
void SetSequencerRoutineSlot(SequencerRoutine routine);

// --- the task ---
// Creates the engine's timer routine and inserts its Time Manager task
// (idle until primed). A task left installed by an earlier engine is
// removed first.
void InstallEngineTimerTask();
// Removes the task (its thread is joined), waits 2 ticks and disposes of
// the timer routine. Nothing when it is not installed.
void RemoveEngineTimerTask();
// Primes the task to run at once, unless it is already primed or not
// installed. True when it primed it.
bool PrimeEngineTimerTask();
bool EngineTimerTaskInstalled();
// The task record (for diagnostics and tests).
const TMTask& EngineTimerTaskRecord();

}  // namespace pdx
