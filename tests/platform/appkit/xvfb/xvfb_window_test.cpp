// Window tests on an X server of their own: real input through XTEST, and
// what the window shows read back from the server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <vector>

#include "../appkit_test_support.h"
#include "appkit/opengl_view.h"
#include "fake_input.h"
#include "gl/context.h"
#include "gl/framebuffer.h"
#include "platform/gl/gl_test_support.h"
#include "testing/golden_image.h"

namespace pdx::appkit {
namespace {

class RecordingView : public View {
 public:
  using View::View;
  bool IsFlipped() const override { return true; }
  bool AcceptsFirstResponder() const override { return true; }
  void MouseDown(const Event& e) override { events.push_back(e); }
  void MouseDragged(const Event& e) override { events.push_back(e); }
  void MouseUp(const Event& e) override { events.push_back(e); }
  void KeyDown(const Event& e) override { events.push_back(e); }
  void DrawRect(graphics2d::Context& ctx, const Rect&) override {
    ctx.SetFillColor({0.9, 0.9, 0.9, 1});
    ctx.FillRect({0, 0, Frame().size.width, Frame().size.height});
  }
  int Count(EventType t) const {
    int n = 0;
    for (const Event& e : events) n += e.Type() == t;
    return n;
  }
  std::vector<Event> events;
};

using test::FakeInput;
using Key = FakeInput::Key;

class XvfbWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::OnXServer()) GTEST_SKIP() << "no Xvfb server could be started";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    window_ = std::make_unique<Window>(Rect{{100, 300}, {200, 150}});
    view_ = static_cast<RecordingView*>(window_->ContentView()->AddSubview(
        std::make_unique<RecordingView>(Rect{{20, 30}, {100, 80}})));
    window_->MakeFirstResponder(view_);
    window_->Show();
    const bool exposed = test::RunUntil([&] { return window_->Host().isExposed(); });
    ASSERT_TRUE(exposed);
    ASSERT_TRUE(input_.Ok());
  }
  void TearDown() override {
    if (window_) window_->Close();
  }
  // The global X position of a point of the view.
  QPoint Global(Point in_view) {
    return window_->Host().mapToGlobal(window_->ToQt(view_->ConvertPointToView(in_view, nullptr)));
  }

  FakeInput input_;
  std::unique_ptr<Window> window_;
  RecordingView* view_ = nullptr;
};

TEST_F(XvfbWindow, ClickAndReturnArriveAsRecords) {
  const QPoint p = Global({10, 20});
  input_.Move(p.x(), p.y());
  input_.Button(true);
  input_.Button(false);
  ASSERT_TRUE(test::RunUntil([&] { return view_->Count(EventType::kLeftMouseUp) == 1; }));
  ASSERT_GE(view_->events.size(), 2u);
  const Event& down = view_->events[0];
  EXPECT_EQ(down.Type(), EventType::kLeftMouseDown);
  EXPECT_EQ(down.ClickCount(), 1);
  EXPECT_EQ(view_->ConvertPointFromView(down.LocationInWindow(), nullptr), (Point{10, 20}));

  input_.Press(Key::kReturn, true);
  input_.Press(Key::kReturn, false);
  ASSERT_TRUE(test::RunUntil([&] { return view_->Count(EventType::kKeyDown) == 1; }));
  const Event& key = view_->events.back();
  EXPECT_EQ(key.KeyCode(), kVK_Return);
  EXPECT_EQ(key.Characters(), "\r");
}

// Window managers often take Alt-drags for themselves; here Ctrl+Alt drags
// must reach the view with command and option held.
TEST_F(XvfbWindow, ControlAltDragArrives) {
  const QPoint a = Global({10, 10}), b = Global({40, 30});
  input_.Move(a.x(), a.y());
  input_.Press(Key::kControl, true);
  input_.Press(Key::kAlt, true);
  input_.Button(true);
  input_.Move(b.x(), b.y());
  input_.Button(false);
  input_.Press(Key::kAlt, false);
  input_.Press(Key::kControl, false);
  ASSERT_TRUE(test::RunUntil([&] { return view_->Count(EventType::kLeftMouseUp) == 1; }));
  ASSERT_GE(view_->Count(EventType::kLeftMouseDragged), 1);
  for (const Event& e : view_->events) {
    if (e.Type() == EventType::kLeftMouseDragged) {
      EXPECT_EQ(e.ModifierFlags() & (kCommandKeyMask | kAlternateKeyMask),
                std::uint32_t{kCommandKeyMask | kAlternateKeyMask});
    }
  }
}

TEST_F(XvfbWindow, ImmediateDrawingShowsInAGrabOfTheWindow) {
  window_->Display();
  graphics2d::Context* ctx = view_->LockFocus();
  ASSERT_NE(ctx, nullptr);
  ctx->SetShouldAntialias(false);
  ctx->SetFillColor({1, 0, 0, 1});
  ctx->FillRect({0, 0, 10, 10});  // the flipped view's top-left
  view_->UnlockFocus();
  // The view's top-left in the window: x 20, y 150 - 30 - 80 = 40 from the top.
  bool red = false;
  test::RunUntil([&] {
    const auto grab = test::Grab(*window_);
    if (grab.width < 30) return false;
    const auto* p = grab.Pixel(25, 45);
    red = p[0] == 255 && p[1] == 0 && p[2] == 0;
    return red;
  });
  EXPECT_TRUE(red);
  const auto grab = test::Grab(*window_);
  const auto* outside = grab.Pixel(25, 60);
  EXPECT_EQ(outside[0], 230);  // the view's grey, drawn by Display
}

class TriangleView : public OpenGLView {
 public:
  using OpenGLView::OpenGLView;

 protected:
  void DrawOpenGL() override { gl::test::DrawTriangle(); }
};

TEST(XvfbOpenGL, OpenGLViewShowsTheTriangleInTheWindow) {
  if (!test::OnXServer()) GTEST_SKIP() << "no Xvfb server could be started";
  Window window(Rect{{200, 200}, {64, 48}});
  window.SetContentView(std::make_unique<TriangleView>(Rect{{0, 0}, {64, 48}}, gl::PixelFormat{}));
  window.Show();
  ASSERT_TRUE(test::RunUntil([&] { return window.Host().isExposed(); }));
  auto* view = static_cast<TriangleView*>(window.ContentView());
  ASSERT_NE(view->OpenGLContext(), nullptr);
  EXPECT_TRUE(view->HasWindowSurface());
  {
    gl::ContextLock lock(*view->OpenGLContext());
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("4.5 (Compatibility Profile)"), std::string::npos)
        << version;
  }
  window.Display();
  bool matched = false;
  test::RunUntil([&] {
    const auto grab = test::Grab(window);
    matched = grab.width == 64 && test::MatchesGolden(grab, "gl_triangle", 8);
    return matched;
  });
  EXPECT_TRUE(test::MatchesGolden(test::Grab(window), "gl_triangle", 8));
  window.Close();
}

TEST(XvfbOpenGL, TriangleMatchesTheHeadlessGolden) {
  if (!test::OnXServer()) GTEST_SKIP() << "no Xvfb server could be started";
  gl::test::UseSoftwareRenderer();
  auto ctx = gl::Context::Create(gl::PixelFormat{});
  ASSERT_TRUE(ctx);
  gl::ContextLock lock(*ctx);
  EXPECT_NE(gl::Renderer().version.find("Compatibility Profile"), std::string::npos)
      << gl::Renderer().version;
  auto fb = gl::Framebuffer::Create(64, 48, gl::PixelFormat{});
  ASSERT_TRUE(fb);
  fb->Bind();
  gl::test::DrawTriangle();
  const auto rgba = fb->ReadRgba();
  pdx::testing::RgbaImage img(64, 48);
  for (int y = 0; y < 48; ++y)
    std::copy_n(rgba.begin() + static_cast<long>(47 - y) * 64 * 4, 64 * 4, img.Pixel(0, y));
  const auto result =
      pdx::testing::CheckGolden(pdx::testing::GoldenDirectory(PDX_SOURCE_DIR), "gl_triangle", img,
                                {2, 8}, PDX_BINARY_DIR "/golden-out-xvfb");
  EXPECT_TRUE(result.ok) << result.message;
}

}  // namespace
}  // namespace pdx::appkit
