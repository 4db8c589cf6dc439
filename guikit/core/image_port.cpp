#include "core/image_port.h"

#include <new>

#include "core/constants.h"
#include "core/drawable.h"
#include "core/image_transfer.h"
#include "core/type1_font.h"

namespace pdx::guikit {
namespace {

SInt32 Trunc(GFloat32 v) {
  return static_cast<SInt32>(v);
}

}  // namespace

GRP<GPort> GImagePort::Create(const GRP<GImage>& image) {
  try {
    auto* port = new (std::nothrow) GImagePort(image);
    if (!port) return {};
    GRP<GPort> held(port);
    port->SetOrigin(kZeroPoint);
    port->SetClip(image ? GGeoRect<GFloat32>(0, 0, static_cast<GFloat32>(image->width),
                                             static_cast<GFloat32>(image->height))
                        : GGeoRect<GFloat32>());
    GetRasterTables();
    return held;
  } catch (...) {
    return {};
  }
}

void GImagePort::CopyImageRect(GImage* source, SInt32 x, SInt32 y, SInt32 srcLeft, SInt32 srcTop,
                               SInt32 width, SInt32 height) {
  if (!image || !source || !source->blitter) return;
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  source->blitter->TransferBlock(image.get(), source, x + ox, y + oy, srcLeft, srcTop, width,
                                 height);
}

void GImagePort::DrawDrawable(GDrawable* drawable) {
  GImage* source = drawable ? drawable->AsImage() : nullptr;
  if (!image || !source) return;
  source->MoveBy(origin);
  source->DrawInto(image);
  source->MoveBy(GGeoPoint<GFloat32>(-origin.x, -origin.y));
}

GRP<GImage> GImagePort::CopyToImage(const GGeoRect<GFloat32>& r) {
  if (!image) return {};
  if (r.IsEmpty()) {
    GRP<GImage> copy = GImage::CreateBlank(image->width, image->height, image->format);
    if (copy) copy->Assign(image);
    return copy;
  }
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  GGeoRect<SInt32> ir(Trunc(r.left) + ox, Trunc(r.top) + oy, Trunc(r.right) + ox,
                      Trunc(r.bottom) + oy);
  GGeoRect<SInt32> cut;
  if (!GGeoRect<SInt32>::GetIntersection(ir, {0, 0, image->width, image->height}, cut)) return {};
  GRP<GImage> out = GImage::CreateBlank(cut.Width(), cut.Height(), image->format);
  if (!out) return {};
  const GGeoPoint<GFloat32> saved = image->GetPosition();
  image->SetPosition(
      GGeoPoint<GFloat32>(-static_cast<GFloat32>(cut.left), -static_cast<GFloat32>(cut.top)));
  image->DrawInto(out);
  image->SetPosition(saved);
  return out;
}

void GImagePort::FillPixel(SInt32 x, SInt32 y, GColor colour) {
  if (!image) return;
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  BlendPixelAt(image.get(), x + ox, y + oy, colour, style.Fill().blend);
}

void GImagePort::StrokePixel(SInt32 x, SInt32 y, GColor colour) {
  if (!image) return;
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  BlendPixelAt(image.get(), x + ox, y + oy, colour, style.Stroke().blend);
}

void GImagePort::DrawString(SInt32, SInt32, const char*) {
  // An image port has no text service of its own: outline and bitmap
  // fonts draw through its pixels instead.
}

void GImagePort::GetSize(GGeoPoint<GFloat32>& out) const {
  out = image ? GGeoPoint<GFloat32>(static_cast<GFloat32>(image->width),
                                    static_cast<GFloat32>(image->height))
              : GGeoPoint<GFloat32>();
}

bool GImagePort::GetPixel(SInt32 x, SInt32 y, GColor& out) const {
  if (!image) return false;
  SInt32 ox, oy;
  GetOriginInt(ox, oy);
  return image->GetPixel(x + ox, y + oy, out) != 0;
}

std::int32_t GImagePort::SetImage(const GRP<GImage>& source) {
  image = GRP<GImage>();
  image = GImage::CreateCompatible(source);
  if (!image) return 0;
  image->Assign(source);
  valid = 1;
  return 1;
}

GRP<GPort> GContextPort::Create(GDrawingContext* context, const GGeoRect<GFloat32>& rect) {
  try {
    auto* port = new (std::nothrow) GContextPort(context);
    if (!port) return {};
    GRP<GPort> held(port);
    port->SetOrigin({rect.left, rect.top});
    port->bounds = rect;
    port->SetClip(rect);
    GetRasterTables();
    return held;
  } catch (...) {
    return {};
  }
}

void GContextPort::CopyImageRect(GImage* source, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32) {
  // The platform image is asked for; nothing is drawn.
  if (source) source->GetPlatformImage();
}

void GContextPort::DrawDrawable(GDrawable* drawable) {
  GImage* source = drawable ? drawable->AsImage() : nullptr;
  if (!source || !context) return;
  const void* platformImage = source->GetPlatformImage();
  if (!platformImage) return;
  const GGeoPoint<GFloat32> pos = source->GetPosition();
  const GFloat32 x = static_cast<GFloat32>(Trunc(pos.x)) + origin.x;
  const GFloat32 y = static_cast<GFloat32>(Trunc(pos.y)) + origin.y;
  context->SetInterpolationQuality(0);
  context->DrawImage(
      {x, y, x + static_cast<GFloat32>(source->width), y + static_cast<GFloat32>(source->height)},
      platformImage);
}

void GContextPort::DrawString(SInt32 x, SInt32 y, const char* text) {
  if (!text || !*text) return;
  if (textRenderer) {
    textRenderer->DrawString(
        {static_cast<GFloat32>(x) + origin.x, static_cast<GFloat32>(y) + origin.y},
        ProgramTextToUtf8(text).c_str());
  }
}

void GContextPort::GetSize(GGeoPoint<GFloat32>& out) const {
  const GRP<GImage>& img = ContextPortSizeImage();
  out = img ? GGeoPoint<GFloat32>(static_cast<GFloat32>(img->width),
                                  static_cast<GFloat32>(img->height))
            : GGeoPoint<GFloat32>();
}

GRP<GImage>& ContextPortSizeImage() {
  static GRP<GImage> image;
  return image;
}

}  // namespace pdx::guikit
