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

}  // namespace pdx
