#include "realtime/channel_formats.h"

#include <array>

#include "foundation/bundle.h"

namespace pdx {

namespace {

constexpr std::array<const char*, kSpeakerCount> kSpeakerNames = {
    "L", "R", "Lm", "Rm", "Ls", "Rs", "Cs", "C", "LFE", "Lc", "Rc"};

struct FormatRow {
  const char* long_name;
  const char* short_name;
  std::int32_t channels;
  std::array<std::int8_t, 8> speakers;
  std::uint32_t mask;
};

// Codes 4, 6 and 8 carry neutral long names of our own.
constexpr std::array<FormatRow, kFormatCodeCount> kFormats = {{
    {"None", "None", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0x0},
    {"Mono", "Mono", 1, {0, 0, 0, 0, 0, 0, 0, 0}, 0x1},
    {"Stereo", "Stereo", 2, {0, 1, 0, 0, 0, 0, 0, 0}, 0x3},
    {"Quadraphonic", "Quad", 4, {0, 1, 4, 5, 0, 0, 0, 0}, 0x33},
    {"LCRS (four channel surround)", "LCRS", 4, {0, 1, 7, 6, 0, 0, 0, 0}, 0xC3},
    {"5.1 (ITU 775)", "5.1", 6, {0, 1, 4, 5, 7, 8, 0, 0}, 0x1B3},
    {"6.1 (centre surround)", "6.1", 7, {0, 1, 4, 5, 7, 6, 8, 0}, 0x1F3},
    {"7.1 (3/4.1)", "7.1", 8, {0, 1, 4, 5, 2, 3, 7, 8}, 0x1BF},
    {"7.1 (front wide)", "7.1", 8, {0, 1, 4, 5, 9, 10, 7, 8}, 0x7B3},
}};

bool Known(std::int32_t format) {
  return format >= 0 && format < kFormatCodeCount;
}

}  // namespace

const char* GetSpeakerName(std::int32_t speaker) {
  return speaker >= 0 && speaker < kSpeakerCount ? kSpeakerNames[speaker] : "";
}

std::string CopyChannelFormatName(std::int32_t format, std::int32_t short_name) {
  if (!Known(format)) return "Unknown";
  const FormatRow& row = kFormats[format];
  const char* name = short_name != 0 ? row.short_name : row.long_name;
  auto& bundle = foundation::Bundle::Main();
  // "Mono" and "Stereo" come from the engine's table; the others from the
  // program's default table with an empty default (the table's key is
  // then given back).
  if (format == kFormatMono || format == kFormatStereo)
    return bundle.LocalizedString(name, name, "Engine");
  return bundle.LocalizedString(name, {});
}

std::int32_t GetChannelCount(std::int32_t format) {
  return Known(format) ? kFormats[format].channels : 0;
}

std::uint32_t GetSpeakerMask(std::int32_t format) {
  return Known(format) ? kFormats[format].mask : 0;
}

std::int32_t GetChannelSpeaker(std::int32_t format, std::int32_t channel) {
  if (!Known(format) || channel < 0 || channel >= 8) return 0;
  return kFormats[format].speakers[channel];
}

}  // namespace pdx
