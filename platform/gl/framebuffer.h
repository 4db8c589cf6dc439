// The drawable of an OpenGL view: a framebuffer object of the view's size,
// multisampled where the pixel format asks (resolved into a single-sample
// one by a blit), with depth and stencil as asked. Front-buffer reads and
// snapshots come from the resolved framebuffer, so windowed and headless
// runs give the same pixels. The resolved colour is a texture, so a frame
// can be drawn from again (pixel buffers, the accumulation buffer).
// A format with an accumulation size gets an accumulation buffer: a float
// texture of the framebuffer's size that the accumulation operations
// (Accumulate, and Accum on the framebuffer bound last) work on, as the
// window system's accumulation buffers did. All calls need the owning
// context locked.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gl/pixel_format.h"

namespace pdx::gl {

class Framebuffer {
 public:
  // Nullptr when the size is not positive or the renderer refuses the
  // attachments (one log line).
  static std::unique_ptr<Framebuffer> Create(int width, int height, const PixelFormat& format);
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Samples() const { return samples_; }

  // Makes it the draw target (the multisampled one when there is one) and
  // sets the viewport to its size.
  void Bind();
  // Blits the multisampled buffer into the resolved one (nothing without
  // multisampling). Read-backs resolve first.
  void Resolve();
  // Copies the resolved frame into the current surface's back buffer (a
  // window surface), to be shown by a buffer swap.
  void BlitToSurface();
  // The resolved pixels as R,G,B,A bytes, rows bottom-up.
  std::vector<std::uint8_t> ReadRgba();
  // The resolved pixels as framework A,R,G,B bytes, rows bottom-up.
  std::vector<std::uint8_t> ReadArgb();
  // The resolved framebuffer's name (a window's presenter blits from it).
  GLuint ResolvedName() const { return resolve_fbo_; }
  // The resolved colour texture (GL_TEXTURE_2D, RGBA), current after Resolve.
  GLuint ColorTexture() const { return resolve_color_tex_; }

  // The accumulation operations on the resolved frame, with the meaning of
  // the OpenGL accumulation buffer: GL_LOAD (acc = frame * value), GL_ACCUM
  // (acc += frame * value), GL_MULT (acc *= value), GL_ADD (acc += value)
  // and GL_RETURN (frame = acc * value, clamped to the colour buffer).
  // False, and nothing done, without an accumulation buffer or for another
  // operation. The OpenGL state the caller set is kept.
  bool Accumulate(GLenum op, GLfloat value);
  bool HasAccumulationBuffer() const { return accum_tex_ != 0; }

 private:
  Framebuffer() = default;
  std::vector<std::uint8_t> Read(GLenum format, GLenum type);

  bool MakeAccumulationBuffer();
  void DrawTexture(GLuint texture, GLfloat value, bool sample);

  int width_ = 0, height_ = 0, samples_ = 0;
  GLuint draw_fbo_ = 0, resolve_fbo_ = 0;
  GLuint color_rb_ = 0, depth_rb_ = 0, resolve_color_tex_ = 0;
  GLuint accum_fbo_ = 0, accum_tex_ = 0;
  GLuint accum_program_ = 0;
  GLint accum_uniforms_[3] = {-1, -1, -1};  // source, value, sampled
};

// The accumulation operation (as Framebuffer::Accumulate) on the framebuffer
// the calling thread bound last; false when it has none or no accumulation
// buffer.
bool Accum(GLenum op, GLfloat value);

}  // namespace pdx::gl
