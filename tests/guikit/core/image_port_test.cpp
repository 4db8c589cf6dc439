// Image and context ports: copies out of an image port, image drawing
// through both port kinds, and a drawing of frames, lines, a gradient
// button, ellipses and image transfers checked against its golden PNG.
#include "core/image_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/gradient.h"
#include "guikit/core/golden_image.h"

namespace pdx::guikit {
namespace {

class RecordingContext : public GDrawingContext {
 public:
  void SetInterpolationQuality(std::int32_t q) override { quality.push_back(q); }
  void DrawImage(const GGeoRect<GFloat32>& r, const void* img) override {
    rects.push_back(r);
    images.push_back(img);
  }
  std::vector<std::int32_t> quality;
  std::vector<GGeoRect<GFloat32>> rects;
  std::vector<const void*> images;
};

TEST(ImagePort, CopyToImage) {
  GRP<GImage> img = GImage::CreateBlank(8, 6, 2);
  img->Fill(0xFF0000FF, 15);
  img->GetPixelAddress(3, 2)[1] = 200;
  GRP<GPort> port = GImagePort::Create(img);
  GRP<GImage> full = port->CopyToImage({0, 0, 0, 0});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 8);
  GColor c;
  full->GetPixel(3, 2, c);
  EXPECT_EQ(c.red, 200);
  GRP<GImage> part = port->CopyToImage({2, 1, 20, 20});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width, 6);
  EXPECT_EQ(part->height, 5);
  part->GetPixel(1, 1, c);
  EXPECT_EQ(c.red, 200);
  EXPECT_FALSE(port->CopyToImage({30, 30, 40, 40}));
  EXPECT_EQ(img->GetPosition(), (GGeoPoint<GFloat32>{0, 0}));
  GGeoPoint<GFloat32> size;
  port->GetSize(size);
  EXPECT_EQ(size, (GGeoPoint<GFloat32>{8, 6}));
  auto* ip = static_cast<GImagePort*>(port.get());
  GRP<GImage> other = GImage::CreateBlank(3, 3, 2);
  EXPECT_EQ(ip->SetImage(other), 1);
  EXPECT_NE(ip->image.get(), other.get());
  EXPECT_EQ(ip->image->width, 3);
  ip->ReleaseImage();
  port->FillPixel(0, 0, GColor(255, 1, 1, 1));
  EXPECT_FALSE(port->CopyToImage({0, 0, 1, 1}));
}

TEST(ImagePort, DrawsImagesAtTheirPositionPlusOrigin) {
  GRP<GImage> dst = GImage::CreateBlank(10, 10, 2);
  GRP<GPort> port = GImagePort::Create(dst);
  GRP<GImage> src = GImage::CreateBlank(2, 2, 2);
  src->Fill(0xFF112233, 15);
  src->SetPosition(3.0f, 4.0f);
  port->SetOrigin({1, 1});
  src->Draw(port.get());
  GColor c;
  dst->GetPixel(4, 5, c);
  EXPECT_EQ(c, GColor::FromWord(0xFF112233));
  dst->GetPixel(3, 4, c);
  EXPECT_EQ(c, GColor());
  EXPECT_EQ(src->GetPosition(), (GGeoPoint<GFloat32>{3, 4}));
  src->mode = GImage::kHidden;
  dst->Fill(0, 15);
  src->Draw(port.get());
  dst->GetPixel(4, 5, c);
  EXPECT_EQ(c, GColor());
}

TEST(ContextPort, DrawsOnlyPlatformImages) {
  RecordingContext ctx;
  GRP<GPort> port = GContextPort::Create(&ctx, {10, 20, 110, 220});
  ASSERT_TRUE(port);
  EXPECT_EQ(port->origin, (GGeoPoint<GFloat32>{10, 20}));
  EXPECT_EQ(*port->GetBounds(), (GGeoRect<GFloat32>{10, 20, 110, 220}));
  EXPECT_FALSE(port->CopyToImage({0, 0, 5, 5}));
  GRP<GImage> img = GImage::CreateBlank(4, 3, 2);
  img->SetPosition(2.6f, 1.0f);
  img->Draw(port.get());
  EXPECT_TRUE(ctx.rects.empty());  // no platform image yet
  int marker = 0;
  img->SetPlatformImage(&marker);
  img->Draw(port.get());
  ASSERT_EQ(ctx.rects.size(), 1u);
  EXPECT_EQ(ctx.rects[0], (GGeoRect<GFloat32>{12, 21, 16, 24}));
  EXPECT_EQ(ctx.images[0], &marker);
  EXPECT_EQ(ctx.quality[0], 0);
  GGeoPoint<GFloat32> size(5, 5);
  port->GetSize(size);
  EXPECT_EQ(size, (GGeoPoint<GFloat32>{0, 0}));
}

// Everything the editors draw with, in one picture.
void DrawScene(GPort& port) {
  port.FillClip(GColor(255, 0xD8, 0xD8, 0xD0));
  port.DrawRaisedFrame({4, 4, 60, 40});
  port.DrawSunkenFrame({66, 4, 124, 40});
  port.DrawSunkenRoundFrame({4, 46, 60, 80}, 4, 4);
  // A gradient button.
  GRP<GGradient> g(new GGradient);
  g->SetStop(0xFFF0F0FF, 0, 0.0f);
  g->SetStop(0xFF4060A0, 1, 1.0f);
  g->SetKind(1);
  {
    GDrawStateSaver saver(&port);
    port.style.Fill().SetPattern(g);
    port.FillRect({70, 50, 120, 76});
  }
  port.DrawRaisedRoundFrame({68, 48, 123, 79}, 3, 3);
  port.style.Stroke().SetPattern(GRP<GGradient>());
  port.style.Stroke().SetBlend(GPaint(2, 15, 255));
  port.style.Stroke().SetColor(GColor(255, 0x20, 0x30, 0x90));
  for (int i = 0; i < 6; ++i) {
    port.DrawLine({4.0f, 90.0f + i * 2.5f}, {60.0f, 86.0f + i * 7.3f}, true);
  }
  port.DrawLine({66, 86}, {124, 126}, false);
  port.style.Stroke().SetColor(GColor(255, 0x90, 0x10, 0x10));
  port.StrokeEllipse({95, 106}, 24, 14);
  port.StrokeEllipse({95, 106}, 6, 6);
  port.DrawEngravedLine(4, 124, 130);
  // Image transfers: a colour image at half opacity and a tinted mask.
  GRP<GImage> tile = GImage::CreateBlank(16, 16, 2);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = tile->GetPixelAddress(x, y);
      p[0] = 255;
      p[1] = static_cast<std::uint8_t>(x * 16);
      p[2] = static_cast<std::uint8_t>(y * 16);
      p[3] = 0x80;
    }
  }
  tile->Paint() = GPaint(2, 128);
  port.CopyImageRect(tile.get(), 8, 136, 0, 0, 16, 16);
  GRP<GImage> mask = GImage::CreateMask(16, 16, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int dx = x - 8, dy = y - 8;
      mask->GetPixelAddress(x, y)[0] = dx * dx + dy * dy < 49 ? 255 : 0;
    }
  }
  mask->SetTint(GColor(255, 0x10, 0x80, 0x10));
  port.CopyImageRect(mask.get(), 30, 136, 0, 0, 16, 16);
}

TEST(ImagePort, SceneMatchesGolden) {
  GRP<GImage> img = GImage::CreateBlank(128, 160, 2);
  GRP<GPort> port = GImagePort::Create(img);
  DrawScene(*port);
  EXPECT_EQ(testing::CompareWithGolden(*img, "port_scene"), "");
}

}  // namespace
}  // namespace pdx::guikit
