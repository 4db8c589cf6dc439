// The context calls the OpenGL code calls by name, over gl::Context and
// gl::ChoosePixelFormat.
#pragma once

#include <cstdint>

#include "gl/context.h"
#include "gl/pixel_format.h"

namespace pdx {

using CGLPixelFormatAttribute = std::int32_t;
using CGLPixelFormatObj = gl::PixelFormat*;
using CGLContextObj = gl::Context*;
using GLint = int;

enum CGLError : std::int32_t {
  kCGLNoError = 0,
  kCGLBadAttribute = 10000,
  kCGLBadPixelFormat = 10002,
  kCGLBadContext = 10004,
  kCGLBadValue = 10008,
};

// Chooses a format from a 0-terminated attribute list; an unknown attribute
// gives kCGLBadAttribute with one log line. `*npix` is 1 or 0.
CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix,
                              GLint* npix);
CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix);
CGLError CGLDescribePixelFormat(CGLPixelFormatObj pix, GLint pix_num,
                                CGLPixelFormatAttribute attrib, GLint* value);
CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx);
CGLError CGLDestroyContext(CGLContextObj ctx);
CGLError CGLLockContext(CGLContextObj ctx);
CGLError CGLUnlockContext(CGLContextObj ctx);
CGLError CGLSetCurrentContext(CGLContextObj ctx);
CGLContextObj CGLGetCurrentContext();

// Context parameters: the swap interval (0 or 1) is kept per context and
// applied to its window surface at each flush.
enum CGLContextParameter : std::int32_t { kCGLCPSwapInterval = 222 };
CGLError CGLSetParameter(CGLContextObj ctx, CGLContextParameter pname, const GLint* params);
CGLError CGLGetParameter(CGLContextObj ctx, CGLContextParameter pname, GLint* params);
// Shows what was drawn: finishes the context's commands (the view's
// framebuffer is what windows and read-backs show).
CGLError CGLFlushDrawable(CGLContextObj ctx);

// Renderer information: one renderer (Mesa's), described from
// gl::Renderer() with the assumed video memory where none is reported.
struct CGLRendererInfo;
using CGLRendererInfoObj = CGLRendererInfo*;
enum CGLRendererProperty : std::int32_t {
  kCGLRPRendererID = 70,
  kCGLRPAccelerated = 73,
  kCGLRPVideoMemory = 120,
  kCGLRPRendererCount = 128,
};
CGLError CGLQueryRendererInfo(std::uint32_t display_mask, CGLRendererInfoObj* rend, GLint* nrend);
CGLError CGLDescribeRenderer(CGLRendererInfoObj rend, GLint rend_num, CGLRendererProperty prop,
                             GLint* value);
CGLError CGLDestroyRendererInfo(CGLRendererInfoObj rend);

}  // namespace pdx
