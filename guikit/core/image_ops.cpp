// Operations on an image's pixel memory: channel rows and columns, flips,
// rotations, gray conversion, alpha scaling, tone tables and the blur.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/color.h"
#include "core/image.h"

namespace pdx::guikit {
namespace {

// The byte of a four-byte pixel a single-channel selector moves.
int ChannelByte(std::int32_t selector) {
  switch (selector) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 0;
    default:
      return -1;
  }
}

bool KnownSelector(std::int32_t s) {
  return s == 1 || s == 2 || s == 4 || s == 7 || s == 8 || s == 15 || s == 16;
}

std::uint8_t* RawRow(const GImage* img, std::int32_t y) {
  return img->pixels + static_cast<std::int64_t>(y) * img->rowBytes;
}

// Moves one channel between a line of pixels and the caller's buffer. The
// line starts at `first` and advances by `stride` bytes per pixel; `get`
// copies out of the image.
bool MoveLine(std::uint8_t* first, std::int64_t stride, std::int32_t bpp, std::uint8_t* buffer,
              std::int32_t count, std::int32_t selector, bool get, bool column) {
  const int ch = ChannelByte(selector);
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t* px = first + i * stride;
    if (ch >= 0) {
      if (bpp == 4) {
        std::uint8_t& b = buffer[i];
        if (get) {
          b = px[ch];
        } else {
          px[ch] = b;
        }
      }
    } else if (selector == 7) {
      if (bpp != 4) continue;
      for (int k = 0; k < 3; ++k) {
        std::uint8_t& b = buffer[3 * i + 1 + k];
        if (get) {
          b = px[1 + k];
        } else {
          px[1 + k] = b;
        }
      }
    } else if (selector == 15) {
      std::uint8_t* b = column ? buffer + static_cast<std::int64_t>(i) * bpp : buffer + 4 * i;
      const int n = std::min(bpp, 4);
      if (get) {
        std::memcpy(b, px, static_cast<std::size_t>(n));
      } else {
        std::memcpy(px, b, static_cast<std::size_t>(n));
      }
    } else {  // 16
      if (column) {
        if (get) {
          buffer[i] = px[0];
        } else {
          px[0] = buffer[i];
        }
      } else {
        std::uint8_t* b = buffer + static_cast<std::int64_t>(i) * bpp;
        if (get) {
          std::memcpy(b, px, static_cast<std::size_t>(bpp));
        } else {
          std::memcpy(px, b, static_cast<std::size_t>(bpp));
        }
      }
    }
  }
  return true;
}

// Clips a span [start, start + count) to [0, size); answers the buffer
// offset (in pixels) of the first pixel kept.
bool ClipSpan(std::int32_t& start, std::int32_t& count, std::int32_t size, std::int32_t& skip) {
  skip = 0;
  std::int64_t s = start, e = std::int64_t{start} + count;
  if (s < 0) {
    skip = static_cast<std::int32_t>(-s);
    s = 0;
  }
  e = std::min<std::int64_t>(e, size);
  count = e > s ? static_cast<std::int32_t>(e - s) : 0;
  start = static_cast<std::int32_t>(s);
  return true;
}

// Buffer offset of pixel `skip` for a selector.
std::int64_t BufferOffset(std::int32_t skip, std::int32_t selector, std::int32_t bpp, bool column) {
  if (selector == 7) return 3 * std::int64_t{skip};
  if (selector == 15) return (column ? bpp : 4) * std::int64_t{skip};
  if (selector == 16 && !column) return std::int64_t{bpp} * skip;
  return skip;
}

bool Row(const GImage* img, std::int32_t x, std::int32_t y, std::uint8_t* buffer,
         std::int32_t count, std::int32_t selector, bool get) {
  if (!img || !img->pixels || !buffer || !KnownSelector(selector)) return false;
  if (y < 0 || y >= img->height) return false;
  std::int32_t skip;
  ClipSpan(x, count, img->width, skip);
  return MoveLine(RawRow(img, y) + static_cast<std::int64_t>(x) * img->bytesPerPixel,
                  img->bytesPerPixel, img->bytesPerPixel,
                  buffer + BufferOffset(skip, selector, img->bytesPerPixel, false), count, selector,
                  get, false);
}

bool Column(const GImage* img, std::int32_t x, std::int32_t y, std::uint8_t* buffer,
            std::int32_t count, std::int32_t selector, bool get) {
  if (!img || !img->pixels || !buffer || !KnownSelector(selector)) return false;
  if (x < 0 || x >= img->width) return false;
  std::int32_t skip;
  ClipSpan(y, count, img->height, skip);
  return MoveLine(RawRow(img, y) + static_cast<std::int64_t>(x) * img->bytesPerPixel, img->rowBytes,
                  img->bytesPerPixel,
                  buffer + BufferOffset(skip, selector, img->bytesPerPixel, true), count, selector,
                  get, true);
}

bool Whole(const GImage* img) {
  return img && img->pixels && (img->bytesPerPixel == 4 || img->bytesPerPixel == 1);
}

}  // namespace

bool GImage::GetRowBytes(const GImage* image, std::int32_t x, std::int32_t y, std::uint8_t* buffer,
                         std::int32_t count) {
  return Row(image, x, y, buffer, count, 16, true);
}
bool GImage::GetColumnBytes(const GImage* image, std::int32_t x, std::int32_t y,
                            std::uint8_t* buffer, std::int32_t count) {
  if (!image || !image->pixels || !buffer || x < 0 || x >= image->width) return false;
  std::int32_t skip;
  ClipSpan(y, count, image->height, skip);
  std::uint8_t* out = buffer + static_cast<std::int64_t>(skip) * image->bytesPerPixel;
  for (std::int32_t i = 0; i < count; ++i) {
    std::memcpy(out + static_cast<std::int64_t>(i) * image->bytesPerPixel,
                RawRow(image, y + i) + static_cast<std::int64_t>(x) * image->bytesPerPixel,
                static_cast<std::size_t>(image->bytesPerPixel));
  }
  return true;
}
bool GImage::GetRowChannel(const GImage* image, std::int32_t x, std::int32_t y,
                           std::uint8_t* buffer, std::int32_t count, std::int32_t selector) {
  return Row(image, x, y, buffer, count, selector, true);
}
bool GImage::SetRowChannel(GImage* image, std::int32_t x, std::int32_t y,
                           const std::uint8_t* buffer, std::int32_t count, std::int32_t selector) {
  return Row(image, x, y, const_cast<std::uint8_t*>(buffer), count, selector, false);
}
bool GImage::GetColumnChannel(const GImage* image, std::int32_t x, std::int32_t y,
                              std::uint8_t* buffer, std::int32_t count, std::int32_t selector) {
  return Column(image, x, y, buffer, count, selector, true);
}
bool GImage::SetColumnChannel(GImage* image, std::int32_t x, std::int32_t y,
                              const std::uint8_t* buffer, std::int32_t count,
                              std::int32_t selector) {
  return Column(image, x, y, const_cast<std::uint8_t*>(buffer), count, selector, false);
}

void GImage::FlipHorizontal(GImage* image) {
  if (!Whole(image)) return;
  const std::int32_t bpp = image->bytesPerPixel;
  for (std::int32_t y = 0; y < image->height; ++y) {
    std::uint8_t* row = RawRow(image, y);
    for (std::int32_t a = 0, b = image->width - 1; a < b; ++a, --b) {
      std::swap_ranges(row + a * bpp, row + (a + 1) * bpp, row + b * bpp);
    }
  }
}

void GImage::FlipVertical(GImage* image) {
  if (!Whole(image)) return;
  const auto w = static_cast<std::size_t>(image->width) * image->bytesPerPixel;
  for (std::int32_t i = 0; i < image->height / 2; ++i) {
    std::swap_ranges(RawRow(image, i), RawRow(image, i) + w, RawRow(image, image->height - 1 - i));
  }
}

bool GImage::Rotate(GImage* image, GFloat32 angle, bool inPlace) {
  if (!Whole(image)) return false;
  if (std::fabs(angle) < 1e-10f || angle == 6.2831855f) return true;
  const std::int32_t W = image->width, H = image->height, bpp = image->bytesPerPixel;
  int turn = 0;
  if (angle == 1.5707964f) turn = 1;
  if (angle == 3.1415927f) turn = 2;
  if (angle == 4.712389f) turn = 3;
  if (turn == 0 && bpp != 4) return false;  // sampled rotation is for colour images
  // A quarter turn in place must keep the buffer's shape exactly.
  if (inPlace && (turn == 1 || turn == 3) && (W != H || image->rowPadding != 0)) return false;
  std::int32_t nw = W, nh = H;
  if (!inPlace && (turn == 1 || turn == 3)) std::swap(nw, nh);
  if (!inPlace && turn == 0) {
    const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
    nw = static_cast<std::int32_t>(std::ceil(W * c + H * s)) + 4;
    nh = static_cast<std::int32_t>(std::ceil(W * s + H * c)) + 4;
  }
  GRP<GImage> out = CreateBlank(nw, nh, image->format);
  if (!out) return false;
  auto src = [&](std::int32_t x, std::int32_t y) {
    return RawRow(image, y) + static_cast<std::int64_t>(x) * bpp;
  };
  auto dst = [&](std::int32_t x, std::int32_t y) {
    return RawRow(out.get(), y) + static_cast<std::int64_t>(x) * bpp;
  };
  if (turn != 0) {
    for (std::int32_t y = 0; y < H; ++y) {
      for (std::int32_t x = 0; x < W; ++x) {
        std::int32_t tx = x, ty = y;
        if (turn == 1) tx = H - 1 - y, ty = x;
        if (turn == 2) tx = W - 1 - x, ty = H - 1 - y;
        if (turn == 3) tx = y, ty = W - 1 - x;
        std::memcpy(dst(tx, ty), src(x, y), static_cast<std::size_t>(bpp));
      }
    }
  } else {
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double cx = W / 2.0, cy = H / 2.0;
    const double ox = nw / 2.0, oy = nh / 2.0;  // the content centred in a larger image
    const GColor key = image->Tint();
    for (std::int32_t y = 0; y < nh; ++y) {
      for (std::int32_t x = 0; x < nw; ++x) {
        // The inverse rotation about the centre.
        const double dx = x - ox, dy = y - oy;
        const double px = cx + dx * ca + dy * sa;
        const double py = cy - dx * sa + dy * ca;
        const auto sx = static_cast<std::int32_t>(std::floor(px));
        const auto sy = static_cast<std::int32_t>(std::floor(py));
        std::uint8_t* d = dst(x, y);
        if (sx < 0 || sy < 0 || sx >= W || sy >= H || src(sx, sy)[0] == 0) {
          d[0] = 0;
          d[1] = key.red;
          d[2] = key.green;
          d[3] = key.blue;
          continue;
        }
        const double fx = px - sx - 0.5, fy = py - sy - 0.5;
        const double ax = std::fabs(fx), ay = std::fabs(fy);
        const std::int32_t nx = fx >= 0 ? sx + 1 : sx - 1;
        const std::int32_t ny = fy >= 0 ? sy + 1 : sy - 1;
        const bool hx = nx >= 0 && nx < W, hy = ny >= 0 && ny < H;
        const double wh = hx ? 0.7 * ax * (1 - ay) : 0;
        const double wv = hy ? 0.7 * ay * (1 - ax) : 0;
        const double wd = (hx && hy) ? 0.7 * ax * ay : 0;
        const double wc = 1 - wh - wv - wd;
        for (int k = 0; k < 4; ++k) {
          double v = wc * src(sx, sy)[k];
          if (hx) v += wh * src(nx, sy)[k];
          if (hy) v += wv * src(sx, ny)[k];
          if (hx && hy) v += wd * src(nx, ny)[k];
          d[k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
        }
      }
    }
  }
  if (inPlace) {
    std::memcpy(image->pixels, out->pixels, std::min(image->byteSize, out->byteSize));
  } else {
    image->Assign(out);
  }
  return true;
}

void GImage::MakeGray(GImage* image) {
  if (!Whole(image) || image->bytesPerPixel != 4) return;
  for (std::int32_t y = 0; y < image->height; ++y) {
    std::uint8_t* p = RawRow(image, y);
    for (std::int32_t x = 0; x < image->width; ++x, p += 4) {
      const auto l =
          static_cast<std::uint8_t>(GColor::GetLuminance(GColor(p[0], p[1], p[2], p[3])));
      p[1] = p[2] = p[3] = l;
    }
  }
}

GFloat32 GImage::ScaleAlpha(GImage* image, GFloat32 factor) {
  factor = std::clamp(factor, 0.0f, 1.0f);
  if (!(factor >= 0.0f)) factor = 0.0f;  // NaN
  if (!Whole(image) || image->bytesPerPixel != 4) return factor;
  for (std::int32_t y = 0; y < image->height; ++y) {
    std::uint8_t* p = RawRow(image, y);
    for (std::int32_t x = 0; x < image->width; ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(p[0] * factor);
    }
  }
  return factor;
}

void GImage::ApplyToneTable(GImage* image, const std::uint8_t* table) {
  if (!table || !Whole(image) || image->bytesPerPixel != 4) return;
  const GColor key = image->Tint();
  for (std::int32_t y = 0; y < image->height; ++y) {
    std::uint8_t* p = RawRow(image, y);
    for (std::int32_t x = 0; x < image->width; ++x, p += 4) {
      if (p[1] == key.red && p[2] == key.green && p[3] == key.blue) continue;
      p[1] = table[p[1]];
      p[2] = table[p[2]];
      p[3] = table[p[3]];
    }
  }
}

void GImage::SetToneTable(const std::uint8_t* table) {
  if (!table) return;
  // The process's one tone table, which decoded pictures are looked up in.
  std::copy(table, table + 256, ImageChannelTable().begin());
}

namespace {

void ApplyCurve(GImage* image, GFloat32 parameter, GFloat32 (*curve)(GFloat32, GFloat32)) {
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    const double v = std::floor(255.0 * curve(parameter, static_cast<GFloat32>(i / 255.0)) + 0.5);
    table[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  GImage::ApplyToneTable(image, table);
}

}  // namespace

void GImage::AdjustBias(GImage* image, GFloat32 parameter) {
  ApplyCurve(image, parameter, Bias);
}
void GImage::AdjustGain(GImage* image, GFloat32 parameter) {
  ApplyCurve(image, parameter, Gain);
}
void GImage::AdjustGainClamped(GImage* image, GFloat32 parameter) {
  ApplyCurve(image, std::clamp(parameter, -1.0f, 1.0f), Gain);
}

void GImage::Blur(GImage* image, GFloat32 radius, std::int32_t selector) {
  if (!Whole(image) || !(radius > 0.0f)) return;
  const std::int32_t bpp = image->bytesPerPixel;
  std::vector<std::int32_t> channels;
  if (bpp == 4) {
    if (ChannelByte(selector) >= 0) channels = {selector};
    if (selector == 7) channels = {1, 2, 4};
    if (selector == 15) channels = {8, 1, 2, 4};
  } else if (selector == 15 || selector == 16) {
    channels = {16};
  }
  if (channels.empty()) return;
  // Beyond the larger side every value is already spread over the line.
  const std::int32_t longest = std::max(image->width, image->height);
  radius = std::min(radius, static_cast<GFloat32>(std::max(longest, 1)));
  const auto half = static_cast<std::int32_t>(std::ceil(radius));
  std::vector<std::int64_t> taps(static_cast<std::size_t>(2 * half + 1));
  std::int64_t total = 0;
  for (std::int32_t i = -half; i <= half; ++i) {
    const std::int64_t t =
        i == 0 ? 255
               : static_cast<std::int64_t>(255.0 * std::exp(-(double(i) * i) * std::log(255.0) /
                                                            (double(radius) * radius)));
    taps[static_cast<std::size_t>(i + half)] = t;
    total += t;
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(longest));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(longest));
  auto filter = [&](std::int32_t n) {
    for (std::int32_t p = 0; p < n; ++p) {
      std::int64_t sum = 0;
      for (std::int32_t k = -half; k <= half; ++k) {
        const std::int32_t q = std::clamp(p + k, 0, n - 1);
        sum += taps[static_cast<std::size_t>(k + half)] * line[static_cast<std::size_t>(q)];
      }
      out[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(sum / total);
    }
  };
  for (std::int32_t ch : channels) {
    for (std::int32_t x = 0; x < image->width; ++x) {
      GetColumnChannel(image, x, 0, line.data(), image->height, ch);
      filter(image->height);
      SetColumnChannel(image, x, 0, out.data(), image->height, ch);
    }
    for (std::int32_t y = 0; y < image->height; ++y) {
      GetRowChannel(image, 0, y, line.data(), image->width, ch);
      filter(image->width);
      SetRowChannel(image, 0, y, out.data(), image->width, ch);
    }
  }
}

}  // namespace pdx::guikit
