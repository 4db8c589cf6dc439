// EGL window surfaces: an OpenGL view's native child window on X11 gets a
// surface of its own, on an EGL display of the window system's connection.
// Frames are drawn into the view's framebuffer as everywhere and copied to
// the surface, then shown by a buffer swap.
#pragma once

#include <EGL/egl.h>

#include <memory>

#include "gl/context.h"
#include "gl/framebuffer.h"

namespace pdx::gl {

class WindowSurface {
 public:
  // A surface on X11 window `x_window` of Xlib connection `x_display`.
  // Null (with one log line) when EGL cannot make one.
  static std::unique_ptr<WindowSurface> CreateForX11(void* x_display, unsigned long x_window);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // A context that can draw to this surface.
  std::unique_ptr<Context> MakeContext(const PixelFormat& format);
  // Copies `frame` to the surface and swaps; `context` (made by
  // MakeContext) must be locked with this surface set.
  bool Present(Framebuffer& frame);
  EGLSurface Surface() const { return surface_; }

 private:
  WindowSurface(EGLDisplay d, EGLConfig c, EGLSurface s) : display_(d), config_(c), surface_(s) {}
  EGLDisplay display_;
  EGLConfig config_;
  EGLSurface surface_;
};

}  // namespace pdx::gl
