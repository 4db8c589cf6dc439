#include "core/angles.h"

#include <cmath>

#include "base/compat/time.h"

namespace pdx::guikit {
namespace {

constexpr GFloat32 kPi = 3.1415927f;
constexpr GFloat32 kTwoPi = 6.2831855f;
constexpr GFloat32 kDegToRad = 0.017453292f;
constexpr GFloat32 kGradToRad = 0.015707964f;

// Wraps into [-half, half] by repeated steps of a full turn. Angles more
// than a few turns out are first brought near with fmodf, so a huge or
// infinite angle cannot keep the loop turning for ever.
GFloat32 WrapHalfTurn(GFloat32 a, GFloat32 half, GFloat32 full) {
  if (!(std::fabs(a) <= 64.0f * full)) a = std::fmod(a, full);
  while (a > half) a -= full;
  while (a < -half) a += full;
  return a;
}

// Into [0, 360] by steps of 360; far angles first brought near.
GFloat32 WrapDegrees(GFloat32 a) {
  if (!(std::fabs(a) <= 64.0f * 360.0f)) a = std::fmod(a, 360.0f);
  while (a > 360.0f) a -= 360.0f;
  while (a < 0.0f) a += 360.0f;
  return a;
}

bool ToRadians(GFloat32 angle, std::int32_t unit, GFloat32& out) {
  switch (unit) {
    case 0:
      out = WrapHalfTurn(angle, kPi, kTwoPi);
      return true;
    case 1:
      out = WrapHalfTurn(angle, 180.0f, 360.0f) * kDegToRad;
      return true;
    case 2:
      out = WrapHalfTurn(angle, 200.0f, 400.0f) * kGradToRad;
      return true;
    default:
      return false;
  }
}

// The subtractive generator's state: A[0] is the -1 sentinel.
std::int32_t g_table[56] = {-1};
int g_next = 0;  // index of the next word to hand out
bool g_seeded = false;
std::int32_t g_seed_word = 0;
bool g_have_gauss = false;
double g_gauss = 0.0;

std::int32_t ModDiff(std::int64_t x, std::int64_t y) {
  return static_cast<std::int32_t>((x - y) & 0x7FFFFFFF);
}

std::int32_t FlipCycle() {
  int i = 1;
  for (int j = 32; j <= 55; ++i, ++j) g_table[i] = ModDiff(g_table[i], g_table[j]);
  for (int j = 1; i <= 55; ++i, ++j) g_table[i] = ModDiff(g_table[i], g_table[j]);
  g_next = 54;
  return g_table[55];
}

void EnsureSeeded() {
  // The generator starts seeded with the tick count.
  if (!g_seeded) GRandSeed(static_cast<std::int32_t>(TickCount()));
}

}  // namespace

GFloat32 GSin(GFloat32 angle, std::int32_t unit) {
  GFloat32 r;
  return ToRadians(angle, unit, r) ? std::sin(r) : 0.0f;
}

GFloat32 GCos(GFloat32 angle, std::int32_t unit) {
  GFloat32 r;
  return ToRadians(angle, unit, r) ? std::cos(r) : 0.0f;
}

GFloat32 GVectorAngle(GFloat32 x1, GFloat32 y1, GFloat32 x2, GFloat32 y2) {
  const GFloat32 dx = x2 - x1;
  if (y1 == y2) return dx > 0.0f ? 0.0f : 180.0f;
  if (dx == 0.0f) return y1 > y2 ? 90.0f : 270.0f;
  const GFloat32 t = std::atan((y2 - y1) / dx) * 57.29578f;
  if (y1 > y2) return t > 0.0f ? 180.0f - t : -t;
  return t > 0.0f ? 360.0f - t : 180.0f - t;
}

GFloat32 GRoundToDecimals(GFloat32 x, std::int32_t n) {
  const GFloat32 p = std::pow(10.0f, static_cast<GFloat32>(n));
  const GFloat32 y = x * p;
  if (std::fmod(y, 1.0f) >= 0.5f) return std::ceil(y) / p;
  return std::floor(y) / p;
}

GFloat32 GAngleDistance(GFloat32 a, GFloat32 b, std::int32_t ascending, std::int32_t noEqualCheck) {
  a = WrapDegrees(GRoundToDecimals(a, 2));
  b = WrapDegrees(GRoundToDecimals(b, 2));
  const GFloat32 eps = 1e-10f;
  const bool equal = a > b ? a <= b + eps : a >= b - eps;
  if (equal) {
    if (noEqualCheck == 0) return 0.0f;
    return 360.0f;  // a full turn, in either direction
  }
  if (ascending != 0) return b >= a ? b - a : b + 360.0f - a;
  return a > b ? a - b : a + 360.0f - b;
}

GFloat32 GAngleSpan(GFloat32 a, GFloat32 b, std::int32_t ascending) {
  return GAngleDistance(a, b, ascending != 0 ? 1 : 0, 1);
}

GFloat32 GMirrorAngle(GFloat32 x) {
  GFloat32 r = 360.0f - x;
  if (!(std::fabs(r) <= 64.0f * 360.0f)) r = std::fmod(r, 360.0f);
  while (r < 0.0f) r += 360.0f;
  return r;
}

std::int32_t GRandSeed(std::int32_t seed_in) {
  std::int32_t prev = ModDiff(seed_in, 0);
  std::int32_t seed = prev;
  std::int32_t next = 1;
  g_table[0] = -1;
  g_table[55] = prev;
  for (int i = 21; i != 0; i = (i + 21) % 55) {
    g_table[i] = next;
    next = ModDiff(prev, next);
    if (seed & 1) {
      seed = 0x40000000 + (seed >> 1);
    } else {
      seed >>= 1;
    }
    next = ModDiff(next, seed);
    prev = g_table[i];
  }
  for (int k = 0; k < 5; ++k) FlipCycle();
  g_seeded = true;
  g_have_gauss = false;
  g_seed_word = seed != 0 ? seed : 1;
  return g_seed_word;
}

std::int32_t GRandNext() {
  EnsureSeeded();
  if (g_table[g_next] >= 0) return g_table[g_next--];
  return FlipCycle();
}

std::int32_t GRandUniform(std::int32_t m) {
  if (m < 2) return 0;
  const std::uint32_t two31 = 0x80000000u;
  const std::uint32_t t = (two31 / static_cast<std::uint32_t>(m)) * static_cast<std::uint32_t>(m);
  std::int32_t r;
  do {
    r = GRandNext();
  } while (static_cast<std::uint32_t>(r) >= t);
  return r % m;
}

std::int32_t GRandRange(std::int32_t lo, std::int32_t hi) {
  const auto span =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) +
                                   static_cast<std::uint32_t>(GRandUniform(span)));
}

double GRandFloat(double x) {
  return static_cast<double>(GRandUniform(0x7FFFFFFF)) * x * 4.656612873077393e-10;
}

double GRandGauss(double sigma) {
  if (g_have_gauss) {
    g_have_gauss = false;
    return g_gauss;
  }
  double u, v, s;
  do {
    u = 2.0 * GRandFloat(1.0) - 1.0;
    v = 2.0 * GRandFloat(1.0) - 1.0;
    s = u * u + v * v;
  } while (s <= 0.0 || s >= 1.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  g_gauss = sigma * f * u;
  g_have_gauss = true;
  return sigma * f * v;
}

}  // namespace pdx::guikit
