// Tracks through the host interface: the track handle (_VrTrack) that
// names a track of a document's song by its folder and index, and calls on
// a track given by its number (counted from 0 in the song's top folder).
// A handle does not pin its track: every call looks the entry up again.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/host_frame.h"
#include "song/track_handle.h"

namespace pdx {

// A new empty handle (names no track); null when memory runs out.
_VrTrack* NewTrackHandle();
void DisposeTrackHandle(_VrTrack* track);
// Under the guard: 1 when the current song has more tracks in its top
// folder than the number, after filling the handle when one is given;
// else 0 and the handle is untouched.
std::int32_t FindTrackWithIndex(VRDOCUMENT* handle, std::int32_t number, _VrTrack* track);
// The instance identifier of the track's environment object (0 when the
// handle names no track).
std::int32_t GetGInstIDWithHandle(const _VrTrack* track);
// The low word of the track index.
std::int32_t GetTrackIDWithHandle(const _VrTrack* track);
// The name kept with the track, else its object's name (Mac Roman).
std::string GetTrackNameWithHandle(const _VrTrack* track);
// Gives the track the name (Mac Roman), with the handle's song current for
// the length of the call.
void SetTrackNameWithHandle(const _VrTrack* track, const char* name);
// 1 when the handle names the song's current track.
std::int32_t IsTrackSelectedWithHandle(const _VrTrack* track);
std::int32_t GetControllerGroupWithHandle(const _VrTrack* track);  // -1
// -1 when the track's object is not a channel strip; 2 for a channel strip.
std::int32_t GetTrackAudioChannelKind(const _VrTrack* track);

// --- by track number ---
// The sequence the song's launch list gives the track's object; -1 when
// the track is missing or has none.
std::int32_t GetTrackSequenceNumber(VRDOCUMENT* handle, std::int32_t number);
// Bit 7 of the entry's third byte; 0 for a missing track.
std::int32_t GetTrackFlag(VRDOCUMENT* handle, std::int32_t number);
// Sets the bit for a value above 0, else clears it.
void SetTrackFlag(VRDOCUMENT* handle, std::int32_t number, std::int32_t value);

}  // namespace pdx
