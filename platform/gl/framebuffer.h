// The drawable of an OpenGL view: a framebuffer object of the view's size,
// multisampled where the pixel format asks (resolved into a single-sample
// one by a blit), with depth and stencil as asked. Front-buffer reads and
// snapshots come from the resolved framebuffer, so windowed and headless
// runs give the same pixels. All calls need the owning context locked.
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

 private:
  Framebuffer() = default;
  std::vector<std::uint8_t> Read(GLenum format, GLenum type);

  int width_ = 0, height_ = 0, samples_ = 0;
  GLuint draw_fbo_ = 0, resolve_fbo_ = 0;
  GLuint color_rb_ = 0, depth_rb_ = 0, resolve_color_rb_ = 0;
};

}  // namespace pdx::gl
