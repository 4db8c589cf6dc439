#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appkit/compat/cursors.h"
#include "appkit/cursor.h"
#include "appkit_test_support.h"
#include "foundation/notification_center.h"

namespace pdx::appkit {
namespace {

TEST(WindowNotifications, KeyChangesAndClosingArePostedWithTheWindow) {
  Window a(Rect{{10, 10}, {50, 40}});
  Window b(Rect{{80, 10}, {50, 40}});
  std::vector<std::pair<std::string, const void*>> seen;
  auto& center = foundation::NotificationCenter::Default();
  int owner = 0;
  for (const char* name : {kWindowDidBecomeKeyNotification, kWindowDidResignKeyNotification,
                           kWindowWillCloseNotification})
    center.AddObserver(
        name, nullptr,
        [&](const foundation::Notification& n) { seen.emplace_back(n.name, n.object); }, &owner);
  a.Show();
  b.Show();
  b.Close();
  center.RemoveObservers(&owner);
  const std::vector<std::pair<std::string, const void*>> expected = {
      {kWindowDidBecomeKeyNotification, &a},
      {kWindowDidResignKeyNotification, &a},
      {kWindowDidBecomeKeyNotification, &b},
      {kWindowWillCloseNotification, &b},
      {kWindowDidResignKeyNotification, &b},
  };
  // Qt's own activation may repeat a key change; the order is what counts.
  std::vector<std::pair<std::string, const void*>> unique;
  for (const auto& s : seen)
    if (unique.empty() || unique.back() != s) unique.push_back(s);
  EXPECT_EQ(unique, expected);
}

TEST(ChildWindows, ChildrenMoveWithTheirParentAndLetGoWhenEitherGoes) {
  Window parent(Rect{{100, 100}, {200, 150}});
  auto child = std::make_unique<Window>(Rect{{120, 110}, {60, 20}});
  parent.Show();
  child->Show();
  parent.AddChildWindow(*child);
  EXPECT_EQ(child->ParentWindow(), &parent);
  ASSERT_EQ(parent.ChildWindows().size(), 1u);
  parent.AddChildWindow(parent);  // never its own child
  EXPECT_EQ(parent.ChildWindows().size(), 1u);

  parent.SetFrame(Rect{{130, 90}, {200, 150}}, false);
  EXPECT_TRUE(test::RunUntil([&] {
    return child->ContentRectInScreen() == Rect{{150, 100}, {60, 20}};
  })) << child->ContentRectInScreen().origin.x << "," << child->ContentRectInScreen().origin.y;

  parent.RemoveChildWindow(*child);
  EXPECT_EQ(child->ParentWindow(), nullptr);
  parent.SetFrame(Rect{{100, 100}, {200, 150}}, false);
  Application::Shared()->RunUntilIdle();
  EXPECT_EQ(child->ContentRectInScreen().origin.x, 150);

  parent.AddChildWindow(*child);
  child.reset();  // a child that goes away leaves its parent
  EXPECT_TRUE(parent.ChildWindows().empty());
}

TEST(ThemeCursors, NumbersGiveTheSystemsCursorsAndUnknownOnesChangeNothing) {
  struct Case {
    int number;
    Qt::CursorShape shape;
  } cases[] = {{0, Qt::ArrowCursor},         {1, Qt::DragCopyCursor},
               {4, Qt::IBeamCursor},         {5, Qt::CrossCursor},
               {8, Qt::ClosedHandCursor},    {9, Qt::OpenHandCursor},
               {10, Qt::PointingHandCursor}, {14, Qt::BusyCursor},
               {18, Qt::ForbiddenCursor}};
  for (const Case& c : cases) {
    const auto cursor = Cursor::Theme(c.number);
    ASSERT_TRUE(cursor) << c.number;
    EXPECT_EQ(cursor->Shape(), c.shape) << c.number;
  }
  EXPECT_FALSE(Cursor::Theme(-1));
  EXPECT_FALSE(Cursor::Theme(23));

  Window w(Rect{{10, 10}, {40, 40}});
  w.Show();
  EXPECT_EQ(SetThemeCursor(4), 0);
  EXPECT_EQ(CurrentThemeCursor(), 4u);
  EXPECT_EQ(w.Host().cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(SetThemeCursor(99), kThemeBadCursorIndexErr);
  EXPECT_EQ(CurrentThemeCursor(), 4u);
  EXPECT_EQ(w.Host().cursor().shape(), Qt::IBeamCursor);
}

}  // namespace
}  // namespace pdx::appkit
