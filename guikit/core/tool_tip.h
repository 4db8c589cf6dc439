// GToolTip: a view's value tip, an overlay that shows a value near the
// pointer. The platform layer implements it; a view owns its tip and
// deletes it with itself.
#pragma once

#include <cstdint>

#include "core/geometry.h"

namespace pdx::guikit {

class GToolTip {
 public:
  virtual ~GToolTip() = default;
  // A nonzero text word lets MoveToIfText move the tip.
  virtual void SetText(std::intptr_t textWord) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetStyle(std::int32_t style) = 0;
  virtual void SetOffset(GGeoPoint<GFloat32> offset) = 0;
  // Window coordinates; ignored when unchanged.
  virtual void MoveTo(GGeoPoint<GFloat32> where) = 0;
  virtual void MoveToIfText(GGeoPoint<GFloat32> where) = 0;
};

}  // namespace pdx::guikit
