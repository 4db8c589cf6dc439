// Channel formats: the 8-bit layout code of a channel strip, a bus or a
// plug-in bus, with its channel count, names, the speaker each channel
// feeds and the mask of the speakers it uses.
#pragma once

#include <cstdint>
#include <string>

namespace pdx {

// Format codes.
enum ChannelFormat : std::int32_t {
  kFormatNone = 0,
  kFormatMono = 1,
  kFormatStereo = 2,
  kFormatQuad = 3,
  kFormatLCRS = 4,
  kFormat51 = 5,
  kFormat61 = 6,
  kFormat71Wide = 7,
  kFormat71Front = 8,
  kFormatCodeCount = 9,
};

// Speakers 0 to 10.
enum Speaker : std::int32_t {
  kSpeakerL = 0,
  kSpeakerR = 1,
  kSpeakerLm = 2,
  kSpeakerRm = 3,
  kSpeakerLs = 4,
  kSpeakerRs = 5,
  kSpeakerCs = 6,
  kSpeakerC = 7,
  kSpeakerLFE = 8,
  kSpeakerLc = 9,
  kSpeakerRc = 10,
  kSpeakerCount = 11,
};

// Left speakers of a left/right pair (each pairs with the next number) and
// speakers that are never paired.
inline constexpr std::uint32_t kLeftPairSpeakers = 0x215;
inline constexpr std::uint32_t kSingleSpeakers = 0x1C0;

// The short name of a speaker; empty (never null) outside 0 to 10.
const char* GetSpeakerName(std::int32_t speaker);
// The long (short_name == 0) or short name of a format, localized; an
// unknown code gives "Unknown".
std::string CopyChannelFormatName(std::int32_t format, std::int32_t short_name);
// Channels of a format (0 for unknown codes).
std::int32_t GetChannelCount(std::int32_t format);
// Bit n set for every speaker n the format uses.
std::uint32_t GetSpeakerMask(std::int32_t format);
// The speaker of `channel` in `format` (0 beyond its channels).
std::int32_t GetChannelSpeaker(std::int32_t format, std::int32_t channel);

}  // namespace pdx
