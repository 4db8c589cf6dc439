#include "appkit/opengl_view.h"

#include <algorithm>

namespace pdx::appkit {

OpenGLView::OpenGLView(Rect frame, const gl::PixelFormat& format)
    : View(frame), format_(format), context_(gl::Context::Create(format)) {}

OpenGLView::~OpenGLView() {
  if (context_ && framebuffer_) {
    // Framebuffer objects belong to the context: free them with it current.
    gl::ContextLock lock(*context_);
    framebuffer_.reset();
  }
}

bool OpenGLView::RenderFrame() {
  if (!context_) return false;
  gl::ContextLock lock(*context_);
  const int w = static_cast<int>(Frame().size.width), h = static_cast<int>(Frame().size.height);
  if (!framebuffer_ || framebuffer_->Width() != w || framebuffer_->Height() != h) {
    framebuffer_.reset();
    framebuffer_ = gl::Framebuffer::Create(w, h, format_);
    if (!framebuffer_) return false;
  }
  framebuffer_->Bind();
  DrawOpenGL();
  framebuffer_->Resolve();
  return true;
}

graphics2d::Image OpenGLView::Snapshot() {
  if (!context_ || !framebuffer_) return {};
  gl::ContextLock lock(*context_);
  const std::vector<std::uint8_t> argb = framebuffer_->ReadArgb();
  graphics2d::Image image(framebuffer_->Width(), framebuffer_->Height());
  std::copy(argb.begin(), argb.end(), image.Bytes().begin());
  return image;
}

void OpenGLView::DrawRect(graphics2d::Context& ctx, const Rect&) {
  if (!RenderFrame()) return;
  const graphics2d::Image frame = Snapshot();
  // The frame is upright in framework terms; DrawImage keeps it so in
  // either orientation of the view.
  ctx.DrawImage({0, 0, Frame().size.width, Frame().size.height}, graphics2d::ViewOf(frame));
}

}  // namespace pdx::appkit
