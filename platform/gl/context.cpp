#include "gl/context.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/system_log.h"
#include "gl/compat/texture_storage.h"

namespace pdx::gl {

namespace {

thread_local std::vector<Context*> t_held;  // contexts this thread holds, innermost last
std::atomic<int> g_make_current_failures{0};
std::mutex g_facts_mutex;
std::optional<RendererFacts> g_injected_facts;

}  // namespace

EGLDisplay OpenPlatformDisplay(EGLenum platform, void* native_display) {
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (get_platform_display) display = get_platform_display(platform, native_display, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    base::SystemLogF("OpenGL: no EGL display for platform 0x{:x} (error 0x{:x})", platform,
                     eglGetError());
    return EGL_NO_DISPLAY;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    base::SystemLog("OpenGL: EGL has no desktop OpenGL");
    return EGL_NO_DISPLAY;
  }
  return display;
}

EGLDisplay Display() {
  static const EGLDisplay display = [] {
    EGLDisplay d = OpenPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY) return d;
    // An EGL without the surfaceless platform: its default display.
    d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
      return EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

std::unique_ptr<Context> Context::Create(const PixelFormat& format, Context* share) {
  const EGLDisplay display = Display();
  if (display == EGL_NO_DISPLAY) return nullptr;
  eglBindAPI(EGL_OPENGL_API);
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE,
                                   EGL_OPENGL_BIT,
                                   EGL_RED_SIZE,
                                   8,
                                   EGL_GREEN_SIZE,
                                   8,
                                   EGL_BLUE_SIZE,
                                   8,
                                   EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Drawing goes to framebuffer objects, so any config (or none) serves.
  if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count == 0)
    config = EGL_NO_CONFIG_KHR;
  return CreateOn(display, config, format, share);
}

std::unique_ptr<Context> Context::CreateOn(EGLDisplay display, EGLConfig config,
                                           const PixelFormat& format, Context* share) {
  // Every thread that makes EGL calls needs the API bound.
  eglBindAPI(EGL_OPENGL_API);
  const EGLint context_attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext ctx =
      eglCreateContext(display, config, share ? share->context_ : EGL_NO_CONTEXT, context_attribs);
  if (ctx == EGL_NO_CONTEXT) {
    base::SystemLogF("OpenGL: cannot create a context (EGL error 0x{:x})", eglGetError());
    return nullptr;
  }
  return std::unique_ptr<Context>(new Context(display, ctx, format));
}

Context::~Context() {
  // A context still held by this thread is let go first.
  while (!t_held.empty() && std::find(t_held.begin(), t_held.end(), this) != t_held.end()) Unlock();
  if (eglGetCurrentContext() == context_)
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  ForgetTextureStorage(context_);
}

void Context::MakeCurrentOnThisThread() {
  eglBindAPI(EGL_OPENGL_API);
  if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
    g_make_current_failures.fetch_add(1, std::memory_order_relaxed);
    base::SystemLogF("OpenGL: cannot make a context current (EGL error 0x{:x})", eglGetError());
  }
}

void Context::Lock() {
  mutex_.lock();
  if (depth_++ == 0 || Current() != this) MakeCurrentOnThisThread();
  t_held.push_back(this);
}

void Context::Unlock() {
  auto it = std::find(t_held.rbegin(), t_held.rend(), this);
  if (it == t_held.rend()) return;  // not held by this thread
  const bool was_innermost = it == t_held.rbegin();
  t_held.erase(std::next(it).base());
  --depth_;
  if (was_innermost) {
    if (t_held.empty()) {
      // Finish this thread's work before another thread takes the context.
      glFlush();
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    } else if (t_held.back() != this) {
      t_held.back()->MakeCurrentOnThisThread();
    }
  }
  mutex_.unlock();
}

Context* Context::Current() {
  return t_held.empty() ? nullptr : t_held.back();
}

int Context::MakeCurrentFailures() {
  return g_make_current_failures.load();
}

namespace {

RendererFacts ProbeRenderer() {
  RendererFacts facts;
  auto probe = Context::Create(PixelFormat{});
  if (!probe) return facts;
  ContextLock lock(*probe);
  auto text = [](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return std::string(s ? s : "");
  };
  facts.renderer = text(GL_RENDERER);
  facts.version = text(GL_VERSION);
  GLint samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  facts.max_samples = samples;
  // Mesa reports video memory through an extension only; the software
  // renderer reports none.
  facts.video_memory = 0;
  facts.accelerated = true;
  return facts;
}

}  // namespace

const RendererFacts& Renderer() {
  static const RendererFacts real = [] {
    RendererFacts f = ProbeRenderer();
    if (f.video_memory == 0) f.video_memory = kAssumedVideoMemory;
    return f;
  }();
  std::lock_guard lock(g_facts_mutex);
  return g_injected_facts ? *g_injected_facts : real;
}

void SetRendererFactsForTesting(const RendererFacts* facts) {
  std::lock_guard lock(g_facts_mutex);
  if (facts) {
    g_injected_facts = *facts;
    if (g_injected_facts->video_memory == 0) g_injected_facts->video_memory = kAssumedVideoMemory;
  } else {
    g_injected_facts.reset();
  }
}

}  // namespace pdx::gl
