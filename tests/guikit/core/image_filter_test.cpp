// Image filters: the base's target making and dispatch, the colour
// adjustment filter and hue-shifted variants of images.
#include "core/image_filter.h"

#include <gtest/gtest.h>

#include "core/image_cache.h"

namespace pdx::guikit {
namespace {

struct Counting : GImageFilter {
  std::int32_t ApplyInPlace() override { return ++inPlace, 7; }
  std::int32_t ApplyInto() override { return ++into, 8; }
  std::int32_t ApplyCombined() override { return ++combined, 9; }
  int inPlace = 0, into = 0, combined = 0;
};

TEST(ImageFilter, RunDispatchesBySources) {
  GImageFilter none;
  EXPECT_EQ(none.Run(), 0);
  EXPECT_FALSE(none.target);
  GImageFilter base;
  base.source = GImage::CreateBlank(3, 2, 2);
  EXPECT_EQ(base.Run(), 0);
  ASSERT_TRUE(base.target);
  EXPECT_EQ(base.width, 3);
  Counting c;
  GRP<GImage> own = GImage::CreateBlank(4, 4, 2);
  c.SetTarget(own);
  EXPECT_EQ(c.target.get(), own.get());
  EXPECT_EQ(c.Run(), 7);
  c.source = GImage::CreateBlank(5, 5, 2);
  GRP<GImage> given = GImage::CreateBlank(1, 1, 2);
  GImage* before = given.get();
  c.SetTarget(given);
  EXPECT_NE(given.get(), before);  // a fresh image of the source's size
  EXPECT_EQ(given->width, 5);
  EXPECT_EQ(c.Run(), 8);
  c.source2 = GImage::CreateBlank(5, 5, 2);
  EXPECT_EQ(c.Run(), 9);
  EXPECT_EQ(c.sourceRowBytes, 20);
  c.source->Fill(0xFF010203, 15);
  std::uint8_t* row = c.GetRow(1, 2);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[3], 3);
  EXPECT_EQ(c.GetRow(1, 9), nullptr);
}

TEST(ImageFilter, ColourAdjustment) {
  GRP<GImage> gray = GImage::CreateBlank(2, 2, 1);
  GColorAdjustFilter f(30, 0, 0);
  f.SetTarget(gray);
  EXPECT_EQ(f.Run(), 0);
  GColorAdjustFilter into(0, 0, 0);
  into.source = gray;
  into.target = GImage::CreateBlank(2, 2, 2);
  EXPECT_EQ(into.Run(), 0);

  GColorAdjustFilter same(0, 0, 0);
  for (GColor c : {GColor(255, 255, 0, 0), GColor(9, 10, 200, 30), GColor(255, 128, 128, 128)}) {
    std::int32_t ch, cs, cl;
    GColor::GetHSL(c, ch, cs, cl);
    GColor trip = c;
    GColor::SetHSL(ch, cs, cl, trip);
    EXPECT_EQ(same.Adjust(c), trip);  // the conversion's own round trip
  }
  GColorAdjustFilter doubled(0, 100, 0);
  std::int32_t h, s, l;
  GColor::GetHSL(doubled.Adjust(GColor(255, 160, 100, 100)), h, s, l);
  std::int32_t h0, s0, l0;
  GColor::GetHSL(GColor(255, 160, 100, 100), h0, s0, l0);
  EXPECT_NEAR(s, std::min(2 * s0, 255), 2);
  GColorAdjustFilter none(0, -100, 0);
  const GColor grey = none.Adjust(GColor(255, 160, 100, 100));
  EXPECT_EQ(grey.red, grey.green);

  // The key colour stays exact; a pixel adjusted onto it ends one step darker.
  GRP<GImage> src = GImage::CreateBlank(2, 1, 2);
  src->SetTint(GColor(255, 0, 255, 255));
  std::uint8_t* p = src->GetPixelAddress(0, 0);
  p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
  std::uint8_t* q = src->GetPixelAddress(1, 0);
  q[0] = 200, q[1] = 0, q[2] = 255,
  q[3] = 254;  // becomes the key colour after the adjustment below
  GColorAdjustFilter shift(0, 0, 0);
  const GColor adjusted = shift.Adjust(GColor(200, 0, 255, 254));
  shift.source = src;
  ASSERT_EQ(shift.Run(), 1);
  GColor out;
  shift.target->GetPixel(0, 0, out);
  EXPECT_EQ(out, GColor(255, 0, 255, 255));
  shift.target->GetPixel(1, 0, out);
  if (adjusted.red == 0 && adjusted.green == 255 && adjusted.blue == 255) {
    EXPECT_EQ(out, GColor(200, 0, 254, 254));
  } else {
    EXPECT_EQ(out, GColor(200, adjusted.red, adjusted.green, adjusted.blue));
  }
}

TEST(ImageFilter, HueShiftedVariantsAreCached) {
  GRP<GImage> red = GImage::CreateBlank(2, 2, 2);
  red->SetName("led");
  red->Fill(0xFFFF0000, 15);
  GRP<GImage> green = GImage::CreateHueShifted(red, 120, "green");
  ASSERT_TRUE(green);
  EXPECT_EQ(green->name, "led_green");
  GColor c;
  green->GetPixel(1, 1, c);
  EXPECT_GT(c.green, 200);
  EXPECT_LT(c.red, 30);
  EXPECT_EQ(GImage::CreateHueShifted(red, 120, "green").get(), green.get());
  EXPECT_FALSE(GImage::CreateHueShifted(GRP<GImage>(), 10, "x"));
  GImage::ShutdownCache();
}

}  // namespace
}  // namespace pdx::guikit
