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

void Cursor::SetOn(Window& window) const {
  window.Host().setCursor(cursor_);
}

}  // namespace pdx::appkit
