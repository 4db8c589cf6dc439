#include "core/layered_image.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/port.h"
#include "core/stream.h"

namespace pdx::guikit {

GImageLayer::GImageLayer(const GRP<GImage>& img) : image(img) {
  if (image) {
    rect = {0, 0, image->width, image->height};
    paint = image->Paint();
  }
}

void GImageLayer::Reset() {
  image = GRP<GImage>();
  rect = {0, 0, 0, 0};
  paint.kind = 2;
}

void GImageLayer::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, kVersion);
  WriteIntRect(s, rect);
  paint.Write(s);
  const std::uint8_t has = image ? 1 : 0;
  s.WriteInt(&has, 1);
  if (image) image->Write(s);
}

void GImageLayer::Read(GStream& s) {
  Reset();
  GThrowIf(ReadRecordHeader(s, kTag) != kVersion);
  ReadIntRect(s, rect);
  paint.Read(s);
  std::uint8_t has = 0;
  GThrowIf(!s.ReadExact(&has, 1));
  if (has == 1) {
    GRP<GImage> img = GImage::CreateBlank(1, 1, GImage::kARGB);
    GThrowIf(!img);
    img->Read(s);
    image = img;
  }
}

GLayeredImage::GLayeredImage(const GLayeredImage& o)
    : GDrawable(o), layers(o.layers), position(o.position) {}

GLayeredImage& GLayeredImage::operator=(const GLayeredImage& o) {
  if (this == &o) return *this;
  CopyStyle(o);
  flags = o.flags;
  localBounds = o.localBounds;
  deviceBounds = o.deviceBounds;
  transform = o.transform;
  inverse = o.inverse;
  layers = o.layers;
  position = o.position;
  return *this;
}

void GLayeredImage::SetPositionHook(GGeoPoint<GFloat32> p) {
  position = p;
  for (GImageLayer& l : layers) {
    if (l.image) l.image->SetPosition(p);
  }
}

void GLayeredImage::ComputeLocalBounds() {
  bool any = false;
  GGeoRect<SInt32> u{0, 0, 0, 0};
  for (const GImageLayer& l : layers) {
    GGeoRect<SInt32> r = l.rect;
    if (r.left == r.right || r.top == r.bottom) continue;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (!any) {
      u = r;
      any = true;
    } else {
      u.left = std::min(u.left, r.left);
      u.top = std::min(u.top, r.top);
      u.right = std::max(u.right, r.right);
      u.bottom = std::max(u.bottom, r.bottom);
    }
  }
  localBounds = {static_cast<GFloat32>(u.left), static_cast<GFloat32>(u.top),
                 static_cast<GFloat32>(u.right), static_cast<GFloat32>(u.bottom)};
  flags &= ~kBoundsDirty;
}

void GLayeredImage::DrawBody(GPort* port) {
  if (!port) return;
  GRP<GImage> copy = port->CopyToImage(GetLocalBounds());
  if (!copy) return;
  for (GImageLayer& l : layers) {
    if (!l.image) continue;
    l.image->MoveBy(position);
    l.image->DrawInto(copy);
    l.image->MoveBy(GGeoPoint<GFloat32>(-position.x, -position.y));
  }
  copy->Draw(port);
}

void GLayeredImage::Write(GStream& s) const {
  GDrawable::Write(s);
  WriteRecordHeader(s, kTag, kVersion);
  const auto count = static_cast<std::int32_t>(layers.size());
  s.WriteInt(&count, 4);
  for (const GImageLayer& l : layers) l.Write(s);
}

void GLayeredImage::Read(GStream& s) {
  GDrawable::Read(s);
  layers.clear();
  GThrowIf(ReadRecordHeader(s, kTag) != kVersion);
  std::int32_t count = 0;
  GThrowIf(!s.ReadInt(&count, 4));
  // Each layer record takes at least its header, rectangle and flag byte.
  constexpr std::uint32_t kLeastLayerBytes = 8 + 16 + 1;
  GThrowIf(count < 0 ||
           static_cast<std::uint32_t>(count) >
               (s.GetSize() - std::min(s.GetSize(), s.GetPosition())) / kLeastLayerBytes);
  for (std::int32_t i = 0; i < count; ++i) {
    GImageLayer l;
    l.Read(s);
    layers.push_back(std::move(l));
  }
  flags |= kBoundsDirty;
}

}  // namespace pdx::guikit
