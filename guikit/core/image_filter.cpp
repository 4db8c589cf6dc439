#include "core/image_filter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pdx::guikit {

GImageFilter::~GImageFilter() {
  paint.callback = nullptr;
  paint.callbackData = 0;
  source2 = GRP<GImage>();
  source = GRP<GImage>();
  target = GRP<GImage>();
}

GRP<GImage> GImageFilter::MakeTarget(std::int32_t w, std::int32_t h, std::int32_t format) {
  return GImage::CreateBlank(w, h, format);
}

GRP<GImage> MakeFilterTarget(GImageFilter& filter, const GImage& image) {
  return filter.MakeTarget(image.width, image.height, image.format);
}

void GImageFilter::SetTarget(GRP<GImage>& image) {
  if (source) image = MakeFilterTarget(*this, *source);
  target = image;
}

std::uint8_t* GImageFilter::GetRow(int which, std::int32_t y) {
  if (which < 0 || which > 2 || !target) return nullptr;
  std::unique_ptr<std::uint8_t[]>& buf = rowBuffer[which];
  if (!buf) {
    const std::int64_t size = std::int64_t{target->width} * target->bytesPerPixel;
    buf.reset(new (std::nothrow)
                  std::uint8_t[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))]);
    if (!buf) return nullptr;
  }
  if (y < 0) return buf.get();
  const GImage* img = which == 0 ? target.get() : which == 1 ? source.get() : source2.get();
  // The buffer holds the target's row: a wider image is read only so far.
  if (!img || img->bytesPerPixel != target->bytesPerPixel) return nullptr;
  const std::int32_t count = std::min(width > 0 ? width : target->width, target->width);
  return GImage::GetRowBytes(img, 0, y, buf.get(), count) ? buf.get() : nullptr;
}

std::int32_t GImageFilter::Run() {
  if (!target) {
    if (!source) return 0;
    target = MakeFilterTarget(*this, *source);
    if (!target) return 0;
  }
  width = target->width;
  height = target->height;
  targetRowBytes = target->rowBytes;
  if (source && source2) {
    sourceRowBytes = source->rowBytes;
    source2RowBytes = source2->rowBytes;
    for (int i = 0; i < 3; ++i) {
      if (!GetRow(i, -1)) return 0;
    }
    return ApplyCombined();
  }
  source2RowBytes = 0;
  if (source) {
    sourceRowBytes = source->rowBytes;
    return ApplyInto();
  }
  sourceRowBytes = 0;
  return ApplyInPlace();
}

GRP<GImage> GColorAdjustFilter::MakeTarget(std::int32_t w, std::int32_t h, std::int32_t) {
  return GImage::CreateBlank(w, h, GImage::kARGB);
}

GColor GColorAdjustFilter::Adjust(const GColor& c) const {
  std::int32_t h, s, l;
  GColor::GetHSL(c, h, s, l);
  h += hueShift;
  l = std::clamp(l + lightnessShift, 0, 255);
  if (saturationPercent != 0) {
    s += static_cast<std::int32_t>(std::floor(s * saturationPercent / 100.0 + 0.5));
    s = std::clamp(s, 0, 255);
  }
  GColor out = c;
  GColor::SetHSL(h, s, l, out);
  return out;
}

std::int32_t GColorAdjustFilter::ApplyInPlace() {
  if (!target || target->format != GImage::kARGB || !target->pixels) return 0;
  for (std::int32_t y = 0; y < target->height; ++y) {
    std::uint8_t* p = target->pixels + std::int64_t{y} * target->rowBytes;
    for (std::int32_t x = 0; x < target->width; ++x, p += 4) {
      const GColor c = Adjust(GColor(p[0], p[1], p[2], p[3]));
      p[1] = c.red;
      p[2] = c.green;
      p[3] = c.blue;
    }
  }
  return 1;
}

std::int32_t GColorAdjustFilter::ApplyInto() {
  if (!source || source->format != GImage::kARGB || !source->pixels || !target || !target->pixels ||
      target->format != GImage::kARGB) {
    return 0;
  }
  const GColor key = source->Tint();
  // Only what both images hold is written.
  const std::int32_t w = std::min(source->width, target->width);
  const std::int32_t h = std::min(source->height, target->height);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = source->pixels + std::int64_t{y} * source->rowBytes;
    std::uint8_t* d = target->pixels + std::int64_t{y} * target->rowBytes;
    for (std::int32_t x = 0; x < w; ++x, s += 4, d += 4) {
      if (s[1] == key.red && s[2] == key.green && s[3] == key.blue) {
        d[0] = key.alpha;
        d[1] = key.red;
        d[2] = key.green;
        d[3] = key.blue;
        continue;
      }
      GColor c = Adjust(GColor(s[0], s[1], s[2], s[3]));
      if (c.red == key.red && c.green == key.green && c.blue == key.blue) {
        // Never the key colour: one step darker.
        c.red = static_cast<UInt8>(std::max(c.red - 1, 0));
        c.green = static_cast<UInt8>(std::max(c.green - 1, 0));
        c.blue = static_cast<UInt8>(std::max(c.blue - 1, 0));
      }
      d[0] = s[0];
      d[1] = c.red;
      d[2] = c.green;
      d[3] = c.blue;
    }
  }
  return 1;
}

}  // namespace pdx::guikit
