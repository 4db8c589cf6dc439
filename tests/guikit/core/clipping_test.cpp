// Clipping of segments, lines and polygons against a rectangle whose right
// and bottom edges are exclusive.
#include "core/clipping.h"

#include <gtest/gtest.h>

#include <limits>

namespace pdx::guikit {
namespace {

using P = GGeoPoint<GFloat32>;
const GGeoRect<GFloat32> kRect(0, 0, 10, 10);

TEST(Clipping, Segments) {
  GFloat32 x1 = -5, y1 = 2, x2 = -1, y2 = 8;
  EXPECT_EQ(ClipLine(kRect, x1, y1, x2, y2), 0);
  EXPECT_EQ(x1, -5);
  EXPECT_EQ(y2, 8);
  x1 = -10, y1 = -10, x2 = 20, y2 = 20;
  ASSERT_EQ(ClipLine(kRect, x1, y1, x2, y2), 1);
  EXPECT_FLOAT_EQ(x1, 0);
  EXPECT_FLOAT_EQ(y1, 0);
  EXPECT_FLOAT_EQ(x2, 9);  // right - 1
  EXPECT_FLOAT_EQ(y2, 9);
  P p(2, 2), q(5, 5);
  EXPECT_EQ(ClipSegment(kRect, p, q), 1);
  EXPECT_EQ(p, P(2, 2));
  EXPECT_EQ(ClipSegment(GGeoRect<GFloat32>(3, 0, 3, 10), p, q), 0);
  const GFloat32 nan = std::numeric_limits<GFloat32>::quiet_NaN();
  P a(nan, -5), b(5, 50);
  ClipSegment(kRect, a, b);  // ends, whatever it answers
}

TEST(Clipping, Polygons) {
  std::vector<P> tri = {P(1, 1), P(5, 1), P(3, 4), P(1, 1)};
  std::vector<P> out;
  ASSERT_EQ(ClipPolygon(kRect, tri, out), 1);
  EXPECT_EQ(out, (std::vector<P>{P(5, 1), P(3, 4), P(1, 1)}));
  std::vector<P> big = {P(-5, -5), P(20, -5), P(20, 20), P(-5, 20), P(-5, -5)};
  out.clear();
  ASSERT_EQ(ClipPolygon(kRect, big, out), 1);
  EXPECT_EQ(out, (std::vector<P>{P(0, 0), P(9, 0), P(9, 9), P(0, 9)}));
  out.clear();
  EXPECT_EQ(ClipPolygon(kRect, {P(1, 1), P(2, 2)}, out), 0);
  EXPECT_EQ(ClipPolygon(GGeoRect<GFloat32>(0, 0, 0, 10), tri, out), 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace pdx::guikit
