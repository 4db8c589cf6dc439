// Geometry values of the framework: points, rectangles stored by their
// edges (vertical coordinates grow downwards), the per-edge flag rectangle,
// and the small float helpers the drawing code shapes curves with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pdx::guikit {

using GFloat32 = float;
using SInt32 = std::int32_t;

template <typename T>
struct GGeoPoint {
  T x{};
  T y{};
  constexpr GGeoPoint() = default;
  constexpr GGeoPoint(T x_, T y_) : x(x_), y(y_) {}
  friend constexpr bool operator==(const GGeoPoint& a, const GGeoPoint& b) {
    return a.x == b.x && a.y == b.y;
  }
  constexpr GGeoPoint operator+(const GGeoPoint& o) const { return {x + o.x, y + o.y}; }
  constexpr GGeoPoint operator-(const GGeoPoint& o) const { return {x - o.x, y - o.y}; }
  constexpr GGeoPoint operator/(T s) const { return {x / s, y / s}; }
};

template <typename T>
struct GGeoRect {
  T left{};
  T top{};
  T right{};
  T bottom{};
  constexpr GGeoRect() = default;
  constexpr GGeoRect(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
  friend constexpr bool operator==(const GGeoRect& a, const GGeoRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  // A rectangle from an integer origin and size.
  static constexpr GGeoRect FromOriginSize(SInt32 x, SInt32 y, SInt32 w, SInt32 h) {
    return GGeoRect(static_cast<T>(x), static_cast<T>(y), static_cast<T>(x + w),
                    static_cast<T>(y + h));
  }

  constexpr T Width() const { return right - left; }
  constexpr T Height() const { return bottom - top; }
  // Empty when two opposite edges coincide (exact comparison).
  constexpr bool IsEmpty() const { return left == right || top == bottom; }

  static constexpr GGeoRect Union(const GGeoRect& a, const GGeoRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return GGeoRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
  }
  static constexpr void Union(GGeoRect& out, const GGeoRect& a, const GGeoRect& b) {
    out = Union(a, b);
  }
  constexpr void UnionWith(const GGeoRect& b) { *this = Union(*this, b); }

  static constexpr GGeoRect Intersect(const GGeoRect& a, const GGeoRect& b) {
    GGeoRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom));
    if (r.right < r.left || r.top > r.bottom) return GGeoRect();
    return r;
  }
  constexpr void IntersectWith(const GGeoRect& b) { *this = Intersect(*this, b); }
  // True (with the intersection) only for a strictly positive area.
  static constexpr bool GetIntersection(const GGeoRect& a, const GGeoRect& b, GGeoRect& out) {
    GGeoRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom));
    if (r.right > r.left && r.bottom > r.top) {
      out = r;
      return true;
    }
    out = GGeoRect();
    return false;
  }
  // Every edge included; NaN is never inside.
  constexpr bool ContainsPoint(T x, T y) const {
    return left <= x && x <= right && top <= y && y <= bottom;
  }

  // Orders the rectangle, moves each edge outwards by the amount (a
  // negative amount insets) and orders it again.
  constexpr void OutsetBy(T dx, T dy) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (dx != 0) {
      left -= dx;
      right += dx;
      if (left > right) std::swap(left, right);
    }
    if (dy != 0) {
      top -= dy;
      bottom += dy;
      if (top > bottom) std::swap(top, bottom);
    }
  }

  // Stores the edges; an inverted rectangle becomes the empty bounding box.
  constexpr void SetChecked(T l, T t, T r, T b) {
    if (l > r || t > b) {
      *this = EmptyBounds();
    } else {
      *this = GGeoRect(l, t, r, b);
    }
  }
  // The start value of a bounding box: left = top = 1e9, right = bottom = -1e9.
  static constexpr GGeoRect EmptyBounds() {
    return GGeoRect(static_cast<T>(1e9), static_cast<T>(1e9), static_cast<T>(-1e9),
                    static_cast<T>(-1e9));
  }
};

// Four per-edge flags (a view's anchors).
struct GLogicalRect {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
  friend constexpr bool operator==(const GLogicalRect&, const GLogicalRect&) = default;
};

// Truncates toward zero; a NaN (or a value outside the 32-bit range) gives
// -2147483648, the processor's answer to such a conversion.
constexpr SInt32 TruncToInt(GFloat32 x) {
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<SInt32>(x);
}
// The smallest whole number not below x.
SInt32 CeilToInt(GFloat32 x);
GFloat32 CeilF(GFloat32 x);
// t to the power ln b / ln 0.5.
GFloat32 Bias(GFloat32 b, GFloat32 t);
GFloat32 Gain(GFloat32 g, GFloat32 t);

}  // namespace pdx::guikit
