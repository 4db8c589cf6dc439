#include <gtest/gtest.h>

#include "appkit/compat/displays.h"
#include "appkit/display.h"
#include "appkit_test_support.h"

namespace pdx::appkit {
namespace {

TEST(Displays, MainDisplayComesFirstWithItsMaskAndKeepsItsNumber) {
  const auto displays = Displays();
  ASSERT_FALSE(displays.empty());
  const Display& main = displays.front();
  EXPECT_EQ(main.index, 0);
  EXPECT_EQ(main.id, MainDisplayID());
  EXPECT_NE(main.id, 0u);
  EXPECT_EQ(main.frame.origin.x, 0);
  EXPECT_EQ(main.frame.origin.y, 0);
  EXPECT_GT(main.pixels_wide, 0);
  EXPECT_GT(main.pixels_high, 0);
  for (std::size_t i = 0; i < displays.size(); ++i)
    EXPECT_EQ(OpenGLDisplayMask(displays[i].id), 1u << i);
  EXPECT_EQ(Displays().front().id, main.id);  // asked again: the same number

  EXPECT_EQ(CGMainDisplayID(), main.id);
  EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(main.id), 1u);
  EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(main.id + 1000), 0u);
  EXPECT_EQ(CGDisplayPixelsWide(main.id), static_cast<std::size_t>(main.pixels_wide));
  EXPECT_EQ(CGDisplayPixelsHigh(main.id + 1000), 0u);
}

TEST(Displays, CaptureIsRecordedAndReleasedOnlyForKnownDisplays) {
  const std::uint32_t id = MainDisplayID();
  EXPECT_EQ(CGDisplayCaptureWithOptions(id, kCGCaptureNoFill), kCGErrorSuccess);
  EXPECT_TRUE(CGDisplayIsCaptured(id));
  EXPECT_EQ(CGDisplayRelease(id), kCGErrorSuccess);
  EXPECT_FALSE(CGDisplayIsCaptured(id));
  EXPECT_EQ(CGDisplayRelease(id), kCGErrorIllegalArgument);  // not captured
  EXPECT_EQ(CGDisplayCaptureWithOptions(id + 1000, kCGCaptureNoFill), kCGErrorIllegalArgument);
  EXPECT_FALSE(CGDisplayIsCaptured(id + 1000));
}

TEST(Displays, FullScreenWindowCoversTheDisplayAndGivesBackItsFrame) {
  const auto main = DisplayWithID(MainDisplayID());
  ASSERT_TRUE(main);
  const Rect windowed{{40, 60}, {200, 120}};
  Window window(windowed);
  window.Show();
  EXPECT_FALSE(window.EnterFullScreen(main->id + 1000));
  EXPECT_EQ(window.FullScreenDisplay(), 0u);

  ASSERT_TRUE(window.EnterFullScreen(main->id));
  EXPECT_EQ(window.FullScreenDisplay(), main->id);
  EXPECT_TRUE(test::RunUntil([&] { return window.ContentRectInScreen() == main->frame; }))
      << window.ContentRectInScreen().size.width;

  window.ExitFullScreen();
  EXPECT_EQ(window.FullScreenDisplay(), 0u);
  EXPECT_TRUE(test::RunUntil([&] { return window.ContentRectInScreen() == windowed; }));
}

}  // namespace
}  // namespace pdx::appkit
