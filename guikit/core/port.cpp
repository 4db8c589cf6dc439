// The shape operations of the drawing port, written once over the port
// kinds' pixel operations, and the anti-aliased line's tables.
#include "core/port.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/callback.h"
#include "core/clipping.h"
#include "core/constants.h"
#include "core/font.h"
#include "core/gradient.h"
#include "core/image.h"

namespace pdx::guikit {
namespace {

std::unique_ptr<GRasterTables> g_raster;

SInt32 Trunc(GFloat32 v) {
  return static_cast<SInt32>(v);
}

}  // namespace

const GRasterTables& GetRasterTables() {
  if (!g_raster) {
    auto t = std::make_unique<GRasterTables>();
    for (int i = 0; i < 32; ++i) {
      const double s = (i + 0.5) / 32.0;
      t->slopeTable[static_cast<std::size_t>(i)] =
          static_cast<std::int32_t>(std::sqrt(1.0 + s * s) * 0.707106781 * 256.0);
    }
    for (int i = 0; i < 64; ++i) {
      const double d = ((i + 0.5) / 32.0) / 0.75;
      t->falloffTable[static_cast<std::size_t>(i)] =
          static_cast<std::int32_t>(std::exp(-(d * d)) * 256.0);
    }
    g_raster = std::move(t);
  }
  return *g_raster;
}

bool RasterTablesBuilt() {
  return g_raster != nullptr;
}

void SetFontLookup(GFontLookup lookup) {
  GFrameworkCallback().function = reinterpret_cast<G42::Function>(lookup);
}

GFontLookup GetFontLookup() {
  return reinterpret_cast<GFontLookup>(GFrameworkCallback().function);
}

// --- spans and areas ---

void GPort::FillSpan(SInt32 x0, SInt32 x1, SInt32 y) {
  const GColor colour = style.Fill().color;
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  y += oy;
  x0 += ox;
  x1 += ox;
  const SInt32 cl = Trunc(clip.left), ct = Trunc(clip.top), cr = Trunc(clip.right),
               cb = Trunc(clip.bottom);
  if (y < ct || y >= cb) return;
  SInt32 lo = std::min(x0, x1), hi = std::max(x0, x1);
  if (lo > cr) return;
  lo = std::max(lo, cl);
  hi = std::min(hi, cr - 1);
  if (hi < cl) return;
  for (SInt32 x = lo; x <= hi; ++x) FillPixel(x - ox, y - oy, colour);
}

void GPort::FillSpanPattern(SInt32 x0, SInt32 x1, SInt32 y) {
  const GRP<GGradient> pattern = style.Fill().pattern;  // held while the run is drawn
  if (!pattern) return;
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  const SInt32 ty = y + oy;
  const SInt32 cl = Trunc(clip.left), ct = Trunc(clip.top), cr = Trunc(clip.right),
               cb = Trunc(clip.bottom);
  if (ty < ct || ty >= cb) return;
  SInt32 lo = std::min(x0, x1) + ox, hi = std::max(x0, x1) + ox;
  if (lo > cr) return;
  lo = std::max(lo, cl);
  hi = std::min(hi, cr - 1);
  if (hi < cl) return;
  for (SInt32 x = lo; x <= hi; ++x) {
    FillPixel(x - ox, y, GColor::FromWord(pattern->ColourAt(x - ox, y)));
  }
}

void GPort::FillRect(const GGeoRect<GFloat32>& r) {
  const SInt32 l = Trunc(r.left), t = Trunc(r.top), rr = Trunc(r.right), b = Trunc(r.bottom);
  if (const GRP<GGradient>& pattern = style.Fill().pattern) {
    if (!pattern->Prepare({l, t, rr, b})) return;
    for (SInt32 y = t; y <= b; ++y) FillSpanPattern(l, rr, y);
    return;
  }
  for (SInt32 y = t; y <= b; ++y) FillSpan(l, rr, y);
}

void GPort::FillClip(GColor colour) {
  const SInt32 w = Trunc(clip.right - clip.left);
  const SInt32 h = Trunc(clip.bottom - clip.top);
  if (w <= 0 || h <= 0) return;
  GRP<GImage> img = GImage::CreateBlank(w, h, GImage::kARGB);
  if (!img) return;
  img->Fill(colour.Word(), 15);
  // The image draws with its own style: keep the port's style and origin.
  GDrawStateSaver saver(this);
  SetOrigin(kZeroPoint);
  img->Draw(this);
}

// --- lines ---

void GPort::StrokeAt(SInt32 x, SInt32 y) {
  const GStrokeStyle& s = style.Stroke();
  StrokePixel(x, y, s.pattern ? GColor::FromWord(s.pattern->ColourAt(x, y)) : s.color);
}

void GPort::DrawLine(GGeoPoint<GFloat32> from, GGeoPoint<GFloat32> to, bool antialias) {
  GGeoPoint<GFloat32> p = from + origin;
  GGeoPoint<GFloat32> q = to + origin;
  if (!ClipSegment(clip, p, q)) return;
  from = p - origin;
  to = q - origin;
  if (!antialias) {
    // Bresenham between the integer endpoints, both included; the walk runs
    // along the major axis with the roles of x and y exchanged as needed.
    SInt32 p[2] = {Trunc(from.x), Trunc(from.y)};
    const SInt32 q[2] = {Trunc(to.x), Trunc(to.y)};
    const SInt32 d[2] = {q[0] - p[0], q[1] - p[1]};
    const SInt32 step[2] = {d[0] >= 0 ? 1 : -1, d[1] >= 0 ? 1 : -1};
    const SInt32 twice[2] = {2 * std::abs(d[0]), 2 * std::abs(d[1])};
    const int major = twice[1] < twice[0] ? 0 : 1;
    const int minor = 1 - major;
    SInt32 err = -std::abs(d[major]);
    for (;;) {
      err += twice[minor];
      StrokeAt(p[0], p[1]);
      if (p[major] == q[major]) break;
      if (err >= 0) {
        p[minor] += step[minor];
        err -= twice[major];
      }
      p[major] += step[major];
    }
    return;
  }

  // Anti-aliased: 32-bit fixed point with 20 fractional bits.
  constexpr std::int32_t kOne = 1 << 20;
  constexpr std::int32_t kFrac = kOne - 1;
  const GGeoPoint<GFloat32> d = from - to;
  if (d.x == 0 && d.y == 0) return;
  const bool xMajor = std::fabs(d.x) > std::fabs(d.y);
  const GFloat32 dMajor = xMajor ? d.x : d.y;
  const GFloat32 dMinor = xMajor ? d.y : d.x;
  auto fix = [](GFloat32 v) { return static_cast<std::int32_t>(v * 1048576.0f); };
  const std::int32_t start = fix(xMajor ? to.x : to.y);
  const std::int32_t end = fix(xMajor ? from.x : from.y);
  const std::int32_t minor0 = fix(xMajor ? to.y : to.x);
  const std::int32_t slope = fix(dMinor / std::fabs(dMajor));
  const std::int32_t dir = dMajor >= 0 ? 1 : -1;
  auto floorFix = [](std::int32_t v) { return v & ~kFrac; };
  std::int32_t steps, adj;
  if (dir > 0) {
    steps = floorFix(end + kOne) - floorFix(start);
    adj = -(start & kFrac);
  } else {
    steps = floorFix(start + kOne) - floorFix(end);
    adj = (start & kFrac) - kOne;
  }
  const std::int64_t as = std::abs(std::int64_t{slope}) >> 10;
  const std::int64_t aa = std::abs(std::int64_t{adj});
  std::int64_t prod = ((as * (aa >> 16)) << 6) + ((as * (aa & 0xFFFF)) >> 10);
  if ((slope < 0) != (adj < 0) && slope != 0 && adj != 0) prod = -prod;
  std::int64_t minor = std::int64_t{minor0} + prod + kOne / 2;

  const GRasterTables& tables = GetRasterTables();
  std::int32_t idx = (slope >> 15) & 63;
  if (slope < 0) idx ^= 63;
  const std::int32_t intensity =
      (idx & 32) ? 256 : tables.slopeTable[static_cast<std::size_t>(idx)];
  const std::int32_t fs = (start >> 13) & 0x78;
  const std::int32_t fe = (end >> 13) & 0x78;
  const GColor colour = style.Stroke().color;
  std::int64_t major = start;
  std::int32_t r = steps >> 20;
  for (std::int32_t i = 0; r >= 0; ++i, --r) {
    const std::int32_t c = std::min(i, 2) * 3 + std::min(r, 2);
    std::int32_t e = 0;
    if (dir > 0) {
      switch (c) {
        case 0:
          e = 0;
          break;
        case 1:
        case 3:
          e = ((fe - fs) & 0x78) | 4;
          break;
        case 2:
          e = (0x78 - fs) | 4;
          break;
        case 4:
          e = (fe - fs + 0x80) | 4;
          break;
        case 5:
          e = (0xF8 - fs) | 4;
          break;
        case 6:
          e = fe | 4;
          break;
        case 7:
          e = (fe + 0x80) | 4;
          break;
        default:
          e = 256;
          break;
      }
    } else {
      switch (c) {
        case 0:
          e = 0;
          break;
        case 1:
        case 3:
          e = ((fs - fe) & 0x78) | 4;
          break;
        case 2:
          e = fs | 4;
          break;
        case 4:
          e = (fs - fe + 0x80) | 4;
          break;
        case 5:
          e = (fs + 0x80) | 4;
          break;
        case 6:
          e = (0x78 - fe) | 4;
          break;
        case 7:
          e = (0xF8 - fe) | 4;
          break;
        default:
          e = 256;
          break;
      }
    }
    const auto majorPixel = static_cast<SInt32>(major >> 20);
    const auto minorBase = static_cast<SInt32>((minor - kOne) >> 20);
    const auto sub = static_cast<std::int32_t>((minor >> 15) & 31);
    for (std::int32_t k = 0; k < 4; ++k) {
      const std::int32_t dist = sub + 16 - 32 * k;
      const std::int32_t index = dist < 0 ? -dist - 1 : dist;
      if (index > 47) continue;
      GColor px = colour;
      px.alpha = static_cast<UInt8>(((static_cast<std::int64_t>((intensity * e) & 0x1FF00) *
                                      tables.falloffTable[static_cast<std::size_t>(index)]) >>
                                     16) &
                                    0xFF);
      const SInt32 m = minorBase + k;
      if (xMajor) {
        StrokePixel(majorPixel, m, px);
      } else {
        StrokePixel(m, majorPixel, px);
      }
    }
    minor += slope;
    major += std::int64_t{dir} * kOne;
  }
}

// --- outlines ---

void GPort::StrokeRect(const GGeoRect<GFloat32>& rect) {
  const GFloat32 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (const GRP<GGradient>& pattern = style.Stroke().pattern) {
    if (!pattern->Prepare({Trunc(l), Trunc(t), Trunc(r), Trunc(b)})) return;
  }
  DrawLine({l, t}, {r - 1, t}, false);
  DrawLine({r - 1, t + 1}, {r - 1, b - 1}, false);
  DrawLine({r - 2, b - 1}, {l, b - 1}, false);
  DrawLine({l, b - 2}, {l, t + 1}, false);
}

void GPort::StrokeEllipse(GGeoPoint<GFloat32> centre, GFloat32 rxf, GFloat32 ryf) {
  const SInt32 cx = Trunc(centre.x), cy = Trunc(centre.y);
  const double a = Trunc(rxf), b = Trunc(ryf);
  if (a < 0 || b < 0) return;
  auto plot4 = [&](SInt32 x, SInt32 y) {
    StrokeAt(cx + x, cy + y);
    if (x != 0) StrokeAt(cx - x, cy + y);
    if (y != 0) StrokeAt(cx + x, cy - y);
    if (x != 0 && y != 0) StrokeAt(cx - x, cy - y);
  };
  // The axis points first, then the two regions of the first quadrant.
  plot4(0, static_cast<SInt32>(b));
  plot4(static_cast<SInt32>(a), 0);
  // Each point once: the axis points are not plotted again by the walk.
  auto walk = [&](double x, double y) {
    if (x != 0 && y != 0) plot4(static_cast<SInt32>(x), static_cast<SInt32>(y));
  };
  const double a2 = a * a, b2 = b * b;
  double x = 0, y = b;
  double dx = 0, dy = 2 * a2 * y;
  double d1 = b2 - a2 * b + 0.25 * a2;
  while (dx < dy) {
    walk(x, y);
    x += 1;
    dx += 2 * b2;
    if (d1 < 0) {
      d1 += dx + b2;
    } else {
      y -= 1;
      dy -= 2 * a2;
      d1 += dx - dy + b2;
    }
  }
  double d2 = b2 * (x + 0.5) * (x + 0.5) + a2 * (y - 1) * (y - 1) - a2 * b2;
  while (y >= 0) {
    walk(x, y);
    y -= 1;
    dy -= 2 * a2;
    if (d2 > 0) {
      d2 += a2 - dy;
    } else {
      x += 1;
      dx += 2 * b2;
      d2 += dx - dy + a2;
    }
  }
}

void GPort::StrokeRoundRect(const GGeoRect<GFloat32>& rect, GFloat32 rx, GFloat32 ry) {
  const GFloat32 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (const GRP<GGradient>& pattern = style.Stroke().pattern) {
    if (!pattern->Prepare({Trunc(l), Trunc(t), Trunc(r), Trunc(b)})) return;
  }
  // Unequal radii draw with the smaller one, so edges and arcs meet.
  const GFloat32 rad = std::max(0.0f, std::min(rx, ry));
  DrawLine({l + rad, t}, {r - 1 - rad, t}, false);
  DrawLine({r - 1, t + rad}, {r - 1, b - 1 - rad}, false);
  DrawLine({l + rad, b - 1}, {r - 1 - rad, b - 1}, false);
  DrawLine({l, t + rad}, {l, b - 1 - rad}, false);
  const SInt32 R = Trunc(rad);
  if (R <= 0) return;
  const SInt32 cl = Trunc(l + rad), ct = Trunc(t + rad), cr = Trunc(r - 1 - rad),
               cb = Trunc(b - 1 - rad);
  auto corners = [&](SInt32 x, SInt32 y) {
    StrokeAt(cl - x, ct - y);
    StrokeAt(cr + x, ct - y);
    StrokeAt(cl - x, cb + y);
    StrokeAt(cr + x, cb + y);
  };
  // The midpoint circle, its decision value kept multiplied by rad squared.
  const double r2 = static_cast<double>(R) * R;
  double dv = r2 * (1.25 - R);
  SInt32 x = 0, y = R;
  std::vector<std::pair<SInt32, SInt32>> octant;
  while (x <= y) {
    octant.emplace_back(x, y);
    if (dv < 0) {
      dv += r2 * (2.0 * x + 3);
    } else {
      dv += r2 * (2.0 * (x - y) + 5);
      --y;
    }
    ++x;
  }
  for (auto [px, py] : octant) corners(px, py);
  for (auto [px, py] : octant) {
    if (px != py) corners(py, px);
  }
}

// --- bevelled frames and engraved lines ---

namespace {

// The bevel frames' shading: light grey to mid grey from the top-left.
GRP<GGradient> BevelGradient() {
  GRP<GGradient> g(new GGradient);
  g->SetStop(0xFFC0C0C0, 0, 0.0f);
  g->SetStop(0xFF808080, 1, 1.0f);
  g->SetKind(4);
  g->SetOption(0);
  g->SetBlendCurve(0);
  return g;
}

}  // namespace

// Two outlines, the second one pixel in from the top-left; rounded frames
// also set four corner pixels.
void GPort::Frame(const GGeoRect<GFloat32>& rect, GFloat32 rx, GFloat32 ry, bool sunken,
                  bool round) {
  style.Stroke().SetPattern(BevelGradient());
  const GGeoRect<GFloat32> first(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
  const GGeoRect<GFloat32> second(first.left + 1, first.top + 1, first.right + 1, first.bottom + 1);
  auto outline = [&](const GGeoRect<GFloat32>& r) {
    if (round) {
      StrokeRoundRect(r, rx, ry);
    } else {
      StrokeRect(r);
    }
  };
  style.Stroke().SetBlend(GPaint(sunken ? 8 : 9, 15, 255));
  outline(first);
  style.Stroke().SetBlend(GPaint(sunken ? 9 : 8, 15, 200));
  outline(second);
  if (!round) return;
  const SInt32 l = Trunc(second.left), t = Trunc(second.top), r = Trunc(second.right),
               b = Trunc(second.bottom);
  const GColor grey = GColor::FromWord(0xFF808080);
  StrokePixel(l + 1, t, grey);
  StrokePixel(l, t + 1, grey);
  StrokePixel(r - 3, b - 2, grey);
  StrokePixel(r - 2, b - 3, grey);
}

void GPort::DrawSunkenFrame(const GGeoRect<GFloat32>& r) {
  Frame(r, 0, 0, true, false);
}
void GPort::DrawRaisedFrame(const GGeoRect<GFloat32>& r) {
  Frame(r, 0, 0, false, false);
}
void GPort::DrawSunkenRoundFrame(const GGeoRect<GFloat32>& r, GFloat32 rx, GFloat32 ry) {
  Frame(r, rx, ry, true, true);
}
void GPort::DrawRaisedRoundFrame(const GGeoRect<GFloat32>& r, GFloat32 rx, GFloat32 ry) {
  Frame(r, rx, ry, false, true);
}

void GPort::TwoSpans(SInt32 x0, SInt32 x1, SInt32 y, UInt32 first, UInt32 second) {
  GFillStyle& fill = style.Fill();
  const GColor savedColour = fill.color;
  const GPaint savedPaint = fill.blend;
  fill.SetBlend(GPaint(2, 15, 200));
  fill.color = GColor::FromWord(first);
  FillSpan(x0, x1, y);
  fill.color = GColor::FromWord(second);
  FillSpan(x0, x1, y + 1);
  fill.color = savedColour;
  fill.SetBlend(savedPaint);
}

void GPort::DrawEngravedLine(SInt32 x0, SInt32 x1, SInt32 y) {
  TwoSpans(x0, x1, y, 0xFF808080, 0xFFFFFFFF);
}
void GPort::DrawEmbossedLine(SInt32 x0, SInt32 x1, SInt32 y) {
  TwoSpans(x0, x1, y, 0xFFFFFFFF, 0xFF808080);
}

// --- text ---

void GPort::DrawTextInRect(const GGeoRect<GFloat32>& r, GGeoPoint<GFloat32> size,
                           const char* text) {
  if (!text || !*text || r.IsEmpty()) return;
  const GFontLookup lookup = GetFontLookup();
  if (!lookup) return;
  const GFontStyle& fs = style.Font();
  GRP<GFont> font = lookup(fs.fontWord);
  if (!font) return;
  font->SetColor(fs.color);
  font->SetSize(fs.size);
  if (size == kZeroPoint && !font->MeasureText(text, &size, fs.size)) return;
  const GFloat32 w = size.x, h = size.y;
  const GFloat32 width = r.right - r.left, height = r.bottom - r.top;
  GGeoPoint<GFloat32> at(r.left, r.top);
  switch (fs.styleWord) {
    case 1:
      at = {r.left + (width - w) / 2, r.top};
      break;
    case 2:
      at = {r.right - w, r.top};
      break;
    case 3:
      at = {r.right - w, r.top + (height - h) / 2};
      break;
    case 4:
      at = {(r.left + r.right) / 2 - w / 2, (r.top + r.bottom) / 2 - h / 2};
      break;
    case 5:
      at = {r.left, r.top + (height - h) / 2};
      break;
    case 6:
      at = {r.left, r.bottom - h};
      break;
    case 7:
      at = {r.left + (width - w) / 2, r.bottom - h};
      break;
    case 8:
      at = {r.right - w, r.bottom - h};
      break;
    default:
      break;
  }
  if (font->GetPlatformFontNumber() == 0) {
    font->DrawText(this, at, text);
  } else {
    DrawString(Trunc(at.x), Trunc(at.y), text);
  }
}

// --- the state saver ---

GDrawStateSaver::GDrawStateSaver(GPort* port) : port_(port) {
  if (!port_) return;
  savedStyle_ = port_->style;
  savedOrigin_ = port_->origin;
  savedBaseOffset_ = port_->baseOffset;
}

GDrawStateSaver::~GDrawStateSaver() {
  if (!port_) return;
  port_->style.Assign(savedStyle_);
  port_->origin = savedOrigin_;
  port_->baseOffset = savedBaseOffset_;
}

}  // namespace pdx::guikit
