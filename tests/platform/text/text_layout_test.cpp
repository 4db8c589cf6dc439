#include "text/text_layout.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "text/font_numbers.h"

namespace pdx::text {
namespace {

// Text needs Qt's font database: an offscreen application for this suite.
class TextLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QGuiApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char arg0[] = "text-tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication app(argc, argv);
  }
};

TEST_F(TextLayout, MeasuresGrowWithTextAndSize) {
  const LineMetrics a = MeasureLine("Tempo", {"DejaVu Sans", 12});
  const LineMetrics b = MeasureLine("Tempo 120", {"DejaVu Sans", 12});
  const LineMetrics c = MeasureLine("Tempo", {"DejaVu Sans", 24});
  EXPECT_GT(a.width, 10);
  EXPECT_GT(b.width, a.width);
  EXPECT_NEAR(c.width, 2 * a.width, 2);
  EXPECT_GT(a.ascent, a.descent);
  EXPECT_EQ(MeasureLine("", {"DejaVu Sans", 12}).width, 0);
  EXPECT_EQ(FontFromNumber(22, 9).family, "Liberation Mono");
  EXPECT_EQ(FontFromNumber(12345, 9).family, kSystemFontFamily);
}

TEST_F(TextLayout, DrawsUprightAboveTheBaselineInEitherFlip) {
  for (bool flipped : {false, true}) {
    graphics2d::BitmapContext bc(60, 30, flipped);
    // Baseline 10 points from the bottom edge.
    DrawLine(bc.Ctx(), "HH", {"DejaVu Sans", 16}, 2, flipped ? 20 : 10, {0, 0, 0, 1});
    const QImage& q = bc.Finish();
    int top = -1, bottom = -1;
    for (int y = 0; y < q.height(); ++y)
      for (int x = 0; x < q.width(); ++x)
        if (qAlpha(q.pixel(x, y)) > 128) {
          if (top < 0) top = y;
          bottom = y;
        }
    ASSERT_GE(top, 0) << flipped;
    EXPECT_LE(bottom, 20) << flipped;  // nothing below the baseline ("H" has no descender)
    EXPECT_GE(bottom, 18) << flipped;
    EXPECT_LT(top, 10) << flipped;  // cap height of 16-pixel text
  }
}

}  // namespace
}  // namespace pdx::text
