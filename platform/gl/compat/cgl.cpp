#include "gl/compat/cgl.h"

#include <GL/gl.h>

#include <algorithm>
#include <span>

namespace pdx {

namespace {
// Longest attribute list read; a longer one without its 0 is refused.
constexpr std::size_t kMaxAttributes = 256;

// The context a thread set current without locking it.
thread_local gl::Context* t_set_current = nullptr;
}  // namespace

CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix,
                              GLint* npix) {
  if (pix) *pix = nullptr;
  if (npix) *npix = 0;
  if (!attribs || !pix) return kCGLBadValue;
  std::size_t n = 0;
  while (n < kMaxAttributes && attribs[n] != 0) ++n;
  const std::span<const std::int32_t> list(attribs, n < kMaxAttributes ? n + 1 : n);
  gl::PixelFormatError error = gl::PixelFormatError::kNone;
  auto f = gl::ChoosePixelFormat(list, gl::Renderer().max_samples, &error);
  if (!f) return error == gl::PixelFormatError::kBadAttribute ? kCGLBadAttribute : kCGLBadValue;
  *pix = new gl::PixelFormat(*f);
  if (npix) *npix = 1;
  return kCGLNoError;
}

CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix) {
  delete pix;
  return kCGLNoError;
}

CGLError CGLDescribePixelFormat(CGLPixelFormatObj pix, GLint pix_num,
                                CGLPixelFormatAttribute attrib, GLint* value) {
  if (!pix || !value || pix_num != 0) return kCGLBadPixelFormat;
  switch (attrib) {
    case gl::kPFAColorSize:
      *value = pix->color_size;
      break;
    case gl::kPFAAlphaSize:
      *value = pix->alpha_size;
      break;
    case gl::kPFADepthSize:
      *value = pix->depth_size;
      break;
    case gl::kPFAStencilSize:
      *value = pix->stencil_size;
      break;
    case gl::kPFAAccumSize:
      *value = pix->accum_size;
      break;
    case gl::kPFASamples:
      *value = pix->samples;
      break;
    case gl::kPFASampleBuffers:
      *value = pix->samples > 0 ? 1 : 0;
      break;
    case gl::kPFADoubleBuffer:
      *value = pix->double_buffer;
      break;
    case gl::kPFAAccelerated:
      *value = pix->accelerated;
      break;
    case gl::kPFAOffScreen:
      *value = pix->offscreen;
      break;
    case gl::kPFAColorFloat:
      *value = pix->color_float;
      break;
    case gl::kPFAVirtualScreenCount:
      *value = 1;
      break;
    default:
      return kCGLBadAttribute;
  }
  return kCGLNoError;
}

CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx) {
  if (!ctx) return kCGLBadValue;
  *ctx = nullptr;
  if (!pix) return kCGLBadPixelFormat;
  auto c = gl::Context::Create(*pix, share);
  if (!c) return kCGLBadContext;
  *ctx = c.release();
  return kCGLNoError;
}

CGLError CGLDestroyContext(CGLContextObj ctx) {
  if (!ctx) return kCGLBadContext;
  if (t_set_current == ctx) CGLSetCurrentContext(nullptr);
  delete ctx;
  return kCGLNoError;
}

CGLError CGLLockContext(CGLContextObj ctx) {
  if (!ctx) return kCGLBadContext;
  ctx->Lock();
  return kCGLNoError;
}

CGLError CGLUnlockContext(CGLContextObj ctx) {
  if (!ctx) return kCGLBadContext;
  ctx->Unlock();
  return kCGLNoError;
}

// Setting a context current holds one lock on it for this thread until
// another context (or none) is set.
CGLError CGLSetCurrentContext(CGLContextObj ctx) {
  if (t_set_current == ctx) return kCGLNoError;
  if (t_set_current) t_set_current->Unlock();
  t_set_current = ctx;
  if (ctx) ctx->Lock();
  return kCGLNoError;
}

CGLContextObj CGLGetCurrentContext() {
  return gl::Context::Current();
}

CGLError CGLSetParameter(CGLContextObj ctx, CGLContextParameter pname, const GLint* params) {
  if (!ctx) return kCGLBadContext;
  if (pname != kCGLCPSwapInterval || !params) return kCGLBadValue;
  ctx->SetSwapInterval(*params != 0 ? 1 : 0);
  return kCGLNoError;
}

CGLError CGLGetParameter(CGLContextObj ctx, CGLContextParameter pname, GLint* params) {
  if (!ctx) return kCGLBadContext;
  if (pname != kCGLCPSwapInterval || !params) return kCGLBadValue;
  *params = ctx->SwapInterval();
  return kCGLNoError;
}

CGLError CGLFlushDrawable(CGLContextObj ctx) {
  if (!ctx) return kCGLBadContext;
  gl::ContextLock lock(*ctx);
  glFlush();
  return kCGLNoError;
}

struct CGLRendererInfo {
  gl::RendererFacts facts;
};

CGLError CGLQueryRendererInfo(std::uint32_t, CGLRendererInfoObj* rend, GLint* nrend) {
  if (!rend || !nrend) return kCGLBadValue;
  *rend = new CGLRendererInfo{gl::Renderer()};
  *nrend = 1;
  return kCGLNoError;
}

CGLError CGLDescribeRenderer(CGLRendererInfoObj rend, GLint rend_num, CGLRendererProperty prop,
                             GLint* value) {
  if (!rend || !value || rend_num != 0) return kCGLBadValue;
  switch (prop) {
    case kCGLRPRendererID:
      *value = 0x00020400;
      break;  // a generic software renderer
    case kCGLRPAccelerated:
      *value = rend->facts.accelerated ? 1 : 0;
      break;
    case kCGLRPVideoMemory:
      *value = static_cast<GLint>(std::min<std::uint64_t>(rend->facts.video_memory, 0x7FFFFFFF));
      break;
    case kCGLRPRendererCount:
      *value = 1;
      break;
    default:
      return kCGLBadAttribute;
  }
  return kCGLNoError;
}

CGLError CGLDestroyRendererInfo(CGLRendererInfoObj rend) {
  delete rend;
  return kCGLNoError;
}

}  // namespace pdx
