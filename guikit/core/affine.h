// GAffineTransform: a 3 x 3 float matrix in row order used as a 2-D affine
// transform. A point maps as a column vector (the third row is not used);
// every in-place step applies after the existing transform (E x M).
#pragma once

#include "core/geometry.h"

namespace pdx::guikit {

struct GAffineTransform {
  GFloat32 m00 = 1, m01 = 0, m02 = 0;
  GFloat32 m10 = 0, m11 = 1, m12 = 0;
  GFloat32 m20 = 0, m21 = 0, m22 = 1;

  GAffineTransform() = default;
  GAffineTransform(GFloat32 a00, GFloat32 a01, GFloat32 a02, GFloat32 a10, GFloat32 a11,
                   GFloat32 a12, GFloat32 a20, GFloat32 a21, GFloat32 a22)
      : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}
  friend bool operator==(const GAffineTransform&, const GAffineTransform&) = default;

  GFloat32* Fields() { return &m00; }
  const GFloat32* Fields() const { return &m00; }

  void SetIdentity() { *this = GAffineTransform(); }
  void ScaleAll(GFloat32 s);
  void Scale(GFloat32 sx, GFloat32 sy);
  void Translate(GFloat32 dx, GFloat32 dy);
  void Translate(GGeoPoint<GFloat32> d) { Translate(d.x, d.y); }
  // Radians; with y growing downwards a positive angle turns clockwise.
  void Rotate(GFloat32 angle);
  // Replaces the matrix by a rotation about `c`.
  void SetRotation(GFloat32 angle, GGeoPoint<GFloat32> c);

  static void Multiply(GAffineTransform& out, const GAffineTransform& a, const GAffineTransform& b);
  // The adjugate divided by the determinant (not tested for 0).
  static void Invert(GAffineTransform& out, const GAffineTransform& m);
};

GGeoPoint<GFloat32> TransformPoint(const GAffineTransform& m, GGeoPoint<GFloat32> p);
GGeoPoint<GFloat32> TransformPoint(GGeoPoint<GFloat32> p, const GAffineTransform& m);

}  // namespace pdx::guikit
