#include "core/color.h"

#include <algorithm>
#include <cmath>

namespace pdx::guikit {
namespace {

std::int32_t HueValue(std::int32_t m1, std::int32_t m2, std::int32_t x) {
  if (x > 359) {
    x -= 360;
  } else if (x < 0) {
    x += 360;
  }
  if (x <= 59) return m1 + x * (m2 - m1) / 60;
  if (x <= 179) return m2;
  if (x > 239) return m1;
  return m1 + (m2 - m1) * (240 - x) / 60;
}

// Rounds halves away from zero, in single precision.
std::int32_t RoundAway(GFloat32 v) {
  if (v >= 0.0f) return static_cast<std::int32_t>(v + 0.5f);
  return -static_cast<std::int32_t>(0.5f - v);
}

std::int32_t Mix(std::int32_t from, std::int32_t to, GFloat32 t) {
  return RoundAway(static_cast<GFloat32>(from) + t * static_cast<GFloat32>(to - from));
}

UInt8 Low8(std::int32_t v) {
  return static_cast<UInt8>(v & 0xFF);
}

}  // namespace

void GColor::GetHSL(const GColor& c, std::int32_t& hue, std::int32_t& sat, std::int32_t& light) {
  const std::int32_t r = c.red, g = c.green, b = c.blue;
  const std::int32_t mx = std::max({r, g, b});
  const std::int32_t mn = std::min({r, g, b});
  light = (mx + mn) / 2;
  if (mx == mn) {
    sat = 0;
    hue = 0;
    return;
  }
  const std::int32_t delta = mx - mn;
  sat = light <= 127 ? delta * 255 / (mx + mn) : delta * 255 / (510 - mx - mn);
  const std::int32_t rc = (mx - r) * 360 / delta;
  const std::int32_t gc = (mx - g) * 360 / delta;
  const std::int32_t bc = (mx - b) * 360 / delta;
  std::int32_t h;
  if (mx == r) {
    h = bc - gc;
  } else if (mx == g) {
    h = rc - bc + 720;
  } else {
    h = gc - rc + 1440;
  }
  hue = h / 6;
  if (hue < 0) {
    hue += 360;
  } else if (hue > 359) {
    hue -= 360;
  }
}

void GColor::SetHSL(std::int32_t hue, std::int32_t sat, std::int32_t light, GColor& out) {
  const std::int32_t m2 =
      light <= 127 ? light * (sat + 255) / 255 : light + sat - light * sat / 255;
  const std::int32_t m1 = 2 * light - m2;
  if (sat == 0) {
    out.red = out.green = out.blue = Low8(light);
    return;
  }
  out.red = Low8(HueValue(m1, m2, hue + 120));
  out.green = Low8(HueValue(m1, m2, hue));
  out.blue = Low8(HueValue(m1, m2, hue - 120));
}

std::uint32_t GColor::GetLuminance(const GColor& c) {
  return (299u * c.red + 587u * c.green + 114u * c.blue) / 1000u;
}

std::int32_t GColor::Distance(const GColor& a, const GColor& b) {
  const double dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return static_cast<std::int32_t>(std::sqrt(dr * dr + dg * dg + db * db));
}

GColor GColor::Blend(std::int32_t alpha, const GColor& from, const GColor& to) {
  if (alpha >= 255) return to;
  if (alpha <= 0) return from;
  auto ch = [alpha](std::int32_t f, std::int32_t t) {
    return Low8((alpha * (t + 1) + (255 - alpha) * (f + 1)) >> 8);
  };
  return GColor(ch(from.alpha, to.alpha), ch(from.red, to.red), ch(from.green, to.green),
                ch(from.blue, to.blue));
}

GColor GColor::Darken(const GColor& c, std::int32_t amount) {
  auto ch = [amount](std::int32_t v) {
    // Widened so a huge amount cannot overflow.
    const std::int64_t r = std::int64_t{v} - amount;
    return static_cast<UInt8>(std::clamp<std::int64_t>(r, 0, 255));
  };
  return GColor(c.alpha, ch(c.red), ch(c.green), ch(c.blue));
}

GColor GColor::MixRGB(const GColor& from, const GColor& to, GFloat32 t) {
  GColor out;
  out.red = Low8(Mix(from.red, to.red, t));
  out.green = Low8(Mix(from.green, to.green, t));
  out.blue = Low8(Mix(from.blue, to.blue, t));
  out.alpha = Low8(Mix(from.alpha, to.alpha, t));
  return out;
}

GColor GColor::MixHSL(const GColor& from, const GColor& to, GFloat32 t) {
  std::int32_t h1, s1, l1, h2, s2, l2;
  GetHSL(from, h1, s1, l1);
  GetHSL(to, h2, s2, l2);
  GColor out;
  SetHSL(Mix(h1, h2, t), Mix(s1, s2, t), Mix(l1, l2, t), out);
  out.alpha = Low8(Mix(from.alpha, to.alpha, t));
  return out;
}

GColor GColor::ShiftHSL(const GColor& c, std::int32_t dh, std::int32_t ds, std::int32_t dl) {
  std::int32_t h, s, l;
  GetHSL(c, h, s, l);
  l = std::clamp(l + dl, 0, 255);
  if (ds != 0) {
    s += static_cast<std::int32_t>(std::floor(s * ds * 0.001 + 0.5));
    s = std::clamp(s, 0, 255);
  }
  GColor out;
  SetHSL(h + dh, s, l, out);
  out.alpha = c.alpha;
  return out;
}

}  // namespace pdx::guikit
