#include "appkit/opengl_view.h"

#include <QGuiApplication>
#include <algorithm>

#include "appkit/window.h"

namespace pdx::appkit {

OpenGLView::OpenGLView(Rect frame, const gl::PixelFormat& format) : View(frame), format_(format) {}

gl::Context* OpenGLView::OpenGLContext() {
  if (!context_ && !MakeWindowSurface()) context_ = gl::Context::Create(format_);
  return context_.get();
}

bool OpenGLView::MakeWindowSurface() {
  Window* window = GetWindow();
  if (!window || !window->Host().isVisible() || QGuiApplication::platformName() != "xcb")
    return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return false;
  // The child window covers the view: its top-left corner in Qt's terms.
  const Point corner = ConvertPointToView({0, IsFlipped() ? 0 : Frame().size.height}, nullptr);
  child_ = std::make_unique<QWindow>(&window->Host());
  child_->setGeometry(QRect(window->ToQt(corner), QSize(static_cast<int>(Frame().size.width),
                                                        static_cast<int>(Frame().size.height))));
  child_->show();
  surface_ = gl::WindowSurface::CreateForX11(x11->display(), child_->winId());
  if (surface_) context_ = surface_->MakeContext(format_);
  if (!context_) {
    surface_.reset();
    child_.reset();
    return false;
  }
  return true;
}

OpenGLView::~OpenGLView() {
  if (context_ && framebuffer_) {
    // Framebuffer objects belong to the context: free them with it current.
    gl::ContextLock lock(*context_);
    framebuffer_.reset();
  }
  context_.reset();
  surface_.reset();
}

bool OpenGLView::RenderFrame() {
  if (!OpenGLContext()) return false;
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
  if (surface_) {
    gl::ContextLock lock(*context_);
    surface_->Present(*framebuffer_);
    return;
  }
  const graphics2d::Image frame = Snapshot();
  // The frame is upright in framework terms; DrawImage keeps it so in
  // either orientation of the view.
  ctx.DrawImage({0, 0, Frame().size.width, Frame().size.height}, graphics2d::ViewOf(frame));
}

}  // namespace pdx::appkit
