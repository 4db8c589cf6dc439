// The display calls the full-screen code calls by name, over
// appkit/display.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx {

using CGDirectDisplayID = std::uint32_t;
using CGOpenGLDisplayMask = std::uint32_t;
using CGCaptureOptions = std::uint32_t;
enum CGError : std::int32_t { kCGErrorSuccess = 0, kCGErrorIllegalArgument = 1001 };
// Capture without painting the display black first.
inline constexpr CGCaptureOptions kCGCaptureNoFill = 1;

CGDirectDisplayID CGMainDisplayID();
CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display);
CGError CGDisplayCaptureWithOptions(CGDirectDisplayID display, CGCaptureOptions options);
CGError CGDisplayRelease(CGDirectDisplayID display);
bool CGDisplayIsCaptured(CGDirectDisplayID display);
std::size_t CGDisplayPixelsWide(CGDirectDisplayID display);
std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display);

}  // namespace pdx
