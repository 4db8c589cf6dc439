#include "gl/window_surface.h"

#include <EGL/eglext.h>

#include "base/system_log.h"

namespace pdx::gl {

std::unique_ptr<WindowSurface> WindowSurface::CreateForX11(void* x_display,
                                                           unsigned long x_window) {
  if (!x_display) return nullptr;
  const EGLDisplay display = OpenPlatformDisplay(EGL_PLATFORM_X11_KHR, x_display);
  if (display == EGL_NO_DISPLAY) return nullptr;
  // clang-format off
  const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  // clang-format on
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, attribs, &config, 1, &count) || count == 0) {
    base::SystemLog("OpenGL: no window configuration on the X server");
    return nullptr;
  }
  const EGLSurface surface =
      eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(x_window), nullptr);
  if (surface == EGL_NO_SURFACE) {
    base::SystemLogF("OpenGL: cannot make a window surface (EGL error 0x{:x})", eglGetError());
    return nullptr;
  }
  return std::unique_ptr<WindowSurface>(new WindowSurface(display, config, surface));
}

WindowSurface::~WindowSurface() {
  eglDestroySurface(display_, surface_);
}

std::unique_ptr<Context> WindowSurface::MakeContext(const PixelFormat& format) {
  auto context = Context::CreateOn(display_, config_, format);
  if (context) context->SetSurface(surface_);
  return context;
}

bool WindowSurface::Present(Framebuffer& frame) {
  if (const Context* current = Context::Current())
    eglSwapInterval(display_, current->SwapInterval());
  frame.BlitToSurface();
  return eglSwapBuffers(display_, surface_) == EGL_TRUE;
}

}  // namespace pdx::gl
