#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

#include "appkit/cursor.h"
#include "appkit/pasteboard.h"
#include "appkit_test_support.h"

namespace pdx::appkit {
namespace {

TEST(Cursor, FromFrameworkImageWithHotSpot) {
  graphics2d::Image img(16, 16);
  img.SetPixel(0, 15, 255, 255, 0, 0);  // the top-left pixel (last row in memory)
  auto cursor = Cursor::FromImage(graphics2d::ViewOf(img), {3, 4});
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->HotSpot(), (Point{3, 4}));
  const QImage shown = cursor->Native().pixmap().toImage();
  EXPECT_EQ(shown.pixel(0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(shown.pixel(0, 15)), 0);
  // Hot spots outside the image are clamped; bad images are refused.
  EXPECT_EQ(Cursor::FromImage(graphics2d::ViewOf(img), {40, -2})->HotSpot(), (Point{15, 0}));
  EXPECT_FALSE(Cursor::FromImage(graphics2d::ImageBytes{}, {0, 0}));
  Window window(Rect{{0, 0}, {50, 50}});
  cursor->SetOn(window);
  EXPECT_EQ(window.Host().cursor().hotSpot(), QPoint(3, 4));
}

TEST(Pasteboard, TypedDataAndTextRoundTrip) {
  Pasteboard& pb = Pasteboard::General();
  const int count = pb.ClearContents();
  EXPECT_TRUE(pb.Types().empty());
  ASSERT_TRUE(pb.SetString("Tempo 120,5"));
  ASSERT_TRUE(pb.SetData({1, 2, 0, 255}, "org.pendralux.region"));
  EXPECT_GT(pb.ChangeCount(), count);
  EXPECT_EQ(pb.StringForType(), "Tempo 120,5");
  EXPECT_EQ(pb.DataForType("org.pendralux.region"), (std::vector<std::uint8_t>{1, 2, 0, 255}));
  EXPECT_EQ(pb.DataForType("org.pendralux.other"), std::nullopt);
  const auto types = pb.Types();
  EXPECT_NE(std::find(types.begin(), types.end(), "org.pendralux.region"), types.end());
  // Text another program put there reads as the string type.
  QGuiApplication::clipboard()->setText("from elsewhere");
  EXPECT_EQ(pb.StringForType(), "from elsewhere");
}

}  // namespace
}  // namespace pdx::appkit
