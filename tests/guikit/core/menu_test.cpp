// Menus: items from texts and paths, lookups, removal, numbering and the
// system menu built through a scripted menu service.
#include "core/menu.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace pdx::guikit {
namespace {

// A menu service that records every menu and answers pop-ups from a script.
class ScriptedMenus : public GSystemMenus {
 public:
  struct Item {
    std::string text;
    bool checked = false, disabled = false;
    std::int32_t command = 0;
    std::int16_t submenu = 0;
  };
  struct Menu {
    std::int16_t id;
    std::vector<Item> items;
  };
  Handle NewMenu(std::int16_t id, const std::string&) override {
    menus.push_back(std::make_unique<Menu>(Menu{id, {}}));
    return menus.back().get();
  }
  void SetMenuFont(Handle, std::int32_t, std::int32_t) override {}
  void InsertMenu(Handle, std::int32_t) override {}
  void AppendMenu(Handle m, const std::string& t) override { M(m).items.push_back({t}); }
  std::int32_t CountMenuItems(Handle m) override {
    return static_cast<std::int32_t>(M(m).items.size());
  }
  void SetMenuItemText(Handle m, std::int32_t n, const std::string& t) override {
    I(m, n).text = t;
  }
  void CheckMenuItem(Handle m, std::int32_t n, bool c) override { I(m, n).checked = c; }
  void DisableMenuItem(Handle m, std::int32_t n) override { I(m, n).disabled = true; }
  void SetMenuItemCommandID(Handle m, std::int32_t n, std::int32_t id) override {
    I(m, n).command = id;
  }
  void SetMenuItemHierarchicalID(Handle m, std::int32_t n, std::int16_t id) override {
    I(m, n).submenu = id;
  }
  std::int32_t PopUpMenu(Handle, GGeoPoint<SInt32> at) override {
    shownAt = at;
    return answer;
  }
  void DisposeMenu(Handle) override { ++disposed; }

  static Menu& M(Handle h) { return *static_cast<Menu*>(h); }
  static Item& I(Handle h, std::int32_t n) { return M(h).items[static_cast<std::size_t>(n - 1)]; }

  std::vector<std::unique_ptr<Menu>> menus;
  std::int32_t answer = 0;
  GGeoPoint<SInt32> shownAt;
  int disposed = 0;
};

struct MenusInstalled {
  MenusInstalled() { SetSystemMenus(&menus); }
  ~MenusInstalled() { SetSystemMenus(nullptr); }
  ScriptedMenus menus;
};

TEST(Menu, ItemsFromText) {
  GMenu m;
  ASSERT_EQ(m.AddItemsFromText("Low|-|High||"), 1);
  ASSERT_EQ(m.CountItems(), 3);
  EXPECT_STREQ(m.GetItemText(0), "Low");
  EXPECT_EQ(m.GetItem(0)->commandID, 1);
  EXPECT_EQ(m.GetItemText(1), nullptr);
  EXPECT_EQ(m.GetItem(2)->commandID, 2);
  EXPECT_TRUE(m.GetItem(2)->IsEnabled());
  EXPECT_EQ(m.GetItem(3), nullptr);
  EXPECT_EQ(m.AddItemsFromText(nullptr), 0);
  EXPECT_EQ(m.GetCurrentText(), nullptr);
  m.current = 2;
  EXPECT_STREQ(m.GetCurrentText(), "High");
  EXPECT_EQ(m.FindItemByText("High"), m.GetItem(2));
  EXPECT_EQ(m.FindItemByText(nullptr), nullptr);
}

TEST(Menu, ItemsByPath) {
  GMenu m;
  m.AddItemByPath("Filter:Low", "", 10, GMenuItem::kEnabled | GMenuItem::kChecked);
  m.AddItemByPath("Filter:Low", "", 11, GMenuItem::kEnabled);
  m.AddItemByPath("--", "second", 12, 0);
  m.AddItemByPath("-", "", 13, 0);
  m.AddItemByPath("", "", 14, 0);
  ASSERT_EQ(m.CountItems(), 4);
  GMenu* filter = m.GetItem(0)->GetSubmenu();
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(filter->GetName(), "Filter");
  EXPECT_EQ(m.GetItem(0)->flags, 20u);
  ASSERT_EQ(filter->CountItems(), 2);
  EXPECT_TRUE(filter->GetItem(0)->IsChecked());
  EXPECT_FALSE(filter->GetItem(1)->IsChecked());
  EXPECT_STREQ(m.GetItemText(1), "-");
  EXPECT_EQ(m.GetItem(1)->secondText, "second");
  EXPECT_FALSE(m.GetItem(1)->IsEnabled());
  EXPECT_EQ(m.GetItemText(2), nullptr);
  EXPECT_STREQ(m.GetItemText(3), " ");
  EXPECT_EQ(m.FindItemByID(11), filter->GetItem(1));
  EXPECT_EQ(m.FindItemByID(13), m.GetItem(2));
  EXPECT_EQ(m.FindItemByID(-1), nullptr);  // the submenu item itself is not compared
}

TEST(Menu, ReplaceRemoveAndNumber) {
  GMenu m;
  m.AddItemsFromText("A|B|C");
  EXPECT_EQ(m.SetItem(new GMenuItem("X", "", 9), 1), 1);
  EXPECT_STREQ(m.GetItemText(1), "X");
  EXPECT_EQ(m.CountItems(), 3);
  auto* stray = new GMenuItem("Y", "", 1);
  EXPECT_EQ(m.SetItem(stray, 5), 0);
  delete stray;
  EXPECT_EQ(m.SetItem(nullptr, 0), 0);
  EXPECT_EQ(m.RemoveItems(5, 2), 0);
  EXPECT_EQ(m.CountItems(), 3);
  GMenuItem other("Z", "", 1);
  EXPECT_EQ(m.RemoveItem(&other), 0);
  auto* sub = new GMenu;
  sub->name = "Sub";
  sub->AddItemsFromText("p|q");
  m.AddSubmenuItem(sub, false);
  EXPECT_EQ(m.LastNumber(1), 5);
  EXPECT_EQ(m.GetItem(3)->commandID, -1);
  EXPECT_EQ(m.RemoveItems(0, -1), 1);
  EXPECT_EQ(m.CountItems(), 0);
}

TEST(Menu, SystemMenuAndPopUp) {
  GMenu none;
  none.AddItemsFromText("A");
  EXPECT_EQ(none.BuildSystemMenu(100, nullptr, 0), nullptr);  // no menu service
  MenusInstalled installed;
  GMenu m;
  m.AddItemsFromText("Low|-|High|-ish");
  m.GetItem(2)->SetEnabled(false);
  auto* sub = new GMenu;
  sub->name = "More";
  sub->AddItemsFromText("One");
  m.AddSubmenuItem(sub, true);
  std::int32_t count = 0;
  auto h = m.BuildSystemMenu(100, &count, 1);
  ASSERT_NE(h, nullptr);
  auto& menu = ScriptedMenus::M(h);
  ASSERT_EQ(menu.items.size(), 5u);
  EXPECT_EQ(menu.items[0].text, " Low");  // one item begins with "-": all get a space
  EXPECT_TRUE(menu.items[0].checked);     // its identifier is the checked one
  EXPECT_EQ(menu.items[1].text, "(-");
  EXPECT_TRUE(menu.items[2].disabled);
  EXPECT_EQ(menu.items[3].text, " -ish");
  EXPECT_EQ(menu.items[4].text, "More");
  EXPECT_EQ(menu.items[4].submenu, 101);
  EXPECT_EQ(count, 4);
  installed.menus.answer = 2;
  EXPECT_EQ(m.PopUp({30, 40}, 100, 0), 2);
  EXPECT_EQ(installed.menus.shownAt, (GGeoPoint<SInt32>{30, 40}));
  EXPECT_EQ(installed.menus.disposed, 1);
  // Long texts reach the menu service cut to 255 characters.
  GMenu longer;
  longer.AddItemsFromText(std::string(300, 'a').c_str());
  auto lh = longer.BuildSystemMenu(200, nullptr, 0);
  EXPECT_EQ(ScriptedMenus::M(lh).items[0].text.size(), 255u);
}

}  // namespace
}  // namespace pdx::guikit
