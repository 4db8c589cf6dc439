// GPolygonRasterizer: the anti-aliased scanline rasteriser for polygon
// outlines. Edges are walked into coverage cells (1/256 pixel across, 1/8
// pixel down), packed one 32-bit word each, radix-sorted and swept into
// coverage values that a span function blends into the drawable's port.
// All rasterisers share one process-wide cell buffer and the coverage
// gamma table; interface thread only, one rasteriser between reset and
// rendering at a time.
#pragma once

#include <cstdint>

#include "core/geometry.h"

namespace pdx::guikit {

class GDrawable;

class GPolygonRasterizer {
 public:
  // Covers pixels x .. x + count - 1 of row y with coverage 0..255.
  using SpanFunction = void (*)(GPolygonRasterizer* rasterizer, SInt32 x, SInt32 y, SInt32 count,
                                SInt32 coverage, void* context);

  static constexpr std::uint32_t kBufferBytes = 8000000;
  static constexpr std::uint32_t kCellBytes = 4000000;
  // The cell word holds columns 0..4095 and rows 0..2047.
  static constexpr SInt32 kMaxColumn = 4095;
  static constexpr SInt32 kMaxRow = 2047;

  GPolygonRasterizer();
  virtual ~GPolygonRasterizer();
  GPolygonRasterizer(const GPolygonRasterizer&) = delete;
  GPolygonRasterizer& operator=(const GPolygonRasterizer&) = delete;

  virtual void RenderFill(GDrawable* drawable);
  virtual void RenderStroke(GDrawable* drawable);
  virtual std::int32_t ResetFor(GDrawable* drawable);
  virtual std::int32_t Reset();
  virtual void AddLine(GGeoPoint<GFloat32> p, GGeoPoint<GFloat32> q);
  virtual void Sweep(SpanFunction span, void* context);

  // The same walk on four floats.
  void AddEdge(GFloat32 x0, GFloat32 y0, GFloat32 x1, GFloat32 y1);
  std::uint32_t CellCount() const { return static_cast<std::uint32_t>(cellEnd - cellBegin); }

  std::uint32_t* cellEnd = nullptr;
  std::uint32_t* cellBegin = nullptr;
  std::uint32_t* cellLimit = nullptr;
  std::int32_t reserved0 = 0;
  std::int32_t reserved1 = 0;
  std::int32_t nonZero = 1;
  GFloat32 minX = 0, maxX = 0, minY = 0, maxY = 0;
  std::int32_t ready = 1;
  GDrawable* target = nullptr;

 private:
  void SortCells();
  void ResetBounds();
  std::int32_t MapCoverage(std::int32_t v) const;
};

// Makes the shared cell buffer and the coverage table when they do not
// exist yet (the framework's start-up calls it once).
void InitRasterizer();
// Frees the shared cell buffer (framework shutdown); the next rasteriser
// makes it again.
void FreeRasterizer();
// The 256-entry coverage gamma table (built by InitRasterizer).
const std::uint8_t* CoverageGammaTable();

// The span functions rendering hands to Sweep; the context is the drawable.
void FillSpanSolid(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx);
void FillSpanGamma(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx);
void StrokeSpanSolid(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx);
void FillSpanPattern(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx);
void FillSpanPatternGamma(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c,
                          void* ctx);
void StrokeSpanPattern(GPolygonRasterizer* r, SInt32 x, SInt32 y, SInt32 count, SInt32 c,
                       void* ctx);

}  // namespace pdx::guikit
