// The MIDI clock tracker and the MIDI input's other links to the
// sequencer: the time stamp of input events, and the input port kept with
// the engine's preferences.
//
// The tracker measures the tempo of incoming MIDI timing clock (24 clocks
// to a quarter note) over windows of at least 0.2 s, smooths it in two
// stages and, while the engine follows the MIDI clock and the smoothed
// tempo lies between 40 and 250 beats per minute, makes it the MIDI tempo
// and hands it to the sequencer, which applies it at its next pass (the
// MIDI thread never writes the sequencer's clock).
#pragma once

#include <cstdint>

namespace pdx {

// Window length and the tempo range that is followed.
inline constexpr std::uint64_t kClockWindowMicroseconds = 200000;
inline constexpr float kLowestFollowedTempo = 40.0f;
inline constexpr float kHighestFollowedTempo = 250.0f;
// A measured tempo this close to the smoothed one is smoothed; a larger
// change is taken at once.
inline constexpr float kClockSmoothingRange = 2.0f;

// A timing clock byte (0xF8) arrived. MIDI delivery thread; real-time safe.
void MidiClockTick();
// The sequencer's side: applies a tempo the tracker measured since the
// last pass (SequencerChangeTempo). Sequencer thread.
void ApplyMeasuredClockTempo();

// The time stamp link of the MIDI input (see SequencerInputStamp).
bool MidiInputTimeStamp(std::int64_t* stamp);

// Copy the low byte of the parser's port word into the engine preference
// record, and back.
void MidiInputSavePort();
void MidiInputRestorePort();

}  // namespace pdx
