// Filtered resizing: sizes, the box kernel's exact results, mirrored
// edges, clamped lobes and formats it does not filter.
#include "core/image_resize.h"

#include <gtest/gtest.h>

namespace pdx::guikit {
namespace {

GRP<GImage> Gray(std::int32_t w, std::int32_t h, std::uint8_t (*f)(int x, int y)) {
  GRP<GImage> img = GImage::CreateBlank(w, h, GImage::kGray);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) *img->GetPixelAddress(x, y) = f(x, y);
  }
  return img;
}

std::uint8_t At(const GRP<GImage>& img, int x, int y) {
  return *img->GetPixelAddress(x, y);
}

TEST(ImageResize, ScaleSizes) {
  GRP<GImage> img = GImage::CreateBlank(101, 100, GImage::kARGB);
  GImage* const same = img.get();
  ScaleImage(img.get(), 0.5, kFilterMitchell);
  EXPECT_EQ(img.get(), same);  // resized in place
  EXPECT_EQ(img->width, 51);
  EXPECT_EQ(img->height, 50);
  ScaleImage(img.get(), 1e-11, kFilterMitchell);
  EXPECT_EQ(img->width, 51);
  ResizeImage(img.get(), 1, 40, kFilterMitchell);
  ResizeImage(img.get(), 40, 0, kFilterMitchell);
  EXPECT_EQ(img->width, 51);
  EXPECT_EQ(img->height, 50);
}

TEST(ImageResize, BoxKernelKeepsTheSameSizeExactly) {
  GRP<GImage> img = Gray(7, 5, [](int x, int y) { return static_cast<std::uint8_t>(x * 30 + y); });
  ResizeImage(img.get(), 7, 5, kFilterBox);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(At(img, x, y), x * 30 + y) << x << "," << y;
  }
}

TEST(ImageResize, BoxHalvingAveragesMirroredNeighbours) {
  GRP<GImage> img = Gray(8, 4, [](int x, int) { return static_cast<std::uint8_t>(x * 20); });
  ResizeImage(img.get(), 4, 4, kFilterBox);
  ASSERT_EQ(img->width, 4);
  // Pixel i: the mean of 2i - 1 and 2i; pixel 0 uses 1 (mirrored) and 0.
  EXPECT_EQ(At(img, 0, 0), 10);
  EXPECT_EQ(At(img, 1, 0), 30);
  EXPECT_EQ(At(img, 2, 0), 70);
  EXPECT_EQ(At(img, 3, 0), 110);
}

TEST(ImageResize, NegativeLobesAreClampedNotWrapped) {
  // A hard edge: Lanczos overshoots on both sides.
  GRP<GImage> img =
      Gray(16, 4, [](int x, int) { return static_cast<std::uint8_t>(x < 8 ? 0 : 255); });
  ResizeImage(img.get(), 40, 4, kFilterLanczos3);
  for (int x = 0; x < 40; ++x) {
    const int v = At(img, x, 1);
    if (x < 16) {
      EXPECT_LT(v, 20) << x;  // not wrapped up to 255
    }
    if (x > 24) {
      EXPECT_GT(v, 235) << x;  // not wrapped down to 0
    }
  }
}

TEST(ImageResize, FourChannelsAreFilteredTogether) {
  GRP<GImage> img = GImage::CreateBlank(10, 10, GImage::kARGB);
  img->Fill(0x80FF4020, 15);
  ScaleImage(img.get(), 0.5, kFilterMitchell);
  GColor c;
  img->GetPixel(2, 2, c);
  EXPECT_EQ(c.Word(), 0x80FF4020u);
}

TEST(ImageResize, OtherFormatsBecomeBlank) {
  GRP<GImage> img = GImage::CreateBlank(10, 10, GImage::kFloat);
  ASSERT_TRUE(img);
  ResizeImage(img.get(), 20, 6, kFilterMitchell);
  EXPECT_EQ(img->width, 20);
  EXPECT_EQ(img->height, 6);
  EXPECT_EQ(img->format, GImage::kFloat);
}

TEST(ImageResize, Kernels) {
  struct Case {
    int index;
    float t, weight;
  };
  for (const Case& c :
       {Case{0, 0, 1}, Case{0, 1, 0}, Case{1, 0.5f, 1}, Case{1, -0.5f, 0}, Case{2, 0.25f, 0.75f},
        Case{3, 0, 0.75f}, Case{3, 1, 0.125f}, Case{4, 0, 2.0f / 3}, Case{4, 1, 1.0f / 6},
        Case{5, 0, 1}, Case{5, 1, 0}, Case{6, 0, 8.0f / 9}, Case{9, 0, 8.0f / 9}, Case{6, 2, 0}}) {
    EXPECT_NEAR(ResizeKernel(c.index, c.t), c.weight, 1e-5) << c.index << " " << c.t;
  }
}

}  // namespace
}  // namespace pdx::guikit
