// GImageFilter: the base of whole-image filters. It holds a target image and
// up to two sources, makes the target when it is missing and dispatches to
// one of three apply operations by how many sources it has.
// GColorAdjustFilter shifts hue, saturation and lightness: the image code
// makes coloured variants of interface images with it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/image.h"
#include "core/paint.h"

namespace pdx::guikit {

class GImageFilter {
 public:
  GImageFilter() = default;
  GImageFilter(const GImageFilter&) = delete;
  GImageFilter& operator=(const GImageFilter&) = delete;
  virtual ~GImageFilter();

  virtual GRP<GImage> MakeTarget(std::int32_t w, std::int32_t h, std::int32_t format);
  virtual std::int32_t ApplyInPlace() { return 0; }
  virtual std::int32_t ApplyInto() { return 0; }
  virtual std::int32_t ApplyCombined() { return 0; }

  // With a source set, the caller's reference is replaced by a fresh image of
  // the source's size first; the target becomes what the reference holds.
  void SetTarget(GRP<GImage>& image);
  std::int32_t Run();
  // A line buffer (0 target, 1 source, 2 second source) sized to the
  // target's row; with y >= 0 filled from that row of the image.
  std::uint8_t* GetRow(int which, std::int32_t y);

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t targetRowBytes = 0;
  std::int32_t sourceRowBytes = 0;
  std::int32_t source2RowBytes = 0;
  GRP<GImage> target;
  GRP<GImage> source;
  GRP<GImage> source2;
  std::unique_ptr<std::uint8_t[]> rowBuffer[3];
  GPaint paint;
};

// The filter's MakeTarget with the image's size and format.
GRP<GImage> MakeFilterTarget(GImageFilter& filter, const GImage& image);

class GColorAdjustFilter : public GImageFilter {
 public:
  GColorAdjustFilter(std::int32_t hue, std::int32_t saturationPct, std::int32_t lightness)
      : hueShift(hue), saturationPercent(saturationPct), lightnessShift(lightness) {}
  // Always four-byte pixels, whatever format is asked.
  GRP<GImage> MakeTarget(std::int32_t w, std::int32_t h, std::int32_t format) override;
  std::int32_t ApplyInPlace() override;
  std::int32_t ApplyInto() override;
  GColor Adjust(const GColor& c) const;

  std::int32_t hueShift = 0;
  std::int32_t saturationPercent = 0;
  std::int32_t lightnessShift = 0;
};

}  // namespace pdx::guikit
