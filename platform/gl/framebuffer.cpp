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
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1FPROC Uniform1f;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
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
    Load(c.FramebufferTexture2D, "glFramebufferTexture2D");
    Load(c.CreateShader, "glCreateShader");
    Load(c.ShaderSource, "glShaderSource");
    Load(c.CompileShader, "glCompileShader");
    Load(c.GetShaderiv, "glGetShaderiv");
    Load(c.DeleteShader, "glDeleteShader");
    Load(c.CreateProgram, "glCreateProgram");
    Load(c.AttachShader, "glAttachShader");
    Load(c.LinkProgram, "glLinkProgram");
    Load(c.GetProgramiv, "glGetProgramiv");
    Load(c.DeleteProgram, "glDeleteProgram");
    Load(c.UseProgram, "glUseProgram");
    Load(c.GetUniformLocation, "glGetUniformLocation");
    Load(c.Uniform1f, "glUniform1f");
    Load(c.Uniform1i, "glUniform1i");
    Load(c.ActiveTexture, "glActiveTexture");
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

GLuint MakeTexture(GLenum format, GLenum type, int w, int h) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, GL_RGBA, type, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return tex;
}

// The accumulation passes draw one quad over the whole target: the source
// texture times `value`, or `value` alone.
constexpr const char* kAccumVertex = R"(#version 120
varying vec2 tc;
void main() {
  gl_Position = gl_Vertex;
  tc = gl_Vertex.xy * 0.5 + 0.5;
}
)";
constexpr const char* kAccumFragment = R"(#version 120
uniform sampler2D source;
uniform float value;
uniform int sampled;
varying vec2 tc;
void main() {
  gl_FragColor = sampled != 0 ? texture2D(source, tc) * value : vec4(value);
}
)";

// One program per context (programs are context objects), made on first
// use; 0 when the renderer refuses the shaders (one log line).
struct AccumProgram {
  GLuint program = 0;
  GLint source = -1, value = -1, sampled = -1;
};

GLuint Compile(GLenum kind, const char* text) {
  const auto& gl = Calls();
  const GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

AccumProgram MakeAccumProgram() {
  const auto& gl = Calls();
  AccumProgram p;
  if (!gl.CreateProgram) return p;
  const GLuint vs = Compile(GL_VERTEX_SHADER, kAccumVertex);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, kAccumFragment);
  if (vs && fs) {
    p.program = gl.CreateProgram();
    gl.AttachShader(p.program, vs);
    gl.AttachShader(p.program, fs);
    gl.LinkProgram(p.program);
    GLint ok = 0;
    gl.GetProgramiv(p.program, GL_LINK_STATUS, &ok);
    if (!ok) {
      gl.DeleteProgram(p.program);
      p.program = 0;
    }
  }
  if (vs) gl.DeleteShader(vs);
  if (fs) gl.DeleteShader(fs);
  if (!p.program) {
    base::SystemLog("OpenGL: the accumulation buffer's shaders were refused");
    return p;
  }
  p.source = gl.GetUniformLocation(p.program, "source");
  p.value = gl.GetUniformLocation(p.program, "value");
  p.sampled = gl.GetUniformLocation(p.program, "sampled");
  return p;
}

// The framebuffer each thread bound last (the target of Accum).
thread_local Framebuffer* t_bound = nullptr;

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
  fb->resolve_color_tex_ = MakeTexture(color_format, format.color_float ? GL_FLOAT : GL_UNSIGNED_BYTE,
                                       width, height);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                          fb->resolve_color_tex_, 0);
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
  if (format.accum_size > 0 && !fb->MakeAccumulationBuffer()) return nullptr;
  gl.BindFramebuffer(GL_FRAMEBUFFER, fb->draw_fbo_);
  return fb;
}

bool Framebuffer::MakeAccumulationBuffer() {
  const auto& gl = Calls();
  accum_tex_ = MakeTexture(GL_RGBA32F, GL_FLOAT, width_, height_);
  gl.GenFramebuffers(1, &accum_fbo_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, accum_fbo_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, accum_tex_, 0);
  const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    base::SystemLogF("OpenGL: accumulation buffer {}x{} is incomplete (0x{:x})", width_, height_,
                     status);
    return false;
  }
  // Starts cleared, as a new accumulation buffer does.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

Framebuffer::~Framebuffer() {
  const auto& gl = Calls();
  if (!gl.DeleteFramebuffers) return;
  if (t_bound == this) t_bound = nullptr;
  GLuint rbs[] = {color_rb_, depth_rb_};
  for (GLuint rb : rbs)
    if (rb) gl.DeleteRenderbuffers(1, &rb);
  GLuint texs[] = {resolve_color_tex_, accum_tex_};
  for (GLuint tex : texs)
    if (tex) glDeleteTextures(1, &tex);
  if (accum_fbo_) gl.DeleteFramebuffers(1, &accum_fbo_);
  if (accum_program_) gl.DeleteProgram(accum_program_);
  if (draw_fbo_ && draw_fbo_ != resolve_fbo_) gl.DeleteFramebuffers(1, &draw_fbo_);
  if (resolve_fbo_) gl.DeleteFramebuffers(1, &resolve_fbo_);
}

void Framebuffer::Bind() {
  Calls().BindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  glViewport(0, 0, width_, height_);
  t_bound = this;
}

void Framebuffer::DrawTexture(GLuint texture, GLfloat value, bool sample) {
  // The framebuffer's own program (a framebuffer lives in one context).
  if (!accum_program_) {
    const AccumProgram p = MakeAccumProgram();
    if (!p.program) return;
    accum_program_ = p.program;
    accum_uniforms_[0] = p.source;
    accum_uniforms_[1] = p.value;
    accum_uniforms_[2] = p.sampled;
  }
  const auto& gl = Calls();
  gl.UseProgram(accum_program_);
  gl.Uniform1i(accum_uniforms_[0], 0);
  gl.Uniform1f(accum_uniforms_[1], value);
  gl.Uniform1i(accum_uniforms_[2], sample ? 1 : 0);
  gl.ActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
}

bool Framebuffer::Accumulate(GLenum op, GLfloat value) {
  if (!accum_tex_) return false;
  if (op != GL_LOAD && op != GL_ACCUM && op != GL_MULT && op != GL_ADD && op != GL_RETURN)
    return false;
  const auto& gl = Calls();
  if (op == GL_LOAD || op == GL_ACCUM) Resolve();

  // Everything the passes change is put back afterwards.
  GLint program = 0, active = 0, draw_binding = 0, read_binding = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
  gl.ActiveTexture(GL_TEXTURE0);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_TEXTURE_BIT |
               GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DITHER);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, width_, height_);

  switch (op) {
    case GL_LOAD:
    case GL_ACCUM:
      gl.BindFramebuffer(GL_FRAMEBUFFER, accum_fbo_);
      if (op == GL_ACCUM) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
      } else {
        glDisable(GL_BLEND);
      }
      DrawTexture(resolve_color_tex_, value, true);
      break;
    case GL_MULT:
    case GL_ADD:
      gl.BindFramebuffer(GL_FRAMEBUFFER, accum_fbo_);
      glEnable(GL_BLEND);
      if (op == GL_MULT)
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      else
        glBlendFunc(GL_ONE, GL_ONE);
      DrawTexture(0, value, false);
      break;
    case GL_RETURN:
      gl.BindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
      glDisable(GL_BLEND);
      DrawTexture(accum_tex_, value, true);
      break;
    default:
      break;
  }

  glPopAttrib();
  gl.UseProgram(static_cast<GLuint>(program));
  gl.ActiveTexture(static_cast<GLenum>(active));
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_binding));
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_binding));
  return true;
}

bool Accum(GLenum op, GLfloat value) {
  return t_bound && t_bound->Accumulate(op, value);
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
