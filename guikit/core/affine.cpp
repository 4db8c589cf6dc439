#include "core/affine.h"

#include <cmath>

namespace pdx::guikit {

void GAffineTransform::ScaleAll(GFloat32 s) {
  for (int i = 0; i < 9; ++i) Fields()[i] *= s;
}

void GAffineTransform::Scale(GFloat32 sx, GFloat32 sy) {
  m00 *= sx;
  m01 *= sx;
  m02 *= sx;
  m10 *= sy;
  m11 *= sy;
  m12 *= sy;
}

void GAffineTransform::Translate(GFloat32 dx, GFloat32 dy) {
  m02 += dx;
  m12 += dy;
}

void GAffineTransform::Rotate(GFloat32 angle) {
  const GFloat32 c = std::cos(angle), s = std::sin(angle);
  const GFloat32 r0[3] = {m00, m01, m02};
  const GFloat32 r1[3] = {m10, m11, m12};
  m00 = c * r0[0] - s * r1[0];
  m01 = c * r0[1] - s * r1[1];
  m02 = c * r0[2] - s * r1[2];
  m10 = s * r0[0] + c * r1[0];
  m11 = s * r0[1] + c * r1[1];
  m12 = s * r0[2] + c * r1[2];
}

void GAffineTransform::SetRotation(GFloat32 angle, GGeoPoint<GFloat32> p) {
  const GFloat32 c = std::cos(angle), s = std::sin(angle);
  *this = GAffineTransform(c, -s, p.x - p.x * c + p.y * s, s, c, p.y - p.x * s - p.y * c, 0, 0, 1);
}

void GAffineTransform::Multiply(GAffineTransform& out, const GAffineTransform& a,
                                const GAffineTransform& b) {
  GAffineTransform r;
  const GFloat32* x = a.Fields();
  const GFloat32* y = b.Fields();
  GFloat32* z = r.Fields();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      z[i * 3 + j] = x[i * 3] * y[j] + x[i * 3 + 1] * y[3 + j] + x[i * 3 + 2] * y[6 + j];
    }
  }
  out = r;
}

void GAffineTransform::Invert(GAffineTransform& out, const GAffineTransform& m) {
  const GFloat32* v = m.Fields();
  GAffineTransform a(
      v[4] * v[8] - v[5] * v[7], v[2] * v[7] - v[1] * v[8], v[1] * v[5] - v[2] * v[4],
      v[5] * v[6] - v[3] * v[8], v[0] * v[8] - v[2] * v[6], v[2] * v[3] - v[0] * v[5],
      v[3] * v[7] - v[4] * v[6], v[1] * v[6] - v[0] * v[7], v[0] * v[4] - v[1] * v[3]);
  const GFloat32 det = v[0] * a.m00 + v[1] * a.m10 + v[2] * a.m20;
  a.ScaleAll(1.0f / det);
  out = a;
}

GGeoPoint<GFloat32> TransformPoint(const GAffineTransform& m, GGeoPoint<GFloat32> p) {
  return {m.m00 * p.x + m.m01 * p.y + m.m02, m.m10 * p.x + m.m11 * p.y + m.m12};
}

GGeoPoint<GFloat32> TransformPoint(GGeoPoint<GFloat32> p, const GAffineTransform& m) {
  return TransformPoint(m, p);
}

}  // namespace pdx::guikit
