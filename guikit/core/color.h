// GColor: the framework's colour value, four 8-bit channels in the order
// alpha, red, green, blue (0xAARRGGBB as one big-endian word), straight
// alpha, and the integer colour arithmetic on it: hue-saturation-lightness
// conversion, luminance, distance, blending, darkening and mixes.
#pragma once

#include <cstdint>

namespace pdx::guikit {

using GFloat32 = float;
using UInt8 = std::uint8_t;
using UInt32 = std::uint32_t;

struct GColor {
  UInt8 alpha = 0;
  UInt8 red = 0;
  UInt8 green = 0;
  UInt8 blue = 0;

  constexpr GColor() = default;
  constexpr GColor(UInt8 a, UInt8 r, UInt8 g, UInt8 b) : alpha(a), red(r), green(g), blue(b) {}
  // From and to the 0xAARRGGBB word.
  static constexpr GColor FromWord(UInt32 w) {
    return GColor(static_cast<UInt8>(w >> 24), static_cast<UInt8>(w >> 16),
                  static_cast<UInt8>(w >> 8), static_cast<UInt8>(w));
  }
  constexpr UInt32 Word() const {
    return (UInt32{alpha} << 24) | (UInt32{red} << 16) | (UInt32{green} << 8) | UInt32{blue};
  }
  friend constexpr bool operator==(GColor a, GColor b) { return a.Word() == b.Word(); }

  // Hue 0..359, saturation and lightness 0..255; alpha is ignored.
  static void GetHSL(const GColor& c, std::int32_t& hue, std::int32_t& sat, std::int32_t& light);
  // Writes red, green and blue (low 8 bits, unclamped); alpha is left alone.
  static void SetHSL(std::int32_t hue, std::int32_t sat, std::int32_t light, GColor& out);
  static std::uint32_t GetLuminance(const GColor& c);
  static std::int32_t Distance(const GColor& a, const GColor& b);
  static GColor Blend(std::int32_t alpha, const GColor& from, const GColor& to);
  static GColor Darken(const GColor& c, std::int32_t amount);
  static GColor MixHSL(const GColor& from, const GColor& to, GFloat32 t);
  static GColor MixRGB(const GColor& from, const GColor& to, GFloat32 t);
  // Saturation change in thousandths of the saturation.
  static GColor ShiftHSL(const GColor& c, std::int32_t dh, std::int32_t ds, std::int32_t dl);
};
static_assert(sizeof(GColor) == 4);

}  // namespace pdx::guikit
