#include "core/gradient.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/constants.h"
#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/stream.h"

namespace pdx::guikit {
namespace {

constexpr UInt32 kBlack = 0xFF000000u;

GFloat32 CurveLinear(GFloat32 m, GFloat32 t) {
  if (t <= m) return m < 1e-10f ? 0.0f : t * 0.5f / m;
  return (1.0f - m) < 1e-10f ? 1.0f : 0.5f + (t - m) * 0.5f / (1.0f - m);
}
GFloat32 CurvePower(GFloat32 m, GFloat32 t) {
  const GFloat32 mm = std::max(m, 1e-10f);
  return std::pow(t, std::log(0.5f) / std::log(mm));
}
GFloat32 CurveSine(GFloat32 m, GFloat32 t) {
  const GFloat32 u = CurveLinear(m, t);
  return std::sin(u * 3.14159265f - 3.14159265f / 2.0f) * 0.5f + 0.5f;
}
GFloat32 CurveEaseOut(GFloat32 m, GFloat32 t) {
  const GFloat32 u = CurveLinear(m, t);
  return std::sqrt(std::max(0.0f, 1.0f - (u - 1.0f) * (u - 1.0f)));
}
GFloat32 CurveEaseIn(GFloat32 m, GFloat32 t) {
  const GFloat32 u = CurveLinear(m, t);
  return 1.0f - std::sqrt(std::max(0.0f, 1.0f - u * u));
}
constexpr GGradient::BlendCurve kCurves[] = {CurveLinear, CurvePower, CurveSine, CurveEaseOut,
                                             CurveEaseIn};

// A float ramp position to an index; NaN and huge values stay in range
// before RampColour applies the spread.
std::int32_t ToIndex(GFloat32 p) {
  const GFloat32 v = p * 1023.0f;
  if (!(v > -1e9f)) return v != v ? 0 : -1000000000;
  if (v > 1e9f) return 1000000000;
  return static_cast<std::int32_t>(v);
}

}  // namespace

GFloat32 GGradient::Clamp01(GFloat32 x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;
}

GGradient::BlendCurve GGradient::Curve(std::int32_t i) {
  return (i >= 0 && i <= 4) ? kCurves[i] : nullptr;
}

GGradient::GGradient() : mapping(Clamp01), blendCurve(CurveLinear) {
  ramp.fill(kBlack);
  stopColour.fill(kBlack);
  stopPosition.fill(-1.0f);
}

GGradient::GGradient(const GGradient& o) : GRefCounted(o) {
  *this = o;
}

GGradient& GGradient::operator=(const GGradient& o) {
  if (this == &o) return *this;
  kind = o.kind;
  option = o.option;
  start = o.start;
  end = o.end;
  direction = o.direction;
  length = o.length;
  invWidth = o.invWidth;
  invHeight = o.invHeight;
  preparedRect = o.preparedRect;
  bounds = o.bounds;
  mapping = o.mapping;
  blendCurve = o.blendCurve;
  dirty = o.dirty;
  spread = o.spread;
  ramp = o.ramp;
  stopColour = o.stopColour;
  stopPosition = o.stopPosition;
  if (o.lookup && o.lookupCount > 0 && EnsureLookup(o.lookupCount)) {
    std::copy_n(o.lookup.get(), o.lookupCount, lookup.get());
    lookupCount = o.lookupCount;
  } else {
    EnsureLookup(0);
  }
  return *this;
}

void GGradient::SetStop(UInt32 colour, std::uint32_t index, GFloat32 position) {
  if (index > 7) return;
  stopColour[index] = colour;
  stopPosition[index] = Clamp01(position);
}

void GGradient::SetKind(std::int32_t k) {
  kind = k;
  dirty = 1;
  if (k == 6 || k == 7) {
    start = {0, 0};
    end = {1000, 1000};
  } else if (k == 8) {
    start = {100, 100};
    end = {100, 200};
  }
}

void GGradient::SetOption(std::int32_t v) {
  option = v;
  dirty = 1;
}

void GGradient::SetBlendCurve(std::int32_t i) {
  dirty = 1;
  if (auto c = Curve(i)) blendCurve = c;
}

void GGradient::SetBounds(const GGeoRect<SInt32>& r) {
  bounds = r;
  dirty = 1;
}

bool GGradient::EnsureLookup(std::int32_t n) {
  if (n <= 0) {
    lookup.reset();
    lookupCount = 0;
    return false;
  }
  if (lookup && lookupCount >= n) return true;
  lookup.reset();
  lookup.reset(new (std::nothrow) UInt32[static_cast<std::size_t>(n)]);
  lookupCount = lookup ? n : 0;
  return lookup != nullptr;
}

UInt32 GGradient::RampColour(std::int32_t index) const {
  std::int32_t i = index;
  if (spread == 1) {
    const std::int32_t r = i % 1024;
    i = (i & 0x400) ? 1023 - r : r;
  } else if (spread == 2) {
    i %= 1024;
  }
  // The reflect and repeat remainders keep the index's sign: clamp last.
  return ramp[static_cast<std::size_t>(std::clamp(i, 0, 1023))];
}

void GGradient::BuildRamp() {
  if (stopPosition[0] < 0.0f) return;
  auto at = [this](int i) { return static_cast<std::int32_t>(stopPosition[i] * 1023.0f); };
  if (stopPosition[0] > 0.0f) {
    for (std::int32_t j = 0; j <= at(0); ++j) ramp[j] = stopColour[0];
  }
  for (int i = 0; i < kStops; ++i) {
    if (stopPosition[i] < 0.0f) continue;
    const bool last = i == kStops - 1 || stopPosition[i + 1] < 0.0f;
    if (last) {
      for (std::int32_t j = at(i); j <= 1023; ++j) ramp[j] = stopColour[i];
      continue;
    }
    const std::int32_t a = at(i);
    const std::int32_t b = at(i + 1);
    if (a == b) continue;
    const GFloat32 m = (stopPosition[i + 1] - stopPosition[i]) * 0.5f;
    const GFloat32 step = 1.0f / static_cast<GFloat32>(b - a);
    GFloat32 t = 0.0f;
    // Positions out of order would walk backwards: fill in rising order.
    for (std::int32_t j = std::min(a, b); j <= std::max(a, b); ++j) {
      const GFloat32 e = blendCurve(m, t);
      t += step;
      const auto k = static_cast<std::int32_t>(e * 255.0f);
      ramp[j] =
          GColor::Blend(k, GColor::FromWord(stopColour[i]), GColor::FromWord(stopColour[i + 1]))
              .Word();
    }
  }
}

bool GGradient::Prepare(const GGeoRect<SInt32>& drawRect) {
  GGeoRect<SInt32> r = bounds.IsEmpty() ? drawRect : bounds;
  r.OutsetBy(1, 1);
  if (dirty == 0 && lookup && r == preparedRect) return true;
  BuildRamp();
  preparedRect = r;
  const std::int32_t w = r.Width();
  const std::int32_t h = r.Height();
  if (w == 0 || h == 0) return false;
  invWidth = 1.0f / static_cast<GFloat32>(w);
  invHeight = 1.0f / static_cast<GFloat32>(h);
  const std::int32_t hw = w / 2;
  const std::int32_t hh = h / 2;
  switch (kind) {
    case 0:
    case 1: {
      const std::int32_t n = kind == 0 ? w : h;
      const GFloat32 inv = kind == 0 ? invWidth : invHeight;
      if (!EnsureLookup(n)) return false;
      GFloat32 pos = 0.0f;
      for (std::int32_t i = 0; i < n; ++i) {
        lookup[i] = RampColour(ToIndex(mapping(pos)));
        pos += inv;
      }
      break;
    }
    case 3: {
      if (hw <= 0 || !EnsureLookup(hw + hh)) return false;
      const GFloat32 step = 1.0f / static_cast<GFloat32>(hw);
      GFloat32 pos = 0.0f;
      for (std::int32_t i = 0; i < hw; ++i, pos += step) lookup[i] = RampColour(ToIndex(pos));
      pos = 0.0f;
      for (std::int32_t j = 0; j < hh; ++j, pos += step) {
        lookup[hw + j] = RampColour(ToIndex(1.0f - pos));
      }
      break;
    }
    case 4:
    case 5: {
      if (!EnsureLookup(w + h)) return false;
      const GFloat32 inv = 1.0f / static_cast<GFloat32>(w + h);
      for (std::int32_t i = 0; i < w + h; ++i) {
        lookup[i] = RampColour(ToIndex(static_cast<GFloat32>(i) * inv));
      }
      break;
    }
    case 6:
    case 7:
    case 8: {
      const GGeoPoint<GFloat32> d = end - start;
      length = std::sqrt(d.x * d.x + d.y * d.y);
      if (kind != 8 && length > 0.0f) direction = d / length;
      break;
    }
    default:
      break;
  }
  dirty = 0;
  return true;
}

UInt32 GGradient::Lookup(std::int64_t i) const {
  // Pixels outside the prepared rectangle read the nearest entry.
  if (!lookup || lookupCount <= 0) return kBlack;
  return lookup[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, lookupCount - 1))];
}

UInt32 GGradient::ColourAt(std::int32_t x, std::int32_t y) const {
  const GGeoRect<SInt32>& r = preparedRect;
  const std::int64_t dx = std::int64_t{x} - r.left;
  const std::int64_t dy = std::int64_t{y} - r.top;
  switch (kind) {
    case 0:
      return Lookup(dx);
    case 1:
      return Lookup(dy);
    case 3: {
      const std::int64_t hw = r.Width() / 2;
      const std::int64_t hh = r.Height() / 2;
      const std::int64_t mx = dx >= hw ? 2 * hw - dx : dx;
      const std::int64_t my = dy >= hh ? 2 * hh - dy : dy;
      return Lookup(std::min(mx, my));
    }
    case 4:
      return Lookup(dx + dy);
    case 5:
      return Lookup(std::int64_t{r.right} - x + dy);
    case 6:
    case 7:
    case 8: {
      const GFloat32 px = static_cast<GFloat32>(x) - start.x;
      const GFloat32 py = static_cast<GFloat32>(y) - start.y;
      GFloat32 p = 0.0f;
      if (length != 0.0f) {
        if (kind == 8) {
          p = std::max(0.0f, std::sqrt(px * px + py * py) / length);
        } else {
          p = (px * direction.x + py * direction.y) / length;
          if (kind == 7) p = std::fabs(p);
        }
      }
      return RampColour(ToIndex(mapping(p)));
    }
    default:
      return kBlack;
  }
}

void GGradient::ResetDerived() {
  kind = 1;
  option = 0;
  start = end = direction = {};
  length = invWidth = invHeight = 0;
  preparedRect = {};
  mapping = Clamp01;
  blendCurve = CurveLinear;
  dirty = 1;
  EnsureLookup(0);
}

void GGradient::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, kVersion);
  WriteInt32(s, kind);
  WriteInt32(s, option);
  WritePoint(s, start);
  WritePoint(s, end);
  WriteFloat32(s, direction.x);
  WriteFloat32(s, direction.y);
  WriteIntRect(s, bounds);
}

void GGradient::Read(GStream& s) {
  ResetDerived();
  GThrowIf(ReadRecordHeader(s, kTag) != kVersion);
  kind = ReadInt32(s);
  option = ReadInt32(s);
  ReadPoint(s, start);
  ReadPoint(s, end);
  direction.x = ReadFloat32(s);
  direction.y = ReadFloat32(s);
  ReadIntRect(s, bounds);
  GThrowIfStreamFailed(s);
}

}  // namespace pdx::guikit
