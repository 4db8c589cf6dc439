// The cursor call the host binding calls by name, over appkit/cursor.h.
#pragma once

#include <cstdint>

namespace pdx {

using ThemeCursor = std::uint32_t;
using OSStatus = std::int32_t;
// The status of a theme-cursor number the system has no cursor for.
inline constexpr OSStatus kThemeBadCursorIndexErr = -30565;

// Shows the theme cursor over every window of the application (the cursor
// is the application's, not a view's). Unknown numbers change nothing.
OSStatus SetThemeCursor(ThemeCursor cursor);
// The number last set (tests; 0 before any).
ThemeCursor CurrentThemeCursor();

}  // namespace pdx
