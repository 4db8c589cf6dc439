#include "graphics2d/image.h"

namespace pdx::graphics2d {

Image::Image(int width, int height, int bytes_per_row) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  bytes_per_row_ = bytes_per_row >= width * 4 ? bytes_per_row : width * 4;
  bytes_.assign(static_cast<std::size_t>(bytes_per_row_) * height_, 0);
}

std::uint8_t* Image::PixelAt(int x, int y) {
  return bytes_.data() + static_cast<std::size_t>(y) * bytes_per_row_ + x * 4;
}
const std::uint8_t* Image::PixelAt(int x, int y) const {
  return bytes_.data() + static_cast<std::size_t>(y) * bytes_per_row_ + x * 4;
}

void Image::SetPixel(int x, int y, std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = PixelAt(x, y);
  p[0] = a, p[1] = r, p[2] = g, p[3] = b;
}

}  // namespace pdx::graphics2d
