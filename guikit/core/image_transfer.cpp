#include "core/image_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/image.h"
#include "core/pixel_blend.h"

namespace pdx::guikit {

std::uint8_t* PixelAddress(const GImage* image, std::int32_t x, std::int32_t y) {
  return image ? image->GetPixelAddress(x, y) : nullptr;
}

void BlendPixelAt(GImage* image, std::int32_t x, std::int32_t y, const GColor& colour,
                  GPaint& paint) {
  std::uint8_t* p = PixelAddress(image, x, y);
  if (!p) return;
  if (image->format == GImage::kARGB) {
    auto* px = reinterpret_cast<GColor*>(p);
    BlendPixel(paint, px, px, &colour, x, y);
  } else if (image->format == GImage::kGray) {
    BlendColorIntoGray(paint, p, p, &colour, x, y);
  }
}

void BlendGrayPixelAt(GImage* image, std::int32_t x, std::int32_t y, std::uint8_t gray,
                      GPaint& paint) {
  std::uint8_t* p = PixelAddress(image, x, y);
  if (!p) return;
  if (image->format == GImage::kGray) BlendGrayPixel(paint, p, p, &gray, x, y);
}

GRP<GImageTransfer> CreateImageTransfer() {
  return GRP<GImageTransfer>(new (std::nothrow) GImageTransfer);
}

void GImageTransfer::TransferImage(GImage* dst, GImage* src) {
  if (!dst || !src) return;
  GGeoRect<SInt32> s(0, 0, src->width, src->height);
  GGeoRect<SInt32> d;
  if (!GGeoRect<SInt32>::GetIntersection(s, dst->clipRect, d)) return;
  context_.srcRect = s;
  context_.dstRect = d;
}

bool GImageTransfer::Fill(GImage* dst, GImage* src, const GGeoRect<SInt32>& d,
                          const GGeoRect<SInt32>& s) {
  GTransferContext& c = context_;
  c.dst = dst;
  c.src = src;
  c.blend = src->Paint();
  c.dstPixel = PixelAddress(dst, d.left, d.top);
  c.srcPixel = PixelAddress(src, s.left, s.top);
  c.dstStep = dst->IsBottomUp() ? -std::int64_t{dst->rowBytes} : dst->rowBytes;
  c.srcStep = src->IsBottomUp() ? -std::int64_t{src->rowBytes} : src->rowBytes;
  c.srcRect = s;
  c.dstRect = d;
  c.tint = src->Tint();
  if (!c.dstPixel || !c.srcPixel) return false;
  // Both rectangles must lie inside their images: the row loops walk them
  // without further checks.
  auto inside = [](const GImage* img, const GGeoRect<SInt32>& r, std::int32_t w, std::int32_t h) {
    return r.left >= 0 && r.top >= 0 && std::int64_t{r.left} + w <= img->width &&
           std::int64_t{r.top} + h <= img->height;
  };
  const std::int32_t m = std::min(s.Width(), d.Width());
  const std::int32_t n = std::min(s.Height(), d.Height());
  return m > 0 && n > 0 && inside(src, s, m, n) && inside(dst, d, m, n);
}

void GImageTransfer::Run() {
  GTransferContext& c = context_;
  const std::int32_t m = std::min(c.srcRect.Width(), c.dstRect.Width());
  const std::int32_t n = std::min(c.srcRect.Height(), c.dstRect.Height());
  std::uint8_t* dp = c.dstPixel;
  const std::uint8_t* sp = c.srcPixel;
  std::int32_t y = c.dstRect.top;
  const int dstFormat = c.dst->format;
  const int srcFormat = c.src->format;
  if (c.src->mode == GImage::kMask && srcFormat == GImage::kGray) {
    if (dstFormat != GImage::kARGB) return;
    std::unique_ptr<GColor[]> work(new (std::nothrow) GColor[static_cast<std::size_t>(m)]);
    if (!work) return;
    std::fill_n(work.get(), m, c.tint);
    for (std::int32_t row = 0; row < n; ++row, dp += c.dstStep, sp += c.srcStep, ++y) {
      for (std::int32_t i = 0; i < m; ++i) {
        work[i].alpha = static_cast<std::uint8_t>(((c.tint.alpha + 1) * sp[i]) >> 8);
      }
      auto* out = reinterpret_cast<GColor*>(dp);
      BlendColorRow(c.blend, out, out, work.get(), m, y);
    }
    return;
  }
  for (std::int32_t row = 0; row < n; ++row, dp += c.dstStep, sp += c.srcStep, ++y) {
    if (srcFormat == GImage::kARGB && dstFormat == GImage::kARGB) {
      auto* out = reinterpret_cast<GColor*>(dp);
      BlendColorRow(c.blend, out, out, reinterpret_cast<const GColor*>(sp), m, y);
    } else if (srcFormat == GImage::kGray && dstFormat == GImage::kGray) {
      BlendGrayRow(c.blend, dp, dp, sp, m, y);
    } else if (srcFormat == GImage::kGray && dstFormat == GImage::kARGB) {
      auto* out = reinterpret_cast<GColor*>(dp);
      BlendGrayIntoColorRow(c.blend, out, out, sp, m, y);
    } else {
      return;
    }
  }
}

void GImageTransfer::TransferBlock(GImage* dst, GImage* src, std::int32_t dx, std::int32_t dy,
                                   std::int32_t sx, std::int32_t sy, std::int32_t w,
                                   std::int32_t h) {
  if (!dst || !src) return;
  GGeoRect<SInt32> s;
  if (!GGeoRect<SInt32>::GetIntersection(GGeoRect<SInt32>(sx, sy, sx + w, sy + h),
                                         {0, 0, src->width, src->height}, s)) {
    return;
  }
  GGeoRect<SInt32> d;
  if (!GGeoRect<SInt32>::GetIntersection(GGeoRect<SInt32>(dx, dy, dx + s.Width(), dy + s.Height()),
                                         dst->clipRect, d)) {
    return;
  }
  // The source used is the destination moved back by the offset: a source
  // origin before the image's start has no address and transfers nothing.
  const GGeoRect<SInt32> used(d.left + sx - dx, d.top + sy - dy, d.right + sx - dx,
                              d.bottom + sy - dy);
  if (Fill(dst, src, d, used)) Run();
}

void GImageTransfer::TransferRect(GImage* dst, GImage* src, std::int32_t dx, std::int32_t dy,
                                  const GGeoRect<SInt32>& r) {
  if (!dst || !src) return;
  GGeoRect<SInt32> d;
  if (!GGeoRect<SInt32>::GetIntersection(GGeoRect<SInt32>(dx, dy, dx + r.Width(), dy + r.Height()),
                                         dst->clipRect, d)) {
    return;
  }
  GGeoRect<SInt32> s(d.left - dx, d.top - dy, d.right - dx, d.bottom - dy);
  s.right = std::min(s.right, src->width);
  s.bottom = std::min(s.bottom, src->height);
  if (s.right <= s.left || s.bottom <= s.top) return;
  if (Fill(dst, src, d, s)) Run();
}

void StretchTransfer(GTransferContext& c) {
  if (!c.dst || !c.src || c.src->format != GImage::kARGB) return;
  const GGeoRect<SInt32>& s = c.srcRect;
  const GGeoRect<SInt32>& d = c.dstRect;
  const std::int32_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // Integer error terms step the source as the destination advances.
  std::int32_t sy = s.top;
  std::int32_t ey = 0;
  for (std::int32_t y = d.top; y < d.bottom; ++y) {
    std::int32_t sx = s.left;
    std::int32_t ex = 0;
    for (std::int32_t x = d.left; x < d.right; ++x) {
      if (const std::uint8_t* p = PixelAddress(c.src, sx, sy)) {
        const GColor colour(p[0], p[1], p[2], p[3]);
        BlendPixelAt(c.dst, x, y, colour, c.blend);
      }
      ex += 2 * sw;
      while (ex >= 2 * dw) {
        ex -= 2 * dw;
        ++sx;
      }
    }
    ey += 2 * sh;
    while (ey >= 2 * dh) {
      ey -= 2 * dh;
      ++sy;
    }
  }
}

}  // namespace pdx::guikit
