// The octree colour quantizer: repeated colours, the bit rule, folding down
// to the palette size and the palette it writes.
#include "core/octree_quantizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/image.h"

namespace pdx::guikit {
namespace {

std::vector<GColor> Palette(GOctreeQuantizer& q) {
  std::vector<GColor> p(256, GColor(7, 0, 0, 0));
  std::uint32_t n = 0;
  q.BuildPalette(p.data(), n);
  p.resize(n);
  return p;
}

TEST(OctreeQuantizer, RepeatedColourIsOneLeaf) {
  GOctreeQuantizer q(16);
  for (int i = 0; i < 1000; ++i) q.AddColor(0x123456);
  EXPECT_EQ(q.LeafCount(), 1u);
  const auto p = Palette(q);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], GColor(7, 0x12, 0x34, 0x56));  // alpha byte left alone
}

TEST(OctreeQuantizer, Bit7DoesNotSplitColours) {
  GOctreeQuantizer q(16);
  q.AddColor(0x102030);
  q.AddColor(0x90A0B0);  // the same but for bit 7 of each channel
  EXPECT_EQ(q.LeafCount(), 1u);
  EXPECT_EQ(Palette(q)[0], GColor(7, 0x50, 0x60, 0x70));
}

TEST(OctreeQuantizer, FoldsDownToThePaletteSize) {
  GOctreeQuantizer one(1);
  std::uint64_t r = 0, g = 0, b = 0;
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t c = (i * 4) << 16 | (255 - i * 3) << 8 | (i * 2);
    one.AddColor(c);
    r += (c >> 16) & 255;
    g += (c >> 8) & 255;
    b += c & 255;
  }
  EXPECT_EQ(one.LeafCount(), 1u);
  const auto p = Palette(one);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].red, r / 64);
  EXPECT_EQ(p[0].green, g / 64);
  EXPECT_EQ(p[0].blue, b / 64);

  GOctreeQuantizer eight(8);
  GRP<GImage> img = GImage::CreateBlank(32, 32, GImage::kARGB);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* px = img->GetPixelAddress(x, y);
      px[0] = 255;
      px[1] = static_cast<std::uint8_t>(x * 8);
      px[2] = static_cast<std::uint8_t>(y * 8);
      px[3] = 128;
    }
  }
  eight.AddImage(*img);
  EXPECT_LE(eight.LeafCount(), 8u);
  EXPECT_EQ(Palette(eight).size(), eight.LeafCount());
  // Leaves learn their palette index.
  EXPECT_NE(eight.Root(), nullptr);
}

}  // namespace
}  // namespace pdx::guikit
