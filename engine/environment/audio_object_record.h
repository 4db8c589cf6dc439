// The audio-object part of a channel strip object (environment object type
// 17): the fields behind the common object header through which an object
// names a channel record of one driver type's audio configuration, and the
// display state of its strip. The block is 954 bytes; the fields are
// stored with the song (big-endian), so they are read through accessors.
//
//   670  s16  channel number: 1-based position of the record in its
//             configuration (over all record kinds), 0 none
//   672  s8   MIDI channel, 0..15 or -1
//   673  s8   saved driver type (while objects move between driver types)
//   674  u8   channel nibble: the channel's index within its kind (display)
//   675  s8   driver type 0..12, -1 while none is set
//   676  u8   first level field (127 on creation)
//   677  u8   second level field (127 on creation)
//   678  u8   display byte (1 on creation)
//   679  u8   sub-kind byte
//   680  12 x 16 bytes  meter states
//   872  u32  channel-strip group bits
//   876  u16  value-display hold time (ticks)
//   878  u8   name-given mark, cleared when the object is renamed
//   879  u8   clip flag
//   880  u32  peak value
//   892  16 bytes  embedded event part (a real-values extension)
//   908  u32  pending change flags
//   912  u32  current change flags
//   916  s16  next audio object of the chain (-1 at the end)
// The object's own reference is the common header's word at 16.
#pragma once

#include <cstdint>

namespace pdx {

namespace audio_object {
inline constexpr int kChannelNumber = 670;
inline constexpr int kMidiChannel = 672;
inline constexpr int kSavedDriverType = 673;
inline constexpr int kChannelNibble = 674;
inline constexpr int kDriverType = 675;
inline constexpr int kLevelA = 676;
inline constexpr int kLevelB = 677;
inline constexpr int kDisplayByte = 678;
inline constexpr int kSubKind = 679;
inline constexpr int kMeterStates = 680;
inline constexpr int kMeterStateBytes = 16;
inline constexpr int kMeterStateCount = 12;
inline constexpr int kGroupBits = 872;
inline constexpr int kHoldTime = 876;
inline constexpr int kNameGiven = 878;
inline constexpr int kClipFlag = 879;
inline constexpr int kPeakValue = 880;
inline constexpr int kEventPart = 892;
inline constexpr int kPendingFlags = 908;
inline constexpr int kCurrentFlags = 912;
inline constexpr int kNextObject = 916;
// The block of a channel strip object.
inline constexpr int kBlockSize = 954;
// The display state cleared when a record is prepared as a channel strip.
inline constexpr int kClearedStateStart = 892;
}  // namespace audio_object

// AudioObjectChangeFlags: the pending and current change words of an
// audio object (the same bits in both).
namespace audio_change {
inline constexpr std::uint32_t kVolume = 0x00000001;
inline constexpr std::uint32_t kPan = 0x00000002;
inline constexpr std::uint32_t kRecordUnlit = 0x00000004;
inline constexpr std::uint32_t kRecordBlink = 0x00000008;
inline constexpr std::uint32_t kRouting = 0x00000010;
inline constexpr std::uint32_t kLayout = 0x00000020;
inline constexpr std::uint32_t kPropagate = 0x00000040;
inline constexpr std::uint32_t kPeak = 0x00000080;
inline constexpr std::uint32_t kMetersUpdated = 0x00000100;
inline constexpr std::uint32_t kMeterSegments = 0x00000200;
inline constexpr std::uint32_t kInsertSlots = 0x00000800;
inline constexpr std::uint32_t kMutedBySolo = 0x00001000;
inline constexpr std::uint32_t kSolo = 0x00002000;
inline constexpr std::uint32_t kMute = 0x00004000;
inline constexpr std::uint32_t kSendLevels = 0x00008000;
// Bit of send n (n = 0..7).
constexpr std::uint32_t SendBit(int n) {
  return 0x00010000u << n;
}
inline constexpr std::uint32_t kEqThumbnail = 0x0F000000;
inline constexpr std::uint32_t kEqThumbnailRearm = 0x17000000;
}  // namespace audio_change

}  // namespace pdx
