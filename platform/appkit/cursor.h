// Cursors made from framework images (A,R,G,B straight alpha, rows
// bottom-up) with a hot spot counted from the image's top-left, as the
// editors give them. Views set them on their window.
#pragma once

#include <QCursor>
#include <optional>

#include "appkit/event.h"
#include "graphics2d/image.h"

namespace pdx::appkit {

class Window;

class Cursor {
 public:
  // Nullopt when the bridge refuses the image; the hot spot is clamped
  // into the image.
  static std::optional<Cursor> FromImage(const graphics2d::ImageBytes& image, Point hot_spot);
  static Cursor Arrow() { return Cursor(QCursor(Qt::ArrowCursor)); }

  const QCursor& Native() const { return cursor_; }
  Point HotSpot() const {
    return {static_cast<double>(cursor_.hotSpot().x()), static_cast<double>(cursor_.hotSpot().y())};
  }
  // Shows this cursor while the pointer is over `window`.
  void SetOn(Window& window) const;

 private:
  explicit Cursor(QCursor cursor) : cursor_(std::move(cursor)) {}
  QCursor cursor_;
};

}  // namespace pdx::appkit
