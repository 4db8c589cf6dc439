// Drawables: bounds under transforms, the drawing template and its paints,
// the span and coverage callbacks, groups and the "DRAW" record.
#include "core/drawable.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "guikit/core/recording_port.h"

namespace pdx::guikit {
namespace {

using testing::RecordingPort;

// A box whose body fills one span through the drawable's callback.
class Box : public GDrawable {
 public:
  void SetPositionHook(GGeoPoint<GFloat32> p) override {
    const GFloat32 w = localBounds.right - localBounds.left;
    const GFloat32 h = localBounds.bottom - localBounds.top;
    localBounds = {p.x, p.y, p.x + w, p.y + h};
  }
  void DrawBody(GPort*) override {
    ++bodies;
    FillSpan(0, 2, 0);
  }
  void ComputeLocalBounds() override { ++computed; }
  int bodies = 0;
  int computed = 0;
};

TEST(Drawable, BoundsFollowTheTransform) {
  Box b;
  EXPECT_EQ(b.computed, 0);
  EXPECT_EQ(b.GetLocalBounds(), kEmptyDrawableRect);
  EXPECT_EQ(b.computed, 1);
  b.localBounds = {0, 0, 10, 20};
  b.SetPosition(5.0f, 5.0f);
  EXPECT_EQ(b.GetDeviceBounds(), (GGeoRect<GFloat32>{5, 5, 15, 25}));
  GAffineTransform rot;
  rot.Rotate(45.0f);
  b.ConcatTransform(rot, true);
  const auto& d = b.GetDeviceBounds();
  EXPECT_GT(d.right - d.left, 10.0f);
  EXPECT_TRUE(b.Contains({5, 5}));
  EXPECT_FALSE(b.Contains({15, 10}));
  EXPECT_FALSE(b.Contains({10, 25}));
  GGeoRect<GFloat32> r(0, 0, 8, 8);
  EXPECT_EQ(b.ClipToLocalBounds(r), 1);
  EXPECT_EQ(r, (GGeoRect<GFloat32>{5, 5, 8, 8}));
  GGeoRect<GFloat32> far(100, 100, 110, 110);
  EXPECT_EQ(b.ClipToLocalBounds(far), 0);
  EXPECT_EQ(far, (GGeoRect<GFloat32>{}));
  b.MoveBy(1.0f, 2.0f);
  EXPECT_EQ(b.GetPosition(), (GGeoPoint<GFloat32>{6, 7}));
}

TEST(Drawable, TemplateCopiesStyleAndStopsOnPaint) {
  RecordingPort port;
  Box b;
  b.localBounds = {0, 0, 4, 4};
  b.GFillStyle::SetColor(GColor(255, 1, 2, 3));
  b.Draw(&port);
  EXPECT_EQ(b.bodies, 1);
  EXPECT_EQ(b.currentPort, nullptr);
  EXPECT_EQ(port.style.Fill().color, GColor(255, 1, 2, 3));
  EXPECT_EQ(port.filled.size(), 3u);
  EXPECT_EQ(b.drawRect, (GGeoRect<GFloat32>{-1, -1, 6, 6}));
  // A fill paint that draws nothing stops the draw (no stroke).
  b.GFillStyle::SetBlendKind(19);
  b.Draw(&port);
  EXPECT_EQ(b.bodies, 1);
  // With a stroke, the stroke paint decides.
  b.GStrokeStyle::SetWidth(1.0f);
  b.Draw(&port);
  EXPECT_EQ(b.bodies, 2);
  EXPECT_EQ(b.BeginDraw(nullptr), 0);
}

TEST(Drawable, CoveragePixels) {
  RecordingPort port;
  Box b;
  b.GFillStyle::SetColor(GColor(255, 9, 9, 9));
  b.currentPort = &port;
  b.PlotPixel(1, 1, 255);
  b.PlotPixel(2, 1, 0);
  EXPECT_EQ(port.Filled(1, 1).alpha, 255);
  EXPECT_EQ(port.Filled(2, 1).alpha, 0);
  GRP<GGradient> g(new GGradient);
  g->SetStop(0xFF102030, 0, 0.0f);
  g->SetKind(0);
  g->Prepare({0, 0, 10, 10});
  b.GFillStyle::SetPattern(g);
  b.PlotPixel(3, 3, 77);
  EXPECT_EQ(port.Filled(3, 3), GColor(77, 0x10, 0x20, 0x30));
  b.FillSpanFromPattern(4, 5, 3);
  EXPECT_EQ(port.Filled(5, 3), GColor::FromWord(0xFF102030));
}

TEST(Drawable, GroupDrawsChildrenInOrder) {
  RecordingPort port;
  Box a, b;
  a.localBounds = b.localBounds = {0, 0, 2, 2};
  GDrawableGroup g;
  g.children = {&a, nullptr, &b};
  EXPECT_EQ(g.GetLocalBounds(), (GGeoRect<GFloat32>{0, 0, 0, 0}));
  g.Draw(&port);
  EXPECT_EQ(a.bodies, 1);
  EXPECT_EQ(b.bodies, 1);
}

TEST(Drawable, RecordRoundTripAndRefusal) {
  Box b;
  b.localBounds = {1, 2, 3, 4};
  b.UpdateBounds();
  b.flags |= 0x10;
  GAffineTransform t;
  t.Translate(3, 4);
  b.ConcatTransform(t, true);
  std::vector<unsigned char> buf(1024);
  GMemoryStream w(buf.data(), 1024, 1);
  b.Write(w);
  Box r;
  GMemoryStream rs(buf.data(), w.GetPosition(), 1);
  r.Read(rs);
  EXPECT_EQ(r.flags, b.flags);
  EXPECT_EQ(r.localBounds, b.localBounds);
  EXPECT_EQ(r.deviceBounds, b.deviceBounds);
  EXPECT_EQ(r.transform, b.transform);
  EXPECT_EQ(r.inverse, b.inverse);
  // The "DRAW" version word follows the four style records.
  GDrawStyle style;
  std::vector<unsigned char> s(512);
  GMemoryStream sw(s.data(), 512, 1);
  style.Write(sw);
  buf[sw.GetPosition() + 4] = 2;  // little-endian version 2
  GMemoryStream bad(buf.data(), w.GetPosition(), 1);
  EXPECT_THROW(r.Read(bad), GSystemException);
}

}  // namespace
}  // namespace pdx::guikit
