#include <gtest/gtest.h>

#include "appkit/opengl_view.h"
#include "appkit_test_support.h"
#include "graphics2d/image.h"
#include "platform/gl/gl_test_support.h"

namespace pdx::appkit {
namespace {

class ImageView : public View {
 public:
  using View::View;
  bool IsFlipped() const override { return true; }
  void DrawRect(graphics2d::Context& ctx, const Rect&) override {
    ctx.DrawImage({0, 0, static_cast<double>(image.Width()), static_cast<double>(image.Height())},
                  graphics2d::ViewOf(image));
  }
  graphics2d::Image image;
};

graphics2d::Image MarkedImage(int w, int h) {
  graphics2d::Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, 255, 30, 60, static_cast<std::uint8_t>(4 * x));
  for (int y = h - 5; y < h; ++y)  // the top rows are the last in memory
    for (int x = 0; x < 5; ++x) img.SetPixel(x, y, 255, 255, 0, 0);
  return img;
}

TEST(WindowDrawing, FrameworkImageMarkerShowsAtTheWindowTopLeft) {
  Window window(Rect{{50, 50}, {64, 48}});
  auto view = std::make_unique<ImageView>(Rect{{0, 0}, {64, 48}});
  view->image = MarkedImage(64, 48);
  window.SetContentView(std::move(view));
  window.Show();
  window.Display();
  const auto grab = test::Grab(window);
  ASSERT_EQ(grab.width, 64);
  const auto* tl = grab.Pixel(1, 1);
  EXPECT_EQ(tl[0], 255);
  EXPECT_EQ(tl[1], 0);
  const auto* bl = grab.Pixel(1, 46);
  EXPECT_EQ(bl[0], 30);
  const auto result = pdx::testing::CheckGolden(pdx::testing::GoldenDirectory(PDX_SOURCE_DIR),
                                                "appkit_window_image_marker", grab, {2, 0},
                                                PDX_BINARY_DIR "/golden-out");
  EXPECT_TRUE(result.ok) << result.message;
  window.Close();
}

TEST(WindowDrawing, ImmediateDrawingBracketsNestAndShow) {
  Window window(Rect{{0, 0}, {80, 60}});
  View* left = window.ContentView()->AddSubview(std::make_unique<View>(Rect{{0, 0}, {40, 60}}));
  View* right = window.ContentView()->AddSubview(std::make_unique<View>(Rect{{40, 0}, {40, 60}}));
  // A view in no visible window gets no context.
  EXPECT_EQ(left->LockFocus(), nullptr);
  window.Show();
  window.Display();
  graphics2d::Context* outer = left->LockFocus();
  ASSERT_NE(outer, nullptr);
  outer->SetFillColor({1, 0, 0, 1});
  outer->FillRect({0, 0, 10, 10});  // bottom-left of the left view
  graphics2d::Context* inner = right->LockFocus();
  EXPECT_EQ(inner, outer);  // nested brackets share one context
  inner->SetFillColor({0, 0, 1, 1});
  inner->FillRect({0, 0, 10, 10});  // bottom-left of the right view
  right->UnlockFocus();
  outer->SetFillColor({0, 1, 0, 1});
  outer->FillRect({30, 50, 10, 10});  // back in the left view: its top-right
  left->UnlockFocus();
  const auto grab = test::Grab(window);
  auto rgb = [&](int x, int y) {
    const auto* p = grab.Pixel(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(2, 57), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(42, 57), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgb(38, 2), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(rgb(60, 30), (std::array<int, 3>{255, 255, 255}));  // untouched
  window.Close();
}

class TriangleView : public OpenGLView {
 public:
  using OpenGLView::OpenGLView;
  bool IsFlipped() const override { return true; }

 protected:
  void DrawOpenGL() override { gl::test::DrawTriangle(); }
};

// The OpenGL view's frame shows in its window as the framebuffer has it.
TEST(WindowDrawing, OpenGLViewShowsItsFramebufferTriangle) {
  Window window(Rect{{10, 10}, {64, 48}});
  window.SetContentView(std::make_unique<TriangleView>(Rect{{0, 0}, {64, 48}}, gl::PixelFormat{}));
  auto* view = static_cast<TriangleView*>(window.ContentView());
  ASSERT_NE(view->OpenGLContext(), nullptr);
  window.Show();
  window.Display();
  EXPECT_TRUE(test::MatchesGolden(test::Grab(window), "gl_triangle", 8));
  const graphics2d::Image snap = view->Snapshot();
  ASSERT_EQ(snap.Width(), 64);
  EXPECT_EQ(snap.PixelAt(32, 24)[1], 255);  // red in the middle (A,R,G,B)
  window.Close();
}

}  // namespace
}  // namespace pdx::appkit
