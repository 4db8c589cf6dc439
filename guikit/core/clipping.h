// Clipping against a pixel rectangle whose right and bottom edges are
// exclusive: segments (Cohen-Sutherland), lines given as four coordinates,
// and closed polygons (Liang-Barsky).
#pragma once

#include <vector>

#include "core/geometry.h"

namespace pdx::guikit {

// Clips the segment in place; 1 when a part of it lies inside.
int ClipSegment(const GGeoRect<GFloat32>& r, GGeoPoint<GFloat32>& p, GGeoPoint<GFloat32>& q);
// Writes the clipped coordinates back only on success.
int ClipLine(const GGeoRect<GFloat32>& r, GFloat32& x1, GFloat32& y1, GFloat32& x2, GFloat32& y2);
// Appends the clipped outline of a closed polygon (first point repeated at
// the end) to out; 1 when out then holds more than two points.
int ClipPolygon(const GGeoRect<GFloat32>& r, const std::vector<GGeoPoint<GFloat32>>& in,
                std::vector<GGeoPoint<GFloat32>>& out);

}  // namespace pdx::guikit
