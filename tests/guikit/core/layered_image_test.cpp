// Layered images: bounds from the layer rectangles, records with and
// without images, damaged records, and drawing that leaves layers where
// they were.
#include "core/layered_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/exceptions.h"
#include "core/image_port.h"
#include "core/memory_stream.h"

namespace pdx::guikit {
namespace {

GRP<GImage> Solid(int w, int h, UInt32 colour) {
  GRP<GImage> img = GImage::CreateBlank(w, h, GImage::kARGB);
  img->Fill(colour, 15);
  return img;
}

std::vector<std::uint8_t> Bytes(const GLayeredImage& li) {
  std::vector<std::uint8_t> buf(1 << 16);
  GMemoryStream s(buf.data(), static_cast<std::uint32_t>(buf.size()), 1);
  li.Write(s);
  buf.resize(s.GetPosition());
  return buf;
}

TEST(LayeredImage, BoundsAreTheUnionOfNonEmptyLayers) {
  GLayeredImage li;
  li.layers.push_back(GImageLayer());
  li.flags |= GDrawable::kBoundsDirty;
  EXPECT_EQ(li.GetLocalBounds(), (GGeoRect<GFloat32>{0, 0, 0, 0}));
  GImageLayer a(Solid(4, 3, 0xFF000000));
  GImageLayer b;
  b.rect = {10, 8, 6, 2};  // reversed edges are normalised
  GImageLayer empty;
  empty.rect = {-50, -50, -50, 10};  // no width: takes no part
  li.layers = {a, b, empty};
  li.flags |= GDrawable::kBoundsDirty;
  EXPECT_EQ(li.GetLocalBounds(), (GGeoRect<GFloat32>{0, 0, 10, 8}));
}

TEST(LayeredImage, RecordRoundTripsWithAndWithoutImages) {
  GLayeredImage li;
  GImageLayer a(Solid(3, 2, 0xFF112233));
  a.paint.alpha = 99;
  li.layers = {a, GImageLayer()};
  const auto bytes = Bytes(li);
  GLayeredImage back;
  back.layers.push_back(GImageLayer(Solid(1, 1, 0)));
  GMemoryStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1);
  back.Read(s);
  ASSERT_EQ(back.layers.size(), 2u);
  ASSERT_TRUE(back.layers[0].image);
  EXPECT_EQ(back.layers[0].image->width, 3);
  EXPECT_EQ(back.layers[0].paint.alpha, 99);
  GColor c;
  back.layers[0].image->GetPixel(1, 1, c);
  EXPECT_EQ(c.Word(), 0xFF112233u);
  EXPECT_FALSE(back.layers[1].image);
  EXPECT_EQ(back.layers[1].rect, (GGeoRect<SInt32>{0, 0, 0, 0}));
}

TEST(LayeredImage, DamagedRecordsThrow) {
  GLayeredImage li;
  li.layers = {GImageLayer(Solid(2, 2, 0xFF000000))};
  const auto good = Bytes(li);
  // Find "ILAY" (little-endian) and damage its version, its count and the
  // layer's version.
  std::size_t at = 0;
  for (std::size_t i = 0; i + 4 <= good.size(); ++i) {
    if (good[i] == 'Y' && good[i + 1] == 'A' && good[i + 2] == 'L' && good[i + 3] == 'I') at = i;
  }
  ASSERT_GT(at, 0u);
  for (std::size_t offset : {std::size_t{4}, std::size_t{8}, std::size_t{16}}) {
    std::vector<std::uint8_t> bad = good;
    bad[at + offset] = 0x7F;
    bad[at + offset + 3] = 0x10;
    GLayeredImage back;
    GMemoryStream s(bad.data(), static_cast<std::uint32_t>(bad.size()), 1);
    EXPECT_THROW(back.Read(s), GSystemException) << offset;
  }
}

TEST(LayeredImage, DrawingLeavesLayersWhereTheyWere) {
  GRP<GImage> target = Solid(20, 20, 0xFFFFFFFF);
  GRP<GPort> port = GImagePort::Create(target);
  GLayeredImage li;
  GRP<GImage> layer = Solid(4, 4, 0xFF0000FF);
  li.layers = {GImageLayer(layer)};
  li.flags |= GDrawable::kBoundsDirty;
  li.SetPosition(2.0f, 3.0f);
  const GGeoPoint<GFloat32> before = layer->GetPosition();
  li.Draw(port.get());
  EXPECT_EQ(layer->GetPosition(), before);
}

}  // namespace
}  // namespace pdx::guikit
