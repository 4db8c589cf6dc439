// Image cache: entries by name, pinning, purges on the framework pulse and
// release by age, timed with the manual clock; files loaded through the
// installed decoder.
#include "core/image_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "core/stream.h"
#include "core/time_base.h"
#include "core/timers.h"
#include "toolbox/files.h"

namespace pdx::guikit {
namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  ImageCacheTest() : scoped_(clock_) { GResetTimeBaseForTesting(); }
  ~ImageCacheTest() override { GResetTimeBaseForTesting(); }
  GRP<GImage> Named(const char* name, std::uint32_t flags = 0) {
    GRP<GImage> img = GImage::CreateBlank(2, 2, 2);
    img->SetName(name);
    img->cacheFlags = flags;
    return img;
  }
  base::ManualClock clock_;
  base::ScopedClock scoped_;
  GImageCache cache_;
};

TEST_F(ImageCacheTest, UnheldImagesGoAtThePurge) {
  GRP<GImage> held = Named("held");
  EXPECT_TRUE(cache_.Add(held));
  EXPECT_TRUE(cache_.Add(Named("loose")));
  EXPECT_FALSE(cache_.Add(Named("loose")));  // replaced
  EXPECT_FALSE(cache_.Add(GRP<GImage>()));
  cache_.Purge(false);
  EXPECT_TRUE(cache_.IsLoaded("held"));
  EXPECT_FALSE(cache_.IsLoaded("loose"));
  GRP<GImage> got;
  EXPECT_TRUE(cache_.Get("held", got));
  EXPECT_EQ(got.get(), held.get());
  EXPECT_FALSE(cache_.Get("nothing", got));
  EXPECT_FALSE(got);
}

TEST_F(ImageCacheTest, PinnedImagesStayUntilUnpinned) {
  GRP<GImage> img = Named("pin", GTimedRefCounted::kPinned);
  cache_.Add(img);
  img = GRP<GImage>();
  cache_.Purge(false);
  ASSERT_TRUE(cache_.IsLoaded("pin"));
  EXPECT_FALSE(cache_.Unpin("unknown"));
  EXPECT_TRUE(cache_.Unpin("pin"));
  EXPECT_FALSE(cache_.Unpin("pin"));
  cache_.Purge(false);
  EXPECT_FALSE(cache_.IsLoaded("pin"));
  cache_.Add(Named("again", GTimedRefCounted::kPinned));
  cache_.Purge(true);
  EXPECT_FALSE(cache_.IsLoaded("again"));
}

TEST_F(ImageCacheTest, ReleaseByAgeOnThePulse) {
  auto add = [&](const char* name) {
    GRP<GImage> img = Named(name, GTimedRefCounted::kReleaseByAge);
    cache_.Add(img);
    return img;
  };
  GRP<GImage> old = add("old");
  clock_.AdvanceMilliseconds(2000);
  GRP<GImage> young = add("young");
  old = GRP<GImage>();  // released at t = 2 s
  clock_.AdvanceMilliseconds(2000);
  young = GRP<GImage>();  // released at t = 4 s
  // 301 s after the first release and 299 s after the second, on the pulse.
  clock_.Set(clock_.Now() + (301000 - 2000) * 1'000'000ull);
  GFrameworkPulse();
  EXPECT_FALSE(cache_.IsLoaded("old"));
  EXPECT_TRUE(cache_.IsLoaded("young"));
  clock_.AdvanceMilliseconds(10000);
  GFrameworkPulse();
  EXPECT_FALSE(cache_.IsLoaded("young"));
}

GFileSpec SpecOf(const std::filesystem::path& p) {
  FSSpec spec{};
  EXPECT_EQ(toolbox::PathToSpec(p, &spec), noErr);
  return GFileSpec(spec, 0, 0, 0);
}

GRP<GImage> DecodeOneByte(GFileStream& s) {
  std::uint8_t b = 0;
  std::uint32_t done = 0;
  if (!s.Read(&b, 1, done) || done != 1) return {};
  GRP<GImage> img = GImage::CreateBlank(b, 1, 2);
  return img;
}

TEST_F(ImageCacheTest, RegisteredFilesLoadPinned) {
  const auto dir = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "images";
  std::filesystem::create_directories(dir);
  const auto path = dir / "strip.bin";
  {
    std::ofstream f(path, std::ios::binary);
    f.put(5);
  }
  const GFileSpec spec = SpecOf(path);
  EXPECT_TRUE(cache_.RegisterFile("strip", spec));
  EXPECT_FALSE(cache_.RegisterFile("strip", spec));
  EXPECT_TRUE(cache_.IsRegistered("strip"));
  GRP<GImage> got;
  EXPECT_FALSE(cache_.Get("strip", got));  // no decoder installed
  SetImageFileDecoder(DecodeOneByte);
  ASSERT_TRUE(cache_.Get("strip", got));
  EXPECT_EQ(got->width, 5);
  EXPECT_EQ(got->name, "strip");
  EXPECT_EQ(got->RefCount(), 3u);  // the map, the pin and ours
  cache_.RegisterFile("missing", SpecOf(dir / "none.bin"));
  EXPECT_FALSE(cache_.Get("missing", got));
  EXPECT_FALSE(got);
  SetImageFileDecoder(nullptr);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace pdx::guikit
