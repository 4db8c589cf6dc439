// GDrawable: a graphic object that draws itself into a drawing port through
// the template prepare (style into the port, paints and patterns prepared
// for the area), body, finish. It carries its own style, a rectangle in
// its own coordinates, a transform into port coordinates with its inverse
// and the box of the transformed rectangle; it gives the rasteriser's span
// and coverage-pixel callbacks; stored as "DRAW" after its style records.
// GDrawableGroup draws a list of drawables in order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/affine.h"
#include "core/draw_style.h"
#include "core/geometry.h"

namespace pdx::guikit {

class GPort;
class GStream;
class GImage;

class GDrawable : public GDrawStyle {
 public:
  static constexpr std::uint32_t kTag = 0x44524157;  // "DRAW"
  static constexpr std::int32_t kVersion = 1;
  static constexpr std::uint32_t kBoundsDirty = 0x1000000;

  GDrawable();
  GDrawable(const GDrawable& o);
  GDrawable& operator=(const GDrawable&) = delete;
  ~GDrawable() override = default;

  virtual void SetPositionHook(GGeoPoint<GFloat32>) {}
  virtual void DrawBody(GPort*) {}
  virtual void ComputeLocalBounds() {}
  virtual void SetPosition(GGeoPoint<GFloat32> p);
  virtual void SetPosition(GGeoPoint<SInt32> p);
  virtual void MoveBy(GGeoPoint<GFloat32> d);
  virtual void MoveBy(GGeoPoint<SInt32> d);
  virtual std::int32_t BeginDraw(GPort* port);
  virtual void Draw(GPort* port);
  virtual void EndDraw(GPort* port);
  virtual std::int32_t IsDrawable() const { return 1; }
  virtual void UpdateBounds();
  virtual void FillSpan(SInt32 x0, SInt32 x1, SInt32 y);
  virtual void PlotPixel(SInt32 x, SInt32 y, SInt32 coverage);
  // The image behind this drawable, when it is one (ports copy images
  // through their transfer instead of drawing them).
  virtual GImage* AsImage() { return nullptr; }

  void ResetStyle();
  void SetDefaultStyle();
  void CopyStyle(const GDrawStyle& s);
  const GGeoRect<GFloat32>& GetDeviceBounds();
  const GGeoRect<GFloat32>& GetLocalBounds();
  GGeoPoint<GFloat32> GetPosition();
  bool Contains(GGeoPoint<GFloat32> p);
  std::int32_t ClipToLocalBounds(GGeoRect<GFloat32>& r);
  std::int32_t ClipToDeviceBounds(GGeoRect<GFloat32>& r);
  void SetPosition(GFloat32 x, GFloat32 y) { SetPosition(GGeoPoint<GFloat32>(x, y)); }
  void MoveBy(GFloat32 dx, GFloat32 dy);
  void ResetTransform(bool update);
  void ConcatTransform(const GAffineTransform& m, bool update);
  void DrawLineOnPort(GGeoPoint<GFloat32> p, GGeoPoint<GFloat32> q);
  // A span whose colours always come from the fill pattern.
  void FillSpanFromPattern(SInt32 x0, SInt32 x1, SInt32 y);

  void Write(GStream& s) const;
  void Read(GStream& s);

  std::uint32_t flags = 0;
  GGeoRect<GFloat32> localBounds;
  GGeoRect<GFloat32> deviceBounds;
  GAffineTransform transform;
  GAffineTransform inverse;
  void* target = nullptr;
  GPort* currentPort = nullptr;
  GGeoRect<GFloat32> drawRect;

 protected:
  bool Dirty() const { return (flags & kBoundsDirty) != 0; }
  void UpdateIfDirty() {
    if (Dirty()) UpdateBounds();
  }
};

// The empty rectangle of drawables: inverted edges far out.
inline constexpr GGeoRect<GFloat32> kEmptyDrawableRect{1e9f, 1e9f, -1e9f, -1e9f};

class GDrawableGroup : public GDrawable {
 public:
  GDrawableGroup() { localBounds = {0, 0, 0, 0}; }
  void SetPositionHook(GGeoPoint<GFloat32>) override {}
  void DrawBody(GPort* port) override;
  void ComputeLocalBounds() override;
  // Not counted and not deleted by the group.
  std::vector<GDrawable*> children;
};

}  // namespace pdx::guikit
