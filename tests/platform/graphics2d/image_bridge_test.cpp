#include "graphics2d/image_bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics2d/context.h"
#include "testing/golden_image.h"

namespace pdx::graphics2d {
namespace {

pdx::testing::RgbaImage ToRgba(const QImage& image) {
  const QImage q = image.convertToFormat(QImage::Format_RGBA8888);
  pdx::testing::RgbaImage out(q.width(), q.height());
  for (int y = 0; y < q.height(); ++y)
    std::memcpy(out.Pixel(0, y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
  return out;
}

TEST(ImageBridge, RefusesBadGeometry) {
  std::vector<std::uint8_t> bytes(64, 0xFF);
  struct Case {
    int w, h, row_bytes;
    std::size_t size;
    BridgeError expected;
  } cases[] = {
      {0, 0, 0, 64, BridgeError::kEmpty},
      {4, 0, 16, 64, BridgeError::kEmpty},
      {-1, 4, 16, 64, BridgeError::kEmpty},
      {4, 4, 15, 64, BridgeError::kRowBytesTooSmall},
      {4, 4, 3, 64, BridgeError::kRowBytesTooSmall},
      {4, 4, 16, 63, BridgeError::kTooFewBytes},
      {2, 4, 20, 64, BridgeError::kTooFewBytes},
      {4, 4, 16, 64, BridgeError::kNone},
  };
  for (const Case& c : cases) {
    BridgeError e = BridgeError::kNone;
    auto q = ToWindowImage({c.w, c.h, c.row_bytes, std::span(bytes).first(c.size)}, &e);
    EXPECT_EQ(e, c.expected) << c.w << "x" << c.h << " rb " << c.row_bytes;
    EXPECT_EQ(q.has_value(), c.expected == BridgeError::kNone);
  }
}

TEST(ImageBridge, SwizzlesPremultipliesAndFlipsTowardWindow) {
  Image img(2, 2, 12);                   // padded rows
  img.SetPixel(0, 0, 255, 10, 20, 30);   // bottom-left
  img.SetPixel(1, 1, 128, 200, 100, 0);  // top-right, half transparent
  auto q = ToWindowImage(ViewOf(img));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(q->pixel(0, 1), qRgba(10, 20, 30, 255));  // bottom row is the last scan line
  const QRgb tr = reinterpret_cast<const QRgb*>(q->constScanLine(0))[1];
  EXPECT_EQ(qAlpha(tr), 128);
  EXPECT_EQ(qRed(tr), 100);  // 200 * 128 / 255 rounded
  EXPECT_EQ(qGreen(tr), 50);
  EXPECT_EQ(qBlue(tr), 0);
  // The framework bytes are untouched, and the way back restores them.
  EXPECT_EQ(img.PixelAt(1, 1)[1], 200);
  const Image back = FromQImage(*q);
  EXPECT_EQ(back.PixelAt(0, 0)[1], 10);
  EXPECT_EQ(back.PixelAt(1, 1)[0], 128);
  EXPECT_NEAR(back.PixelAt(1, 1)[1], 200, 2);
}

TEST(DrawingContext, UnflippedOriginIsBottomLeftFlippedIsTopLeft) {
  for (bool flipped : {false, true}) {
    BitmapContext bc(8, 8, flipped);
    bc.Ctx().SetShouldAntialias(false);
    bc.Ctx().SetFillColor({0, 0, 1, 1});
    bc.Ctx().FillRect({0, 0, 2, 2});
    const QImage& q = bc.Finish();
    const int row = flipped ? 0 : 7;
    EXPECT_EQ(q.pixel(0, row), qRgba(0, 0, 255, 255)) << flipped;
    EXPECT_EQ(q.pixel(0, 7 - row), qRgba(0, 0, 0, 0)) << flipped;
  }
}

// A framework image with a red marker in its top-left corner keeps it at
// the top-left of a flipped view's drawing, as a window shows it.
TEST(DrawingContext, ImageMarkerStaysTopLeftGolden) {
  Image img(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) img.SetPixel(x, y, 255, 40, 40, static_cast<std::uint8_t>(x * 8));
  for (int y = 20; y < 24; ++y)  // top rows: the last ones in memory
    for (int x = 0; x < 4; ++x) img.SetPixel(x, y, 255, 255, 0, 0);
  for (bool flipped : {true, false}) {
    BitmapContext bc(40, 30, flipped);
    bc.Ctx().SetFillColor({1, 1, 1, 1});
    bc.Ctx().FillRect({0, 0, 40, 30});
    const double y = flipped ? 0 : 30 - 24;
    ASSERT_TRUE(bc.Ctx().DrawImage({0, y, 32, 24}, ViewOf(img)));
    const QImage& q = bc.Finish();
    EXPECT_EQ(q.pixel(1, 1), qRgba(255, 0, 0, 255)) << flipped;
    EXPECT_EQ(q.pixel(1, 22), qRgba(40, 40, 8, 255)) << flipped;
    const auto result = pdx::testing::CheckGolden(pdx::testing::GoldenDirectory(PDX_SOURCE_DIR),
                                                  "graphics2d_image_marker", ToRgba(q), {2, 0},
                                                  PDX_BINARY_DIR "/golden-out");
    EXPECT_TRUE(result.ok) << result.message;
  }
}

TEST(DrawingContext, RefusedImageDrawsNothing) {
  BitmapContext bc(4, 4);
  std::vector<std::uint8_t> few(8);
  EXPECT_FALSE(bc.Ctx().DrawImage({0, 0, 4, 4}, {4, 4, 16, few}));
  EXPECT_EQ(bc.Finish().pixel(0, 0), qRgba(0, 0, 0, 0));
}

}  // namespace
}  // namespace pdx::graphics2d
