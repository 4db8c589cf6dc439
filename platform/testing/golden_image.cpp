#include "testing/golden_image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace pdx::testing {

std::optional<RgbaImage> ReadPng(const std::filesystem::path& path, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = image.message;
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    if (error) *error = "unreasonable picture size";
    return std::nullopt;
  }
  RgbaImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

bool WritePng(const std::filesystem::path& path, const RgbaImage& img, std::string* error) {
  if (img.Empty() || img.rgba.size() != static_cast<std::size_t>(img.width) * img.height * 4) {
    if (error) *error = "empty or inconsistent picture";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  image.format = PNG_FORMAT_RGBA;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (!png_image_write_to_file(&image, path.c_str(), 0, img.rgba.data(), 0, nullptr)) {
    if (error) *error = image.message;
    return false;
  }
  return true;
}

CompareResult CompareImages(const RgbaImage& expected, const RgbaImage& actual,
                            const CompareOptions& options) {
  CompareResult r;
  if (expected.width != actual.width || expected.height != actual.height) {
    r.size_differs = true;
    r.pixels_beyond = static_cast<long>(std::max(expected.width, actual.width)) *
                      std::max(expected.height, actual.height);
    return r;
  }
  r.diff = RgbaImage(actual.width, actual.height);
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const std::uint8_t* e = expected.Pixel(x, y);
      const std::uint8_t* a = actual.Pixel(x, y);
      int worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int{e[c]} - int{a[c]}));
      r.largest_difference = std::max(r.largest_difference, worst);
      std::uint8_t* d = r.diff.Pixel(x, y);
      if (worst > options.channel_tolerance) {
        ++r.pixels_beyond;
        d[0] = 255, d[1] = 0, d[2] = 0, d[3] = 255;
      } else {
        const auto grey = static_cast<std::uint8_t>((a[0] * 30 + a[1] * 59 + a[2] * 11) / 400 + 64);
        d[0] = d[1] = d[2] = grey, d[3] = 255;
      }
    }
  }
  r.matches = r.pixels_beyond <= options.allowed_pixels;
  return r;
}

std::filesystem::path GoldenDirectory(const std::filesystem::path& source_dir) {
  if (const char* dir = std::getenv("PDX_GOLDEN_DIR"); dir && *dir) return dir;
  return source_dir / "tests" / "fixtures" / "golden";
}

namespace {
bool UpdateRequested() {
  const char* v = std::getenv("PDX_UPDATE_GOLDEN");
  return v && std::strcmp(v, "1") == 0;
}
}  // namespace

GoldenResult CheckGolden(const std::filesystem::path& golden_dir, const std::string& name,
                         const RgbaImage& actual, const CompareOptions& options,
                         const std::filesystem::path& output_dir) {
  GoldenResult out;
  const auto golden_path = golden_dir / (name + ".png");
  std::string err;
  if (UpdateRequested()) {
    out.ok = WritePng(golden_path, actual, &err);
    out.updated = out.ok;
    out.message = out.ok ? "golden written: " + golden_path.string()
                         : "cannot write golden " + golden_path.string() + ": " + err;
    return out;
  }
  const auto actual_path = output_dir / (name + ".actual.png");
  auto expected = ReadPng(golden_path, &err);
  if (!expected) {
    WritePng(actual_path, actual);
    out.message = "no golden " + golden_path.string() + " (" + err + "); picture written to " +
                  actual_path.string() + "; run with PDX_UPDATE_GOLDEN=1 to accept it";
    return out;
  }
  CompareResult r = CompareImages(*expected, actual, options);
  if (r.matches) {
    out.ok = true;
    return out;
  }
  WritePng(actual_path, actual);
  const auto diff_path = output_dir / (name + ".diff.png");
  if (r.size_differs) {
    out.message = "size differs from golden " + golden_path.string() + ": expected " +
                  std::to_string(expected->width) + "x" + std::to_string(expected->height) +
                  ", got " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
  } else {
    WritePng(diff_path, r.diff);
    out.message = std::to_string(r.pixels_beyond) + " pixels beyond tolerance " +
                  std::to_string(options.channel_tolerance) + " (allowed " +
                  std::to_string(options.allowed_pixels) + ", largest difference " +
                  std::to_string(r.largest_difference) + "); diff written to " + diff_path.string();
  }
  return out;
}

}  // namespace pdx::testing
