#include "appkit/key_map.h"

#include <cctype>
#include <optional>

#include "appkit/event.h"
#include "base/mac_roman.h"

namespace pdx::appkit {

namespace {

struct KeyRow {
  int qt_key;
  std::uint16_t code;
  char character;  // 0: from the typed text
};

// Keys whose character is fixed whatever the layout. Backspace and Delete
// both give 0x7F, as the editors expect of either key.
constexpr KeyRow kSpecialKeys[] = {
    {Qt::Key_Return, kVK_Return, 0x0D},
    {Qt::Key_Enter, kVK_ANSI_KeypadEnter, 0x03},
    {Qt::Key_Tab, kVK_Tab, 0x09},
    {Qt::Key_Backtab, kVK_Tab, 0x09},
    {Qt::Key_Space, kVK_Space, 0x20},
    {Qt::Key_Backspace, kVK_Delete, 0x7F},
    {Qt::Key_Delete, kVK_ForwardDelete, 0x7F},
    {Qt::Key_Escape, kVK_Escape, 0x1B},
    {Qt::Key_Left, kVK_LeftArrow, 0x1C},
    {Qt::Key_Right, kVK_RightArrow, 0x1D},
    {Qt::Key_Up, kVK_UpArrow, 0x1E},
    {Qt::Key_Down, kVK_DownArrow, 0x1F},
    {Qt::Key_Home, kVK_Home, 0x01},
    {Qt::Key_End, kVK_End, 0x04},
    {Qt::Key_PageUp, kVK_PageUp, 0x0B},
    {Qt::Key_PageDown, kVK_PageDown, 0x0C},
    {Qt::Key_Help, kVK_Help, 0x05},
    {Qt::Key_Clear, kVK_ANSI_KeypadClear, 0x1B},
    {Qt::Key_F1, kVK_F1, 0x10},
    {Qt::Key_F2, kVK_F2, 0x10},
    {Qt::Key_F3, kVK_F3, 0x10},
    {Qt::Key_F4, kVK_F4, 0x10},
    {Qt::Key_F5, kVK_F5, 0x10},
    {Qt::Key_F6, kVK_F6, 0x10},
    {Qt::Key_F7, kVK_F7, 0x10},
    {Qt::Key_F8, kVK_F8, 0x10},
    {Qt::Key_F9, kVK_F9, 0x10},
    {Qt::Key_F10, kVK_F10, 0x10},
    {Qt::Key_F11, kVK_F11, 0x10},
    {Qt::Key_F12, kVK_F12, 0x10},
    {Qt::Key_F13, kVK_F13, 0x10},
    {Qt::Key_F14, kVK_F14, 0x10},
    {Qt::Key_F15, kVK_F15, 0x10},
    {Qt::Key_Shift, kVK_Shift, 0},
    {Qt::Key_Control, kVK_Control, 0},
    {Qt::Key_Alt, kVK_Option, 0},
    {Qt::Key_Meta, kVK_Command, 0},
    {Qt::Key_CapsLock, kVK_CapsLock, 0},
};

// Printable keys by their unshifted character (US layout positions).
constexpr KeyRow kCharacterKeys[] = {
    {Qt::Key_A, kVK_ANSI_A, 'a'},
    {Qt::Key_B, kVK_ANSI_B, 'b'},
    {Qt::Key_C, kVK_ANSI_C, 'c'},
    {Qt::Key_D, kVK_ANSI_D, 'd'},
    {Qt::Key_E, kVK_ANSI_E, 'e'},
    {Qt::Key_F, kVK_ANSI_F, 'f'},
    {Qt::Key_G, kVK_ANSI_G, 'g'},
    {Qt::Key_H, kVK_ANSI_H, 'h'},
    {Qt::Key_I, kVK_ANSI_I, 'i'},
    {Qt::Key_J, kVK_ANSI_J, 'j'},
    {Qt::Key_K, kVK_ANSI_K, 'k'},
    {Qt::Key_L, kVK_ANSI_L, 'l'},
    {Qt::Key_M, kVK_ANSI_M, 'm'},
    {Qt::Key_N, kVK_ANSI_N, 'n'},
    {Qt::Key_O, kVK_ANSI_O, 'o'},
    {Qt::Key_P, kVK_ANSI_P, 'p'},
    {Qt::Key_Q, kVK_ANSI_Q, 'q'},
    {Qt::Key_R, kVK_ANSI_R, 'r'},
    {Qt::Key_S, kVK_ANSI_S, 's'},
    {Qt::Key_T, kVK_ANSI_T, 't'},
    {Qt::Key_U, kVK_ANSI_U, 'u'},
    {Qt::Key_V, kVK_ANSI_V, 'v'},
    {Qt::Key_W, kVK_ANSI_W, 'w'},
    {Qt::Key_X, kVK_ANSI_X, 'x'},
    {Qt::Key_Y, kVK_ANSI_Y, 'y'},
    {Qt::Key_Z, kVK_ANSI_Z, 'z'},
    {Qt::Key_0, kVK_ANSI_0, '0'},
    {Qt::Key_1, kVK_ANSI_1, '1'},
    {Qt::Key_2, kVK_ANSI_2, '2'},
    {Qt::Key_3, kVK_ANSI_3, '3'},
    {Qt::Key_4, kVK_ANSI_4, '4'},
    {Qt::Key_5, kVK_ANSI_5, '5'},
    {Qt::Key_6, kVK_ANSI_6, '6'},
    {Qt::Key_7, kVK_ANSI_7, '7'},
    {Qt::Key_8, kVK_ANSI_8, '8'},
    {Qt::Key_9, kVK_ANSI_9, '9'},
    {Qt::Key_Minus, kVK_ANSI_Minus, '-'},
    {Qt::Key_Equal, kVK_ANSI_Equal, '='},
    {Qt::Key_BracketLeft, kVK_ANSI_LeftBracket, '['},
    {Qt::Key_BracketRight, kVK_ANSI_RightBracket, ']'},
    {Qt::Key_Backslash, kVK_ANSI_Backslash, '\\'},
    {Qt::Key_Semicolon, kVK_ANSI_Semicolon, ';'},
    {Qt::Key_Apostrophe, kVK_ANSI_Quote, '\''},
    {Qt::Key_Comma, kVK_ANSI_Comma, ','},
    {Qt::Key_Period, kVK_ANSI_Period, '.'},
    {Qt::Key_Slash, kVK_ANSI_Slash, '/'},
    {Qt::Key_QuoteLeft, kVK_ANSI_Grave, '`'},
};

// Keypad keys by the key Qt reports with KeypadModifier.
constexpr KeyRow kKeypadKeys[] = {
    {Qt::Key_0, kVK_ANSI_Keypad0, '0'},
    {Qt::Key_1, kVK_ANSI_Keypad1, '1'},
    {Qt::Key_2, kVK_ANSI_Keypad2, '2'},
    {Qt::Key_3, kVK_ANSI_Keypad3, '3'},
    {Qt::Key_4, kVK_ANSI_Keypad4, '4'},
    {Qt::Key_5, kVK_ANSI_Keypad5, '5'},
    {Qt::Key_6, kVK_ANSI_Keypad6, '6'},
    {Qt::Key_7, kVK_ANSI_Keypad7, '7'},
    {Qt::Key_8, kVK_ANSI_Keypad8, '8'},
    {Qt::Key_9, kVK_ANSI_Keypad9, '9'},
    {Qt::Key_Period, kVK_ANSI_KeypadDecimal, '.'},
    {Qt::Key_Asterisk, kVK_ANSI_KeypadMultiply, '*'},
    {Qt::Key_Plus, kVK_ANSI_KeypadPlus, '+'},
    {Qt::Key_Minus, kVK_ANSI_KeypadMinus, '-'},
    {Qt::Key_Slash, kVK_ANSI_KeypadDivide, '/'},
    {Qt::Key_Equal, kVK_ANSI_KeypadEquals, '='},
    {Qt::Key_Enter, kVK_ANSI_KeypadEnter, 0x03},
};

template <std::size_t N>
std::optional<KeyRow> Find(const KeyRow (&table)[N], int key) {
  for (const KeyRow& r : table)
    if (r.qt_key == key) return r;
  return std::nullopt;
}

std::string Roman(std::u32string_view text) {
  std::string out;
  for (char32_t c : text)
    if (auto b = base::UnicodeToMacRoman(c)) out.push_back(static_cast<char>(*b));
  return out;
}

}  // namespace

ModifierMapping& CurrentModifierMapping() {
  static ModifierMapping mapping;
  return mapping;
}

std::uint32_t ModifierFlagsFromQt(Qt::KeyboardModifiers m, const ModifierMapping& mapping) {
  std::uint32_t flags = 0;
  const std::uint32_t ctrl_flag =
      mapping.swap_command_and_control ? kControlKeyMask : kCommandKeyMask;
  const std::uint32_t meta_flag =
      mapping.swap_command_and_control ? kCommandKeyMask : kControlKeyMask;
  if (m & Qt::ShiftModifier) flags |= kShiftKeyMask;
  if (m & Qt::ControlModifier) flags |= ctrl_flag;
  if (m & Qt::AltModifier) flags |= kAlternateKeyMask;
  if (m & Qt::MetaModifier) flags |= meta_flag;
  return flags;
}

std::uint32_t ModifierFlagOfKey(int key, const ModifierMapping& mapping) {
  switch (key) {
    case Qt::Key_Shift:
      return kShiftKeyMask;
    case Qt::Key_Control:
      return ModifierFlagsFromQt(Qt::ControlModifier, mapping);
    case Qt::Key_Alt:
      return kAlternateKeyMask;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return ModifierFlagsFromQt(Qt::MetaModifier, mapping);
    case Qt::Key_CapsLock:
      return kAlphaShiftKeyMask;
    default:
      return 0;
  }
}

KeyFields KeyFieldsFromQt(int key, Qt::KeyboardModifiers modifiers, std::u32string_view text) {
  KeyFields out{kVK_Unknown, {}, {}, false};
  if (modifiers & Qt::KeypadModifier) {
    if (auto r = Find(kKeypadKeys, key)) {
      out.key_code = r->code;
      out.characters = out.characters_ignoring_modifiers = std::string(1, r->character);
      out.keypad = true;
      return out;
    }
  }
  if (auto r = Find(kSpecialKeys, key)) {
    out.key_code = r->code;
    if (r->character)
      out.characters = out.characters_ignoring_modifiers = std::string(1, r->character);
    out.keypad = key == Qt::Key_Enter;
    return out;
  }
  if (auto r = Find(kCharacterKeys, key)) {
    out.key_code = r->code;
    out.characters_ignoring_modifiers = std::string(1, r->character);
  }
  out.characters = Roman(text);
  // With command (or control) held Qt types control characters or nothing;
  // the record carries the key's plain character instead.
  if (out.characters.empty() || static_cast<unsigned char>(out.characters[0]) < 0x20) {
    if (!out.characters_ignoring_modifiers.empty()) {
      out.characters = out.characters_ignoring_modifiers;
      if (modifiers & Qt::ShiftModifier)
        out.characters[0] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(out.characters[0])));
    }
  }
  if (out.characters_ignoring_modifiers.empty()) out.characters_ignoring_modifiers = out.characters;
  return out;
}

int QtKeyOfKeyCode(std::uint16_t code) {
  for (const KeyRow& r : kSpecialKeys)
    if (r.code == code) return r.qt_key;
  for (const KeyRow& r : kCharacterKeys)
    if (r.code == code) return r.qt_key;
  for (const KeyRow& r : kKeypadKeys)
    if (r.code == code) return r.qt_key;
  return 0;
}

}  // namespace pdx::appkit
