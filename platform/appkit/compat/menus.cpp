#include "appkit/compat/menus.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <map>
#include <string>

namespace pdx {

namespace {

// Menus in the menu list, by ID (main thread only, as all menu calls).
std::map<MenuID, MenuRef>& MenuList() {
  static std::map<MenuID, MenuRef> list;
  return list;
}

std::string FromPascal(const unsigned char* p) {
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

}  // namespace

MenuRef NewMenu(MenuID id, const unsigned char* title) {
  if (!title) return nullptr;
  return new appkit::Menu(id, FromPascal(title));
}

void DisposeMenu(MenuRef menu) {
  if (!menu) return;
  auto& list = MenuList();
  for (auto it = list.begin(); it != list.end();)
    it = it->second == menu ? list.erase(it) : std::next(it);
  delete menu;
}

void InsertMenu(MenuRef menu, MenuID) {
  if (menu) MenuList()[menu->Id()] = menu;
}

void DeleteMenu(MenuID id) {
  MenuList().erase(id);
}

MenuRef GetMenuHandle(MenuID id) {
  auto it = MenuList().find(id);
  return it == MenuList().end() ? nullptr : it->second;
}

void AppendMenu(MenuRef menu, const unsigned char* text) {
  if (!menu || !text) return;
  const std::string all = FromPascal(text);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string part = all.substr(start, end - start);
    appkit::MenuItem item;
    if (!part.empty() && part[0] == '(') {
      item.enabled = false;
      part.erase(0, 1);
    }
    if (part == "-") {
      item.separator = true;
      item.enabled = false;
    } else {
      item.text = part;
    }
    menu->Items().push_back(std::move(item));
    start = end + 1;
  }
}

std::uint16_t CountMenuItems(MenuRef menu) {
  return menu ? static_cast<std::uint16_t>(menu->Items().size()) : 0;
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, const unsigned char* text) {
  if (auto* i = menu ? menu->Item(item) : nullptr) {
    i->text = FromPascal(text);
    i->separator = false;
  }
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, unsigned char* text) {
  if (!text) return;
  text[0] = 0;
  if (auto* i = menu ? menu->Item(item) : nullptr) {
    const std::size_t n = std::min<std::size_t>(i->text.size(), 255);
    text[0] = static_cast<unsigned char>(n);
    std::copy_n(i->text.data(), n, text + 1);
  }
}

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand id) {
  auto* i = menu ? menu->Item(item) : nullptr;
  if (!i) return kParamErr;
  i->command_id = id;
  return kMenuNoErr;
}

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* id) {
  auto* i = menu ? menu->Item(item) : nullptr;
  if (!i || !id) return kParamErr;
  *id = i->command_id;
  return kMenuNoErr;
}

OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID id) {
  auto* i = menu ? menu->Item(item) : nullptr;
  if (!i) return kParamErr;
  i->submenu_id = id;
  return kMenuNoErr;
}

void CheckMenuItem(MenuRef menu, MenuItemIndex item, bool checked) {
  if (auto* i = menu ? menu->Item(item) : nullptr) i->checked = checked;
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (auto* i = menu ? menu->Item(item) : nullptr) i->enabled = false;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (auto* i = menu ? menu->Item(item) : nullptr) i->enabled = true;
}

OSStatus SetMenuFont(MenuRef menu, short family, std::uint16_t size) {
  if (!menu) return kParamErr;
  menu->SetFont(family, static_cast<short>(size));
  return kMenuNoErr;
}

std::int32_t PopUpMenuSelect(MenuRef menu, short top, short left, short pop_up_item) {
  if (!menu) return 0;
  QScreen* screen = QGuiApplication::primaryScreen();
  const double h = screen ? screen->geometry().height() : 0;
  const appkit::MenuChoice c =
      appkit::PopUpMenu(*menu, {static_cast<double>(left), h - top}, pop_up_item,
                        [](short id) -> const appkit::Menu* { return GetMenuHandle(id); });
  if (c.item <= 0) return 0;
  return (static_cast<std::int32_t>(c.menu_id) << 16) | static_cast<std::uint16_t>(c.item);
}

}  // namespace pdx
