// Angle maths in three units (0 radians, 1 degrees, 2 gradians), the
// direction of a vector on screen, arcs between angles, decimal rounding,
// and the framework's own portable random generator (a subtractive
// generator, reproducible on every host and independent of the C library).
#pragma once

#include <cstdint>

namespace pdx::guikit {

using GFloat32 = float;

GFloat32 GSin(GFloat32 angle, std::int32_t unit);
GFloat32 GCos(GFloat32 angle, std::int32_t unit);
// Degrees in [0, 360), counter-clockwise on screen (y grows downwards).
GFloat32 GVectorAngle(GFloat32 x1, GFloat32 y1, GFloat32 x2, GFloat32 y2);
// The arc from a to b in degrees, turning up (ascending) or down, in
// [0, 360]. Equal angles give 0, or a full turn of 360 with noEqualCheck.
GFloat32 GAngleDistance(GFloat32 a, GFloat32 b, std::int32_t ascending, std::int32_t noEqualCheck);
GFloat32 GAngleSpan(GFloat32 a, GFloat32 b, std::int32_t ascending);
GFloat32 GMirrorAngle(GFloat32 x);
GFloat32 GRoundToDecimals(GFloat32 x, std::int32_t n);

// Seeds the generator; answers (and keeps) the seed as the seeding left it.
std::int32_t GRandSeed(std::int32_t seed);
// The next raw 31-bit draw.
std::int32_t GRandNext();
// An integer in [0, m); 0 without drawing for m below 2.
std::int32_t GRandUniform(std::int32_t m);
std::int32_t GRandRange(std::int32_t lo, std::int32_t hi);
double GRandFloat(double x);
double GRandGauss(double sigma);

}  // namespace pdx::guikit
