// MIDI for instrument streams: delivery from the stream's timed and live
// rings into its instrument plug-in during a block, the held-note flush
// and the channel reset.
#pragma once

#include <cstdint>

#include "realtime/stream.h"

namespace pdx {

class CAudioDriver;
struct CPLUGIN;

// The engine's MIDI reset options: bit 5 (32) modulation, bit 2 (4)
// sustain, bit 7 (128) pitch-bend centre are also reset.
inline constexpr std::uint32_t kResetModulation = 32;
inline constexpr std::uint32_t kResetSustain = 4;
inline constexpr std::uint32_t kResetPitchBend = 128;

// Silences the ring's queued events except the note-offs of held notes,
// which play at once (time 0); returns the channels collected (and clears
// the ring's mask). Only the ring's reader may call it: the driver asks
// the slot that renders the stream (RequestHeldNoteFlush).
std::uint16_t FlushHeldNotes(StreamMidiRing& ring) noexcept;
// Sends the reset messages for every channel of `mask`.
void ResetPlugInMidiChannels(CPLUGIN* plugin, std::uint32_t mask,
                             std::uint32_t options) noexcept;
// Asks the renderer of an instrument stream to flush both its rings before
// its next delivery and to reset the channels that had notes.
void RequestHeldNoteFlush(MDStream* stream) noexcept;
// Delivers the events due before position + frames to `plugin`.
void DeliverStreamMidi(CAudioDriver* driver, MDStream* stream, CPLUGIN* plugin,
                       std::uint32_t position, std::uint32_t frames) noexcept;

}  // namespace pdx
