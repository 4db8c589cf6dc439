// The engine's MIDI input ports as the host interface lists them (numbered
// from 1), and the track states the document's mute and solo follow.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/host_frame.h"

namespace pdx {

std::int32_t GetMidiInputPortCount();
// 1 and the port's endpoint reference; 0 for a number out of range or a
// null out.
std::int32_t GetMidiInputPortEndpoint(std::int32_t port, std::uint32_t* endpoint);
// The port's label; "Illegal Input" below 1, "(unused)" above the count.
std::string GetMidiInputPortLabel(std::int32_t port);
// The port's name and maker; empty out of range.
std::string GetMidiPortName(std::int32_t port);
std::string GetMidiPortManufacturer(std::int32_t port);

// Track states of the song's top folder (tracks numbered from 1):
// selector 0 the track flag (bit 0 of byte 3), 1 the mute state, 2 the
// MIDI channel and port word, 3 the low nibble of byte 58. 0.
std::int32_t SetTrackState(VRDOCUMENT* handle, std::int32_t track, std::int32_t unused,
                           std::int32_t value, std::int32_t selector, float flag);
std::int32_t GetTrackState(VRDOCUMENT* handle, std::int32_t track, float* out_float,
                           std::int32_t* out_integer, std::int32_t selector);
// Flips the track flag when it differs from `on`; asks for a redraw.
void ToggleTrackFlag3(std::int32_t sequence, std::int32_t track, std::int32_t on);

}  // namespace pdx
