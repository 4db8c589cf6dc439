// Golden-image comparison for drawing tests. A picture (8-bit RGBA,
// straight alpha, rows top-down) is compared with a reviewed PNG under
// tests/fixtures/golden/: each channel may differ by a tolerance, and a
// given number of pixels may go beyond it. A failed comparison writes the
// picture and a diff PNG (differing pixels red over a dimmed copy) beside
// the build, so the reviewer sees what moved. With PDX_UPDATE_GOLDEN=1 the
// picture is written as the new golden instead and the comparison passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pdx::testing {

// An RGBA picture, 4 bytes a pixel, rows top-down, no padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
  std::uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const std::uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
  bool Empty() const { return width <= 0 || height <= 0; }
};

std::optional<RgbaImage> ReadPng(const std::filesystem::path& path, std::string* error = nullptr);
bool WritePng(const std::filesystem::path& path, const RgbaImage& image,
              std::string* error = nullptr);

struct CompareOptions {
  int channel_tolerance = 2;  // largest difference a channel may show and still match
  long allowed_pixels = 0;    // pixels that may go beyond the tolerance
};

struct CompareResult {
  bool matches = false;
  bool size_differs = false;
  long pixels_beyond = 0;  // pixels with a channel beyond the tolerance
  int largest_difference = 0;
  RgbaImage diff;  // red where beyond, dimmed grey of the actual picture elsewhere
};

// Compares two pictures pixel by pixel.
CompareResult CompareImages(const RgbaImage& expected, const RgbaImage& actual,
                            const CompareOptions& options = {});

// The outcome of a golden check, with a message fit for a test failure.
struct GoldenResult {
  bool ok = false;
  bool updated = false;  // PDX_UPDATE_GOLDEN wrote the golden
  std::string message;
};

// The folder goldens live in: `$PDX_GOLDEN_DIR` when set, otherwise
// `<source>/tests/fixtures/golden`.
std::filesystem::path GoldenDirectory(const std::filesystem::path& source_dir);

// Compares `actual` with `<golden_dir>/<name>.png`. On a mismatch (or a
// missing golden) writes `<output_dir>/<name>.actual.png` and
// `<name>.diff.png`. With PDX_UPDATE_GOLDEN=1, writes the golden and passes.
GoldenResult CheckGolden(const std::filesystem::path& golden_dir, const std::string& name,
                         const RgbaImage& actual, const CompareOptions& options,
                         const std::filesystem::path& output_dir);

}  // namespace pdx::testing
