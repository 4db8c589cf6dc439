// Projection between object and window coordinates, in 64-bit floats, the
// way OpenGL's fixed pipeline maps a point: modelview, projection, the
// perspective divide and the viewport. Matrices are sixteen doubles in
// OpenGL's column-major order; the viewport is x, y, width, height.
#pragma once

#include <array>

namespace pdx::gl {

using Matrix4d = std::array<double, 16>;
using Viewport = std::array<int, 4>;
struct Point3d {
  double x = 0, y = 0, z = 0;
};

// The window point (x, y in pixels, z the depth 0...1) of object point
// `p`; false when the point lies in the eye's plane (w = 0).
bool Project(const Point3d& p, const Matrix4d& modelview, const Matrix4d& projection,
             const Viewport& viewport, Point3d* window);
// The object point under window point `w` (x, y, depth); false when the
// matrices cannot be inverted or the point maps to infinity.
bool UnProject(const Point3d& w, const Matrix4d& modelview, const Matrix4d& projection,
               const Viewport& viewport, Point3d* object);

// a × b, column-major.
Matrix4d Multiply(const Matrix4d& a, const Matrix4d& b);
// The inverse; false for a singular matrix.
bool Invert(const Matrix4d& m, Matrix4d* inverse);

}  // namespace pdx::gl
