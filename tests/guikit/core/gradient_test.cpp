// Gradients: ramp building, preparation, pixel colours by shape, bounds of
// the lookup, and the "GRA2" record.
#include "core/gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/exceptions.h"
#include "core/memory_stream.h"

namespace pdx::guikit {
namespace {

GGradient Grey() {
  GGradient g;
  g.SetStop(0xFFC0C0C0, 0, 0.0f);
  g.SetStop(0xFF808080, 1, 1.0f);
  return g;
}

TEST(Gradient, TwoStopRampDarkensEvenly) {
  GGradient g = Grey();
  g.SetKind(0);
  ASSERT_TRUE(g.Prepare({0, 0, 10, 10}));
  EXPECT_EQ(g.ramp[0], 0xFFC0C0C0u);
  const UInt32 last = g.ramp[1023] & 0xFF;
  EXPECT_TRUE(last == 0x80 || last == 0x81) << last;
  for (int i = 1; i < 1024; ++i) ASSERT_LE(g.ramp[i] & 0xFF, g.ramp[i - 1] & 0xFF) << i;
  EXPECT_EQ(g.preparedRect, (GGeoRect<SInt32>{-1, -1, 11, 11}));
  EXPECT_EQ(g.lookupCount, 12);
}

TEST(Gradient, SingleStopAndHardEdge) {
  GGradient one;
  one.SetStop(0xFF112233, 0, 0.25f);
  one.Prepare({0, 0, 4, 4});
  for (UInt32 c : one.ramp) ASSERT_EQ(c, 0xFF112233u);

  GGradient edge;
  edge.SetStop(0xFF000010, 0, 0.5f);
  edge.SetStop(0xFF000020, 1, 0.5f);
  edge.Prepare({0, 0, 4, 4});
  EXPECT_EQ(edge.ramp[0], 0xFF000010u);
  EXPECT_EQ(edge.ramp[510], 0xFF000010u);
  EXPECT_EQ(edge.ramp[511], 0xFF000020u);
  EXPECT_EQ(edge.ramp[1023], 0xFF000020u);
}

TEST(Gradient, RebuildsOnlyWhenChanged) {
  GGradient g = Grey();
  g.SetKind(0);
  ASSERT_TRUE(g.Prepare({0, 0, 10, 10}));
  g.SetStop(0xFFFF0000, 0, 0.0f);  // no rebuild
  ASSERT_TRUE(g.Prepare({0, 0, 10, 10}));
  EXPECT_EQ(g.ramp[0], 0xFFC0C0C0u);
  g.SetBlendCurve(1);
  ASSERT_TRUE(g.Prepare({0, 0, 10, 10}));
  EXPECT_EQ(g.ramp[0], 0xFFFF0000u);
  EXPECT_FALSE(g.Prepare({5, 5, 5, 5}) && g.preparedRect.IsEmpty());
}

TEST(Gradient, RadialMidpointIsEntry511) {
  GGradient g = Grey();
  g.SetKind(8);
  ASSERT_TRUE(g.Prepare({0, 0, 300, 300}));
  EXPECT_EQ(g.ColourAt(100, 150), g.ramp[511]);
  EXPECT_EQ(g.ColourAt(100, 100), g.ramp[0]);
  EXPECT_EQ(g.ColourAt(100, 900), g.ramp[1023]);
}

TEST(Gradient, ShapesAndNoShape) {
  GGradient g = Grey();
  for (int kind : {0, 1, 3, 4, 5}) {
    g.SetKind(kind);
    ASSERT_TRUE(g.Prepare({0, 0, 20, 10})) << kind;
  }
  g.SetKind(4);
  g.Prepare({0, 0, 20, 10});
  EXPECT_EQ(g.ColourAt(-1, -1), g.lookup[0]);
  g.SetKind(2);
  g.Prepare({0, 0, 20, 10});
  EXPECT_EQ(g.ColourAt(3, 3), 0xFF000000u);
  g.SetKind(6);
  g.Prepare({0, 0, 20, 10});
  EXPECT_EQ(g.ColourAt(0, 0), g.ramp[0]);
  g.SetKind(7);
  g.Prepare({0, 0, 20, 10});
  EXPECT_EQ(g.ColourAt(-500, -500), g.ColourAt(500, 500));
}

// Pixels far outside the prepared rectangle read the lookup's end entries,
// never memory beyond it (the lookup used to be indexed unchecked).
TEST(Gradient, ColourOutsidePreparedRectIsClamped) {
  GGradient g = Grey();
  for (int kind : {0, 1, 3, 4, 5}) {
    g.SetKind(kind);
    ASSERT_TRUE(g.Prepare({0, 0, 8, 6}));
    std::vector<UInt32> entries(g.lookup.get(), g.lookup.get() + g.lookupCount);
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {-100000, -100000}, {100000, 100000}, {-100000, 100000}, {3, -7}, {INT32_MAX, 0}}) {
      const UInt32 c = g.ColourAt(x, y);
      EXPECT_NE(std::find(entries.begin(), entries.end(), c), entries.end())
          << kind << " " << x << "," << y;
    }
  }
}

TEST(Gradient, LookupAndRampIndexing) {
  GGradient g = Grey();
  EXPECT_FALSE(g.EnsureLookup(0));
  EXPECT_TRUE(g.EnsureLookup(5));
  EXPECT_TRUE(g.EnsureLookup(3));
  EXPECT_EQ(g.lookupCount, 5);
  g.Prepare({0, 0, 4, 4});
  EXPECT_EQ(g.RampColour(-5), g.ramp[0]);
  EXPECT_EQ(g.RampColour(5000), g.ramp[1023]);
  g.spread = 1;
  EXPECT_EQ(g.RampColour(1024), g.ramp[1023]);
  EXPECT_EQ(g.RampColour(-3), g.ramp[1023]);  // mirrored, then clamped
  g.spread = 2;
  EXPECT_EQ(g.RampColour(1030), g.ramp[6]);
}

TEST(Gradient, CurvesAndStops) {
  auto c0 = GGradient::Curve(0);
  EXPECT_FLOAT_EQ(c0(0.5f, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(c0(0.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(c0(0.0f, 0.5f), 0.75f);
  EXPECT_NEAR(GGradient::Curve(1)(0.5f, 0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(GGradient::Curve(2)(0.5f, 0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(GGradient::Curve(3)(0.5f, 1.0f), 1.0f, 1e-6);
  EXPECT_NEAR(GGradient::Curve(4)(0.5f, 0.0f), 0.0f, 1e-6);
  EXPECT_EQ(GGradient::Curve(5), nullptr);
  GGradient g;
  g.SetStop(0xFF000000, 8, 0.5f);
  g.SetStop(0xFF0000FF, 1, 3.0f);
  EXPECT_FLOAT_EQ(g.stopPosition[1], 1.0f);
  g.SetKind(6);
  EXPECT_EQ(g.end, (GGeoPoint<GFloat32>{1000, 1000}));
}

TEST(Gradient, CopyKeepsLookup) {
  GGradient g = Grey();
  g.SetKind(0);
  g.Prepare({0, 0, 10, 10});
  GGradient h(g);
  ASSERT_EQ(h.lookupCount, 12);
  EXPECT_NE(h.lookup.get(), g.lookup.get());
  EXPECT_EQ(h.lookup[3], g.lookup[3]);
  GGradient& self = h;
  h = self;  // self-assignment
  EXPECT_EQ(h.lookupCount, 12);
}

TEST(Gradient, RecordRoundTripAndRefusal) {
  GGradient g = Grey();
  g.SetKind(8);
  g.SetOption(1);
  g.SetBounds({1, 2, 3, 4});
  std::vector<unsigned char> buf(128);
  GMemoryStream w(buf.data(), 128, 0);
  g.Write(w);
  EXPECT_EQ(w.GetPosition(), 4u + 4 + 4 + 4 + 8 + 8 + 8 + 16);
  GGradient r;
  GMemoryStream rs(buf.data(), 128, 0);
  r.Read(rs);
  EXPECT_EQ(r.kind, 8);
  EXPECT_EQ(r.option, 1);
  EXPECT_EQ(r.start, g.start);
  EXPECT_EQ(r.end, g.end);
  EXPECT_EQ(r.bounds, g.bounds);
  buf[7] = 2;
  GMemoryStream v2(buf.data(), 128, 0);
  EXPECT_THROW(r.Read(v2), GSystemException);
}

}  // namespace
}  // namespace pdx::guikit
