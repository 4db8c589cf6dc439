// Pop-up menus: a menu model (items with text, command identifier, check,
// enable and a submenu ID) shown as a Qt pop-up menu. A responder answers
// in place of the user: tests script it, and headless runs without one
// choose nothing (and log one line), so no pop-up ever blocks a run
// without a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appkit/event.h"

namespace pdx::appkit {

struct MenuItem {
  std::string text;  // UTF-8; empty with `separator`
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  std::uint32_t command_id = 0;
  short submenu_id = 0;  // a hierarchical menu's ID, 0 for none
};

class Menu {
 public:
  Menu(short id, std::string title) : id_(id), title_(std::move(title)) {}
  short Id() const { return id_; }
  const std::string& Title() const { return title_; }
  std::vector<MenuItem>& Items() { return items_; }
  const std::vector<MenuItem>& Items() const { return items_; }
  // Item numbers count from 1; 0 or beyond the count gives null.
  MenuItem* Item(int number);
  void SetFont(short family, short size) { font_family_ = family, font_size_ = size; }
  short FontFamily() const { return font_family_; }
  short FontSize() const { return font_size_; }

 private:
  short id_;
  std::string title_;
  std::vector<MenuItem> items_;
  short font_family_ = 0, font_size_ = 0;
};

// The menu and item a pop-up ended with; item 0 when nothing was chosen.
struct MenuChoice {
  short menu_id = 0;
  int item = 0;
};

// Answers a pop-up in place of the user: gets the menu and where it would
// show (screen coordinates), returns the choice.
using MenuResponder = std::function<MenuChoice(const Menu& menu, Point where)>;
// Installed by tests (and by a headless harness); null restores the
// on-screen menu.
void SetMenuResponder(MenuResponder responder);

// Shows `menu` at `where` (screen coordinates, top-left of the menu) with
// `current_item` under the pointer, and returns the choice. `find_submenu`
// resolves hierarchical IDs.
MenuChoice PopUpMenu(const Menu& menu, Point where, int current_item,
                     const std::function<const Menu*(short id)>& find_submenu = {});

}  // namespace pdx::appkit
