#include "appkit/display.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <set>
#include <utility>

namespace pdx::appkit {

namespace {

// Screens get their number when first seen, and keep it while the program
// runs (a screen that comes back is a new screen to the window system).
std::vector<std::pair<QScreen*, std::uint32_t>>& Numbers() {
  static std::vector<std::pair<QScreen*, std::uint32_t>> numbers;
  return numbers;
}

std::uint32_t NumberOf(QScreen* screen) {
  auto& numbers = Numbers();
  for (const auto& [s, id] : numbers)
    if (s == screen) return id;
  static std::uint32_t next = 1;
  numbers.emplace_back(screen, next);
  return next++;
}

std::set<std::uint32_t>& Captured() {
  static std::set<std::uint32_t> captured;
  return captured;
}

std::vector<QScreen*> Screens() {
  std::vector<QScreen*> screens;
  if (!qGuiApp) return screens;
  QScreen* main = QGuiApplication::primaryScreen();
  if (main) screens.push_back(main);
  for (QScreen* s : QGuiApplication::screens())
    if (s != main) screens.push_back(s);
  return screens;
}

}  // namespace

std::vector<Display> Displays() {
  std::vector<Display> out;
  const std::vector<QScreen*> screens = Screens();
  if (screens.empty()) return out;
  const double main_height = screens.front()->geometry().height();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    QScreen* s = screens[i];
    const QRect g = s->geometry();
    Display d;
    d.id = NumberOf(s);
    d.index = static_cast<int>(i);
    // Qt's global coordinates run down from the main screen's top-left.
    d.frame = {{static_cast<double>(g.x()), main_height - (g.y() + g.height())},
               {static_cast<double>(g.width()), static_cast<double>(g.height())}};
    d.pixels_wide = static_cast<int>(g.width() * s->devicePixelRatio());
    d.pixels_high = static_cast<int>(g.height() * s->devicePixelRatio());
    d.refresh_rate = s->refreshRate();
    out.push_back(d);
  }
  return out;
}

std::optional<Display> DisplayWithID(std::uint32_t id) {
  for (const Display& d : Displays())
    if (d.id == id) return d;
  return std::nullopt;
}

std::uint32_t MainDisplayID() {
  const std::vector<QScreen*> screens = Screens();
  return screens.empty() ? 0 : NumberOf(screens.front());
}

std::uint32_t OpenGLDisplayMask(std::uint32_t id) {
  const auto d = DisplayWithID(id);
  return d && d->index < 32 ? 1u << d->index : 0u;
}

QScreen* ScreenOfDisplay(std::uint32_t id) {
  for (QScreen* s : Screens())
    if (NumberOf(s) == id) return s;
  return nullptr;
}

bool CaptureDisplay(std::uint32_t id) {
  if (!ScreenOfDisplay(id)) return false;
  Captured().insert(id);
  return true;
}

void ReleaseDisplay(std::uint32_t id) {
  Captured().erase(id);
}

bool IsDisplayCaptured(std::uint32_t id) {
  return Captured().count(id) != 0;
}

}  // namespace pdx::appkit
