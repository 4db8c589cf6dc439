#include "appkit/compat/displays.h"

#include "appkit/display.h"

namespace pdx {

CGDirectDisplayID CGMainDisplayID() {
  return appkit::MainDisplayID();
}

CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display) {
  return appkit::OpenGLDisplayMask(display);
}

CGError CGDisplayCaptureWithOptions(CGDirectDisplayID display, CGCaptureOptions) {
  return appkit::CaptureDisplay(display) ? kCGErrorSuccess : kCGErrorIllegalArgument;
}

CGError CGDisplayRelease(CGDirectDisplayID display) {
  if (!appkit::IsDisplayCaptured(display)) return kCGErrorIllegalArgument;
  appkit::ReleaseDisplay(display);
  return kCGErrorSuccess;
}

bool CGDisplayIsCaptured(CGDirectDisplayID display) {
  return appkit::IsDisplayCaptured(display);
}

std::size_t CGDisplayPixelsWide(CGDirectDisplayID display) {
  const auto d = appkit::DisplayWithID(display);
  return d ? static_cast<std::size_t>(d->pixels_wide) : 0;
}

std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display) {
  const auto d = appkit::DisplayWithID(display);
  return d ? static_cast<std::size_t>(d->pixels_high) : 0;
}

}  // namespace pdx
