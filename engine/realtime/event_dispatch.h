// Event dispatch to environment objects: every event the sequencer
// delivers, from the MIDI input or played from the song, reaches an
// environment object through the 32-entry handler table (the object's type
// & 31 selects the handler; DispatchEventToObject of
// realtime/environment_processing.h). Handlers pass events on along cables,
// so one event can fan out through a chain of objects; the dispatch budget
// (400 for each event) stops runaway chains such as cable loops.
//
// This file holds the sequencer's drain of the MIDI input ring, which
// hands every input event to the song's Physical Input object, the handler
// of that type, which lets events cabled into it from elsewhere enter the
// input again, the default output and the installation of the handlers
// the sequencer owns (entry 13, and entry 29 for the performance object).
//
// Everything here runs on the sequencer's thread (its timer tasks): no
// allocation, no lock, no I/O.
#pragma once

#include <cstdint>

namespace pdx {

struct CEv;
struct CInstCommon;

// The dispatch budget of one input or played event.
inline constexpr std::int16_t kDispatchBudgetPerEvent = 400;
// DrainDeliveryMode: idle, an ordinary input event, a complete system
// exclusive.
inline constexpr std::uint8_t kDrainIdle = 0;
inline constexpr std::uint8_t kDrainInputEvent = 1;
inline constexpr std::uint8_t kDrainSysEx = 0xFF;
// The pass mode while the drain runs.
inline constexpr std::uint8_t kPassModeDrain = 4;

// Reads every unread event of the MIDI input ring with the sequencer's
// cursor and routes it into the engine song's environment through its
// Physical Input (by the outlet of the event's port), then the events
// cabled into the Physical Input since the last drain (port 0). While the
// song's play state is negative nothing is read; while an edit holds the
// sequencer off, or without a song, the events are consumed and dropped.
// Honours the performance object's input hold first.
void SequencerDrainMidiInput();
// Whether the ring or the injection queue holds events the drain has not
// read.
bool SequencerHasUnreadInput();

// The handler of the Physical Input type (13): an event that does not come
// from the drain itself is put in again as input with port 0, read by the
// next drain. An event from the drain is dropped, so an input event cabled
// back into the Physical Input does not loop.
void PhysicalInputProcessEvent(CEv* event, CInstCommon* object);
// The handler of the Sequencer Input type (14): hands the event to the
// recording path installed in the sequencer state.
void SequencerInputProcessEvent(CEv* event, CInstCommon* object);

// The object events for the engine's default output go to: the type-1
// handler with it reaches the output port.
CInstCommon* DefaultOutputObject();
void SendEventToDefaultOutput(CEv* event);

// The port of the event being delivered (0 otherwise), and how the drain
// delivers it.
std::uint16_t CurrentInputPort();
std::uint8_t DrainDeliveryMode();

// Marks the start and end of a burst of events produced by one pass.
void BeginOutputBurst();
void EndOutputBurst();

// Puts the handlers the sequencer owns into the engine's table: the
// Physical Input (13), the Sequencer Input (14) and the performance object
// (29); the fader, delay line, transformer, alias and macro entries pass
// events on along cables until their own handlers are installed. Done
// when the sequencer state is made.
void InstallSequencerObjectHandlers();

}  // namespace pdx
