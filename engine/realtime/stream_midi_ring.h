// Appending to an instrument stream's MIDI ring (the timed ring and the live
// ring of stream.h). One writer appends and publishes its write position
// last; the stream's processing reads up to it.
//
// A full ring must never swallow a release: a note whose note-off is lost
// hangs on stage. So the last kMidiRingReleaseReserve free entries are kept
// for releases (note-off, note-on with velocity 0, sustain pedal up, all
// notes off and all sound off): once only that reserve is free, every other
// event is held back (dropped) and releases still get in. A release is
// dropped only when the ring is completely full.
#pragma once

#include <cstdint>

#include "realtime/stream.h"

namespace pdx {

struct CEv;

inline constexpr std::int32_t kMidiRingReleaseReserve = 16;
// The time word of an entry to be played at once.
inline constexpr std::int32_t kMidiRingImmediate = static_cast<std::int32_t>(0x80000000u);

// True for the events that end sounding notes.
bool IsMidiRelease(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
// Entries that can still be appended.
std::int32_t MidiRingFreeEntries(const StreamMidiRing& ring) noexcept;
// Appends an entry; with a positive duration also its release (a note-on
// of velocity 0) at time + duration - 1. False when the ring (or, for an
// event that is no release, the ring short of its reserve) has no room; a
// note and its release go in together or not at all.
bool MDStreamPutEvent(StreamMidiRing& ring, const MidiRingEntry& entry,
                      std::int32_t duration = 0) noexcept;
// The same for an event record (status byte 7, data bytes 11 and 12).
bool MDStreamPutEvent(StreamMidiRing& ring, const CEv& event, std::int32_t time,
                      std::int32_t duration = 0) noexcept;

}  // namespace pdx
