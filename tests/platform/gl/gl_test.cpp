#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "base/system_log.h"
#include "gl/compat/cgl.h"
#include "gl/context.h"
#include "gl/framebuffer.h"
#include "gl/pixel_format.h"
#include "gl/projection.h"
#include "gl/compat/glu.h"
#include "gl/compat/texture_storage.h"
#include "gl_test_support.h"
#include "testing/golden_image.h"

namespace pdx::gl {
namespace {

class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { test::UseSoftwareRenderer(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

pdx::testing::RgbaImage TopDown(const std::vector<std::uint8_t>& bottom_up, int w, int h) {
  pdx::testing::RgbaImage img(w, h);
  for (int y = 0; y < h; ++y)
    std::copy_n(bottom_up.begin() + static_cast<long>(h - 1 - y) * w * 4, w * 4, img.Pixel(0, y));
  return img;
}

TEST(PixelFormat, AttributesAreGrantedAndSamplesStepDown) {
  using A = std::vector<std::int32_t>;
  struct Case {
    A attributes;
    int max_samples;
    int samples, depth;
    bool double_buffer;
  } cases[] = {
      {{kPFADoubleBuffer, kPFADepthSize, 24, 0}, 8, 0, 24, true},
      {{kPFAMultisample, kPFASampleBuffers, 1, kPFASamples, 4, 0}, 4, 4, 0, false},
      {{kPFASampleBuffers, 1, kPFASamples, 8, 0}, 4, 4, 0, false},   // stepped down
      {{kPFASampleBuffers, 1, kPFASamples, 6, 0}, 8, 4, 0, false},   // a power of two
      {{kPFASampleBuffers, 1, kPFASamples, 16, 0}, 1, 0, 0, false},  // steps down to none
      {{kPFASampleBuffers, 0, kPFASamples, 4, 0}, 4, 0, 0, false},   // no sample buffers
      {{kPFASamples, 4, kPFADepthSize, 16, 0}, 0, 0, 16, false},     // renderer has none
      {{kPFAAccelerated, kPFANoRecovery, 0}, 4, 0, 0, false},
  };
  for (const Case& c : cases) {
    auto f = ChoosePixelFormat(c.attributes, c.max_samples);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->samples, c.samples);
    EXPECT_EQ(f->depth_size, c.depth);
    EXPECT_EQ(f->double_buffer, c.double_buffer);
    EXPECT_TRUE(f->accelerated);
  }
}

TEST(PixelFormat, UnknownAttributeIsRefusedWithOneLogLine) {
  base::SystemLogCapture log;
  const std::int32_t list[] = {kPFADoubleBuffer, 4242, kPFADepthSize, 24, 0};
  PixelFormatError e{};
  EXPECT_FALSE(ChoosePixelFormat(list, 4, &e));
  EXPECT_EQ(e, PixelFormatError::kBadAttribute);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("4242"));

  CGLPixelFormatObj pix = nullptr;
  GLint npix = 7;
  log.Clear();
  EXPECT_EQ(CGLChoosePixelFormat(list, &pix, &npix), kCGLBadAttribute);
  EXPECT_EQ(pix, nullptr);
  EXPECT_EQ(npix, 0);
  EXPECT_EQ(log.Count("unknown attribute"), 1);

  // A value attribute cut off before its value and 0 is refused as well.
  const std::int32_t cut[] = {kPFADepthSize};
  EXPECT_FALSE(ChoosePixelFormat(cut, 4, &e));
  EXPECT_EQ(e, PixelFormatError::kUnterminated);
}

TEST(GlRenderer, SoftwareRendererIsAcceptedWithCompatibilityProfile) {
  const RendererFacts& facts = Renderer();
  ASSERT_FALSE(facts.version.empty()) << "no OpenGL context could be made";
  EXPECT_NE(facts.version.find("Compatibility Profile"), std::string::npos) << facts.version;
  EXPECT_TRUE(facts.accelerated);
  EXPECT_EQ(facts.video_memory, kAssumedVideoMemory);
  EXPECT_GE(facts.max_samples, 4) << facts.renderer;

  // A 4-sample format is granted as asked.
  const CGLPixelFormatAttribute attrs[] = {
      gl::kPFAAccelerated, gl::kPFAMultisample, gl::kPFASampleBuffers, 1, gl::kPFASamples, 4, 0};
  CGLPixelFormatObj pix = nullptr;
  GLint npix = 0;
  ASSERT_EQ(CGLChoosePixelFormat(attrs, &pix, &npix), kCGLNoError);
  GLint samples = 0, accelerated = 0;
  CGLDescribePixelFormat(pix, 0, gl::kPFASamples, &samples);
  CGLDescribePixelFormat(pix, 0, gl::kPFAAccelerated, &accelerated);
  EXPECT_EQ(samples, 4);
  EXPECT_EQ(accelerated, 1);
  CGLDestroyPixelFormat(pix);

  RendererFacts injected{"test renderer", "2.1", 2, 0, true};
  SetRendererFactsForTesting(&injected);
  EXPECT_EQ(Renderer().video_memory, kAssumedVideoMemory);
  EXPECT_EQ(Renderer().max_samples, 2);
  SetRendererFactsForTesting(nullptr);
  EXPECT_EQ(Renderer().renderer, facts.renderer);
}

TEST(GlContext, NestedLocksRestoreTheContextBeneath) {
  auto a = Context::Create(PixelFormat{});
  auto b = Context::Create(PixelFormat{});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Context::Current(), nullptr);
  ASSERT_EQ(CGLLockContext(a.get()), kCGLNoError);
  EXPECT_EQ(eglGetCurrentContext(), a->Native());
  CGLLockContext(a.get());
  CGLLockContext(b.get());
  EXPECT_EQ(eglGetCurrentContext(), b->Native());
  EXPECT_EQ(CGLGetCurrentContext(), b.get());
  CGLUnlockContext(b.get());
  EXPECT_EQ(eglGetCurrentContext(), a->Native());
  CGLUnlockContext(a.get());
  EXPECT_EQ(eglGetCurrentContext(), a->Native());
  CGLUnlockContext(a.get());
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(Context::Current(), nullptr);
  // Unlocking a context this thread does not hold does nothing.
  CGLUnlockContext(a.get());
  EXPECT_EQ(CGLLockContext(nullptr), kCGLBadContext);
}

TEST(GlFramebuffer, TriangleMatchesGoldenAndReadBackOrdersAgree) {
  auto ctx = Context::Create(PixelFormat{});
  ASSERT_TRUE(ctx);
  ContextLock lock(*ctx);
  auto fb = Framebuffer::Create(64, 48, PixelFormat{});
  ASSERT_TRUE(fb);
  fb->Bind();
  test::DrawTriangle();
  const auto rgba = fb->ReadRgba();
  const auto argb = fb->ReadArgb();
  ASSERT_EQ(rgba.size(), 64u * 48 * 4);
  // Bottom-left is background, the centre is inside the triangle.
  EXPECT_EQ(rgba[0], 0);
  EXPECT_NEAR(rgba[2], 64, 1);
  const std::size_t centre = (24 * 64 + 32) * 4;
  EXPECT_EQ(rgba[centre], 255);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(argb[i], rgba[i + 3]);
    ASSERT_EQ(argb[i + 1], rgba[i]);
    ASSERT_EQ(argb[i + 2], rgba[i + 1]);
    ASSERT_EQ(argb[i + 3], rgba[i + 2]);
  }
  const auto result =
      pdx::testing::CheckGolden(pdx::testing::GoldenDirectory(PDX_SOURCE_DIR), "gl_triangle",
                                TopDown(rgba, 64, 48), {2, 8}, PDX_BINARY_DIR "/golden-out");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_FALSE(Framebuffer::Create(0, 10, PixelFormat{}));
}

TEST(GlFramebuffer, MultisampledFrameIsResolvedBeforeReading) {
  auto ctx = Context::Create(PixelFormat{});
  ASSERT_TRUE(ctx);
  ContextLock lock(*ctx);
  PixelFormat format;
  format.samples = 4;
  format.depth_size = 24;
  auto fb = Framebuffer::Create(64, 48, format);
  ASSERT_TRUE(fb);
  EXPECT_EQ(fb->Samples(), 4);
  fb->Bind();
  test::DrawTriangle();
  const auto rgba = fb->ReadRgba();
  // The slanted edges get blended (neither background nor full red) values.
  int blended = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i] > 20 && rgba[i] < 235) ++blended;
  EXPECT_GT(blended, 20);
  EXPECT_EQ(rgba[(24 * 64 + 32) * 4], 255);
}

// Pixel (x, y) of a bottom-up R,G,B,A read-back of width w.
const std::uint8_t* At(const std::vector<std::uint8_t>& rgba, int w, int x, int y) {
  return &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
}

void ClearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

TEST(GlAccumulation, OperationsFollowTheAccumulationBuffersMeaning) {
  auto ctx = Context::Create(PixelFormat{});
  ASSERT_TRUE(ctx);
  ContextLock lock(*ctx);
  const std::int32_t list[] = {kPFADoubleBuffer, kPFAAccumSize, 64, kPFASampleBuffers, 1,
                               kPFASamples, 4, 0};
  auto format = ChoosePixelFormat(list, Renderer().max_samples);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->accum_size, 64);
  auto fb = Framebuffer::Create(16, 8, *format);
  ASSERT_TRUE(fb);
  ASSERT_TRUE(fb->HasAccumulationBuffer());
  fb->Bind();

  // Two frames averaged, as jittered antialiasing does: red and blue at
  // one half each come back purple.
  ClearTo(1, 0, 0);
  EXPECT_TRUE(Accum(GL_LOAD, 0.5f));
  ClearTo(0, 0, 1);
  EXPECT_TRUE(Accum(GL_ACCUM, 0.5f));
  ClearTo(0, 1, 0);  // overwritten by the return
  EXPECT_TRUE(Accum(GL_RETURN, 1.0f));
  auto rgba = fb->ReadRgba();
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(At(rgba, 16, 5, 3)[c], (std::array<int, 3>{128, 0, 128})[c], 1) << c;

  // Values beyond 1 are kept by the float buffer and clamped only on the
  // way back; multiply and add act on the whole buffer.
  ClearTo(1, 1, 0);
  EXPECT_TRUE(Accum(GL_LOAD, 1.0f));
  EXPECT_TRUE(Accum(GL_ADD, 0.75f));   // 1.75, 1.75, 0.75
  EXPECT_TRUE(Accum(GL_MULT, 0.4f));   // 0.7, 0.7, 0.3
  EXPECT_TRUE(Accum(GL_RETURN, 1.0f));
  rgba = fb->ReadRgba();
  EXPECT_NEAR(At(rgba, 16, 0, 0)[0], 178, 1);
  EXPECT_NEAR(At(rgba, 16, 15, 7)[1], 178, 1);
  EXPECT_NEAR(At(rgba, 16, 15, 7)[2], 77, 1);
  EXPECT_TRUE(Accum(GL_RETURN, 2.0f));  // 1.4 clamps to 255
  rgba = fb->ReadRgba();
  EXPECT_EQ(At(rgba, 16, 3, 3)[0], 255);
  EXPECT_NEAR(At(rgba, 16, 3, 3)[2], 153, 1);

  // The caller's state is kept: drawing goes on into the view's buffer
  // with its blending untouched.
  GLint binding = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
  EXPECT_NE(binding, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Unknown operations and buffers without accumulation do nothing.
  EXPECT_FALSE(fb->Accumulate(GL_ZERO, 1.0f));
  auto plain = Framebuffer::Create(4, 4, PixelFormat{});
  ASSERT_TRUE(plain);
  plain->Bind();
  EXPECT_FALSE(plain->HasAccumulationBuffer());
  EXPECT_FALSE(Accum(GL_LOAD, 1.0f));
  plain.reset();
  EXPECT_FALSE(Accum(GL_RETURN, 1.0f));  // the last bound one is gone
}

TEST(GlProjection, ProjectAgreesWithTheRendererAndUnProjectReturnsThePoint) {
  auto ctx = Context::Create(PixelFormat{});
  ASSERT_TRUE(ctx);
  ContextLock lock(*ctx);
  auto fb = Framebuffer::Create(64, 48, PixelFormat{});
  ASSERT_TRUE(fb);
  fb->Bind();
  // A perspective camera looking at a plane translated away, as a layout's.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.75, 0.75, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(-0.5, -0.25, -3);
  Matrix4d modelview{}, projection{};
  Viewport viewport{};
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
  glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
  glGetIntegerv(GL_VIEWPORT, viewport.data());

  const Point3d p{0.8, 0.6, 0.0};
  Point3d w;
  ASSERT_TRUE(Project(p, modelview, projection, viewport, &w));
  // The renderer puts a point drawn there into the pixel we computed.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glPointSize(1);
  glBegin(GL_POINTS);
  glColor3f(1, 1, 1);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
  const auto rgba = fb->ReadRgba();
  EXPECT_EQ(At(rgba, 64, static_cast<int>(w.x), static_cast<int>(w.y))[0], 255)
      << w.x << "," << w.y;

  Point3d back;
  ASSERT_TRUE(UnProject(w, modelview, projection, viewport, &back));
  EXPECT_NEAR(back.x, p.x, 1e-9);
  EXPECT_NEAR(back.y, p.y, 1e-9);
  EXPECT_NEAR(back.z, p.z, 1e-9);

  // The compat calls give the same numbers.
  GLdouble wx = 0, wy = 0, wz = 0;
  ASSERT_EQ(gluProject(p.x, p.y, p.z, modelview.data(), projection.data(), viewport.data(), &wx,
                       &wy, &wz),
            1);
  EXPECT_DOUBLE_EQ(wx, w.x);
  EXPECT_DOUBLE_EQ(wz, w.z);

  // No answer for a singular matrix, a point in the eye's plane or an
  // empty viewport.
  Matrix4d zero{};
  EXPECT_FALSE(UnProject(w, zero, projection, viewport, &back));
  EXPECT_FALSE(Project({0.5, 0.25, 3.0}, modelview, projection, viewport, &w));
  EXPECT_FALSE(UnProject(w, modelview, projection, {0, 0, 0, 48}, &back));
}

TEST(GlTextureStorage, ClientStorageAndHintsAreKeptPerContextAndUploadsCopy) {
  auto a = Context::Create(PixelFormat{});
  auto b = Context::Create(PixelFormat{});
  ASSERT_TRUE(a && b);
  {
    ContextLock lock(*a);
    PixelStorei(kUnpackClientStorage, GL_TRUE);
    TexParameteri(GL_TEXTURE_2D, kTextureStorageHint, kStorageShared);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // never reached OpenGL
    EXPECT_EQ(ClientStorage(), GL_TRUE);
    EXPECT_EQ(StorageHint(GL_TEXTURE_2D), static_cast<GLint>(kStorageShared));
    EXPECT_EQ(StorageHint(GL_TEXTURE_RECTANGLE), static_cast<GLint>(kStoragePrivate));

    // Words with alpha on top go up as BGRA 8_8_8_8_REV and read back as
    // the same colour; the upload's source can change at once.
    std::uint32_t words[4] = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    PixelStorei(GL_UNPACK_ALIGNMENT, 4);  // passed to OpenGL
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words);
    words[0] = 0;
    std::uint8_t rgba[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ((std::array<int, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}),
              (std::array<int, 4>{0x10, 0x20, 0x30, 0xFF}));
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  ContextLock lock(*b);
  EXPECT_EQ(ClientStorage(), GL_FALSE);
}

TEST(GlContextThreads, TwoThreadsLockOneContextNestedWithoutAccessErrors) {
  auto ctx = Context::Create(PixelFormat{});
  ASSERT_TRUE(ctx);
  const int failures_before = Context::MakeCurrentFailures();
  std::atomic<int> wrong_current{0};
  auto work = [&] {
    for (int i = 0; i < 1000; ++i) {
      CGLLockContext(ctx.get());
      CGLLockContext(ctx.get());
      if (eglGetCurrentContext() != ctx->Native()) wrong_current.fetch_add(1);
      glClearColor(0, 0, 0, 1);
      CGLUnlockContext(ctx.get());
      CGLUnlockContext(ctx.get());
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(Context::MakeCurrentFailures(), failures_before);
  EXPECT_EQ(wrong_current.load(), 0);
}

}  // namespace
}  // namespace pdx::gl

namespace pdx::gl {
namespace {

TEST(GlRenderer, RendererInfoReportsAssumedVideoMemoryAndSwapInterval) {
  CGLRendererInfoObj info = nullptr;
  GLint count = 0;
  ASSERT_EQ(CGLQueryRendererInfo(1, &info, &count), kCGLNoError);
  EXPECT_EQ(count, 1);
  GLint memory = 0, accelerated = 0;
  EXPECT_EQ(CGLDescribeRenderer(info, 0, kCGLRPVideoMemory, &memory), kCGLNoError);
  EXPECT_EQ(memory, 256 << 20);
  CGLDescribeRenderer(info, 0, kCGLRPAccelerated, &accelerated);
  EXPECT_EQ(accelerated, 1);
  EXPECT_EQ(CGLDescribeRenderer(info, 1, kCGLRPVideoMemory, &memory), kCGLBadValue);
  CGLDestroyRendererInfo(info);

  auto ctx = Context::Create(PixelFormat{});
  ASSERT_TRUE(ctx);
  const GLint off = 0;
  GLint interval = -1;
  EXPECT_EQ(CGLSetParameter(ctx.get(), kCGLCPSwapInterval, &off), kCGLNoError);
  EXPECT_EQ(CGLGetParameter(ctx.get(), kCGLCPSwapInterval, &interval), kCGLNoError);
  EXPECT_EQ(interval, 0);
  EXPECT_EQ(CGLFlushDrawable(ctx.get()), kCGLNoError);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);  // the flush let the context go again
}

}  // namespace
}  // namespace pdx::gl
