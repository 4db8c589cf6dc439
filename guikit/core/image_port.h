// The two port kinds: GImagePort draws into a framework image it holds;
// GContextPort draws into a platform drawing context through the small
// GDrawingContext interface, which the platform graphics layer implements
// (tests use a recording context).
#pragma once

#include <cstdint>

#include "core/image.h"
#include "core/port.h"

namespace pdx::guikit {

class GImagePort : public GPort {
 public:
  // Origin zero, clip the whole image, the rasteriser's tables built; null
  // when the port cannot be made.
  static GRP<GPort> Create(const GRP<GImage>& image);
  explicit GImagePort(const GRP<GImage>& img) : image(img) {}
  ~GImagePort() override = default;

  void CopyImageRect(GImage* source, SInt32 x, SInt32 y, SInt32 srcLeft, SInt32 srcTop,
                     SInt32 width, SInt32 height) override;
  void DrawDrawable(GDrawable* drawable) override;
  GRP<GImage> CopyToImage(const GGeoRect<GFloat32>& r) override;
  void FillPixel(SInt32 x, SInt32 y, GColor colour) override;
  void StrokePixel(SInt32 x, SInt32 y, GColor colour) override;
  void DrawString(SInt32 x, SInt32 y, const char* text) override;
  void GetSize(GGeoPoint<GFloat32>& out) const override;
  // The image's pixel at the port position; false without an image.
  virtual bool GetPixel(SInt32 x, SInt32 y, GColor& out) const;

  void ReleaseImage() { image = GRP<GImage>(); }
  std::int32_t SetImage(const GRP<GImage>& source);

  GRP<GImage> image;
  std::int32_t valid = 1;
};

// A platform drawing context: implemented by the platform graphics layer
// over its 2-D context; tests install a recording one.
class GDrawingContext {
 public:
  virtual ~GDrawingContext() = default;
  virtual void SetInterpolationQuality(std::int32_t quality) = 0;  // 0: none
  // Draws a platform image into the rectangle.
  virtual void DrawImage(const GGeoRect<GFloat32>& r, const void* platformImage) = 0;
};

// Draws text for a context port: made by the platform text layer. The text
// arrives as UTF-8, converted from the program's 8-bit set.
class GTextRenderer : public GRefCounted {
 public:
  virtual void DrawString(const GGeoPoint<GFloat32>& at, const char* utf8) = 0;
};

class GContextPort : public GPort {
 public:
  static GRP<GPort> Create(GDrawingContext* context, const GGeoRect<GFloat32>& rect);
  explicit GContextPort(GDrawingContext* c) : context(c) {}
  ~GContextPort() override = default;

  void CopyImageRect(GImage* source, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32) override;
  void DrawDrawable(GDrawable* drawable) override;
  GRP<GImage> CopyToImage(const GGeoRect<GFloat32>&) override { return {}; }
  void FillPixel(SInt32, SInt32, GColor) override {}
  void StrokePixel(SInt32, SInt32, GColor) override {}
  void DrawString(SInt32 x, SInt32 y, const char* text) override;
  void GetSize(GGeoPoint<GFloat32>& out) const override;
  std::int32_t SetOrigin(const GGeoPoint<GFloat32>& p) override {
    GPort::SetOrigin(p);
    return 1;
  }
  void ReservedPortHook1() override {}

  GDrawingContext* context = nullptr;  // not owned
  GRP<GTextRenderer> textRenderer;
  std::uint32_t word = 0;
};

// The image whose size a context port reports; nothing in the framework
// sets it.
GRP<GImage>& ContextPortSizeImage();

}  // namespace pdx::guikit
