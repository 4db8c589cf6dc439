#include <gtest/gtest.h>

#include <cmath>

#include "vdsp/f32x4.h"

namespace pdx::vdsp {
namespace {

static_assert(kVectorKind == 0, "this suite runs the plain body");

TEST(VectorLanesScalar, ReciprocalEstimateIsWithinOnePartIn4096) {
  for (float x : {1e-6f, 0.001f, 0.3f, 1.0f, 3.0f, 127.5f, 44100.0f, -2.5f, -1e5f}) {
    const f32x4 r = ReciprocalEstimate(Set(x, x * 1.5f, x * 0.7f, x * 11.0f));
    const float xs[4] = {x, x * 1.5f, x * 0.7f, x * 11.0f};
    for (int i = 0; i < 4; ++i)
      EXPECT_LE(std::fabs(Lane(r, i) * xs[i] - 1.0f), 1.0f / 4096.0f) << xs[i];
  }
}

TEST(VectorLanesScalar, MasksSelectAndLaneMoves) {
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

}  // namespace
}  // namespace pdx::vdsp
