// Creating images by resource name through the installed lookup and
// decoder: caching, tone table, frame-strip detection and the failures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/exceptions.h"
#include "core/image.h"
#include "core/image_cache.h"
#include "core/resources.h"

namespace pdx::guikit {
namespace {

// "Encoded" pictures for the fake decoder: width, height, then a strip
// pattern flag.
const unsigned char kStrip[] = {51, 12, 1};
const unsigned char kPlain[] = {4, 4, 0};
const unsigned char kBroken[] = {0};

// Decodes {w, h, strip}: a strip gets key-colour lines around cells of 9
// pixels (markers at 0, 10, 20, 30, 40, 50 in row 1) and a grey inside.
GRP<GImage> FakeDecode(const std::uint8_t* bytes, std::uint32_t size) {
  if (size < 3) return {};
  GRP<GImage> img = GImage::CreateBlank(bytes[0], bytes[1], 2);
  img->Fill(0xFF404040, 15);
  if (bytes[2]) {
    for (int y = 0; y < img->height; ++y) {
      for (int x = 0; x < img->width; ++x) {
        if (x % 10 == 0 || y % 11 == 0)
          std::memcpy(img->GetPixelAddress(x, y), "\xFF\x00\xFF\xFF", 4);
      }
    }
  }
  return img;
}

std::map<std::string, const GResFormat*>& Resources() {
  static std::map<std::string, const GResFormat*> r;
  return r;
}
const GResFormat* Lookup(const char* name) {
  auto it = Resources().find(name);
  return it == Resources().end() ? nullptr : it->second;
}

class ImageCreate : public ::testing::Test {
 protected:
  ImageCreate() {
    SetImageDecoder(FakeDecode);
    SetImageResourceLookup(Lookup);
    Resources()["strip"] = &strip_;
    Resources()["plain"] = &plain_;
    Resources()["broken"] = &broken_;
    GImage::InitChannelTable();
  }
  ~ImageCreate() override {
    SetImageDecoder(nullptr);
    SetImageResourceLookup(nullptr);
    GImage::ShutdownCache();
    EXPECT_FALSE(ImageFrameworkLive());
    EXPECT_TRUE(GImageCache::Instance()->loaded.empty());
  }
  GResFormatImagePNG strip_{"strip", 0, sizeof kStrip, kStrip};
  GResFormatImagePNG plain_{"plain", 0, sizeof kPlain, kPlain};
  GResFormatImagePNG broken_{"broken", 0, sizeof kBroken, kBroken};
};

TEST_F(ImageCreate, ByNameOnceAndCached) {
  GRP<GImage> a = GImage::Create("plain");
  GRP<GImage> b = GImage::Create("plain");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->name, "plain");
  EXPECT_EQ(a->mode, GImage::kNormal);
  EXPECT_TRUE(GImageCache::Instance()->IsLoaded("plain"));
  GRP<GImage> found;
  EXPECT_EQ(GImage::FindCached("plain", found), 1);
  EXPECT_EQ(GImage::FindCached("nowhere", found), 0);
}

TEST_F(ImageCreate, FailuresThrowWithTheName) {
  try {
    GImage::Create(nullptr);
    FAIL();
  } catch (const GResException& e) {
    EXPECT_STREQ(e.what(), "GImage::Create inName was NULL.");
  }
  for (const char* name : {"unknown", "broken"}) {
    try {
      GImage::Create(name);
      FAIL() << name;
    } catch (const GResException& e) {
      EXPECT_STREQ(e.what(), name);
    }
  }
  EXPECT_FALSE(GImageCache::Instance()->IsLoaded("broken"));
  EXPECT_FALSE(GImage::CreateFromResource(&broken_));
}

TEST_F(ImageCreate, FrameStripsAreFound) {
  GRP<GImage> s = GImage::Create("strip");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mode, GImage::kFrameStrip);
  EXPECT_EQ(s->frameCountX, 5);
  EXPECT_EQ(s->frameWidth, 9);
  EXPECT_EQ(s->frameCountY, 1);
  EXPECT_EQ(s->frameHeight, 10);
  EXPECT_EQ(s->sourceRect, (GGeoRect<SInt32>{1, 1, 10, 11}));
  EXPECT_EQ(s->SetFrame(5, 0), 1);
  EXPECT_EQ(s->sourceRect.left, 41);
  // A single marker: no cells.
  GRP<GImage> one = GImage::CreateBlank(5, 5, 2);
  one->Fill(0xFF404040, 15);
  std::memcpy(one->GetPixelAddress(0, 0), "\xFF\x00\xFF\xFF", 4);
  std::memcpy(one->GetPixelAddress(0, 1), "\xFF\x00\xFF\xFF", 4);
  one->DetectFrameStrip();
  EXPECT_EQ(one->frameCountX, 0);
  EXPECT_EQ(one->frameWidth, 0);
}

}  // namespace
}  // namespace pdx::guikit
