#include "guikit/core/golden_image.h"

#include "testing/golden_image.h"

namespace pdx::guikit::testing {
namespace {

// Rows top-down, bytes red, green, blue, alpha (as the shared comparison takes them).
pdx::testing::RgbaImage ToRgba(const GImage& image) {
  pdx::testing::RgbaImage out(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      GColor c(255, 0, 0, 0);
      image.GetPixel(x, y, c);
      std::uint8_t* p = out.Pixel(x, y);
      p[0] = c.red;
      p[1] = c.green;
      p[2] = c.blue;
      p[3] = c.alpha;
    }
  }
  return out;
}

}  // namespace

std::string CompareWithGolden(const GImage& image, const std::string& name) {
  pdx::testing::CompareOptions options;
  options.channel_tolerance = 1;
  const pdx::testing::GoldenResult result = pdx::testing::CheckGolden(
      pdx::testing::GoldenDirectory(PDX_SOURCE_DIR), name, ToRgba(image), options,
      PDX_BINARY_DIR);
  return result.ok ? std::string() : result.message;
}

}  // namespace pdx::guikit::testing
