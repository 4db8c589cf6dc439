// Translation of a key code with modifier bits into the characters it
// types under the keyboard layout, with dead keys: a dead key types
// nothing and leaves a state that the next key combines with.
//
// The layout is the US layout of the program's key codes (0 a, 1 s, 2 d,
// ... 49 space, 50 grave accent, the keypad and the arrow keys); the dead
// keys are option-e (acute), option-u (diaeresis), option-i (circumflex),
// option-grave (grave) and option-n (tilde).
#pragma once

#include <cstdint>
#include <string>

namespace pdx::korvath {

// Modifier bits above the key code (the low byte).
inline constexpr std::uint32_t kKeyCommand = 0x0100;
inline constexpr std::uint32_t kKeyShift = 0x0200;
inline constexpr std::uint32_t kKeyCapsLock = 0x0400;
inline constexpr std::uint32_t kKeyOption = 0x0800;
inline constexpr std::uint32_t kKeyControl = 0x1000;

class KeyCodeConverter {
 public:
  // The characters (UTF-8) of a key code ORed with modifier bits; the
  // dead-key state is taken and given back (0: none).
  static std::string Translate(std::uint32_t key_with_modifiers, std::uint32_t* dead_key_state,
                               bool to_upper_case);
};

}  // namespace pdx::korvath
