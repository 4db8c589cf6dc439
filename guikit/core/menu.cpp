#include "core/menu.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "core/strings.h"

namespace pdx::guikit {
namespace {

GSystemMenus* g_system_menus = nullptr;

// Texts reach the menu service as the length-prefixed strings they were
// always handed as: cut to 255 characters.
std::string Pascal(const std::string& s) {
  return PascalToString(StringToPascalTemp(s));
}

}  // namespace

GMenuItem::GMenuItem(const std::string& t, const std::string& second, std::int32_t id,
                     std::uint32_t f, std::uint32_t x)
    : text(t), secondText(second), commandID(id), flags(f), extra(x) {}

GMenuItem::GMenuItem(std::int32_t id) : commandID(id) {}

GMenuItem::GMenuItem(GMenu* sub, bool marker)
    : text(sub ? sub->name : std::string()),
      submenu(sub),
      flags(marker ? kEnabled | kSubmenuMarker : kEnabled) {}

GMenuItem::~GMenuItem() {
  delete submenu;
}

void SetSystemMenus(GSystemMenus* menus) {
  g_system_menus = menus;
}

GSystemMenus* GetSystemMenus() {
  return g_system_menus;
}

GMenu::~GMenu() {
  for (GMenuItem*& item : items) {
    delete item;
    item = nullptr;
  }
}

GMenuItem* GMenu::GetItem(std::int32_t index) const {
  if (index < 0 || index >= CountItems()) return nullptr;
  return items[static_cast<std::size_t>(index)];
}

const char* GMenu::GetItemText(std::int32_t index) const {
  const GMenuItem* item = GetItem(index);
  return item ? item->GetText() : nullptr;
}

GMenuItem* GMenu::FindItemByText(const char* text) const {
  if (!text) return nullptr;
  for (GMenuItem* item : items) {
    if (item->text == text) return item;
  }
  return nullptr;
}

GMenuItem* GMenu::FindItemByID(std::int32_t id) const {
  for (GMenuItem* item : items) {
    if (item->submenu) {
      if (GMenuItem* found = item->submenu->FindItemByID(id)) return found;
    } else if (item->commandID == id) {
      return item;
    }
  }
  return nullptr;
}

int GMenu::SetItem(GMenuItem* item, std::int32_t index) {
  if (!item || index < 0 || index > CountItems()) return 0;
  item->SetMenu(this);
  if (index < CountItems()) {
    delete items[static_cast<std::size_t>(index)];
    items[static_cast<std::size_t>(index)] = item;
  } else {
    items.push_back(item);
  }
  cache1 = cache2 = 0;
  ItemAdded(item);
  return 1;
}

int GMenu::AddSeparator() {
  auto* item = new (std::nothrow) GMenuItem(-1);
  if (!item) return 0;
  if (!AppendItem(item)) {
    delete item;
    return 0;
  }
  return 1;
}

int GMenu::SetSubmenuItemAt(GMenu* submenu, std::int32_t index, bool flag) {
  auto* item = new (std::nothrow) GMenuItem(submenu, flag);
  if (!item) return 0;
  item->commandID = -1;
  if (!SetItem(item, index)) {
    item->submenu = nullptr;  // a refused item leaves the submenu to the caller
    delete item;
    return 0;
  }
  return 1;
}

int GMenu::AddSubmenuItem(GMenu* submenu, bool flag) {
  return SetSubmenuItemAt(submenu, CountItems(), flag);
}

int GMenu::AddItemsFromText(const char* text) {
  if (!text) return 0;
  try {
    const std::string copy(text);
    std::int32_t id = 0;
    std::size_t pos = 0;
    while (pos <= copy.size()) {
      std::size_t bar = copy.find('|', pos);
      if (bar == std::string::npos) bar = copy.size();
      const std::string piece = copy.substr(pos, bar - pos);
      pos = bar + 1;
      if (piece.empty()) continue;
      if (piece == "-") {
        AddSeparator();
      } else {
        AppendItem(new GMenuItem(piece, std::string(), ++id));
      }
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

int GMenu::AddItemByPath(const std::string& path, const std::string& secondText, std::int32_t id,
                         std::uint32_t flags) {
  const std::size_t colon = path.find(':');
  if (colon != std::string::npos) {
    std::string subName = path.substr(0, colon);
    if (subName.empty()) subName = " ";
    GMenu* sub = nullptr;
    if (GMenuItem* existing = FindItemByText(subName.c_str())) sub = existing->submenu;
    if (!sub) {
      sub = NewSubmenu();
      if (!sub) return 0;
      sub->name = subName;
      if (!AddSubmenuItem(sub, true)) {
        delete sub;
        return 0;
      }
    }
    return sub->AddItemByPath(path.substr(colon + 1), secondText, id, flags);
  }
  std::string itemName = path.empty() ? " " : path;
  GMenuItem* item;
  if (itemName == "-") {
    item = new GMenuItem(id);
  } else {
    item = new GMenuItem(itemName == "--" ? "-" : itemName, secondText, id);
  }
  item->flags = (item->flags & ~0xFu) | (flags & 0xFu);
  AppendItem(item);
  return 1;
}

int GMenu::RemoveItem(GMenuItem* item) {
  auto it = std::find(items.begin(), items.end(), item);
  if (!item || it == items.end()) return 0;
  ItemRemoved(item);
  delete item;
  items.erase(it);
  return 1;
}

int GMenu::RemoveItemAt(std::int32_t index) {
  if (index < 0 || index >= CountItems()) return 0;
  return RemoveItem(items[static_cast<std::size_t>(index)]);
}

int GMenu::RemoveItems(std::int32_t start, std::int32_t count) {
  if (count < 0) count = CountItems();
  int result = 0;
  std::int32_t pos = start;
  for (std::int32_t i = 0; i < count; ++i) {
    result = RemoveItemAt(pos);
    if (!result) ++pos;
  }
  return result;
}

std::int32_t GMenu::LastNumber(std::int32_t start) {
  std::int32_t n = start;
  for (GMenuItem* item : items) {
    if (item->submenu) {
      item->commandID = -1;
      const std::int32_t inner = item->submenu->LastNumber(n) + 1;
      if (inner > n) n = inner;
    } else if (!item->text.empty()) {
      ++n;
    }
  }
  return n - 1;
}

std::int16_t GMenu::BuildInto(GSystemMenus& sys, GSystemMenus::Handle menu, std::int16_t menuID,
                              std::int32_t* count, std::int32_t checkedID) {
  bool needsPrefix = false;
  for (const GMenuItem* item : items) {
    if (!item->text.empty() && item->text[0] == '-') needsPrefix = true;
  }
  std::int16_t nextID = menuID;
  for (GMenuItem* item : items) {
    if (item->submenu) {
      ++nextID;
      GSystemMenus::Handle sub = item->submenu->BuildSystemMenu(nextID, count, checkedID);
      if (!sub) continue;
      sys.AppendMenu(menu, Pascal(item->text));
      sys.SetMenuItemHierarchicalID(menu, sys.CountMenuItems(menu), nextID);
    } else if (item->text.empty()) {
      sys.AppendMenu(menu, "(-");
      sys.SetMenuItemCommandID(menu, sys.CountMenuItems(menu), item->commandID);
    } else {
      const std::string text = needsPrefix ? " " + item->text : item->text;
      sys.AppendMenu(menu, " ");
      const std::int32_t n = sys.CountMenuItems(menu);
      sys.SetMenuItemText(menu, n, Pascal(text));
      if (item->IsChecked()) sys.CheckMenuItem(menu, n, true);
      if (item->commandID == checkedID) sys.CheckMenuItem(menu, n, true);
      if (!item->IsEnabled()) sys.DisableMenuItem(menu, n);
      sys.SetMenuItemCommandID(menu, n, item->commandID);
      if (count) ++*count;
    }
  }
  return nextID;
}

GSystemMenus::Handle GMenu::BuildSystemMenu(std::int16_t menuID, std::int32_t* count,
                                            std::int32_t checkedID) {
  GSystemMenus* sys = GetSystemMenus();
  if (!sys) return nullptr;
  GSystemMenus::Handle menu = sys->NewMenu(menuID, "X");
  if (!menu) return nullptr;
  sys->SetMenuFont(menu, 3, 9);
  sys->InsertMenu(menu, -1);
  BuildInto(*sys, menu, menuID, count, checkedID);
  return menu;
}

std::int32_t GMenu::PopUp(GGeoPoint<SInt32> at, std::int16_t menuID, std::int32_t checkedID) {
  GSystemMenus* sys = GetSystemMenus();
  if (!sys) return 0;
  std::int32_t count = 0;
  GSystemMenus::Handle menu = BuildSystemMenu(menuID, &count, checkedID);
  if (!menu) return 0;
  const std::int32_t chosen = sys->PopUpMenu(menu, at);
  sys->DisposeMenu(menu);
  return chosen;
}

}  // namespace pdx::guikit
