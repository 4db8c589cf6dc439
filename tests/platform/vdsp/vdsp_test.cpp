#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korvath/dot_api.h"
#include "vdsp/compat/vdsp.h"
#include "vdsp/f32x4.h"

namespace pdx::vdsp {
namespace {

std::vector<float> Series(std::size_t n, float a, float b) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = a + b * static_cast<float>(i) * (i % 3 ? 1.0f : -0.5f);
  return v;
}

// Each block call equals its per-element definition exactly, for unit and
// wider strides and for lengths that leave a tail after the four-lane part.
TEST(VectorLibrary, BlockCallsEqualTheirElementLoops) {
  using namespace compat;
  for (std::size_t n : {0u, 1u, 3u, 4u, 7u, 16u, 33u}) {
    for (Stride s : {1, 2}) {
      const auto a = Series(n * 2 + 1, 0.25f, 0.37f), b = Series(n * 2 + 1, -1.5f, 0.11f),
                 c = Series(n * 2 + 1, 2.0f, -0.07f);
      std::vector<float> d(n * 2 + 1, 9.0f);
      const float k = 0.75f, lo = -0.5f, hi = 1.25f;
      vadd(a.data(), s, b.data(), s, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], a[i * s] + b[i * s]);
      vmul(a.data(), s, b.data(), s, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], a[i * s] * b[i * s]);
      vsmul(a.data(), s, &k, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], a[i * s] * k);
      vDSP_vsma(a.data(), s, &k, c.data(), s, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], a[i * s] * k + c[i * s]);
      vDSP_vma(a.data(), s, b.data(), s, c.data(), s, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], a[i * s] * b[i * s] + c[i * s]);
      vDSP_vclip(a.data(), s, &lo, &hi, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(d[i * s], std::fmin(std::fmax(a[i * s], lo), hi));
      vDSP_vclr(d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], 0.0f);
      float start = 1.0f, step = 0.5f;
      vDSP_vramp(&start, &step, d.data(), s, n);
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i * s], 1.0f + 0.5f * float(i));
      float sum = -1, dot = -1;
      vDSP_sve(a.data(), s, &sum, n);
      dotpr(a.data(), s, b.data(), s, &dot, n);
      double esum = 0, edot = 0;
      for (std::size_t i = 0; i < n; ++i) {
        esum += a[i * s];
        edot += double(a[i * s]) * b[i * s];
      }
      EXPECT_NEAR(sum, esum, 1e-4 * (1 + std::fabs(esum)));
      EXPECT_NEAR(dot, edot, 1e-4 * (1 + std::fabs(edot)));
    }
  }
}

TEST(VectorLibrary, ReciprocalEstimateIsWithinOnePartIn4096) {
  for (float x : {1e-6f, 0.001f, 0.3f, 1.0f, 3.0f, 127.5f, 44100.0f, -2.5f, -1e5f}) {
    const f32x4 r = ReciprocalEstimate(Set(x, x * 1.5f, x * 0.7f, x * 11.0f));
    const float xs[4] = {x, x * 1.5f, x * 0.7f, x * 11.0f};
    for (int i = 0; i < 4; ++i)
      EXPECT_LE(std::fabs(Lane(r, i) * xs[i] - 1.0f), 1.0f / 4096.0f) << xs[i];
  }
}

TEST(VectorLibrary, MasksSelectAndLaneMoves) {
  const f32x4 a = Set(1, 2, 3, 4), b = Set(4, 3, 2, 1);
  const mask4 gt = CompareGreater(a, b);
  const f32x4 s = Select(gt, a, b);
  EXPECT_EQ(Lane(s, 0), 4);
  EXPECT_EQ(Lane(s, 1), 3);
  EXPECT_EQ(Lane(s, 2), 3);
  EXPECT_EQ(Lane(s, 3), 4);
  EXPECT_TRUE(AnyLane(gt));
  EXPECT_FALSE(AnyLane(CompareGreater(a, a)));
  const f32x4 m = Select(MaskOf(true, false, true, false), a, Zero());
  EXPECT_EQ(Lane(m, 1), 0);
  EXPECT_EQ(Lane(m, 2), 3);
  const f32x4 u1 = ShiftUp1(a, 9);
  EXPECT_EQ(Lane(u1, 0), 9);
  EXPECT_EQ(Lane(u1, 3), 3);
  const f32x4 c1 = ShiftUp1From(a, b);
  EXPECT_EQ(Lane(c1, 0), 1);
  EXPECT_EQ(Lane(c1, 1), 1);
  const f32x4 u2 = ShiftUp2(a, 7, 8);
  EXPECT_EQ(Lane(u2, 0), 7);
  EXPECT_EQ(Lane(u2, 1), 8);
  EXPECT_EQ(Lane(u2, 2), 1);
  EXPECT_EQ(Lane(u2, 3), 2);
  const f32x4 c2 = ShiftUp2From(a, b);
  EXPECT_EQ(Lane(c2, 0), 2);
  EXPECT_EQ(Lane(c2, 1), 1);
  EXPECT_EQ(Lane(c2, 2), 1);
  const float table[6] = {10, 11, 12, 13, 14, 15};
  const std::int32_t idx[4] = {5, 0, 3, 3};
  const f32x4 g = Gather(table, idx);
  EXPECT_EQ(Lane(g, 0), 15);
  EXPECT_EQ(Lane(g, 1), 10);
  EXPECT_EQ(Lane(g, 3), 13);
  EXPECT_EQ(Lane(Abs(Set(-1, 2, -3, 0)), 2), 3);
  EXPECT_EQ(Lane(Min(a, b), 0), 1);
  EXPECT_EQ(Lane(Max(a, b), 0), 4);
  EXPECT_EQ(Lane(WithLane(a, 2, -5), 2), -5);
}

TEST(VectorLibrary, ProcessorFeatureQueryNamesTheUnitAndCanBeForcedScalar) {
#if defined(__x86_64__)
  EXPECT_EQ(korvath::CDotAPI::ID(), 3);
#elif defined(__aarch64__)
  EXPECT_EQ(korvath::CDotAPI::ID(), 4);
#endif
  korvath::CDotAPI::ForceScalar(true);
  EXPECT_EQ(korvath::CDotAPI::ID(), korvath::CDotAPI::kScalar);
  korvath::CDotAPI::ForceScalar(false);
  EXPECT_EQ(korvath::CDotAPI::ID(), kVectorKind);
}

}  // namespace
}  // namespace pdx::vdsp
