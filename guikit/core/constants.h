// The framework's shared constant colours, points and rectangles.
#pragma once

#include "core/color.h"
#include "core/geometry.h"

namespace pdx::guikit {

struct GPointDouble {
  double x = 0.0;
  double y = 0.0;
};
struct GRectDouble {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

inline constexpr GColor kColorTransparent{0, 0, 0, 0};
inline constexpr GColor kColorBlack{255, 0, 0, 0};
inline constexpr GColor kColorWhite{255, 255, 255, 255};
inline constexpr GGeoPoint<SInt32> kZeroPointInt{0, 0};
// Also the value meaning "no size given" in text drawing.
inline constexpr GGeoPoint<GFloat32> kZeroPoint{0.0f, 0.0f};
inline constexpr GPointDouble kZeroPointDouble{};
inline constexpr GRectDouble kEmptyRectDouble{};
inline constexpr GGeoRect<SInt32> kEmptyRectInt{0, 0, 0, 0};
// The null rectangle of view geometry.
inline constexpr GGeoRect<GFloat32> kEmptyRect{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace pdx::guikit
