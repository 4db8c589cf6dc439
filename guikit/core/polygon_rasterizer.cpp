#include "core/polygon_rasterizer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/drawable.h"
#include "core/gradient.h"
#include "core/port.h"

namespace pdx::guikit {

namespace {

// The shared cell buffer: cells in the first half, sort scratch in the
// second. Freed at exit by its holder.
std::unique_ptr<std::uint32_t[]>& SharedBuffer() {
  static std::unique_ptr<std::uint32_t[]> buffer;
  return buffer;
}

std::uint8_t gGammaTable[256];

void BuildGammaTable() {
  for (int i = 0; i < 256; ++i) {
    const float q = static_cast<float>(31 * (i / 31));
    gGammaTable[i] =
        static_cast<std::uint8_t>(std::floor(255.0f * std::pow(q / 255.0f, 1.0f / 2.2f) + 0.5f));
  }
}

constexpr std::uint32_t kCellWords = GPolygonRasterizer::kCellBytes / 4;
// The largest x in 1/256 pixel that the cell word holds.
constexpr std::int64_t kMaxFixedX = (GPolygonRasterizer::kMaxColumn + 1) * 256 - 1;
// Subscanlines past the last row are not walked.
constexpr std::int64_t kSubscanlineEnd = (GPolygonRasterizer::kMaxRow + 1) * 8;

GColor ScaleAlpha(GColor c, SInt32 coverage) {
  c.alpha = static_cast<UInt8>(((c.alpha + 1) * coverage) >> 8);
  return c;
}

GColor PatternColour(GPolygonRasterizer* r, const GRP<GGradient>& pattern, SInt32 x, SInt32 y) {
  GRP<GGradient> hold = pattern;
  const auto px = static_cast<std::int32_t>(std::floor(static_cast<float>(x) - r->minX + 0.5f));
  const auto py = static_cast<std::int32_t>(std::floor(static_cast<float>(y) - r->minY + 0.5f));
  return GColor::FromWord(hold->ColourAt(px, py));
}

}  // namespace

void InitRasterizer() {
  auto& buffer = SharedBuffer();
  if (buffer) return;
  buffer.reset(new (std::nothrow) std::uint32_t[GPolygonRasterizer::kBufferBytes / 4]);
  BuildGammaTable();
}

void FreeRasterizer() {
  SharedBuffer().reset();
}

const std::uint8_t* CoverageGammaTable() {
  InitRasterizer();
  return gGammaTable;
}

GPolygonRasterizer::GPolygonRasterizer() {
  InitRasterizer();
  Reset();
}

GPolygonRasterizer::~GPolygonRasterizer() {
  cellEnd = nullptr;
  cellBegin = nullptr;
  cellLimit = nullptr;
}

void GPolygonRasterizer::ResetBounds() {
  minX = minY = std::numeric_limits<float>::max();
  maxX = maxY = std::numeric_limits<float>::min();
}

std::int32_t GPolygonRasterizer::Reset() {
  nonZero = 1;
  ready = 1;
  reserved0 = reserved1 = 0;
  ResetBounds();
  std::uint32_t* base = SharedBuffer().get();
  cellBegin = cellEnd = base;
  cellLimit = base ? base + kCellWords : nullptr;
  return base != nullptr;
}

std::int32_t GPolygonRasterizer::ResetFor(GDrawable* drawable) {
  const std::int32_t ok = Reset();
  target = drawable;
  return ok && drawable != nullptr;
}

void GPolygonRasterizer::AddLine(GGeoPoint<GFloat32> p, GGeoPoint<GFloat32> q) {
  if (p.x == q.x && p.y == q.y) return;
  minY = std::min(minY, p.y);
  maxY = std::max(maxY, q.y);
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, q.x);
  AddEdge(p.x, p.y, q.x, q.y);
}

void GPolygonRasterizer::AddEdge(GFloat32 x0, GFloat32 y0, GFloat32 x1, GFloat32 y1) {
  if (!cellBegin) return;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    return;
  }
  // Fixed point, clamped far outside the cell range so the integer walk
  // cannot overflow; the exact clip to the cell range follows per cell.
  auto fix = [](float v, float unit) {
    const double d = std::floor(static_cast<double>(v) * unit);
    return static_cast<std::int64_t>(std::clamp(d, -1.0e9, 1.0e9));
  };
  const std::int64_t xa = fix(x0, 256.0f), xb = fix(x1, 256.0f);
  const std::int64_t ya = fix(y0, 8.0f), yb = fix(y1, 8.0f);
  const std::uint32_t direction = y0 < y1 ? 1u : 0u;
  std::int64_t sx, sy, ex, ey;
  if (direction) {
    sx = xa;
    sy = ya;
    ex = xb;
    ey = yb;
  } else {
    sx = xb;
    sy = yb;
    ex = xa;
    ey = ya;
  }
  if (sy == ey) return;
  const std::int64_t dy = ey - sy;
  const std::int64_t dx = std::llabs(ex - sx);
  const std::int64_t step = ex >= sx ? 1 : -1;
  std::int64_t k = 0;
  if (sy < 0) k = -sy;
  const std::int64_t kEnd = std::min(dy, kSubscanlineEnd - sy);
  for (; k < kEnd; ++k) {
    if (cellEnd >= cellLimit - 1) return;  // the buffer is full
    // x = start + step * ceil(k * dx / dy), exactly.
    const std::int64_t num = k * dx;
    const std::int64_t adv = (num + dy - 1) / dy;
    std::int64_t x = sx + step * adv;
    x = std::clamp<std::int64_t>(x, 0, kMaxFixedX);
    const std::int64_t sub = sy + k;
    *cellEnd++ = direction | (static_cast<std::uint32_t>(sub / 8) << 21) |
                 (static_cast<std::uint32_t>(x) << 1);
  }
}

void GPolygonRasterizer::SortCells() {
  const std::uint32_t n = CellCount();
  if (n < 2) return;
  std::uint32_t* src = cellBegin;
  std::uint32_t* dst = SharedBuffer().get() + kCellWords;
  for (int shift = 0; shift < 32; shift += 8) {
    std::uint32_t count[257] = {};
    for (std::uint32_t i = 0; i < n; ++i) ++count[((src[i] >> shift) & 255) + 1];
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (std::uint32_t i = 0; i < n; ++i) dst[count[(src[i] >> shift) & 255]++] = src[i];
    std::swap(src, dst);
  }
  // Four passes leave the sorted words back in the cell half.
}

std::int32_t GPolygonRasterizer::MapCoverage(std::int32_t v) const {
  if (nonZero) return std::min(std::abs(v), 255);
  const std::int32_t low = v & 255;
  return (v & 256) ? 255 - low : low;
}

void GPolygonRasterizer::Sweep(SpanFunction span, void* context) {
  if (!cellBegin || !span) return;
  SortCells();
  SInt32 x = 0, y = 0;
  std::int32_t cover = 0, winding = 0, up = 0, down = 0;
  const std::uint32_t n = CellCount();
  for (std::uint32_t i = 0; i <= n; ++i) {
    // The closing pseudo-cell at row 0, column 0 flushes the last pixel.
    const std::uint32_t cell = i < n ? cellBegin[i] : 0u;
    const std::uint32_t d = cell & 1u;
    const std::int32_t f = static_cast<std::int32_t>((cell >> 1) & 255u);
    const SInt32 cx = static_cast<SInt32>((cell >> 9) & 4095u);
    const SInt32 cy = static_cast<SInt32>(cell >> 21);
    if (cx != x || cy != y || i == n) {
      const std::int32_t v = cover * 32 + (down * 256) / 2040 + (up * 256) / 2040;
      if (v != 0) {
        const std::int32_t a = MapCoverage(v);
        if (a != 0) span(this, x, y, 1, a, context);
      }
      if (i == n) break;
      if (cy == y) {
        cover = winding;
        if (winding != 0 && cx - x - 1 > 0) {
          const std::int32_t a = MapCoverage(winding * 32);
          if (a != 0) span(this, x + 1, y, cx - x - 1, a, context);
        }
      } else {
        y = cy;
        cover = 0;
      }
      down = up = 0;
      winding = cover;
      x = cx;
    }
    if (d) {
      winding += 1;
      down += 255 - f;
    } else {
      winding -= 1;
      up -= 255 - f;
    }
  }
}

void GPolygonRasterizer::RenderFill(GDrawable* drawable) {
  target = drawable;
  if (!SharedBuffer() || !drawable) return;
  const bool pattern = static_cast<bool>(drawable->GFillStyle::pattern);
  const bool gamma = drawable->GFontStyle::fontWord >= 1 && drawable->GFontStyle::size < 16.0f;
  SpanFunction fn = pattern ? (gamma ? FillSpanPatternGamma : FillSpanPattern)
                            : (gamma ? FillSpanGamma : FillSpanSolid);
  Sweep(fn, drawable);
}

void GPolygonRasterizer::RenderStroke(GDrawable* drawable) {
  target = drawable;
  if (!SharedBuffer() || !drawable) return;
  Sweep(drawable->GStrokeStyle::pattern ? StrokeSpanPattern : StrokeSpanSolid, drawable);
}

void FillSpanSolid(GPolygonRasterizer*, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx) {
  auto* d = static_cast<GDrawable*>(ctx);
  if (!d || !d->currentPort) return;
  const GColor colour = ScaleAlpha(d->GFillStyle::color, c);
  for (SInt32 i = 0; i < count; ++i) d->currentPort->FillPixel(x + i, y, colour);
}

void FillSpanGamma(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx) {
  FillSpanSolid(r, x, y, count, gGammaTable[c & 255], ctx);
}

void StrokeSpanSolid(GPolygonRasterizer*, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx) {
  auto* d = static_cast<GDrawable*>(ctx);
  if (!d || !d->currentPort) return;
  const GColor colour = ScaleAlpha(d->GStrokeStyle::color, c);
  for (SInt32 i = 0; i < count; ++i) d->currentPort->StrokePixel(x + i, y, colour);
}

void FillSpanPattern(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx) {
  auto* d = static_cast<GDrawable*>(ctx);
  if (!d || !d->currentPort || !d->GFillStyle::pattern) return;
  for (SInt32 i = 0; i < count; ++i) {
    d->currentPort->FillPixel(x + i, y,
                              ScaleAlpha(PatternColour(r, d->GFillStyle::pattern, x + i, y), c));
  }
}

void FillSpanPatternGamma(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c,
                          void* ctx) {
  FillSpanPattern(r, x, y, count, gGammaTable[c & 255], ctx);
}

void StrokeSpanPattern(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c,
                       void* ctx) {
  auto* d = static_cast<GDrawable*>(ctx);
  if (!d || !d->currentPort || !d->GStrokeStyle::pattern) return;
  for (SInt32 i = 0; i < count; ++i) {
    d->currentPort->StrokePixel(
        x + i, y, ScaleAlpha(PatternColour(r, d->GStrokeStyle::pattern, x + i, y), c));
  }
}

}  // namespace pdx::guikit
