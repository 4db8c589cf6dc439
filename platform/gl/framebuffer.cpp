#include "gl/framebuffer.h"

#include <EGL/egl.h>
#include <GL/glext.h>

#include "base/system_log.h"

namespace pdx::gl {

namespace {

// Framebuffer-object entry points, looked up once (any context will do with
// Mesa's dispatch).
struct FboCalls {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
};

template <typename F>
void Load(F& f, const char* name) {
  f = reinterpret_cast<F>(eglGetProcAddress(name));
}

const FboCalls& Calls() {
  static const FboCalls calls = [] {
    FboCalls c{};
    Load(c.GenFramebuffers, "glGenFramebuffers");
    Load(c.DeleteFramebuffers, "glDeleteFramebuffers");
    Load(c.BindFramebuffer, "glBindFramebuffer");
    Load(c.GenRenderbuffers, "glGenRenderbuffers");
    Load(c.DeleteRenderbuffers, "glDeleteRenderbuffers");
    Load(c.BindRenderbuffer, "glBindRenderbuffer");
    Load(c.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    Load(c.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    Load(c.CheckFramebufferStatus, "glCheckFramebufferStatus");
    Load(c.BlitFramebuffer, "glBlitFramebuffer");
    return c;
  }();
  return calls;
}

GLuint MakeRenderbuffer(int samples, GLenum format, int w, int h) {
  const auto& gl = Calls();
  GLuint rb = 0;
  gl.GenRenderbuffers(1, &rb);
  gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
  gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
  return rb;
}

}  // namespace

std::unique_ptr<Framebuffer> Framebuffer::Create(int width, int height, const PixelFormat& format) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  const auto& gl = Calls();
  if (!gl.GenFramebuffers || !gl.BlitFramebuffer) {
    base::SystemLog("OpenGL: the renderer has no framebuffer objects");
    return nullptr;
  }
  std::unique_ptr<Framebuffer> fb(new Framebuffer);
  fb->width_ = width;
  fb->height_ = height;
  fb->samples_ = format.samples;
  const GLenum depth_format = format.stencil_size > 0  ? GL_DEPTH24_STENCIL8
                              : format.depth_size > 16 ? GL_DEPTH_COMPONENT24
                                                       : GL_DEPTH_COMPONENT16;
  const bool depth = format.depth_size > 0 || format.stencil_size > 0;
  const GLenum color_format = format.color_float ? GL_RGBA16F : GL_RGBA8;

  gl.GenFramebuffers(1, &fb->resolve_fbo_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fb->resolve_fbo_);
  fb->resolve_color_rb_ = MakeRenderbuffer(0, color_format, width, height);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                             fb->resolve_color_rb_);
  if (fb->samples_ > 0) {
    gl.GenFramebuffers(1, &fb->draw_fbo_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb->draw_fbo_);
    fb->color_rb_ = MakeRenderbuffer(fb->samples_, color_format, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               fb->color_rb_);
  } else {
    fb->draw_fbo_ = fb->resolve_fbo_;
  }
  if (depth) {
    fb->depth_rb_ = MakeRenderbuffer(fb->samples_, depth_format, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fb->depth_rb_);
    if (format.stencil_size > 0)
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 fb->depth_rb_);
  }
  const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    base::SystemLogF("OpenGL: framebuffer {}x{} with {} samples is incomplete (0x{:x})", width,
                     height, fb->samples_, status);
    return nullptr;
  }
  return fb;
}

Framebuffer::~Framebuffer() {
  const auto& gl = Calls();
  if (!gl.DeleteFramebuffers) return;
  GLuint rbs[] = {color_rb_, depth_rb_, resolve_color_rb_};
  for (GLuint rb : rbs)
    if (rb) gl.DeleteRenderbuffers(1, &rb);
  if (draw_fbo_ && draw_fbo_ != resolve_fbo_) gl.DeleteFramebuffers(1, &draw_fbo_);
  if (resolve_fbo_) gl.DeleteFramebuffers(1, &resolve_fbo_);
}

void Framebuffer::Bind() {
  Calls().BindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  glViewport(0, 0, width_, height_);
}

void Framebuffer::Resolve() {
  if (draw_fbo_ == resolve_fbo_) return;
  const auto& gl = Calls();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, draw_fbo_);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
  gl.BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.BindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
}

void Framebuffer::BlitToSurface() {
  Resolve();
  const auto& gl = Calls();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.BindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
}

std::vector<std::uint8_t> Framebuffer::Read(GLenum format, GLenum type) {
  Resolve();
  const auto& gl = Calls();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width_, height_, format, type, out.data());
  gl.BindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  return out;
}

// Bytes in memory order: GL_UNSIGNED_BYTE keeps R,G,B,A on every byte order
// (a packed RGBA type would reverse them on a little-endian machine).
std::vector<std::uint8_t> Framebuffer::ReadRgba() {
  return Read(GL_RGBA, GL_UNSIGNED_BYTE);
}

// BGRA packed 8_8_8_8 puts B in the low byte of the word: in little-endian
// memory that is A,R,G,B, the framework's order.
std::vector<std::uint8_t> Framebuffer::ReadArgb() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return Read(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8);
#else
  return Read(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
#endif
}

}  // namespace pdx::gl
