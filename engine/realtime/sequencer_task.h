// The sequencer's side of the engine's timer task, in the least form the
// command channel and the MIDI input need: waking the sequencer, installing
// and removing its timer task, the main routine that takes the commands
// and drains the MIDI input, the drain itself, and the Sequencer Input
// object's handler.
//
// The sequencer runs on the engine's Time Manager task (core/
// engine_timer_task.h), whose routine slot holds SequencerMainRoutine. A
// run that finds the previous one still going asks it to run once more, so
// no wake-up is lost. The flat names WakeSequencerTask () and
// SequencerThreadMain () of core/engine_hooks.h reach WakeSequencerTaskNow
// and SequencerMainRoutine once the sequencer state is made.
#pragma once

#include <cstdint>

namespace pdx {

struct CEv;
struct CInstCommon;

// Primes the sequencer's task to run at once unless a wake is pending.
// Real-time safe (called by the MIDI input parser).
void WakeSequencerTaskNow();
// Nothing while the timer-task enable word is 0; otherwise (re)installs the
// engine's timer task with the sequencer's routine and primes it.
void InstallSequencerTimerTasks();
void RemoveSequencerTimerTasks();
// The sequencer's main routine (this part of it): commands, then input.
void SequencerMainRoutine();
// Reads every unread event of the MIDI input ring with the sequencer's
// cursor and routes it into the playing song's environment through its
// Physical Input, then the events injected meanwhile. Without a playing
// song the events are consumed without delivery.
void SequencerDrainMidiInput();
// The handler of the Sequencer Input object type.
void SequencerInputProcessEvent(CEv* event, CInstCommon* object);

}  // namespace pdx
