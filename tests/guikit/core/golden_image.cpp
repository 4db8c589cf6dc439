#include "guikit/core/golden_image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace pdx::guikit::testing {
namespace {

std::string GoldenPath(const std::string& name) {
  return std::string(PDX_SOURCE_DIR) + "/tests/fixtures/golden/" + name + ".png";
}

// Rows top-down, bytes red, green, blue, alpha.
std::vector<std::uint8_t> ToRGBA(const GImage& image) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height * 4);
  std::size_t i = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      GColor c(255, 0, 0, 0);
      image.GetPixel(x, y, c);
      out[i++] = c.red;
      out[i++] = c.green;
      out[i++] = c.blue;
      out[i++] = c.alpha;
    }
  }
  return out;
}

bool WritePng(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgba) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  return true;
}

}  // namespace

std::string CompareWithGolden(const GImage& image, const std::string& name) {
  const std::string path = GoldenPath(name);
  const std::vector<std::uint8_t> got = ToRGBA(image);
  const char* update = std::getenv("PDX_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    return WritePng(path, image.width, image.height, got) ? "" : "cannot write " + path;
  }
  int w = 0, h = 0;
  std::vector<std::uint8_t> want;
  if (!ReadPng(path, w, h, want)) return "cannot read " + path;
  if (w != image.width || h != image.height) return "size differs from " + path;
  int bad = 0;
  std::string first;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::abs(int{got[i]} - int{want[i]}) > 1) {
      if (bad++ == 0) {
        const std::size_t p = i / 4;
        first = "first at (" + std::to_string(p % static_cast<std::size_t>(w)) + ", " +
                std::to_string(p / static_cast<std::size_t>(w)) + ") channel " +
                std::to_string(i % 4) + ": " + std::to_string(got[i]) + " vs " +
                std::to_string(want[i]);
      }
    }
  }
  if (bad == 0) return "";
  return std::to_string(bad) + " channel values differ from " + path + "; " + first;
}

}  // namespace pdx::guikit::testing
