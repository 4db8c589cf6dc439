// Regions. A region is not a record of its own: it is a launch event in a
// folder sequence that places another sequence (a MIDI region, status
// 0x20), an audio file (an audio region, 0x24) or a third kind (0x28) at a
// position on a track. A launch is five 16-byte parts; offsets below count
// from the start of its main part:
//
//   0-7    clock word (position, status)       12-15  launch word (-1)
//   8-11   flags (byte 10: bit 1 own length, bit 6 selection-touched)
//   16     2nd part type 136 (full) / 137 (short form)
//   18-19  signed 16-bit track field (1-based, 0 = none)
//   20-23  object word (environment object reference, -1 = none)
//   24-29  region length (at least 240 ticks)
//   32     3rd part type: MIDI 136, audio 188
//   36-39  launched-sequence reference          40-43  audio file (-1)
//   44-47  audio: third word (-1; the region index in the audio file)
//   48-63  4th part type 138 (six single bytes and a length)
//   64-79  5th part type: MIDI 136, audio 137
//
// The accessors are members of CEv and CSeq (declared with them); this
// header adds the launch-information record and the free functions.
// Region names are text records of the song (table 32) named
// "*Region Name"; a MIDI region keeps the identifier at bytes 736-739 of
// its launched sequence, an audio region in its audio-region record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/clock.h"
#include "song/event.h"
#include "song/sequence.h"
#include "song/track_handle.h"

namespace pdx {

class CSong;

// The launch-information record: kind bits 0x2 MIDI launch, 0x4 audio
// launch, 0x8 the third kind, 0x1 any other event; the launch word; the
// launched-sequence reference (its third word); the position words. Any
// other event gives {1, -1, -1, -1, -1}.
struct LaunchInfo {
  std::uint32_t kindBits = 1;
  std::int32_t launchWord = -1;
  std::int32_t seqRef = -1;
  std::int32_t positionHigh = -1;
  std::int32_t positionLow = -1;
};
inline constexpr std::uint32_t kLaunchInfoMidi = 0x2;
inline constexpr std::uint32_t kLaunchInfoAudio = 0x4;
inline constexpr std::uint32_t kLaunchInfo28 = 0x8;

// Bytes of a launch.
inline constexpr int kLaunchSize = 80;
inline constexpr int kLaunchTrackField = 18;  // 2nd part bytes 2-3
inline constexpr int kLaunchObjectWord = 20;  // 2nd part bytes 4-7
inline constexpr int kLaunchSeqWord = 36;     // 3rd part bytes 4-7
inline constexpr int kLaunchFileWord = 40;    // 3rd part bytes 8-11
inline constexpr int kLaunchThirdWord = 44;   // 3rd part bytes 12-15
// Header field of a sequence that holds its region-name identifier.
inline constexpr int kSeqRegionNameField = 736;
// Audio-region record (712 bytes) fields this layer reads.
inline constexpr int kAudioRegionStart = 6;    // region start offset, samples
inline constexpr int kAudioRegionLength = 22;  // region length, samples
inline constexpr int kAudioRegionAnchor = 34;  // anchor, samples
inline constexpr int kAudioRegionName = 40;    // length byte, then at most 30 characters
inline constexpr int kAudioRegionNameMax = 30;
inline constexpr int kAudioRegionNameFlag = 71;  // the flag byte behind the name
inline constexpr int kAudioRegionNameId = 688;   // region-name identifier
// Audio-file record fields.
inline constexpr int kAudioFileLength = 996;  // file length, samples
inline constexpr int kAudioFileValue1008 = 1008;
inline constexpr int kAudioFileGain = 1054;  // float
inline constexpr int kAudioFileLink = 1062;  // linked object reference + 4
inline constexpr int kAudioFileFlags927 = 927;
inline constexpr int kAudioFileCount = 1090;
// Song record byte with the song's key (0-11).
inline constexpr int kSongKeyByte = 227;

// The text a region-name record is created under.
inline constexpr const char* kRegionNameObjectName = "*Region Name";
// Appended to the name of a new alias.
inline constexpr const char* kAliasSuffix = " Alias";

// The record of an audio-file record: active when its gain is non-zero or
// its count at byte 1090 is 1 or more.
bool AudioFileRecordIsActive(const std::uint8_t* record) noexcept;
// Inserts a track into the folder the launch plays, at the position; the
// new track's 0-based index.
void InsertTrackInRegion(std::int64_t* out, CEv* launch, std::int64_t position);
// The song-relative start of a launch (its position + 38400 - song start).
std::int64_t LaunchSongRelStart(const CEv* launch) noexcept;

// The engine hook of the same name, else the launch's position and
// position + region length.
void RegionExtent(CEv* launch, std::int32_t folder, CSong* song, std::int64_t* a, std::int64_t* b);

}  // namespace pdx
