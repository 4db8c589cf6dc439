// Framework images: the bytes the editors and image resources hand around.
// A pixel is four bytes A,R,G,B with straight (unpremultiplied) alpha; rows
// run bottom-up (the first row in memory is the lowest on screen) and may
// be padded to `bytes_per_row`. The bytes stay as they are; only the bridge
// (image_bridge.h) converts them on the way to a window or a cursor.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pdx::graphics2d {

class Image {
 public:
  Image() = default;
  // A transparent image; bytes_per_row 0 means width * 4.
  Image(int width, int height, int bytes_per_row = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BytesPerRow() const { return bytes_per_row_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  std::span<std::uint8_t> Bytes() { return bytes_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

  // The A,R,G,B bytes of the pixel at (x, y), y counted from the bottom row.
  std::uint8_t* PixelAt(int x, int y);
  const std::uint8_t* PixelAt(int x, int y) const;
  // Sets one pixel from straight-alpha components.
  void SetPixel(int x, int y, std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b);

 private:
  int width_ = 0;
  int height_ = 0;
  int bytes_per_row_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// A borrowed view of framework image bytes (for example an image resource
// in memory), checked by the bridge before use.
struct ImageBytes {
  int width = 0;
  int height = 0;
  int bytes_per_row = 0;
  std::span<const std::uint8_t> bytes;
};

inline ImageBytes ViewOf(const Image& image) {
  return {image.Width(), image.Height(), image.BytesPerRow(), image.Bytes()};
}

}  // namespace pdx::graphics2d
