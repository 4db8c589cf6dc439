// Image buffer operations: channel rows and columns with clipping, flips,
// rotations (refused where the buffer cannot hold them), gray, alpha, tone
// tables and the blur.
#include <gtest/gtest.h>

#include <vector>

#include "core/image.h"

namespace pdx::guikit {
namespace {

// Raw memory pixel (x, y) of a colour image: byte k.
std::uint8_t& Raw(const GRP<GImage>& img, int x, int y, int k) {
  return img->pixels[y * img->rowBytes + x * img->bytesPerPixel + k];
}

GRP<GImage> Numbered(int w, int h, int format = 2) {
  GRP<GImage> img = GImage::CreateBlank(w, h, format);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < img->bytesPerPixel; ++k) {
        Raw(img, x, y, k) = static_cast<std::uint8_t>(k == 0 && format == 2 ? 255 : y * 16 + x);
      }
    }
  }
  return img;
}

TEST(ImageOps, RowsAndColumnsClip) {
  GRP<GImage> img = Numbered(4, 3);
  std::vector<std::uint8_t> buf(32, 0xEE);
  EXPECT_FALSE(GImage::GetRowChannel(img.get(), 0, 3, buf.data(), 4, 1));
  EXPECT_FALSE(GImage::GetColumnChannel(img.get(), 4, 0, buf.data(), 3, 1));
  EXPECT_FALSE(GImage::GetRowChannel(img.get(), 0, 0, buf.data(), 4, 3));
  EXPECT_FALSE(GImage::GetRowChannel(img.get(), 0, 0, nullptr, 4, 1));
  EXPECT_EQ(buf[0], 0xEE);
  ASSERT_TRUE(GImage::GetRowChannel(img.get(), -2, 1, buf.data(), 5, 1));
  EXPECT_EQ(buf[0], 0xEE);  // the two pixels before the row are skipped
  EXPECT_EQ(buf[2], 16);
  EXPECT_EQ(buf[4], 18);
  EXPECT_EQ(buf[5], 0xEE);
  ASSERT_TRUE(GImage::GetRowChannel(img.get(), 2, 0, buf.data(), 10, 7));
  EXPECT_EQ(buf[1], 2);
  EXPECT_EQ(buf[4], 3);
  EXPECT_EQ(buf[7], 0xEE);  // stops at the edge
  std::vector<std::uint8_t> col = {9, 9, 9};
  ASSERT_TRUE(GImage::SetColumnChannel(img.get(), 1, 0, col.data(), 3, 8));
  EXPECT_EQ(Raw(img, 1, 2, 0), 9);
  ASSERT_TRUE(GImage::GetColumnBytes(img.get(), 3, 1, buf.data(), 4));
  EXPECT_EQ(buf[1], 16 + 3);
  ASSERT_TRUE(GImage::GetRowBytes(img.get(), 0, 2, buf.data(), 1));
  EXPECT_EQ(buf[1], 32);
}

TEST(ImageOps, FlipsAndQuarterTurns) {
  GRP<GImage> img = Numbered(3, 3);
  GImage::FlipHorizontal(img.get());
  EXPECT_EQ(Raw(img, 0, 0, 1), 2);
  GImage::FlipHorizontal(img.get());
  GImage::FlipVertical(img.get());
  EXPECT_EQ(Raw(img, 0, 0, 1), 32);
  GImage::FlipVertical(img.get());
  for (GFloat32 a : {0.0f, 1e-11f, 6.2831855f}) {
    EXPECT_TRUE(GImage::Rotate(img.get(), a, true));
    EXPECT_EQ(Raw(img, 0, 0, 1), 0);
  }
  ASSERT_TRUE(GImage::Rotate(img.get(), 1.5707964f, true));
  EXPECT_EQ(Raw(img, 2, 0, 1), 0);  // the top-left pixel moved to the top-right
  EXPECT_EQ(Raw(img, 0, 0, 1), 32);
  // Three-quarter turns of one- and four-byte images agree.
  GRP<GImage> gray = Numbered(4, 4, 1);
  GRP<GImage> colour = Numbered(4, 4, 2);
  // A one-byte image of width 4 has no padding: the turn is allowed.
  ASSERT_TRUE(GImage::Rotate(gray.get(), 4.712389f, true));
  ASSERT_TRUE(GImage::Rotate(colour.get(), 4.712389f, true));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Raw(gray, x, y, 0), Raw(colour, x, y, 1));
  }
  GRP<GImage> wide = Numbered(4, 2);
  ASSERT_TRUE(GImage::Rotate(wide.get(), 3.1415927f, true));
  EXPECT_EQ(Raw(wide, 0, 0, 1), 16 + 3);
  ASSERT_TRUE(GImage::Rotate(wide.get(), 1.5707964f, false));
  EXPECT_EQ(wide->width, 2);
  EXPECT_EQ(wide->height, 4);
}

// A quarter turn in place used to run past the buffer of a non-square or
// padded image: it is refused and the pixels stay.
TEST(ImageOps, QuarterTurnInPlaceRefusedWhereItCannotFit) {
  GRP<GImage> wide = Numbered(4, 2);
  EXPECT_FALSE(GImage::Rotate(wide.get(), 1.5707964f, true));
  EXPECT_EQ(Raw(wide, 3, 1, 1), 16 + 3);
  GRP<GImage> padded = Numbered(3, 3, 1);
  ASSERT_EQ(padded->rowPadding, 1);
  EXPECT_FALSE(GImage::Rotate(padded.get(), 4.712389f, true));
  EXPECT_EQ(Raw(padded, 2, 0, 0), 2);
}

TEST(ImageOps, SampledRotationKeepsTheCentre) {
  GRP<GImage> img = GImage::CreateBlank(9, 9, 2);
  img->Fill(0xFF808080, 15);
  img->SetTint(GColor(255, 1, 2, 3));
  ASSERT_TRUE(GImage::Rotate(img.get(), 0.5f, true));
  EXPECT_EQ(Raw(img, 4, 4, 1), 0x80);
  EXPECT_EQ(Raw(img, 0, 0, 0), 0);  // a corner rotated out of the source
  EXPECT_EQ(Raw(img, 0, 0, 1), 1);
  GRP<GImage> grown = GImage::CreateBlank(9, 9, 2);
  grown->Fill(0xFF808080, 15);
  ASSERT_TRUE(GImage::Rotate(grown.get(), 0.5f, false));
  EXPECT_GT(grown->width, 9);
}

TEST(ImageOps, GrayAlphaAndToneTable) {
  GRP<GImage> img = GImage::CreateBlank(2, 1, 2);
  img->Fill(0xC8FF0000, 15);
  GImage::MakeGray(img.get());
  EXPECT_EQ(Raw(img, 0, 0, 1), (299 * 255) / 1000);
  EXPECT_EQ(GImage::ScaleAlpha(img.get(), 1.5f), 1.0f);
  EXPECT_EQ(Raw(img, 0, 0, 0), 0xC8);
  EXPECT_EQ(GImage::ScaleAlpha(img.get(), -0.2f), 0.0f);
  EXPECT_EQ(Raw(img, 1, 0, 0), 0);

  GRP<GImage> toned = GImage::CreateBlank(2, 1, 2);
  toned->Fill(0xFF102030, 15);
  toned->SetTint(GColor(255, 0x10, 0x20, 0x30));
  Raw(toned, 1, 0, 1) = 0x11;
  std::uint8_t invert[256];
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<std::uint8_t>(255 - i);
  GImage::ApplyToneTable(toned.get(), invert);
  EXPECT_EQ(Raw(toned, 0, 0, 1), 0x10);  // the key colour is left alone
  EXPECT_EQ(Raw(toned, 1, 0, 1), 255 - 0x11);
  InitImageChannelTable();
  GImage::SetToneTable(invert);
  EXPECT_EQ(ImageChannelTable()[0], 255);
  InitImageChannelTable();
  SetImageFrameworkLive(false);
  GImage::AdjustGainClamped(toned.get(), 5.0f);
}

TEST(ImageOps, Blur) {
  GRP<GImage> flat = GImage::CreateBlank(8, 8, 2);
  flat->Fill(0xFF405060, 15);
  GImage::Blur(flat.get(), 3.0f, 15);
  EXPECT_EQ(Raw(flat, 4, 4, 1), 0x40);
  EXPECT_EQ(Raw(flat, 0, 7, 3), 0x60);
  GRP<GImage> dot = GImage::CreateBlank(9, 9, 2);
  Raw(dot, 4, 4, 1) = 255;
  GImage::Blur(dot.get(), 2.0f, 1);
  EXPECT_LT(Raw(dot, 4, 4, 1), 255);
  EXPECT_GT(Raw(dot, 5, 4, 1), 0);
  EXPECT_EQ(Raw(dot, 5, 4, 2), 0);  // only red
  GRP<GImage> gray = Numbered(4, 4, 1);
  const std::vector<std::uint8_t> before(gray->pixels, gray->pixels + gray->byteSize);
  GImage::Blur(gray.get(), 2.0f, 7);
  EXPECT_EQ(std::vector<std::uint8_t>(gray->pixels, gray->pixels + gray->byteSize), before);
  // A huge radius is cut to the image and ends quickly.
  GImage::Blur(dot.get(), 1e9f, 15);
  GImage::Blur(dot.get(), -1.0f, 15);
}

}  // namespace
}  // namespace pdx::guikit
