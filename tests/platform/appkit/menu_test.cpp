#include <gtest/gtest.h>

#include "appkit/compat/menus.h"
#include "appkit_test_support.h"
#include "base/system_log.h"

namespace pdx {
namespace {

const unsigned char* P(const char* s) {
  static thread_local unsigned char buf[256];
  const std::size_t n = std::strlen(s);
  buf[0] = static_cast<unsigned char>(n);
  std::memcpy(buf + 1, s, n);
  return buf;
}

TEST(PopUpMenu, ScriptedResponderPicksTheSecondItem) {
  MenuRef menu = NewMenu(300, P("X"));
  ASSERT_NE(menu, nullptr);
  SetMenuFont(menu, 3, 9);
  InsertMenu(menu, -1);
  AppendMenu(menu, P(" "));
  SetMenuItemText(menu, 1, P("First;(item"));  // literal: no control characters
  AppendMenu(menu, P(" "));
  SetMenuItemText(menu, 2, P("Second"));
  SetMenuItemCommandID(menu, 2, 0x73656332u);
  CheckMenuItem(menu, 2, true);
  AppendMenu(menu, P("(-"));
  AppendMenu(menu, P("Third;(Fourth"));
  ASSERT_EQ(CountMenuItems(menu), 5);
  EXPECT_EQ(menu->Item(1)->text, "First;(item");
  EXPECT_TRUE(menu->Item(3)->separator);
  EXPECT_FALSE(menu->Item(5)->enabled);
  EXPECT_EQ(menu->Item(5)->text, "Fourth");

  std::string seen_title;
  appkit::SetMenuResponder([&](const appkit::Menu& m, appkit::Point) {
    seen_title = m.Title();
    return appkit::MenuChoice{m.Id(), 2};
  });
  const std::int32_t result = PopUpMenuSelect(menu, 100, 100, 1);
  appkit::SetMenuResponder(nullptr);
  EXPECT_EQ(seen_title, "X");
  EXPECT_EQ(result, (300 << 16) | 2);
  MenuCommand cmd = 0;
  EXPECT_EQ(GetMenuItemCommandID(menu, static_cast<MenuItemIndex>(result & 0xFFFF), &cmd),
            kMenuNoErr);
  EXPECT_EQ(cmd, MenuCommand{0x73656332u});
  EXPECT_EQ(GetMenuHandle(300), menu);
  DisposeMenu(menu);
  EXPECT_EQ(GetMenuHandle(300), nullptr);
}

TEST(PopUpMenu, HeadlessWithoutResponderChoosesNothing) {
  MenuRef menu = NewMenu(301, P("X"));
  AppendMenu(menu, P("One"));
  base::SystemLogCapture log;
  EXPECT_EQ(PopUpMenuSelect(menu, 10, 10, 1), 0);
  EXPECT_EQ(log.Count("no responder"), 1);
  EXPECT_EQ(SetMenuItemCommandID(menu, 9, 1), kParamErr);
  EXPECT_EQ(NewMenu(1, nullptr), nullptr);
  DisposeMenu(menu);
}

}  // namespace
}  // namespace pdx
