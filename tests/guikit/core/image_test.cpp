// Image buffers: geometry of the formats, bottom-up rows, creators, Fill,
// GetPixel, frame cells, Assign and the "IMAG" record.
#include "core/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/exceptions.h"
#include "core/memory_stream.h"

namespace pdx::guikit {
namespace {

TEST(Image, GeometryByFormat) {
  struct Case {
    std::int32_t w, h, format, rowBytes, padding, bpp;
    bool bottomUp;
  };
  for (auto c : {Case{3, 2, 1, 4, 1, 1, true}, Case{3, 2, 2, 12, 0, 4, true},
                 Case{-3, -2, 3, 12, 0, 4, false}, Case{5, 1, 1, 8, 3, 1, true}}) {
    GRP<GImage> img = GImage::CreateBlank(c.w, c.h, c.format);
    ASSERT_TRUE(img) << c.format;
    EXPECT_EQ(img->rowBytes, c.rowBytes);
    EXPECT_EQ(img->rowPadding, c.padding);
    EXPECT_EQ(img->bytesPerPixel, c.bpp);
    EXPECT_EQ(img->byteSize, static_cast<UInt32>(c.rowBytes * std::abs(c.h)));
    EXPECT_EQ(img->IsBottomUp(), c.bottomUp);
    EXPECT_EQ(img->sourceRect, (GGeoRect<SInt32>{0, 0, std::abs(c.w), std::abs(c.h)}));
  }
  EXPECT_EQ(GImage::CreateBlank(3, 2, 1)->name, "noname_3_2");
  EXPECT_EQ(GImage::CreateBlank(2, 2, 3)->pixels[0], 0);
  EXPECT_EQ(GImage::CreateBlank(2, 2, 2)->pixels[0], 0);
  EXPECT_FALSE(GImage::CreateBlank(2, 2, 0));
  EXPECT_FALSE(GImage::CreateBlank(2, 2, 4));
  EXPECT_FALSE(GImage::CreateBlank(-2, 2, 2));
  // A byte count beyond 31 bits is refused instead of wrapping.
  EXPECT_FALSE(GImage::CreateBlank(70000, 70000, 2));
  EXPECT_FALSE(GImage::CreateSized({0, 0, 0, 5}, 2));
  EXPECT_EQ(GImage::CreateSized({2, 3, 12, 8}, 2)->width, 10);
}

TEST(Image, RowsBottomUpAndPixels) {
  GRP<GImage> img = GImage::CreateBlank(4, 3, 2);
  EXPECT_EQ(img->GetPixelAddress(0, 0), img->pixels + 2 * img->rowBytes);
  EXPECT_EQ(img->GetPixelAddress(0, 2), img->pixels);
  EXPECT_EQ(img->GetPixelAddress(4, 0), nullptr);
  EXPECT_EQ(img->GetPixelAddress(0, -1), nullptr);
  GColor c;
  EXPECT_EQ(img->GetPixel(0, 3, c), 0);
  img->Fill(0x80112233, 15);
  ASSERT_EQ(img->GetPixel(3, 2, c), 1);
  EXPECT_EQ(c, GColor::FromWord(0x80112233));
  img->Fill(0x00000000, 2);  // green only
  img->GetPixel(1, 1, c);
  EXPECT_EQ(c, GColor::FromWord(0x80110033));
  img->Fill(0xFFFFFFFF, 3);  // not a single channel: nothing
  img->GetPixel(1, 1, c);
  EXPECT_EQ(c, GColor::FromWord(0x80110033));

  GRP<GImage> gray = GImage::CreateBlank(3, 3, 1);
  gray->Fill(0xFF7F0000, 16);
  c = GColor(9, 0, 0, 0);
  gray->GetPixel(2, 2, c);
  EXPECT_EQ(c, GColor(9, 0x7F, 0x7F, 0x7F));
  EXPECT_EQ(gray->pixels[3], 0);  // the row padding is left alone
  gray->Fill(0xFF100000, 2);
  EXPECT_EQ(gray->pixels[0], 0x7F);
  GRP<GImage> f = GImage::CreateBlank(2, 2, 3);
  f->Fill(0xFFFFFFFF, 15);
  EXPECT_EQ(f->pixels[0], 0);
  EXPECT_EQ(f->GetPixel(0, 0, c), 0);
}

TEST(Image, CreatorsAndFrames) {
  GRP<GImage> src = GImage::CreateBlank(51, 11, 2);
  src->SetName("knob");
  GRP<GImage> copy = GImage::CreateCompatible(src);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Copy of knob");
  EXPECT_EQ(copy->width, 51);
  EXPECT_FALSE(GImage::CreateCompatible(GRP<GImage>()));
  EXPECT_FALSE(GImage::CreateMask(4, 4, 2));
  GRP<GImage> mask = GImage::CreateMask(4, 4, 1);
  EXPECT_EQ(mask->mode, GImage::kMask);
  EXPECT_EQ(mask->name, "noname_mask_4_4");

  EXPECT_EQ(src->SetFrame(1, 0), 0);  // not a strip
  src->mode = GImage::kFrameStrip;
  src->frameCountX = 5;
  src->frameCountY = 1;
  src->frameWidth = 9;
  src->frameHeight = 9;
  EXPECT_EQ(src->SetFrame(7, 3), 1);
  EXPECT_EQ(src->frameColumn, 4);
  EXPECT_EQ(src->frameRow, 0);
  EXPECT_EQ(src->sourceRect, (GGeoRect<SInt32>{41, 1, 50, 10}));
  src->SetSourceRect({100, 100, 200, 200});
  EXPECT_EQ(src->sourceRect, (GGeoRect<SInt32>{}));
}

TEST(Image, AssignCopiesPixelsAndGeometry) {
  GRP<GImage> a = GImage::CreateBlank(3, 2, 2);
  a->Fill(0xFF010203, 15);
  a->keyColour = 0xFF123456;
  GRP<GImage> b = GImage::CreateBlank(1, 1, 2);
  b->Assign(a);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->rowBytes, 12);
  GColor c;
  b->GetPixel(2, 1, c);
  EXPECT_EQ(c, GColor::FromWord(0xFF010203));
  EXPECT_EQ(b->keyColour, 0xFF123456u);
  EXPECT_EQ(b->blitter.get(), a->blitter.get());
  GRP<GImage> empty(new GImage);
  b->Assign(empty);  // no pixels: nothing
  EXPECT_EQ(b->width, 3);
  // A plain image given a platform image's format keeps no pixels.
  GRP<GImage> plain(new GImage);
  plain->Assign(a);
  EXPECT_EQ(plain->pixels, nullptr);
  EXPECT_EQ(plain->width, 3);
}

TEST(Image, RecordRoundTripAndDamage) {
  GRP<GImage> a = GImage::CreateBlank(3, 2, 1);
  a->Fill(0xFF400000, 16);
  a->reserved = 7;
  std::vector<unsigned char> buf(1024);
  GMemoryStream w(buf.data(), 1024, 0);
  a->Write(w);
  const std::uint32_t size = w.GetPosition();
  GRP<GImage> b(new GImage);
  GMemoryStream r(buf.data(), size, 0);
  b->Read(r);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->format, 1);
  EXPECT_EQ(b->reserved, 7);
  EXPECT_TRUE(b->IsBottomUp());
  GColor c;
  b->GetPixel(2, 1, c);
  EXPECT_EQ(c.red, 0x40);
  // Cut anywhere, the record fails with the framework's error and leaves
  // the image reset.
  for (std::uint32_t cut = 0; cut < size; cut += 3) {
    GRP<GImage> d(new GImage);
    GMemoryStream t(buf.data(), cut, 0);
    EXPECT_THROW(d->Read(t), GSystemException) << cut;
  }
  // A stored byte count that the size does not give is refused.
  const std::uint32_t sizeField = size - 8 - 4;
  buf[sizeField + 3] ^= 1;
  GMemoryStream bad(buf.data(), size, 0);
  EXPECT_THROW(b->Read(bad), GSystemException);
  EXPECT_EQ(b->pixels, nullptr);
}

TEST(Image, ChannelTableStartsAsIdentity) {
  InitImageChannelTable();
  EXPECT_TRUE(ImageFrameworkLive());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(ImageChannelTable()[static_cast<std::size_t>(i)], i);
  GRP<GImage> img = GImage::CreateBlank(2, 2, 2);
  img->Reset();
  EXPECT_EQ(img->flags, 0x1000000u);
  EXPECT_EQ(img->frameCountX, 1);
  SetImageFrameworkLive(false);
}

}  // namespace
}  // namespace pdx::guikit
