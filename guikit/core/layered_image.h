// Layered images: a drawable holding an ordered list of image layers, each
// an image with its rectangle and paint, composited over a copy of the
// port's pixels; stored as "ILAY" with one "IINF" record per layer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/drawable.h"
#include "core/image.h"
#include "core/paint.h"

namespace pdx::guikit {

class GStream;

struct GImageLayer {
  static constexpr std::uint32_t kTag = 0x49494E46;  // "IINF"
  static constexpr std::int32_t kVersion = 4;

  GImageLayer() = default;
  // The image's rectangle (0, 0, width, height) and its own paint.
  explicit GImageLayer(const GRP<GImage>& image);
  // Releases the image, zeroes the rectangle, paint kind 2.
  void Reset();
  void Write(GStream& s) const;
  void Read(GStream& s);

  GGeoRect<SInt32> rect{0, 0, 0, 0};
  GPaint paint;
  GRP<GImage> image;
};

class GLayeredImage : public GDrawable {
 public:
  static constexpr std::uint32_t kTag = 0x494C4159;  // "ILAY"
  static constexpr std::int32_t kVersion = 1;

  GLayeredImage() { localBounds = {0, 0, 0, 0}; }
  GLayeredImage(const GLayeredImage& o);
  GLayeredImage& operator=(const GLayeredImage& o);

  void SetPositionHook(GGeoPoint<GFloat32> p) override;
  void DrawBody(GPort* port) override;
  void ComputeLocalBounds() override;

  void Write(GStream& s) const;
  void Read(GStream& s);

  std::vector<GImageLayer> layers;
  GGeoPoint<GFloat32> position{0, 0};
};

}  // namespace pdx::guikit
