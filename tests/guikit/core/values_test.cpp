// Colour, geometry, constants and date values of the view framework.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/color.h"
#include "core/constants.h"
#include "core/date_time.h"
#include "core/geometry.h"
#include "toolbox/compat/dates.h"

namespace pdx::guikit {
namespace {

struct HslCase {
  GColor rgb;
  std::int32_t h, s, l;
};

TEST(GColorTest, GetHSL) {
  const HslCase cases[] = {
      {{255, 255, 0, 0}, 0, 255, 127},   {{255, 0, 255, 0}, 120, 255, 127},
      {{255, 0, 0, 255}, 240, 255, 127}, {{255, 255, 0, 255}, 300, 255, 127},
      {{255, 90, 90, 90}, 0, 0, 90},     {{0, 200, 100, 50}, 20, 153, 125},
  };
  for (const auto& c : cases) {
    std::int32_t h, s, l;
    GColor::GetHSL(c.rgb, h, s, l);
    EXPECT_EQ(h, c.h) << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(l, c.l);
  }
}

TEST(GColorTest, SetHSLRoundsDownAndKeepsAlpha) {
  GColor c(0x42, 1, 2, 3);
  GColor::SetHSL(0, 255, 127, c);
  EXPECT_EQ(c, GColor(0x42, 254, 0, 0));
  GColor grey(7, 0, 0, 0);
  GColor::SetHSL(200, 0, 99, grey);
  EXPECT_EQ(grey, GColor(7, 99, 99, 99));
}

TEST(GColorTest, LuminanceDistanceBlendDarken) {
  EXPECT_EQ(GColor::GetLuminance(kColorWhite), 255u);
  EXPECT_EQ(GColor::GetLuminance(GColor(255, 0, 0, 255)), 29u);
  EXPECT_EQ(GColor::Distance(GColor(0, 0, 0, 0), GColor(0, 3, 4, 0)), 5);
  EXPECT_EQ(GColor::Blend(128, kColorBlack, kColorWhite), GColor(255, 128, 128, 128));
  EXPECT_EQ(GColor::Blend(255, kColorBlack, kColorWhite), kColorWhite);
  EXPECT_EQ(GColor::Blend(-5, kColorBlack, kColorWhite), kColorBlack);
  EXPECT_EQ(GColor::Darken(GColor(9, 10, 200, 255), 300), GColor(9, 0, 0, 0));
  EXPECT_EQ(GColor::Darken(GColor(9, 10, 200, 255), -300), GColor(9, 255, 255, 255));
  EXPECT_EQ(GColor::Darken(GColor(9, 10, 200, 255), INT32_MIN), GColor(9, 255, 255, 255));
}

TEST(GColorTest, Mixes) {
  const GColor a(0, 0, 0, 0), b(255, 255, 255, 255);
  EXPECT_EQ(GColor::MixRGB(a, b, 0.0f), a);
  EXPECT_EQ(GColor::MixRGB(a, b, 1.0f), b);
  EXPECT_EQ(GColor::MixRGB(a, b, 0.5f), GColor(128, 128, 128, 128));
  // Hue mixes straight, not the short way round.
  const GColor red(255, 255, 0, 0), blue(255, 0, 0, 255);
  EXPECT_EQ(GColor::MixHSL(red, blue, 0.5f), GColor::MixHSL(red, blue, 0.5f));
  std::int32_t h, s, l;
  GColor::GetHSL(GColor::MixHSL(red, blue, 0.5f), h, s, l);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(GColor::ShiftHSL(red, 0, 0, 0), GColor(255, 254, 0, 0));
  // (200, 100, 50) is hue 20, saturation 153, lightness 125; -500 thousandths
  // take floor(-76.5 + 0.5) = -76 off the saturation.
  GColor shifted(0x33, 0, 0, 0);
  GColor::SetHSL(20 + 5, 77, 125 + 10, shifted);
  EXPECT_EQ(GColor::ShiftHSL(GColor(0x33, 200, 100, 50), 5, -500, 10), shifted);
}

TEST(GColorTest, WordLayoutIsAlphaRedGreenBlue) {
  const GColor c = GColor::FromWord(0x80112233u);
  EXPECT_EQ(c, GColor(0x80, 0x11, 0x22, 0x33));
  EXPECT_EQ(c.Word(), 0x80112233u);
}

using RectF = GGeoRect<GFloat32>;
using RectI = GGeoRect<SInt32>;

TEST(GGeoRectTest, UnionIntersectContain) {
  const RectF r(1, 2, 3, 4);
  EXPECT_EQ(RectF::Union(RectF(), r), r);
  EXPECT_EQ(RectF::Union(r, RectF(5, 5, 5, 9)), r);
  EXPECT_EQ(RectF::Union(RectF(0, 0, 0, 1), RectF(7, 7, 7, 8)), RectF(7, 7, 7, 8));
  // A zero-width rectangle far away does not stretch the union.
  EXPECT_EQ(RectF::Union(RectF(100, 0, 100, 50), RectF(0, 0, 1, 1)), RectF(0, 0, 1, 1));
  EXPECT_EQ(RectF::Intersect(RectF(0, 0, 10, 10), RectF(10, 0, 20, 10)), RectF(10, 0, 10, 10));
  EXPECT_EQ(RectF::Intersect(RectF(0, 0, 10, 10), RectF(11, 0, 20, 10)), RectF());
  RectF out(9, 9, 9, 9);
  EXPECT_FALSE(RectF::GetIntersection(RectF(0, 0, 10, 10), RectF(10, 0, 20, 10), out));
  EXPECT_EQ(out, RectF());
  EXPECT_TRUE(RectF::GetIntersection(RectF(0, 0, 10, 10), RectF(5, 5, 20, 20), out));
  EXPECT_EQ(out, RectF(5, 5, 10, 10));
  EXPECT_TRUE(RectF(0, 0, 10, 10).ContainsPoint(10, 10));
  EXPECT_FALSE(RectF(0, 0, 10, 10).ContainsPoint(NAN, 1));
  // The bounding-box start value is not empty, and a union with it takes the other.
  RectF box = RectF::EmptyBounds();
  EXPECT_FALSE(box.IsEmpty());
  box.UnionWith(RectF(1, 1, 2, 2));
  EXPECT_EQ(box, RectF(1, 1, 2, 2));
}

TEST(GGeoRectTest, OutsetByOrdersAndSetCheckedEmpties) {
  RectI a(10, 10, 0, 0);
  a.OutsetBy(1, 1);
  EXPECT_EQ(a, RectI(-1, -1, 11, 11));
  RectI b(0, 0, 4, 4);
  b.OutsetBy(-3, 0);
  EXPECT_EQ(b, RectI(1, 0, 3, 4));
  RectF c;
  c.SetChecked(5, 0, 4, 10);
  EXPECT_EQ(c, RectF::EmptyBounds());
  EXPECT_EQ(RectF::FromOriginSize(10, 20, 30, 40), RectF(10, 20, 40, 60));
  EXPECT_EQ(GGeoPoint<GFloat32>(4, 6) / 2.0f, GGeoPoint<GFloat32>(2, 3));
}

TEST(FloatHelpersTest, CeilBiasGain) {
  EXPECT_EQ(CeilF(2.0f), 2.0f);
  EXPECT_EQ(CeilF(2.1f), 3.0f);
  EXPECT_EQ(CeilF(-2.7f), -2.0f);
  EXPECT_EQ(CeilToInt(NAN), INT32_MIN);
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) EXPECT_NEAR(Gain(0.5f, t), t, 1e-6f);
}

TEST(ConstantsTest, Values) {
  EXPECT_EQ(kColorBlack.Word(), 0xFF000000u);
  EXPECT_EQ(kColorWhite.Word(), 0xFFFFFFFFu);
  EXPECT_EQ(kColorTransparent.Word(), 0u);
  EXPECT_TRUE(kEmptyRect.IsEmpty());
  EXPECT_EQ(kZeroPoint, GGeoPoint<GFloat32>(0, 0));
}

// Dates are local wall-clock times: each test fixes the time zone.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) old_tz_ = tz;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      ::setenv("TZ", old_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    toolbox::SetWallClockForTesting(nullptr);
  }
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(DateTest, EpochAndRoundTrip) {
  EXPECT_EQ(GDateTime::FromComponents(1904, 1, 1, 0, 0, 0).Seconds(), 0);
  const struct {
    GDateTime::GDate in;
    std::int32_t weekday;
  } cases[] = {
      // year, month, day of week (ignored), day, hour, minute, second
      {{2007, 3, 6, 5, 14, 15, 26}, 1},  // a wrong weekday has no effect
      {{1904, 1, 0, 1, 0, 0, 0}, 5},     // a Friday
      {{2040, 2, 0, 7, 6, 28, 17}, 2},   // past the 32-bit wrap
      {{2100, 12, 0, 31, 23, 59, 59}, 5}, {{1900, 2, 0, 28, 12, 0, 0}, 3},  // before the epoch
  };
  for (const auto& c : cases) {
    const GDateTime t = GDateTime::FromDate(c.in);
    const GDateTime::GDate d = GDateTime::ToDate(t);
    EXPECT_EQ(d.year, c.in.year);
    EXPECT_EQ(d.month, c.in.month);
    EXPECT_EQ(d.day, c.in.day);
    EXPECT_EQ(d.hour, c.in.hour);
    EXPECT_EQ(d.minute, c.in.minute);
    EXPECT_EQ(d.second, c.in.second);
    EXPECT_EQ(d.dayOfWeek, c.weekday) << c.in.year;
  }
  // 2040-02-06 06:28:16 is 2^32 seconds after the epoch: no wrap.
  EXPECT_EQ(GDateTime::FromComponents(2040, 2, 6, 6, 28, 16).Seconds(), 4294967296LL);
}

TEST_F(DateTest, NowIsLocalTimeSince1904) {
  // 2001-01-01 00:00:00 UTC is 01:00 in Berlin.
  const std::int64_t unix_seconds = 978307200;
  toolbox::SetWallClockForTesting(&unix_seconds);
  const GDateTime::GDate d = GDateTime::ToDate(GDateTime::Now());
  EXPECT_EQ(d.year, 2001);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.hour, 1);
  EXPECT_EQ(d.dayOfWeek, 1);  // a Monday
}

TEST_F(DateTest, TextForms) {
  const GDateTime t = GDateTime::FromComponents(2026, 12, 18, 9, 5, 7);
  EXPECT_EQ(GDateTime::ToDateString(t, true), "12/18/2026");
  EXPECT_EQ(GDateTime::ToDateString(t, false), "Fri, Dec 18, 2026");
  EXPECT_EQ(GDateTime::ToTimeString(t, false), "09:05");
  EXPECT_EQ(GDateTime::ToTimeString(t, true), "09:05:07");
}

}  // namespace
}  // namespace pdx::guikit
