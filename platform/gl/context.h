// OpenGL contexts on EGL: desktop OpenGL, compatibility profile, made on a
// surfaceless EGL display (Mesa llvmpipe headless) unless a window hands
// over its native window. A context is current on one thread at a time;
// Lock() is a recursive lock that makes it current on the calling thread
// at the outermost lock and releases it at the outermost unlock. Each
// thread keeps a stack of the contexts it holds, so unlocking an inner
// context makes the one locked beneath it current again.
#pragma once

#include <EGL/egl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gl/pixel_format.h"

namespace pdx::gl {

// Facts about the renderer; tests may inject their own.
struct RendererFacts {
  std::string renderer;            // GL_RENDERER
  std::string version;             // GL_VERSION
  int max_samples = 0;             // GL_MAX_SAMPLES
  std::uint64_t video_memory = 0;  // bytes; 0 when the renderer does not say
  bool accelerated = true;
};

// Video memory assumed where the renderer does not report any.
inline constexpr std::uint64_t kAssumedVideoMemory = 256ull << 20;

// The facts of the renderer (queried once, on a probe context), with the
// unknown video memory replaced by kAssumedVideoMemory.
const RendererFacts& Renderer();
// Replaces the renderer facts (tests); nullptr restores the real ones.
void SetRendererFactsForTesting(const RendererFacts* facts);

class Context {
 public:
  // A context for `format`, sharing objects with `share` when given.
  // Returns nullptr (with one log line) when EGL cannot make one.
  static std::unique_ptr<Context> Create(const PixelFormat& format, Context* share = nullptr);
  // A context on another EGL display (a window system's) with `config`.
  static std::unique_ptr<Context> CreateOn(EGLDisplay display, EGLConfig config,
                                           const PixelFormat& format, Context* share = nullptr);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const PixelFormat& Format() const { return format_; }
  EGLContext Native() const { return context_; }

  // Recursive lock that makes the context current on this thread (see top).
  void Lock();
  void Unlock();
  // The context the calling thread has current, or nullptr.
  static Context* Current();
  // Number of EGL errors seen while making contexts current (any thread).
  static int MakeCurrentFailures();

  // Draws into `surface` (an EGL window surface) instead of surfaceless;
  // EGL_NO_SURFACE returns to surfaceless. Takes effect at the next lock.
  void SetSurface(EGLSurface surface) { surface_ = surface; }
  EGLSurface Surface() const { return surface_; }
  // 1: buffer swaps of a window surface wait for the vertical blank.
  void SetSwapInterval(int interval) { swap_interval_.store(interval); }
  int SwapInterval() const { return swap_interval_.load(); }

 private:
  Context(EGLDisplay display, EGLContext context, const PixelFormat& format)
      : display_(display), context_(context), format_(format) {}
  void MakeCurrentOnThisThread();

  EGLDisplay display_;
  EGLContext context_;
  EGLSurface surface_ = EGL_NO_SURFACE;
  PixelFormat format_;
  std::recursive_mutex mutex_;
  int depth_ = 0;  // lock depth of the holding thread (guarded by mutex_)
  std::atomic<int> swap_interval_{1};
};

// RAII lock of a context.
class ContextLock {
 public:
  explicit ContextLock(Context& c) : c_(c) { c_.Lock(); }
  ~ContextLock() { c_.Unlock(); }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  Context& c_;
};

// The process's EGL display (surfaceless platform headless), initialised on
// first use; EGL_NO_DISPLAY when EGL is unusable.
EGLDisplay Display();
// An initialised EGL display of `platform` (an EGL_PLATFORM_* value) over a
// native display, with desktop OpenGL bound; EGL_NO_DISPLAY (and one log
// line) when EGL cannot make one.
EGLDisplay OpenPlatformDisplay(EGLenum platform, void* native_display);

}  // namespace pdx::gl
