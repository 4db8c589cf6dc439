// Transforms, angles and the random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/affine.h"
#include "core/angles.h"

namespace pdx::guikit {
namespace {

using P = GGeoPoint<GFloat32>;

void ExpectNear(P got, P want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
}

TEST(AffineTest, RotationsTranslationsAndScales) {
  GAffineTransform r;
  r.Rotate(1.5707964f);
  ExpectNear(TransformPoint(r, P(1, 0)), P(0, 1));
  ExpectNear(TransformPoint(P(0, 1), r), P(-1, 0));
  GAffineTransform about;
  about.SetRotation(3.1415927f, P(10, 10));
  ExpectNear(TransformPoint(about, P(0, 0)), P(20, 20));
  ExpectNear(TransformPoint(about, P(10, 10)), P(10, 10));
  GAffineTransform glyph;
  glyph.Translate(3, 4);
  glyph.Scale(2, 2);
  EXPECT_EQ(TransformPoint(glyph, P(1, 1)), P(8, 10));
  GAffineTransform rs;
  rs.Rotate(0.3f);
  const GAffineTransform before = rs;
  rs.Scale(2, 3);
  EXPECT_EQ(rs.m00, before.m00 * 2);
  EXPECT_EQ(rs.m01, before.m01 * 2);
  EXPECT_EQ(rs.m02, before.m02 * 2);
  EXPECT_EQ(rs.m10, before.m10 * 3);
  EXPECT_EQ(rs.m12, before.m12 * 3);
}

TEST(AffineTest, MultiplyAndInvert) {
  GAffineTransform id, inv;
  GAffineTransform::Invert(inv, id);
  EXPECT_EQ(inv, id);
  GAffineTransform m;
  m.Rotate(0.7f);
  m.Scale(2, 0.5f);
  m.Translate(5, -3);
  GAffineTransform::Invert(inv, m);
  GAffineTransform prod;
  GAffineTransform::Multiply(prod, inv, m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod.Fields()[i], id.Fields()[i], 1e-5f) << i;
  // Multiply may write into one of its operands.
  GAffineTransform a = m;
  GAffineTransform::Multiply(a, a, inv);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.Fields()[i], id.Fields()[i], 1e-5f) << i;
}

TEST(AnglesTest, SinCosInUnits) {
  EXPECT_EQ(GSin(270, 1), std::sin(-90 * 0.017453292f));
  EXPECT_EQ(GSin(1, 7), 0.0f);
  EXPECT_EQ(GCos(400, 2), std::cos(0.0f));
  EXPECT_NEAR(GSin(3.1415927f * 5, 0), 0.0f, 1e-5f);
  // Huge and infinite angles end instead of looping for ever.
  EXPECT_TRUE(std::isfinite(GSin(1e30f, 1)));
  EXPECT_TRUE(std::isnan(GSin(std::numeric_limits<float>::infinity(), 0)));
}

TEST(AnglesTest, VectorAngle) {
  const struct {
    GFloat32 x2, y2, want;
  } cases[] = {{1, -1, 45}, {-1, -1, 135}, {-1, 1, 225}, {1, 1, 315},
               {0, 0, 180}, {1, 0, 0},     {0, -1, 90},  {0, 1, 270}};
  for (const auto& c : cases) {
    EXPECT_NEAR(GVectorAngle(0, 0, c.x2, c.y2), c.want, 1e-4f) << c.x2 << "," << c.y2;
  }
}

TEST(AnglesTest, DistancesSpansMirrorsAndRounding) {
  const struct {
    GFloat32 a, b;
    std::int32_t ascending, no_equal_check;
    GFloat32 want;
  } cases[] = {
      {350, 10, 1, 0, 20},
      {10, 350, 1, 0, 340},
      {10, 350, 0, 0, 20},
      {-30, 30, 1, 0, 60},
      {0, 360, 1, 0, 360},
      {45, 45, 1, 0, 0},
      {45, 45, 0, 0, 0},
      // A span between equal angles is a full turn in either direction.
      {45, 45, 1, 1, 360},
      {200, 200, 0, 1, 360},
      {1e30f, 5, 1, 0, GAngleDistance(1e30f, 5, 1, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GAngleDistance(c.a, c.b, c.ascending, c.no_equal_check), c.want, 1e-3f)
        << c.a << " " << c.b << " " << c.ascending << " " << c.no_equal_check;
  }
  EXPECT_EQ(GAngleSpan(10, 10, 0), 360.0f);
  EXPECT_EQ(GMirrorAngle(30), 330.0f);
  EXPECT_EQ(GMirrorAngle(400), 320.0f);
  EXPECT_NEAR(GRoundToDecimals(2.345f, 2), 2.35f, 1e-6f);
  EXPECT_NEAR(GRoundToDecimals(-2.31f, 1), -2.4f, 1e-6f);
}

TEST(RandomTest, PublishedSelfTestOfTheSubtractiveGenerator) {
  GRandSeed(-314159);
  EXPECT_EQ(GRandNext(), 119318998);
  for (int i = 0; i < 133; ++i) GRandNext();
  EXPECT_EQ(GRandUniform(0x55555555), 748103812);
}

TEST(RandomTest, RangesAndReproducibility) {
  GRandSeed(42);
  const std::int32_t first = GRandRange(10, 20);
  EXPECT_GE(first, 10);
  EXPECT_LT(first, 20);
  EXPECT_EQ(GRandUniform(1), 0);
  EXPECT_EQ(GRandUniform(-5), 0);
  for (int i = 0; i < 100; ++i) {
    const double f = GRandFloat(2.0);
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 2.0);
  }
  const double g1 = GRandGauss(1.0);
  const double g2 = GRandGauss(1.0);
  GRandSeed(42);
  EXPECT_EQ(GRandRange(10, 20), first);
  for (int i = 0; i < 100; ++i) GRandFloat(2.0);
  EXPECT_EQ(GRandGauss(1.0), g1);
  EXPECT_EQ(GRandGauss(1.0), g2);
}

}  // namespace
}  // namespace pdx::guikit
