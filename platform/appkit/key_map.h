// Linux keys to record fields: the one table from Qt keys to virtual key
// codes and 8-bit characters, and the modifier mapping. On Linux the
// command modifier is Ctrl, option is Alt and control is Super (Meta); a
// user default swaps command and control for those who want Ctrl as
// control.
#pragma once

#include <Qt>
#include <cstdint>
#include <string>

namespace pdx::appkit {

// The user default that swaps command (Ctrl) and control (Super).
inline constexpr const char* kSwapCommandAndControlDefault = "SwapCommandAndControl";

struct ModifierMapping {
  bool swap_command_and_control = false;
};
// The process-wide mapping (read from the user default at start-up).
ModifierMapping& CurrentModifierMapping();

// Record modifier flags of Qt modifiers (keypad excluded: that depends on
// the key).
std::uint32_t ModifierFlagsFromQt(Qt::KeyboardModifiers modifiers,
                                  const ModifierMapping& mapping = CurrentModifierMapping());

// The record flag a modifier key itself stands for (0 when `key` is no
// modifier key), for flags-changed records.
std::uint32_t ModifierFlagOfKey(int qt_key,
                                const ModifierMapping& mapping = CurrentModifierMapping());

struct KeyFields {
  std::uint16_t key_code;
  std::string characters;  // 8-bit Roman
  std::string characters_ignoring_modifiers;
  bool keypad;
};

// The virtual key code and characters of a Qt key press. `text` is what Qt
// typed (UTF-16 as char32 code points, may be empty).
KeyFields KeyFieldsFromQt(int qt_key, Qt::KeyboardModifiers modifiers, std::u32string_view text);

// The Qt key of a virtual key code (for synthesised input), 0 when unknown.
int QtKeyOfKeyCode(std::uint16_t key_code);

}  // namespace pdx::appkit
