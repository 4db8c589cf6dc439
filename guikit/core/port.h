// GPort: the drawing port every view, drawable and font draws into. It holds
// the current style, an origin added to every coordinate, a base offset
// added to every origin and clip that is set, and a clip rectangle; its
// shape operations (spans, lines plain and anti-aliased, rectangles,
// ellipses, rounded rectangles, bevelled frames, engraved lines, aligned
// text) are written once over seven target operations that each port kind
// implements. GDrawStateSaver saves and restores style, origin and base
// offset (not the clip).
#pragma once

#include <array>
#include <cstdint>

#include "core/color.h"
#include "core/draw_style.h"
#include "core/geometry.h"
#include "core/ref_counted.h"

namespace pdx::guikit {

class GDrawable;
class GImage;
class GFont;

class GPort : public GRefCounted {
 public:
  GPort() = default;
  ~GPort() override = default;

  virtual void GetOrigin(GGeoPoint<GFloat32>& out) const { out = origin; }
  virtual void GetOriginInt(SInt32& x, SInt32& y) const {
    x = static_cast<SInt32>(origin.x);
    y = static_cast<SInt32>(origin.y);
  }
  virtual const GGeoRect<GFloat32>* GetClip() const { return &clip; }
  virtual const GGeoRect<GFloat32>* GetBounds() const { return &bounds; }

  // The target operations of a port kind.
  virtual void CopyImageRect(GImage* source, SInt32 x, SInt32 y, SInt32 srcLeft, SInt32 srcTop,
                             SInt32 width, SInt32 height) = 0;
  virtual void DrawDrawable(GDrawable* drawable) = 0;
  virtual GRP<GImage> CopyToImage(const GGeoRect<GFloat32>& r) = 0;
  virtual void FillPixel(SInt32 x, SInt32 y, GColor colour) = 0;
  virtual void StrokePixel(SInt32 x, SInt32 y, GColor colour) = 0;
  virtual void DrawString(SInt32 x, SInt32 y, const char* text) = 0;
  virtual void GetSize(GGeoPoint<GFloat32>& out) const = 0;

  virtual std::int32_t SetOrigin(const GGeoPoint<GFloat32>& p) {
    origin = baseOffset + p;
    return 1;
  }
  virtual std::int32_t SetClip(const GGeoRect<GFloat32>& r) {
    clip = GGeoRect<GFloat32>(r.left + baseOffset.x, r.top + baseOffset.y, r.right + baseOffset.x,
                              r.bottom + baseOffset.y);
    return 1;
  }
  virtual std::int32_t ReservedQuery() { return 0; }

  // The shape operations; coordinates are local to the origin.
  virtual void FillClip(GColor colour);
  virtual void FillSpan(SInt32 x0, SInt32 x1, SInt32 y);
  virtual void FillSpanPattern(SInt32 x0, SInt32 x1, SInt32 y);
  virtual void DrawLine(GGeoPoint<GFloat32> from, GGeoPoint<GFloat32> to, bool antialias);
  virtual void DrawLineXY(GFloat32 x0, GFloat32 y0, GFloat32 x1, GFloat32 y1, bool antialias) {
    DrawLine({x0, y0}, {x1, y1}, antialias);
  }
  virtual void StrokeEllipse(GGeoPoint<GFloat32> centre, GFloat32 rx, GFloat32 ry);
  virtual void StrokeRect(const GGeoRect<GFloat32>& r);
  virtual void FillRect(const GGeoRect<GFloat32>& r);
  virtual void StrokeRoundRect(const GGeoRect<GFloat32>& r, GFloat32 rx, GFloat32 ry);
  virtual void DrawSunkenFrame(const GGeoRect<GFloat32>& r);
  virtual void DrawRaisedFrame(const GGeoRect<GFloat32>& r);
  virtual void DrawSunkenRoundFrame(const GGeoRect<GFloat32>& r, GFloat32 rx, GFloat32 ry);
  virtual void DrawRaisedRoundFrame(const GGeoRect<GFloat32>& r, GFloat32 rx, GFloat32 ry);
  virtual void DrawEngravedLine(SInt32 x0, SInt32 x1, SInt32 y);
  virtual void ReservedPortHook1() {}
  virtual void DrawEmbossedLine(SInt32 x0, SInt32 x1, SInt32 y);
  virtual void ReservedPortHook2() {}
  // size (0, 0) asks the font to measure the text.
  virtual void DrawTextInRect(const GGeoRect<GFloat32>& r, GGeoPoint<GFloat32> size,
                              const char* text);
  virtual void ReservedPortHook3() {}

  GDrawStyle style;
  GGeoRect<GFloat32> bounds;
  GGeoRect<GFloat32> clip;
  GGeoPoint<GFloat32> origin;
  GGeoPoint<GFloat32> baseOffset;
  std::uint32_t spare1 = 0;
  std::uint32_t spare2 = 0;

 private:
  void StrokeAt(SInt32 x, SInt32 y);
  void Frame(const GGeoRect<GFloat32>& r, GFloat32 rx, GFloat32 ry, bool sunken, bool round);
  void TwoSpans(SInt32 x0, SInt32 x1, SInt32 y, UInt32 first, UInt32 second);
};

// Saves a port's style, origin and base offset and puts them back at the end
// of the scope. The clip is not saved: code that changes it sets it again.
class GDrawStateSaver {
 public:
  explicit GDrawStateSaver(GPort* port);
  ~GDrawStateSaver();
  GDrawStateSaver(const GDrawStateSaver&) = delete;
  GDrawStateSaver& operator=(const GDrawStateSaver&) = delete;

 private:
  GPort* port_;
  GDrawStyle savedStyle_;
  GGeoPoint<GFloat32> savedOrigin_;
  GGeoPoint<GFloat32> savedBaseOffset_;
};

// The anti-aliased line's tables, built once at the first port creation.
struct GRasterTables {
  std::array<std::int32_t, 32> slopeTable;
  std::array<std::int32_t, 64> falloffTable;
};
const GRasterTables& GetRasterTables();
bool RasterTablesBuilt();

// The font lookup by identifier that text drawing uses: installed by the
// framework's set-up with the font registry's lookup (null: no fonts).
using GFontLookup = GRP<GFont> (*)(std::uint32_t fontId);
void SetFontLookup(GFontLookup lookup);
GFontLookup GetFontLookup();

}  // namespace pdx::guikit
