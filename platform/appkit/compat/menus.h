// The menu-manager calls the menu code calls by name, over appkit::Menu.
// Menus made here are registered by ID so hierarchical items find them.
#pragma once

#include <cstdint>

#include "appkit/menu.h"

namespace pdx {

using MenuRef = appkit::Menu*;
using MenuID = short;
using MenuItemIndex = std::uint16_t;
using MenuCommand = std::uint32_t;
using OSStatus = std::int32_t;
inline constexpr OSStatus kMenuNoErr = 0;
inline constexpr OSStatus kParamErr = -50;

// `title` is a length-prefixed string. Returns null for a null title.
MenuRef NewMenu(MenuID id, const unsigned char* title);
void DisposeMenu(MenuRef menu);
// Puts the menu in the menu list (-1: the hierarchical list).
void InsertMenu(MenuRef menu, MenuID before_id);
void DeleteMenu(MenuID id);
MenuRef GetMenuHandle(MenuID id);
// Appends items from length-prefixed text: ';' separates items, a text
// "-" is a separator, "(" disables the item that follows it.
void AppendMenu(MenuRef menu, const unsigned char* text);
std::uint16_t CountMenuItems(MenuRef menu);
// Sets the item's text literally (no character acts as a control).
void SetMenuItemText(MenuRef menu, MenuItemIndex item, const unsigned char* text);
void GetMenuItemText(MenuRef menu, MenuItemIndex item, unsigned char* text);  // Str255
OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand id);
OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* id);
OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID id);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, bool checked);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
OSStatus SetMenuFont(MenuRef menu, short family, std::uint16_t size);
// Shows the menu with its `pop_up_item` at (left, top) in screen
// coordinates counted from the top-left; returns menu ID << 16 | item,
// 0 when nothing was chosen.
std::int32_t PopUpMenuSelect(MenuRef menu, short top, short left, short pop_up_item);

}  // namespace pdx
