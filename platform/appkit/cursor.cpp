#include "appkit/cursor.h"

#include <QPixmap>
#include <algorithm>

#include "appkit/window.h"
#include "graphics2d/image_bridge.h"

namespace pdx::appkit {

std::optional<Cursor> Cursor::FromImage(const graphics2d::ImageBytes& image, Point hot_spot) {
  auto q = graphics2d::ToWindowImage(image);
  if (!q) return std::nullopt;
  const int x = std::clamp(static_cast<int>(hot_spot.x), 0, image.width - 1);
  const int y = std::clamp(static_cast<int>(hot_spot.y), 0, image.height - 1);
  return Cursor(QCursor(QPixmap::fromImage(*q), x, y));
}

std::optional<Cursor> Cursor::Theme(int theme_cursor) {
  // By theme-cursor number, 0 to 22.
  static constexpr Qt::CursorShape kShapes[] = {
      Qt::ArrowCursor,          // 0 arrow
      Qt::DragCopyCursor,       // 1 copy arrow
      Qt::DragLinkCursor,       // 2 alias arrow
      Qt::ArrowCursor,          // 3 contextual-menu arrow
      Qt::IBeamCursor,          // 4 I-beam
      Qt::CrossCursor,          // 5 cross
      Qt::CrossCursor,          // 6 plus
      Qt::WaitCursor,           // 7 watch
      Qt::ClosedHandCursor,     // 8 closed hand
      Qt::OpenHandCursor,       // 9 open hand
      Qt::PointingHandCursor,   // 10 pointing hand
      Qt::PointingHandCursor,   // 11 counting-up hand
      Qt::PointingHandCursor,   // 12 counting-down hand
      Qt::PointingHandCursor,   // 13 counting up and down
      Qt::BusyCursor,           // 14 spinning
      Qt::SizeHorCursor,        // 15 resize left
      Qt::SizeHorCursor,        // 16 resize right
      Qt::SplitHCursor,         // 17 resize left and right
      Qt::ForbiddenCursor,      // 18 not allowed
      Qt::SizeVerCursor,        // 19 resize up
      Qt::SizeVerCursor,        // 20 resize down
      Qt::SplitVCursor,         // 21 resize up and down
      Qt::ArrowCursor,          // 22 poof
  };
  if (theme_cursor < 0 || theme_cursor >= static_cast<int>(std::size(kShapes))) return std::nullopt;
  return Cursor(QCursor(kShapes[theme_cursor]));
}

void Cursor::SetOn(Window& window) const {
  window.Host().setCursor(cursor_);
}

}  // namespace pdx::appkit
