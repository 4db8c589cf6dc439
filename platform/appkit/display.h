// Displays: the screens the window system offers, main display first, with
// a number that stays the same for a screen while the program runs and an
// OpenGL display mask (one bit per display). Frames are in screen
// coordinates with the origin at the bottom-left of the main display.
// Capturing a display for the program alone has no meaning on the Linux
// desktops: it is recorded (so releasing and asking answer as expected)
// and the full-screen window does the rest. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "appkit/view.h"

class QScreen;

namespace pdx::appkit {

struct Display {
  std::uint32_t id = 0;
  int index = 0;  // 0 is the main display
  Rect frame;
  int pixels_wide = 0;
  int pixels_high = 0;
  double refresh_rate = 0;  // Hz; 0 when the window system does not say
};

// Needs the running application (its window system); empty without one.
std::vector<Display> Displays();
std::optional<Display> DisplayWithID(std::uint32_t id);
// 0 when there is no display.
std::uint32_t MainDisplayID();
// The display's bit (1 << index), 0 for an unknown display.
std::uint32_t OpenGLDisplayMask(std::uint32_t id);
// The Qt screen of a display, nullptr when unknown.
QScreen* ScreenOfDisplay(std::uint32_t id);

// False for an unknown display.
bool CaptureDisplay(std::uint32_t id);
void ReleaseDisplay(std::uint32_t id);
bool IsDisplayCaptured(std::uint32_t id);

}  // namespace pdx::appkit
