#include "gl/projection.h"

#include <cmath>

namespace pdx::gl {

namespace {

std::array<double, 4> Transform(const Matrix4d& m, const std::array<double, 4>& v) {
  std::array<double, 4> out{};
  for (int r = 0; r < 4; ++r)
    out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
  return out;
}

}  // namespace

Matrix4d Multiply(const Matrix4d& a, const Matrix4d& b) {
  Matrix4d out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] +
                       a[12 + r] * b[c * 4 + 3];
  return out;
}

bool Invert(const Matrix4d& m, Matrix4d* inverse) {
  // Gauss-Jordan with partial pivoting on a row-major copy.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0.0) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double d = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      if (f == 0.0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) (*inverse)[c * 4 + r] = a[r][c + 4];
  return true;
}

bool Project(const Point3d& p, const Matrix4d& modelview, const Matrix4d& projection,
             const Viewport& viewport, Point3d* window) {
  const auto eye = Transform(modelview, {p.x, p.y, p.z, 1.0});
  const auto clip = Transform(projection, eye);
  if (clip[3] == 0.0) return false;
  const double x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
  window->x = viewport[0] + (1.0 + x) * viewport[2] / 2.0;
  window->y = viewport[1] + (1.0 + y) * viewport[3] / 2.0;
  window->z = (1.0 + z) / 2.0;
  return true;
}

bool UnProject(const Point3d& w, const Matrix4d& modelview, const Matrix4d& projection,
               const Viewport& viewport, Point3d* object) {
  if (viewport[2] == 0 || viewport[3] == 0) return false;
  Matrix4d inverse{};
  if (!Invert(Multiply(projection, modelview), &inverse)) return false;
  const std::array<double, 4> ndc = {(w.x - viewport[0]) * 2.0 / viewport[2] - 1.0,
                                     (w.y - viewport[1]) * 2.0 / viewport[3] - 1.0,
                                     2.0 * w.z - 1.0, 1.0};
  const auto out = Transform(inverse, ndc);
  if (out[3] == 0.0) return false;
  object->x = out[0] / out[3];
  object->y = out[1] / out[3];
  object->z = out[2] / out[3];
  return true;
}

}  // namespace pdx::gl
