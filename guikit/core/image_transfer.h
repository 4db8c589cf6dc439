// Image transfer: copying a block of one image into another under the
// source image's paint, clipped to the source and to the destination's clip
// rectangle, with row loops for colour, gray and tinted-mask sources; the
// pixel address rule and the single-pixel blend entry points on images.
#pragma once

#include <cstdint>

#include "core/color.h"
#include "core/geometry.h"
#include "core/paint.h"
#include "core/ref_counted.h"

namespace pdx::guikit {

class GImage;

// Address of pixel (x, y), counting rows from the bottom for images kept
// bottom-up; null outside the image.
std::uint8_t* PixelAddress(const GImage* image, std::int32_t x, std::int32_t y);
// One colour or gray value blended into one pixel of an image.
void BlendPixelAt(GImage* image, std::int32_t x, std::int32_t y, const GColor& colour,
                  GPaint& paint);
void BlendGrayPixelAt(GImage* image, std::int32_t x, std::int32_t y, std::uint8_t gray,
                      GPaint& paint);

// What one transfer works on: the two images, the paint, the first pixel of
// the first row and the row-to-row distance on each side, the clipped
// rectangles and the source's tint.
struct GTransferContext {
  GImage* dst = nullptr;
  GImage* src = nullptr;
  GPaint blend;
  std::uint8_t* dstPixel = nullptr;
  const std::uint8_t* srcPixel = nullptr;
  std::int64_t dstStep = 0;
  std::int64_t srcStep = 0;
  GGeoRect<SInt32> srcRect;
  GGeoRect<SInt32> dstRect;
  GColor tint;
};

class GImageTransfer : public GRefCounted {
 public:
  // Computes the clipped rectangles of the whole source at its position;
  // copies no pixels.
  virtual void TransferImage(GImage* dst, GImage* src);
  // A block of the rectangle's size from the source's top-left to (dx, dy).
  virtual void TransferRect(GImage* dst, GImage* src, std::int32_t dx, std::int32_t dy,
                            const GGeoRect<SInt32>& r);
  virtual void TransferBlock(GImage* dst, GImage* src, std::int32_t dx, std::int32_t dy,
                             std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h);

  // The last transfer's context (for inspection).
  const GTransferContext& LastContext() const { return context_; }

 private:
  bool Fill(GImage* dst, GImage* src, const GGeoRect<SInt32>& d, const GGeoRect<SInt32>& s);
  void Run();
  GTransferContext context_;
};

// Null when the allocation fails.
GRP<GImageTransfer> CreateImageTransfer();

// Nearest-neighbour stretch of the context's source rectangle onto its
// destination rectangle, pixel by pixel under its paint.
void StretchTransfer(GTransferContext& context);

}  // namespace pdx::guikit
