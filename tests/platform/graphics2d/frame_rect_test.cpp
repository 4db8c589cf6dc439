#include <gtest/gtest.h>

#include "graphics2d/compat/drawing.h"
#include "graphics2d/context.h"

namespace pdx::graphics2d {
namespace {

TEST(FrameRect, FramesTheInsideOnceAndLeavesTheMiddle) {
  BitmapContext bitmap(10, 8);
  Context& ctx = bitmap.Ctx();
  ctx.SetFillColor({0, 0, 1, 1});
  ctx.FillRect({0, 0, 10, 8});
  ctx.SetFillColor({1, 0, 0, 0.5});
  NSFrameRectWithWidthUsingOperation(ctx, {1, 1, 8, 6}, 1.0, 2);  // source-over
  const QImage& q = bitmap.Finish();
  auto at = [&](int x, int y) { return q.pixelColor(x, y); };  // top-down
  // The frame's pixels, corners too, are blended once: 50 % red on blue.
  for (auto [x, y] : {std::pair{1, 1}, {8, 1}, {1, 6}, {8, 6}, {4, 1}, {1, 3}}) {
    EXPECT_NEAR(at(x, y).red(), 128, 1) << x << "," << y;
    EXPECT_NEAR(at(x, y).blue(), 127, 1) << x << "," << y;
  }
  // Inside and outside are untouched.
  EXPECT_EQ(at(4, 3), QColor(0, 0, 255));
  EXPECT_EQ(at(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(at(9, 7), QColor(0, 0, 255));
}

TEST(FrameRect, CopyReplacesAndAWideFrameFillsTheRectangle) {
  BitmapContext bitmap(6, 6);
  Context& ctx = bitmap.Ctx();
  ctx.SetFillColor({0, 1, 0, 1});
  ctx.FillRect({0, 0, 6, 6});
  ctx.SetFillColor({1, 1, 1, 0.25});
  ctx.FrameRect({0, 0, 6, 6}, 10, CompositeOperation::kCopy);
  ctx.FrameRect({0, 0, 6, 6}, 0);   // nothing
  ctx.FrameRect({0, 0, 0, 6}, 1);   // nothing
  const QImage& q = bitmap.Finish();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(q.pixelColor(x, y).alpha(), 64) << x << "," << y;
}

}  // namespace
}  // namespace pdx::graphics2d
