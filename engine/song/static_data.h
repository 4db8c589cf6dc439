// Process-wide values of the song model that exist before the engine's
// first use: the default sequence header that every new sequence block is
// copied from.
#pragma once

#include <cstdint>

#include "song/sequence.h"

namespace pdx {

// The 830-byte default block: an 814-byte sequence header named
// " *recording" and an end event at 0x3FFFFFFF:FFFF0000 with status 0.
// Sequencer start-up changes its word at byte 610; otherwise read-only.
std::uint8_t* DefaultSeqHeader();
// Writes the default block's values again.
void ResetDefaultSeqHeader();

// Initialises an 830-byte default sequence at the block: the default
// header, the name "MIDI Region", then the end event (status 0xF1).
void InitDefaultSequence(std::uint8_t* block);

}  // namespace pdx
