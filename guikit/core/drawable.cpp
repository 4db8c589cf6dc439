#include "core/drawable.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/port.h"
#include "core/stream.h"

namespace pdx::guikit {
namespace {

SInt32 Trunc(GFloat32 v) {
  return static_cast<SInt32>(v);
}

}  // namespace

GDrawable::GDrawable() : localBounds(kEmptyDrawableRect), deviceBounds(kEmptyDrawableRect) {
  ResetStyle();
  flags |= kBoundsDirty;
}

GDrawable::GDrawable(const GDrawable& o)
    : GDrawStyle(o),
      flags(o.flags),
      localBounds(kEmptyDrawableRect),
      deviceBounds(kEmptyDrawableRect),
      transform(o.transform),
      inverse(o.inverse) {}

void GDrawable::ResetStyle() {
  GStrokeStyle::Assign(DefaultStrokeStyle());
  GFillStyle::Assign(DefaultFillStyle());
  GFontStyle::Assign(DefaultFontStyle());
  flags = kBoundsDirty;
  target = nullptr;
  currentPort = nullptr;
}

void GDrawable::SetDefaultStyle() {
  GStrokeStyle::Assign(DefaultStrokeStyle());
  GFillStyle::Assign(DefaultFillStyle());
  GFontStyle::Assign(DefaultFontStyle());
  flags |= kBoundsDirty;
}

void GDrawable::CopyStyle(const GDrawStyle& s) {
  GStrokeStyle::Assign(s.Stroke());
  GFillStyle::Assign(s.Fill());
  GFontStyle::Assign(s.Font());
  flags |= kBoundsDirty;
}

void GDrawable::SetPosition(GGeoPoint<GFloat32> p) {
  SetPositionHook(p);
  UpdateBounds();
}

void GDrawable::SetPosition(GGeoPoint<SInt32> p) {
  SetPositionHook(GGeoPoint<GFloat32>(static_cast<GFloat32>(p.x), static_cast<GFloat32>(p.y)));
  UpdateBounds();
}

void GDrawable::MoveBy(GGeoPoint<GFloat32> d) {
  SetPositionHook(GetPosition() + d);
  UpdateBounds();
}

void GDrawable::MoveBy(GGeoPoint<SInt32> d) {
  MoveBy(GGeoPoint<GFloat32>(static_cast<GFloat32>(d.x), static_cast<GFloat32>(d.y)));
}

void GDrawable::MoveBy(GFloat32 dx, GFloat32 dy) {
  MoveBy(GGeoPoint<GFloat32>(dx, dy));
  UpdateBounds();
}

void GDrawable::UpdateBounds() {
  ComputeLocalBounds();
  const GGeoRect<GFloat32>& l = localBounds;
  const GGeoPoint<GFloat32> first = TransformPoint(transform, GGeoPoint<GFloat32>(l.left, l.top));
  deviceBounds = {first.x, first.y, first.x, first.y};
  for (auto c : {GGeoPoint<GFloat32>(l.right, l.top), GGeoPoint<GFloat32>(l.right, l.bottom),
                 GGeoPoint<GFloat32>(l.left, l.bottom)}) {
    const GGeoPoint<GFloat32> p = TransformPoint(transform, c);
    deviceBounds.left = std::min(deviceBounds.left, p.x);
    deviceBounds.top = std::min(deviceBounds.top, p.y);
    deviceBounds.right = std::max(deviceBounds.right, p.x);
    deviceBounds.bottom = std::max(deviceBounds.bottom, p.y);
  }
  flags &= ~kBoundsDirty;
}

const GGeoRect<GFloat32>& GDrawable::GetDeviceBounds() {
  UpdateIfDirty();
  return deviceBounds;
}

const GGeoRect<GFloat32>& GDrawable::GetLocalBounds() {
  UpdateIfDirty();
  return localBounds;
}

GGeoPoint<GFloat32> GDrawable::GetPosition() {
  UpdateIfDirty();
  return {localBounds.left, localBounds.top};
}

bool GDrawable::Contains(GGeoPoint<GFloat32> p) {
  UpdateIfDirty();
  return localBounds.left <= p.x && p.x < localBounds.right && localBounds.top <= p.y &&
         p.y < localBounds.bottom;
}

std::int32_t GDrawable::ClipToLocalBounds(GGeoRect<GFloat32>& r) {
  UpdateIfDirty();
  return GGeoRect<GFloat32>::GetIntersection(r, localBounds, r) ? 1 : 0;
}

std::int32_t GDrawable::ClipToDeviceBounds(GGeoRect<GFloat32>& r) {
  UpdateIfDirty();
  GGeoRect<GFloat32> box = kEmptyDrawableRect;
  const GGeoRect<GFloat32>& l = localBounds;
  for (auto c : {GGeoPoint<GFloat32>(l.left, l.top), GGeoPoint<GFloat32>(l.right, l.top),
                 GGeoPoint<GFloat32>(l.right, l.bottom), GGeoPoint<GFloat32>(l.left, l.bottom)}) {
    const GGeoPoint<GFloat32> p = TransformPoint(transform, c);
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  return GGeoRect<GFloat32>::GetIntersection(r, box, r) ? 1 : 0;
}

void GDrawable::ResetTransform(bool update) {
  transform.SetIdentity();
  inverse.SetIdentity();
  if (Dirty() || update) UpdateBounds();
}

void GDrawable::ConcatTransform(const GAffineTransform& m, bool update) {
  GAffineTransform product;
  GAffineTransform::Multiply(product, transform, m);
  transform = product;
  GAffineTransform::Invert(inverse, transform);
  if (Dirty() || update) UpdateBounds();
}

void GDrawable::DrawLineOnPort(GGeoPoint<GFloat32> p, GGeoPoint<GFloat32> q) {
  if (currentPort) {
    currentPort->DrawLine(TransformPoint(transform, p), TransformPoint(transform, q), false);
  }
}

std::int32_t GDrawable::BeginDraw(GPort* port) {
  if (!port) return 0;
  UpdateIfDirty();
  drawRect = {deviceBounds.left - 1, deviceBounds.top - 1, deviceBounds.right + 2,
              deviceBounds.bottom + 2};
  const GGeoRect<SInt32> area(Trunc(drawRect.left), Trunc(drawRect.top), Trunc(drawRect.right),
                              Trunc(drawRect.bottom));
  std::int32_t result = 1;
  if (fillMode != 0) {
    result = GFillStyle::blend.BeginPaint(area.left, area.top, area.right, area.bottom);
  }
  if (width != 0.0f) {
    result = GStrokeStyle::blend.BeginPaint(area.left, area.top, area.right, area.bottom);
  }
  if (GFillStyle::pattern && result != 0) result = GFillStyle::pattern->Prepare(area) ? 1 : 0;
  if (GStrokeStyle::pattern && result != 0) {
    result = GStrokeStyle::pattern->Prepare(area) ? 1 : 0;
  }
  port->style.GFillStyle::Assign(static_cast<const GFillStyle&>(*this));
  port->style.GStrokeStyle::Assign(static_cast<const GStrokeStyle&>(*this));
  port->style.GFontStyle::Assign(static_cast<const GFontStyle&>(*this));
  return result;
}

void GDrawable::EndDraw(GPort*) {
  const GGeoRect<SInt32> area(Trunc(drawRect.left), Trunc(drawRect.top), Trunc(drawRect.right),
                              Trunc(drawRect.bottom));
  if (fillMode != 0) GFillStyle::blend.EndPaint();
  if (width != 0.0f) GStrokeStyle::blend.EndPaint();
  if (GFillStyle::pattern) GFillStyle::pattern->Finish(area);
  if (GStrokeStyle::pattern) GStrokeStyle::pattern->Finish(area);
}

void GDrawable::Draw(GPort* port) {
  if (!BeginDraw(port)) return;
  currentPort = port;
  DrawBody(port);
  currentPort = nullptr;
  EndDraw(port);
}

void GDrawable::FillSpan(SInt32 x0, SInt32 x1, SInt32 y) {
  if (!currentPort) return;
  for (SInt32 x = x0; x <= x1; ++x) {
    const GColor c = GFillStyle::pattern ? GColor::FromWord(GFillStyle::pattern->ColourAt(x, y))
                                         : GFillStyle::color;
    currentPort->FillPixel(x, y, c);
  }
}

void GDrawable::FillSpanFromPattern(SInt32 x0, SInt32 x1, SInt32 y) {
  if (!currentPort || !GFillStyle::pattern) return;
  for (SInt32 x = x0; x <= x1; ++x) {
    currentPort->FillPixel(x, y, GColor::FromWord(GFillStyle::pattern->ColourAt(x, y)));
  }
}

void GDrawable::PlotPixel(SInt32 x, SInt32 y, SInt32 coverage) {
  if (!currentPort) return;
  GColor c;
  if (GFillStyle::pattern) {
    c = GColor::FromWord(GFillStyle::pattern->ColourAt(x, y));
    c.alpha = static_cast<UInt8>(coverage);
  } else {
    c = GFillStyle::color;
    c.alpha = static_cast<UInt8>(((c.alpha + 1) * coverage) >> 8);
  }
  currentPort->FillPixel(x, y, c);
}

void GDrawable::Write(GStream& s) const {
  GDrawStyle::Write(s);
  WriteRecordHeader(s, kTag, kVersion);
  WriteUInt32(s, flags);
  WriteFloatRect(s, localBounds);
  WriteFloatRect(s, deviceBounds);
  WriteMatrix(s, transform);
  WriteMatrix(s, inverse);
}

void GDrawable::Read(GStream& s) {
  ResetStyle();
  GDrawStyle::Read(s);
  GThrowIf(ReadRecordHeader(s, kTag) != kVersion);
  flags = ReadUInt32(s);
  ReadFloatRect(s, localBounds);
  ReadFloatRect(s, deviceBounds);
  ReadMatrix(s, transform);
  ReadMatrix(s, inverse);
  GThrowIfStreamFailed(s);
}

void GDrawableGroup::DrawBody(GPort* port) {
  for (GDrawable* d : children) {
    if (d) d->Draw(port);
  }
}

void GDrawableGroup::ComputeLocalBounds() {
  for (GDrawable* d : children) {
    if (d) d->UpdateBounds();
  }
}

}  // namespace pdx::guikit
