// The MIDI input parser and the store that fills the MIDI input ring, the
// ring's readers and the echo queue.
//
// The parser turns the bytes of the engine's input port into events: one
// slot per channel message (running status kept: one data byte after 0xC0
// to 0xDF, two after the other channel statuses), a main part with
// extension parts for a system-exclusive message, collected in chunks of 48
// data bytes and stored whole when it ends, so that no reader ever sees
// half of one. Timing clock bytes go to the clock tracker of the sequencer;
// the other real-time bytes leave a running message alone. Each stored
// event carries the port it came from (the port word the read procedure
// set, or the one a 0xF5 byte selected) and the song position at arrival,
// and wakes the sequencer. Notes held at the input are counted per
// channel.
//
// The parser and the store run on the MIDI delivery thread: no
// allocation, no lock, no I/O. The readers run on the main thread, each
// with its own cursor.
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
// Stores a complete channel message (status and the buffer's data bytes;
// `count` is the message buffer's count: 2 for one data byte, 3 for two),
// counts held notes and wakes the sequencer.
void MidiStoreInputEvent(EnvironmentState& env, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::int32_t count);
// Adds the collected system-exclusive bytes to the message being built;
// with `close` the message is ended and stored.
void MidiStoreSysExChunk(EnvironmentState& env, bool close);
// Closes an open system-exclusive message with what it holds and resets
// the builder.
void MidiFlushSysEx(EnvironmentState& env);

// The notes held at the input over all channels.
std::int16_t MidiHeldNoteCount();
// The channels (bit c) on which a note is held at the input.
std::uint16_t MidiHeldChannels(std::int32_t note);

// --- readers (main thread) ---
inline constexpr std::int32_t kMidiQueuePeek = 0;
inline constexpr std::int32_t kMidiQueueDiscardAll = 4711;
// Reader A (the flat MidiQueueGetEvent of base/project_services.h reaches
// it): mode 0 peeks at the next unread event, 4711 consumes everything
// unread (null), any other mode takes it. The result is the reader's own
// copy of the event (its parts, then an end marker), null when nothing is
// unread; the event's port goes into the current-event port word.
CEv* MidiQueueGetEventCopy(std::int32_t mode);
// The port word published by the last event reader A returned.
std::uint16_t MidiCurrentEventPort();
// Reader B, with the same modes and without port numbers; 4711 moves its
// cursor straight to the write position.
CEv* MidiQueueSkipReader(std::int32_t mode);

// --- the echo queue ---
// Appends a copy of an event's first part (the sequencer's thread, at the
// event's due time).
void MidiEchoQueuePut(const CEv* event);
// The echo reader: a negative key stands for the key already open; a
// different key, or mode 4711, reopens the reader on the key at the write
// position and gives null; otherwise mode 0 peeks and any other mode takes
// the next event (the reader's copy with an end marker).
CEv* MidiEchoQueueGetEvent(std::int32_t mode, std::int32_t key);

// Sets the write positions and every cursor of the input ring and the echo
// queue to their first slots, empties the injection queue and resets the
// parser (engine start, before MIDI is received).
void MidiQueuesInit();
inline void ResetMidiInputRing() {
  MidiQueuesInit();
}

// Logs, off the real-time path, what the input path had to drop since the
// last report: slots the sequencer lost to a lapping writer and injected
// events refused by a full queue. Returns the number of slots the
// sequencer lost.
std::uint64_t ReportMidiInputLosses();

}  // namespace pdx
