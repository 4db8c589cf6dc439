// OpenGL context locking against a plain recursive mutex, and a frame in a
// view's framebuffer with and without reading it back (software renderer).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "gl/context.h"
#include "gl/framebuffer.h"

namespace {

std::unique_ptr<pdx::gl::Context> MakeContext() {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return pdx::gl::Context::Create(pdx::gl::PixelFormat{});
}

void BM_ContextLockUnlock(benchmark::State& state) {
  auto ctx = MakeContext();
  if (!ctx) return state.SkipWithError("no OpenGL context");
  // Held once outside, as a drawing thread does: the pair measured is the
  // nested one, which must not make the context current again.
  pdx::gl::ContextLock outer(*ctx);
  for (auto _ : state) {
    ctx->Lock();
    ctx->Unlock();
  }
}
BENCHMARK(BM_ContextLockUnlock);

void BM_ContextLockUnlockOutermost(benchmark::State& state) {
  auto ctx = MakeContext();
  if (!ctx) return state.SkipWithError("no OpenGL context");
  for (auto _ : state) {
    ctx->Lock();
    ctx->Unlock();
  }
}
BENCHMARK(BM_ContextLockUnlockOutermost);

void BM_RecursiveMutexPair(benchmark::State& state) {
  std::recursive_mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RecursiveMutexPair);

void Frame(benchmark::State& state, bool read_back) {
  auto ctx = MakeContext();
  if (!ctx) return state.SkipWithError("no OpenGL context");
  pdx::gl::ContextLock lock(*ctx);
  pdx::gl::PixelFormat format;
  format.samples = static_cast<int>(state.range(0));
  auto fb = pdx::gl::Framebuffer::Create(640, 480, format);
  if (!fb) return state.SkipWithError("no framebuffer");
  for (auto _ : state) {
    fb->Bind();
    glClearColor(0, 0, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex2f(-0.75f, -0.75f);
    glVertex2f(0.75f, -0.75f);
    glVertex2f(0.0f, 0.75f);
    glEnd();
    if (read_back) {
      auto pixels = fb->ReadArgb();
      benchmark::DoNotOptimize(pixels.data());
    } else {
      fb->Resolve();
      glFinish();
    }
  }
}

void BM_FboFrame(benchmark::State& state) {
  Frame(state, false);
}
void BM_FboFrameWithReadBack(benchmark::State& state) {
  Frame(state, true);
}
BENCHMARK(BM_FboFrame)->Arg(0)->Arg(4);
BENCHMARK(BM_FboFrameWithReadBack)->Arg(0)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
