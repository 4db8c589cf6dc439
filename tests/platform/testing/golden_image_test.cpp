#include "testing/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace pdx::testing {
namespace {

namespace fs = std::filesystem;

RgbaImage Gradient(int w, int h) {
  RgbaImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = img.Pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 8), p[1] = static_cast<std::uint8_t>(y * 8);
      p[2] = 100, p[3] = 255;
    }
  return img;
}

fs::path Scratch() {
  const char* home = std::getenv("PDX_TEST_HOME");
  return fs::path(home ? home : fs::temp_directory_path().c_str()) / "golden";
}

TEST(GoldenImage, ToleranceAndAllowedPixels) {
  const RgbaImage base = Gradient(16, 16);
  struct Case {
    int delta;
    int tolerance;
    long allowed;
    int changed_pixels;
    bool matches;
  } cases[] = {
      {1, 2, 0, 256, true},   // every pixel off by one passes at tolerance 2
      {2, 2, 0, 256, true},   // the tolerance itself still passes
      {3, 2, 0, 1, false},    // one pixel beyond fails with none allowed
      {3, 2, 1, 1, true},     // ... and passes when one is allowed
      {255, 2, 0, 1, false},  // a full change fails
      {255, 2, 4, 5, false},  // five beyond with four allowed
  };
  for (const Case& c : cases) {
    RgbaImage changed = base;
    for (int i = 0; i < c.changed_pixels; ++i) {
      auto* p = changed.Pixel(i % 16, i / 16);
      p[2] = static_cast<std::uint8_t>(c.delta == 255 ? (p[2] + 155) % 256 : p[2] + c.delta);
      if (c.delta == 255) p[0] ^= 0xFF;
    }
    const CompareResult r = CompareImages(base, changed, {c.tolerance, c.allowed});
    EXPECT_EQ(r.matches, c.matches) << "delta " << c.delta << " pixels " << c.changed_pixels;
    EXPECT_EQ(r.pixels_beyond, c.delta > c.tolerance ? c.changed_pixels : 0);
  }
}

TEST(GoldenImage, DiffMarksPixelsBeyondInRed) {
  const RgbaImage base = Gradient(8, 8);
  RgbaImage changed = base;
  changed.Pixel(3, 5)[1] = 0xFF;
  const CompareResult r = CompareImages(base, changed, {2, 0});
  EXPECT_FALSE(r.matches);
  EXPECT_EQ(r.largest_difference, 0xFF - 40);
  const auto* d = r.diff.Pixel(3, 5);
  EXPECT_EQ(d[0], 255);
  EXPECT_EQ(d[1], 0);
  EXPECT_EQ(r.diff.Pixel(0, 0)[0], r.diff.Pixel(0, 0)[1]);  // grey elsewhere
}

TEST(GoldenImage, SizeMismatchNeverMatches) {
  const CompareResult r = CompareImages(Gradient(8, 8), Gradient(8, 9), {255, 1000});
  EXPECT_TRUE(r.size_differs);
  EXPECT_FALSE(r.matches);
}

TEST(GoldenImage, PngRoundTripAndCheckGolden) {
  const fs::path dir = Scratch();
  const RgbaImage img = Gradient(12, 7);
  ASSERT_TRUE(WritePng(dir / "g" / "a.png", img));
  auto back = ReadPng(dir / "g" / "a.png");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, img.rgba);

  EXPECT_TRUE(CheckGolden(dir / "g", "a", img, {}, dir / "out").ok);
  RgbaImage changed = img;
  changed.Pixel(0, 0)[0] ^= 0xFF;
  const GoldenResult bad = CheckGolden(dir / "g", "a", changed, {}, dir / "out");
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(fs::exists(dir / "out" / "a.diff.png")) << bad.message;
  EXPECT_TRUE(fs::exists(dir / "out" / "a.actual.png"));

  const GoldenResult missing = CheckGolden(dir / "g", "none", img, {}, dir / "out");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("PDX_UPDATE_GOLDEN"), std::string::npos);

  ::setenv("PDX_UPDATE_GOLDEN", "1", 1);
  const GoldenResult upd = CheckGolden(dir / "g", "new", img, {}, dir / "out");
  ::unsetenv("PDX_UPDATE_GOLDEN");
  EXPECT_TRUE(upd.ok && upd.updated);
  EXPECT_TRUE(CheckGolden(dir / "g", "new", img, {}, dir / "out").ok);
}

TEST(GoldenImage, DamagedPngIsRefused) {
  const fs::path dir = Scratch();
  fs::create_directories(dir);
  {
    std::FILE* f = std::fopen((dir / "bad.png").c_str(), "wb");
    std::fputs("\x89PNG\r\nxx", f);
    std::fclose(f);
  }
  std::string err;
  EXPECT_FALSE(ReadPng(dir / "bad.png", &err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace pdx::testing
