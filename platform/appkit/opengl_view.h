// OpenGL views: a view that renders with OpenGL into its own framebuffer
// (multisampled where its pixel format asks) and shows the resolved frame
// in its window. Snapshots and front-buffer reads come from the same
// framebuffer, so headless and windowed runs give the same pixels.
// Subclasses override DrawOpenGL; the context is locked around it.
//
// The context is made at first use. A view then in a visible window on
// X11 gets a native child window with an EGL window surface, and frames
// are copied to it and swapped; otherwise (headless, or no surface) the
// context is surfaceless and the frame is drawn into the window's backing
// store from the framebuffer.
#pragma once

#include <QWindow>
#include <memory>

#include "appkit/view.h"
#include "gl/context.h"
#include "gl/framebuffer.h"
#include "gl/window_surface.h"
#include "graphics2d/image.h"

namespace pdx::appkit {

class OpenGLView : public View {
 public:
  OpenGLView(Rect frame, const gl::PixelFormat& format);
  ~OpenGLView() override;

  // Null when no context could be made (one log line was written).
  gl::Context* OpenGLContext();
  // True when frames go to a window surface of a native child window.
  bool HasWindowSurface() const { return surface_ != nullptr; }
  const gl::PixelFormat& PixelFormat() const { return format_; }

  // Renders a frame now (DrawOpenGL into the framebuffer, resized to the
  // view first). False when there is no context or framebuffer.
  bool RenderFrame();
  // The last frame as a framework image (A,R,G,B, rows bottom-up).
  graphics2d::Image Snapshot();

  void DrawRect(graphics2d::Context& ctx, const Rect& dirty) override;

 protected:
  // Draws the frame; the context is locked and the framebuffer bound with
  // the viewport set to the view's size.
  virtual void DrawOpenGL() {}

 private:
  bool MakeWindowSurface();

  gl::PixelFormat format_;
  std::unique_ptr<QWindow> child_;
  std::unique_ptr<gl::WindowSurface> surface_;
  std::unique_ptr<gl::Context> context_;
  std::unique_ptr<gl::Framebuffer> framebuffer_;
};

}  // namespace pdx::appkit
