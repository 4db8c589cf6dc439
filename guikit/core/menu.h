// Menus: GMenuItem (a text item, a separator or a submenu item that owns
// its submenu) and GMenu, the ordered list of items built from item texts
// ("Low|-|High") or paths ("Filter:Low"), turned into a system menu of the
// platform's menu service when it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace pdx::guikit {

class GMenu;

class GMenuItem {
 public:
  static constexpr std::uint32_t kBit0 = 1;
  static constexpr std::uint32_t kChecked = 2;
  static constexpr std::uint32_t kEnabled = 4;
  static constexpr std::uint32_t kBit3 = 8;
  static constexpr std::uint32_t kSubmenuMarker = 16;

  // A text item; flags start enabled.
  GMenuItem(const std::string& text, const std::string& secondText, std::int32_t id,
            std::uint32_t flags = kEnabled, std::uint32_t extra = 0);
  // A separator.
  explicit GMenuItem(std::int32_t id = -1);
  // A submenu item titled with the submenu's name; owns the submenu.
  GMenuItem(GMenu* submenu, bool marker);
  GMenuItem(const GMenuItem&) = delete;
  GMenuItem& operator=(const GMenuItem&) = delete;
  virtual ~GMenuItem();

  // Null when the text is empty.
  const char* GetText() const { return text.empty() ? nullptr : text.c_str(); }
  GMenu* GetSubmenu() const { return submenu; }
  bool IsChecked() const { return (flags & kChecked) != 0; }
  bool IsEnabled() const { return (flags & kEnabled) != 0; }

  virtual void SetEnabled(bool on) { SetFlag(kEnabled, on); }
  virtual void SetChecked(bool on) { SetFlag(kChecked, on); }
  virtual void SetBit0(bool on) { SetFlag(kBit0, on); }
  virtual void SetBit3(bool on) { SetFlag(kBit3, on); }
  // Told by the menu before the item is stored in it.
  virtual void SetMenu(GMenu* menu) { owner = menu; }

  std::string text;
  std::string secondText;
  std::int32_t commandID = -1;
  GMenu* submenu = nullptr;
  std::uint32_t flags = 0;
  std::uint32_t extra = 0;
  GMenu* owner = nullptr;

 private:
  void SetFlag(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};

// The platform's menu service: installed by the platform GUI layer (its
// menu model and pop-up menu); tests install a scripted one. Item numbers
// count from 1.
class GSystemMenus {
 public:
  using Handle = void*;
  virtual ~GSystemMenus() = default;
  virtual Handle NewMenu(std::int16_t id, const std::string& title) = 0;
  virtual void SetMenuFont(Handle menu, std::int32_t family, std::int32_t size) = 0;
  virtual void InsertMenu(Handle menu, std::int32_t beforeID) = 0;
  virtual void AppendMenu(Handle menu, const std::string& text) = 0;
  virtual std::int32_t CountMenuItems(Handle menu) = 0;
  virtual void SetMenuItemText(Handle menu, std::int32_t item, const std::string& text) = 0;
  virtual void CheckMenuItem(Handle menu, std::int32_t item, bool checked) = 0;
  virtual void DisableMenuItem(Handle menu, std::int32_t item) = 0;
  virtual void SetMenuItemCommandID(Handle menu, std::int32_t item, std::int32_t id) = 0;
  virtual void SetMenuItemHierarchicalID(Handle menu, std::int32_t item, std::int16_t id) = 0;
  // Shows the menu as a pop-up at a screen point; answers the command
  // identifier chosen, or 0 when the user chose nothing.
  virtual std::int32_t PopUpMenu(Handle menu, GGeoPoint<SInt32> at) = 0;
  virtual void DisposeMenu(Handle menu) = 0;
};
void SetSystemMenus(GSystemMenus* menus);
GSystemMenus* GetSystemMenus();

class GMenu {
 public:
  GMenu() = default;
  explicit GMenu(std::uint32_t s) : style(s) {}
  GMenu(const GMenu&) = delete;
  GMenu& operator=(const GMenu&) = delete;
  virtual ~GMenu();

  virtual std::int32_t Query1() const { return 0; }
  virtual GMenu* NewSubmenu() { return new GMenu; }
  virtual int SetItem(GMenuItem* item, std::int32_t index);
  virtual void ItemAdded(GMenuItem*) {}
  virtual void ItemRemoved(GMenuItem*) {}
  virtual std::int32_t Query2() const { return 0; }
  // A system menu of the platform's menu service (null without one); the
  // caller disposes of it. count grows by the text items built.
  virtual GSystemMenus::Handle BuildSystemMenu(std::int16_t menuID, std::int32_t* count,
                                               std::int32_t checkedID);

  const char* GetName() const { return name.c_str(); }
  GMenuItem* GetItem(std::int32_t index) const;
  std::int32_t CountItems() const { return static_cast<std::int32_t>(items.size()); }
  const char* GetItemText(std::int32_t index) const;
  const char* GetCurrentText() const { return GetItemText(current); }
  GMenuItem* FindItemByText(const char* text) const;
  GMenuItem* FindItemByID(std::int32_t id) const;
  int AppendItem(GMenuItem* item) { return SetItem(item, CountItems()); }
  int AddSeparator();
  int AddSubmenuItem(GMenu* submenu, bool flag);
  int SetSubmenuItemAt(GMenu* submenu, std::int32_t index, bool flag);
  int AddItemsFromText(const char* text);
  int AddItemByPath(const std::string& path, const std::string& secondText, std::int32_t id,
                    std::uint32_t flags);
  int RemoveItem(GMenuItem* item);
  int RemoveItemAt(std::int32_t index);
  int RemoveItems(std::int32_t start, std::int32_t count);
  std::int32_t LastNumber(std::int32_t start);

  // Builds the system menu, shows it as a pop-up and disposes of it;
  // answers the chosen command identifier, 0 for none or no menu service.
  std::int32_t PopUp(GGeoPoint<SInt32> at, std::int16_t menuID, std::int32_t checkedID);

  std::string name;
  std::int32_t current = -2;
  std::int32_t word = -1;
  std::uint32_t cache1 = 0;
  std::uint32_t cache2 = 0;
  std::uint32_t style = 1;
  std::uint32_t word2 = 0;
  std::vector<GMenuItem*> items;

 private:
  std::int16_t BuildInto(GSystemMenus& sys, GSystemMenus::Handle menu, std::int16_t menuID,
                         std::int32_t* count, std::int32_t checkedID);
};

}  // namespace pdx::guikit
