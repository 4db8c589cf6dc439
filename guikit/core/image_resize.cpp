#include "core/image_resize.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "core/image_transfer.h"
#include "core/paint.h"

namespace pdx::guikit {

namespace {

float Sinc(float x) {
  const float px = std::numbers::pi_v<float> * x;
  return px == 0.0f ? 1.0f : std::sin(px) / px;
}

struct Contribution {
  std::int32_t index;
  float weight;
};

struct ContributionList {
  std::int32_t count = 0;
  std::unique_ptr<Contribution[]> pairs;
};

// One list per destination index; false when memory runs out.
bool BuildLists(std::vector<ContributionList>& lists, std::int32_t newSize, std::int32_t oldSize,
                std::int32_t filterIndex) {
  const float support = ResizeKernelSupport(filterIndex);
  const float scale = static_cast<float>(newSize) / static_cast<float>(oldSize);
  const bool shrinking = scale < 1.0f;
  const float w = shrinking ? support / scale : support;
  const float fscale = shrinking ? 1.0f / scale : 1.0f;
  const auto room = static_cast<std::size_t>(static_cast<std::int32_t>(2 * w + 1) + 2);
  lists.clear();
  try {
    lists.resize(static_cast<std::size_t>(newSize));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int32_t i = 0; i < newSize; ++i) {
    ContributionList& list = lists[static_cast<std::size_t>(i)];
    list.pairs.reset(new (std::nothrow) Contribution[room]());
    if (!list.pairs) return false;
    const float centre = static_cast<float>(i) / scale;
    const auto first = static_cast<std::int32_t>(std::ceil(centre - w));
    const auto last = static_cast<std::int32_t>(std::floor(centre + w));
    for (std::int32_t j = first; j <= last && static_cast<std::size_t>(list.count) < room; ++j) {
      const float weight =
          shrinking ? ResizeKernel(filterIndex, (centre - static_cast<float>(j)) / fscale) / fscale
                    : ResizeKernel(filterIndex, centre - static_cast<float>(j));
      std::int32_t n = j;
      if (n < 0)
        n = -n;
      else if (n >= oldSize)
        n = 2 * oldSize - n - 1;
      n = std::clamp(n, 0, oldSize - 1);
      list.pairs[static_cast<std::size_t>(list.count++)] = {n, weight};
    }
  }
  return true;
}

std::uint8_t Clamp(float v) {
  if (v < 0.0f) return 0;
  if (v > 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

void WritePixel(GImage* image, std::int32_t x, std::int32_t y, const float* sum, int channels,
                GPaint& grayPaint, GPaint& colourPaint) {
  if (channels == 1) {
    BlendGrayPixelAt(image, x, y, Clamp(sum[0]), grayPaint);
  } else {
    const GColor c(Clamp(sum[0]), Clamp(sum[1]), Clamp(sum[2]), Clamp(sum[3]));
    BlendPixelAt(image, x, y, c, colourPaint);
  }
}

// One pass: `lines` lines of `length` source pixels become lines of
// lists.size() pixels. Horizontal passes read rows, vertical ones columns.
bool Pass(const GImage* from, GImage* to, const std::vector<ContributionList>& lists,
          std::int32_t lines, std::int32_t length, bool horizontal, GPaint& grayPaint,
          GPaint& colourPaint) {
  const int channels = from->format == GImage::kGray ? 1 : 4;
  std::unique_ptr<std::uint8_t[]> buffer(
      new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length) * channels]);
  if (!buffer) return false;
  for (std::int32_t line = 0; line < lines; ++line) {
    const bool ok = horizontal ? GImage::GetRowBytes(from, 0, line, buffer.get(), length)
                               : GImage::GetColumnBytes(from, line, 0, buffer.get(), length);
    if (!ok) continue;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      float sum[4] = {0, 0, 0, 0};
      const ContributionList& list = lists[i];
      for (std::int32_t k = 0; k < list.count; ++k) {
        const Contribution& c = list.pairs[static_cast<std::size_t>(k)];
        const std::uint8_t* p = buffer.get() + static_cast<std::size_t>(c.index) * channels;
        for (int ch = 0; ch < channels; ++ch) sum[ch] += static_cast<float>(p[ch]) * c.weight;
      }
      const auto at = static_cast<std::int32_t>(i);
      if (horizontal)
        WritePixel(to, at, line, sum, channels, grayPaint, colourPaint);
      else
        WritePixel(to, line, at, sum, channels, grayPaint, colourPaint);
    }
  }
  return true;
}

}  // namespace

float ResizeKernelSupport(std::int32_t filterIndex) {
  switch (filterIndex) {
    case kFilterHermite:
    case kFilterTriangle:
      return 1.0f;
    case kFilterBox:
      return 0.5f;
    case kFilterBell:
      return 1.5f;
    case kFilterBSpline:
      return 2.0f;
    case kFilterLanczos3:
      return 3.0f;
    default:
      return 2.0f;
  }
}

float ResizeKernel(std::int32_t filterIndex, float t) {
  const float a = std::fabs(t);
  switch (filterIndex) {
    case kFilterHermite:
      return a < 1.0f ? 2 * a * a * a - 3 * t * t + 1 : 0.0f;
    case kFilterBox:
      return (t > -0.5f && t <= 0.5f) ? 1.0f : 0.0f;
    case kFilterTriangle:
      return a < 1.0f ? 1.0f - a : 0.0f;
    case kFilterBell:
      if (a < 0.5f) return 0.75f - t * t;
      if (a < 1.5f) return 0.5f * (a - 1.5f) * (a - 1.5f);
      return 0.0f;
    case kFilterBSpline:
      if (a < 1.0f) return 0.5f * a * a * a - t * t + 2.0f / 3.0f;
      if (a < 2.0f) return (2 - a) * (2 - a) * (2 - a) / 6.0f;
      return 0.0f;
    case kFilterLanczos3:
      return a < 3.0f ? Sinc(a) * Sinc(a / 3.0f) : 0.0f;
    default: {
      // Mitchell-Netravali with B = C = 1/3.
      if (a < 1.0f) return (7 * a * a * a - 12 * t * t + 16.0f / 3.0f) / 6.0f;
      if (a < 2.0f) return (-7.0f / 3.0f * a * a * a + 12 * t * t - 20 * a + 32.0f / 3.0f) / 6.0f;
      return 0.0f;
    }
  }
}

void ResizeImage(GImage* image, std::int32_t newWidth, std::int32_t newHeight,
                 std::int32_t filterIndex) {
  if (!image || newWidth <= 1 || newHeight <= 1) return;
  GRP<GImage> dest = GImage::CreateBlank(newWidth, newHeight, image->format);
  if (!dest) return;
  if ((image->format == GImage::kGray || image->format == GImage::kARGB) && image->width > 0 &&
      image->height > 0 && image->pixels) {
    GRP<GImage> temp = GImage::CreateBlank(newWidth, image->height, image->format);
    GPaint& grayPaint = image->GFillStyle::blend;
    GPaint colourPaint;
    colourPaint.kind = 1;
    colourPaint.channels = 15;
    colourPaint.alpha = 255;
    std::vector<ContributionList> lists;
    if (temp && BuildLists(lists, newWidth, image->width, filterIndex) &&
        Pass(image, temp.get(), lists, image->height, image->width, true, grayPaint, colourPaint) &&
        BuildLists(lists, newHeight, temp->height, filterIndex)) {
      Pass(temp.get(), dest.get(), lists, newWidth, temp->height, false, grayPaint, colourPaint);
    }
  }
  image->Assign(dest);
}

void ScaleImage(GImage* image, double factor, std::int32_t filterIndex) {
  if (!image || std::fabs(factor) <= 1e-10) return;
  auto size = [factor](std::int32_t n) {
    const double p = factor * n;
    if (p < 0) return static_cast<std::int32_t>(p);
    return static_cast<std::int32_t>(std::ceil(std::min(p, 1e9)));
  };
  ResizeImage(image, size(image->width), size(image->height), filterIndex);
}

}  // namespace pdx::guikit
