// The MIDI input parser and the store that fills the MIDI input ring, the
// queue reader, and the Physical Input object's handler.
//
// The parser turns the bytes of the engine's input port into events: one
// slot per channel message (running status kept), a main part with
// extension parts for a system-exclusive message (stored whole when it
// ends). Each stored event carries the port it came from (the port word the
// read procedure set, or the one a 0xF5 byte selected, plus the port
// offset) and the song position the sequencer published. The parser and the
// store run on the MIDI delivery thread: no allocation, no lock, no I/O.
#pragma once

#include <cstdint>

#include "environment/midi_input_ring.h"

namespace pdx {

struct CInstCommon;
struct EnvironmentState;

// Sets the port word stamped on the following events.
void MidiInputSetPort(std::uint16_t port);
// Feeds one byte of the input stream.
void MidiParseInputByte(std::uint8_t byte);
// The same on a given environment (the read procedure passes its own).
void MidiParseInputByte(EnvironmentState& env, std::uint8_t byte);
// Stores a complete channel message: status and data bytes (`data_count`
// 1 or 2). Wakes the sequencer.
void MidiStoreInputEvent(EnvironmentState& env, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::int32_t data_count);
// Adds the collected system-exclusive bytes to the message being built;
// with `final` the message is closed and stored.
void MidiStoreSysexChunk(EnvironmentState& env, bool final);

// Reader A (MidiQueueGetEvent; the flat name of core/project_services.h
// reaches it once the environment is made): mode 0 peeks at the next unread event, 4711 discards
// everything unread (null), any other mode takes it. The result is the reader's own copy of the
// event (its parts, then an end marker), null when nothing is unread; the event's port goes into
// the current-event port word.
CEv* MidiQueueGetEventCopy(std::int32_t mode);
inline constexpr std::int32_t kMidiQueuePeek = 0;
inline constexpr std::int32_t kMidiQueueDiscardAll = 4711;
// The port word published by the last event the queue reader returned.
std::uint16_t MidiCurrentEventPort();

// Sets the write position and every reader cursor to the first slot,
// empties the injection queue and resets the parser (engine start).
void ResetMidiInputRing();

// The handler of the Physical Input object type: an event cabled into it is
// put in again as input, with port 0, through the injection queue. While
// injected events are dispatched an event that comes back here is dropped,
// so a cable loop through the Physical Input ends after one round.
void PhysicalInputProcessEvent(CEv* event, CInstCommon* object);

// Logs, off the real-time path, what the input path had to drop since the
// last report: slots the sequencer lost to a lapping writer, injected
// events refused by a full queue, loops cut at the Physical Input. Returns
// the number of slots the sequencer lost.
std::uint64_t ReportMidiInputLosses();

}  // namespace pdx
