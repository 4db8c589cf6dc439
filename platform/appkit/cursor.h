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
  // The system's cursor of a theme-cursor number (0 arrow, 1 copy arrow,
  // 4 I-beam, 5 cross, 8 closed hand, 9 open hand, 10 pointing hand,
  // 14 spinning, 18 not allowed, ...); nullopt for a number out of range.
  static std::optional<Cursor> Theme(int theme_cursor);
  Qt::CursorShape Shape() const { return cursor_.shape(); }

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
