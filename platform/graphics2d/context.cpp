#include "graphics2d/context.h"

#include <algorithm>
#include <iterator>

#include "graphics2d/image_bridge.h"

namespace pdx::graphics2d {

namespace {
QColor ToQColor(const Color& c) {
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}
QRectF ToQRect(const Rect& r) {
  return QRectF(r.x, r.y, r.width, r.height);
}
}  // namespace

Context::Context(QPaintDevice* device, int width, int height, bool flipped)
    : painter_(device), height_(height), flipped_(flipped) {
  (void)width;
  painter_.setRenderHint(QPainter::Antialiasing, true);
  if (!flipped_) {
    // Framework coordinates: y grows upward from the bottom edge.
    painter_.translate(0, height_);
    painter_.scale(1, -1);
  }
  painter_.setPen(QPen(Qt::black, 1));
  painter_.setBrush(fill_);
}

Context::~Context() {
  if (painter_.isActive()) painter_.end();
}

void Context::SaveGState() {
  painter_.save();
}
void Context::RestoreGState() {
  painter_.restore();
}
void Context::Translate(double dx, double dy) {
  painter_.translate(dx, dy);
}
void Context::Scale(double sx, double sy) {
  painter_.scale(sx, sy);
}
void Context::ClipToRect(const Rect& r) {
  painter_.setClipRect(ToQRect(r), Qt::IntersectClip);
}

void Context::SetFillColor(const Color& c) {
  fill_ = ToQColor(c);
  painter_.setBrush(fill_);
}
void Context::SetStrokeColor(const Color& c) {
  QPen pen = painter_.pen();
  pen.setColor(ToQColor(c));
  painter_.setPen(pen);
}
void Context::SetLineWidth(double width) {
  QPen pen = painter_.pen();
  pen.setWidthF(width);
  painter_.setPen(pen);
}
void Context::SetShouldAntialias(bool on) {
  painter_.setRenderHint(QPainter::Antialiasing, on);
}

void Context::FillRect(const Rect& r) {
  painter_.fillRect(ToQRect(r), painter_.brush());
}
void Context::StrokeRect(const Rect& r) {
  painter_.save();
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(ToQRect(r));
  painter_.restore();
}
void Context::FrameRect(const Rect& r, double width, CompositeOperation op) {
  if (width <= 0 || r.width <= 0 || r.height <= 0) return;
  static constexpr QPainter::CompositionMode kModes[] = {
      QPainter::CompositionMode_Clear,           QPainter::CompositionMode_Source,
      QPainter::CompositionMode_SourceOver,      QPainter::CompositionMode_SourceIn,
      QPainter::CompositionMode_SourceOut,       QPainter::CompositionMode_SourceAtop,
      QPainter::CompositionMode_DestinationOver, QPainter::CompositionMode_DestinationIn,
      QPainter::CompositionMode_DestinationOut,  QPainter::CompositionMode_DestinationAtop,
      QPainter::CompositionMode_Xor,             QPainter::CompositionMode_Darken,
      QPainter::CompositionMode_SourceOver,      QPainter::CompositionMode_Plus,
  };
  const auto index = static_cast<std::size_t>(op);
  const auto mode = painter_.compositionMode();
  painter_.setCompositionMode(index < std::size(kModes) ? kModes[index]
                                                        : QPainter::CompositionMode_SourceOver);
  const double w = std::min(width, r.width / 2), h = std::min(width, r.height / 2);
  // Four edges that do not overlap, so no pixel is combined twice.
  const Rect edges[] = {
      {r.x, r.y, r.width, h},                                  // bottom
      {r.x, r.y + r.height - h, r.width, h},                   // top
      {r.x, r.y + h, w, r.height - 2 * h},                     // left
      {r.x + r.width - w, r.y + h, w, r.height - 2 * h},       // right
  };
  for (const Rect& e : edges)
    if (e.width > 0 && e.height > 0) painter_.fillRect(ToQRect(e), fill_);
  painter_.setCompositionMode(mode);
}

void Context::ClearRect(const Rect& r) {
  const auto mode = painter_.compositionMode();
  painter_.setCompositionMode(QPainter::CompositionMode_Source);
  painter_.fillRect(ToQRect(r), Qt::transparent);
  painter_.setCompositionMode(mode);
}
void Context::StrokeLine(double x0, double y0, double x1, double y1) {
  painter_.drawLine(QPointF(x0, y0), QPointF(x1, y1));
}
void Context::FillPath(const QPainterPath& path) {
  painter_.fillPath(path, painter_.brush());
}

bool Context::DrawImage(const Rect& r, const ImageBytes& image) {
  auto q = ToWindowImage(image);
  if (!q) return false;
  painter_.save();
  if (!flipped_) {
    // Undo the y-up flip locally so the top-down QImage lands upright.
    painter_.translate(r.x, r.y + r.height);
    painter_.scale(1, -1);
    painter_.drawImage(QRectF(0, 0, r.width, r.height), *q);
  } else {
    painter_.drawImage(ToQRect(r), *q);
  }
  painter_.restore();
  return true;
}

BitmapContext::BitmapContext(int width, int height, bool flipped)
    : image_(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_ARGB32_Premultiplied) {
  image_.fill(Qt::transparent);
  context_ = std::make_unique<Context>(&image_, image_.width(), image_.height(), flipped);
}

const QImage& BitmapContext::Finish() {
  if (context_->Painter().isActive()) context_->Painter().end();
  return image_;
}

Image BitmapContext::MakeImage() {
  return FromQImage(Finish());
}

}  // namespace pdx::graphics2d
