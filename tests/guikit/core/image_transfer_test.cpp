// Image transfer: clipping to both images, source origins outside the
// source, row order of bottom-up images, gray and tinted-mask sources.
#include "core/image_transfer.h"

#include <gtest/gtest.h>

#include "core/image.h"

namespace pdx::guikit {
namespace {

// A source whose pixel (x, y) has red x and green y.
GRP<GImage> Ramp(int w, int h) {
  GRP<GImage> img = GImage::CreateBlank(w, h, 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img->GetPixelAddress(x, y);
      p[0] = 255;
      p[1] = static_cast<std::uint8_t>(x);
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = 9;
    }
  }
  return img;
}

GColor At(const GRP<GImage>& img, int x, int y) {
  GColor c;
  img->GetPixel(x, y, c);
  return c;
}

TEST(ImageTransfer, BlockKeepsVisualOrderAndIsCutToTheSource) {
  GRP<GImage> src = Ramp(6, 5);
  GRP<GImage> dst = GImage::CreateBlank(20, 20, 2);
  src->blitter->TransferBlock(dst.get(), src.get(), 10, 12, 4, 3, 8, 8);
  // Only 2 x 2 pixels of the source exist from (4, 3); they land at (10, 12).
  EXPECT_EQ(At(dst, 10, 12), GColor(255, 4, 3, 9));
  EXPECT_EQ(At(dst, 11, 13), GColor(255, 5, 4, 9));
  EXPECT_EQ(At(dst, 12, 12), GColor());
  EXPECT_EQ(At(dst, 10, 14), GColor());
  EXPECT_EQ(src->blitter->LastContext().dstStep, -dst->rowBytes);
}

TEST(ImageTransfer, NegativeSourceOriginAndMissedClipTransferNothing) {
  GRP<GImage> src = Ramp(6, 5);
  GRP<GImage> dst = GImage::CreateBlank(8, 8, 2);
  for (auto [sx, sy] : {std::pair{-1, 0}, std::pair{0, -3}, std::pair{-100, -100}}) {
    src->blitter->TransferBlock(dst.get(), src.get(), 0, 0, sx, sy, 6, 5);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) ASSERT_EQ(At(dst, x, y), GColor()) << sx << "," << sy;
    }
  }
  dst->clipRect = {0, 0, 2, 2};
  src->blitter->TransferBlock(dst.get(), src.get(), 4, 4, 0, 0, 6, 5);
  EXPECT_EQ(At(dst, 4, 4), GColor());
  src->blitter->TransferBlock(dst.get(), src.get(), -1, -1, 0, 0, 6, 5);
  EXPECT_EQ(At(dst, 0, 0), GColor(255, 1, 1, 9));
  EXPECT_EQ(At(dst, 2, 2), GColor());
  src->blitter->TransferBlock(nullptr, src.get(), 0, 0, 0, 0, 1, 1);
}

TEST(ImageTransfer, RectStartsAtTheSourceCorner) {
  GRP<GImage> src = Ramp(4, 4);
  GRP<GImage> dst = GImage::CreateBlank(10, 10, 2);
  dst->clipRect = {3, 3, 10, 10};
  src->blitter->TransferRect(dst.get(), src.get(), 2, 2, {50, 50, 60, 60});
  // The clip cuts one pixel off the block; the source starts one pixel in.
  EXPECT_EQ(At(dst, 3, 3), GColor(255, 1, 1, 9));
  EXPECT_EQ(At(dst, 5, 5), GColor(255, 3, 3, 9));
  EXPECT_EQ(At(dst, 6, 6), GColor());
  GRP<GImage> other = GImage::CreateBlank(10, 10, 2);
  src->blitter->TransferImage(other.get(), src.get());
  EXPECT_EQ(At(other, 0, 0), GColor());
}

TEST(ImageTransfer, GrayAndMaskSources) {
  GRP<GImage> gray = GImage::CreateBlank(2, 1, 1);
  gray->GetPixelAddress(0, 0)[0] = 0;
  gray->GetPixelAddress(1, 0)[0] = 255;
  GRP<GImage> dst = GImage::CreateBlank(2, 1, 2);
  dst->Fill(0xFF102030, 15);
  gray->blitter->TransferBlock(dst.get(), gray.get(), 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(At(dst, 0, 0), GColor(255, 0, 0, 0));
  EXPECT_EQ(At(dst, 1, 0), GColor(255, 255, 255, 255));
  GRP<GImage> g2 = GImage::CreateBlank(2, 1, 1);
  gray->blitter->TransferBlock(g2.get(), gray.get(), 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(g2->GetPixelAddress(1, 0)[0], 255);

  GRP<GImage> mask = GImage::CreateMask(2, 1, 1);
  mask->GetPixelAddress(0, 0)[0] = 0;
  mask->GetPixelAddress(1, 0)[0] = 255;
  mask->SetTint(GColor(255, 200, 100, 50));
  dst->Fill(0xFF102030, 15);
  mask->blitter->TransferBlock(dst.get(), mask.get(), 0, 0, 0, 0, 2, 1);
  EXPECT_EQ(At(dst, 0, 0), GColor::FromWord(0xFF102030));
  EXPECT_EQ(At(dst, 1, 0), GColor(255, 200, 100, 50));
}

TEST(ImageTransfer, PaintOfTheSourceApplies) {
  GRP<GImage> src = GImage::CreateBlank(1, 1, 2);
  src->Fill(0xFFFFFFFF, 15);
  src->Paint() = GPaint(2, 128);
  GRP<GImage> dst = GImage::CreateBlank(1, 1, 2);
  dst->Fill(0x40000000, 15);
  src->blitter->TransferBlock(dst.get(), src.get(), 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(At(dst, 0, 0).alpha, 128);  // max(128, 0x40)
}

TEST(ImageTransfer, PixelEntryPointsAndStretch) {
  GRP<GImage> img = GImage::CreateBlank(2, 2, 2);
  GPaint p;
  BlendPixelAt(img.get(), 1, 1, GColor(255, 1, 2, 3), p);
  BlendPixelAt(img.get(), 5, 1, GColor(255, 1, 2, 3), p);
  EXPECT_EQ(At(img, 1, 1), GColor(255, 1, 2, 3));
  GRP<GImage> gray = GImage::CreateBlank(2, 2, 1);
  BlendGrayPixelAt(gray.get(), 0, 1, 77, p);
  EXPECT_EQ(gray->GetPixelAddress(0, 1)[0], 77);

  GRP<GImage> src = Ramp(2, 2);
  GRP<GImage> dst = GImage::CreateBlank(4, 4, 2);
  GTransferContext c;
  c.src = src.get();
  c.dst = dst.get();
  c.srcRect = {0, 0, 2, 2};
  c.dstRect = {0, 0, 4, 4};
  StretchTransfer(c);
  EXPECT_EQ(At(dst, 0, 0), GColor(255, 0, 0, 9));
  EXPECT_EQ(At(dst, 1, 1), GColor(255, 0, 0, 9));
  EXPECT_EQ(At(dst, 3, 2), GColor(255, 1, 1, 9));
}

}  // namespace
}  // namespace pdx::guikit
