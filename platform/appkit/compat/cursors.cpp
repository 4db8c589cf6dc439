#include "appkit/compat/cursors.h"

#include "appkit/application.h"
#include "appkit/cursor.h"
#include "appkit/window.h"

namespace pdx {

namespace {
ThemeCursor g_current = 0;
}  // namespace

OSStatus SetThemeCursor(ThemeCursor number) {
  const auto cursor = appkit::Cursor::Theme(static_cast<int>(number));
  if (!cursor) return kThemeBadCursorIndexErr;
  g_current = number;
  if (appkit::Application* app = appkit::Application::Shared())
    for (appkit::Window* w : app->Windows()) cursor->SetOn(*w);
  return 0;
}

ThemeCursor CurrentThemeCursor() {
  return g_current;
}

}  // namespace pdx
