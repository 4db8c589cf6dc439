// Filtered image resizing: a separable two-pass filter (rows into a
// temporary image, then columns into the result) with one of seven
// kernels; source pixels beyond the edges are mirrored and sums clamped.
#pragma once

#include <cstdint>

#include "core/image.h"

namespace pdx::guikit {

enum GResizeFilter : std::int32_t {
  kFilterHermite = 0,
  kFilterBox = 1,
  kFilterTriangle = 2,
  kFilterBell = 3,
  kFilterBSpline = 4,
  kFilterLanczos3 = 5,
  kFilterMitchell = 6,
};

// The kernel weight at t and its support (half width at scale 1).
float ResizeKernel(std::int32_t filterIndex, float t);
float ResizeKernelSupport(std::int32_t filterIndex);

// Resizes the image in place (it keeps its identity); nothing happens for
// a new width or height of 1 or less.
void ResizeImage(GImage* image, std::int32_t newWidth, std::int32_t newHeight,
                 std::int32_t filterIndex);
// Sizes are factor x size rounded up; a factor within 1e-10 of 0 does
// nothing.
void ScaleImage(GImage* image, double factor, std::int32_t filterIndex);

}  // namespace pdx::guikit
