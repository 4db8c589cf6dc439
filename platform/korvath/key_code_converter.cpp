#include "korvath/key_code_converter.h"

#include <array>

namespace pdx::korvath {

namespace {

struct KeyRow {
  std::uint8_t code;
  char plain;
  char shifted;
};

// The US layout: letters, digits, punctuation and the control keys.
constexpr KeyRow kKeys[] = {
    {0, 'a', 'A'},     {1, 's', 'S'},     {2, 'd', 'D'},     {3, 'f', 'F'},   {4, 'h', 'H'},
    {5, 'g', 'G'},     {6, 'z', 'Z'},     {7, 'x', 'X'},     {8, 'c', 'C'},   {9, 'v', 'V'},
    {11, 'b', 'B'},    {12, 'q', 'Q'},    {13, 'w', 'W'},    {14, 'e', 'E'},  {15, 'r', 'R'},
    {16, 'y', 'Y'},    {17, 't', 'T'},    {18, '1', '!'},    {19, '2', '@'},  {20, '3', '#'},
    {21, '4', '$'},    {22, '6', '^'},    {23, '5', '%'},    {24, '=', '+'},  {25, '9', '('},
    {26, '7', '&'},    {27, '-', '_'},    {28, '8', '*'},    {29, '0', ')'},  {30, ']', '}'},
    {31, 'o', 'O'},    {32, 'u', 'U'},    {33, '[', '{'},    {34, 'i', 'I'},  {35, 'p', 'P'},
    {36, '\r', '\r'},  {37, 'l', 'L'},    {38, 'j', 'J'},    {39, '\'', '"'}, {40, 'k', 'K'},
    {41, ';', ':'},    {42, '\\', '|'},   {43, ',', '<'},    {44, '/', '?'},  {45, 'n', 'N'},
    {46, 'm', 'M'},    {47, '.', '>'},    {48, '\t', '\t'},  {49, ' ', ' '},  {50, '`', '~'},
    {51, '\b', '\b'},  {53, 0x1B, 0x1B},  {65, '.', '.'},    {67, '*', '*'},  {69, '+', '+'},
    {75, '/', '/'},    {76, 0x03, 0x03},  {78, '-', '-'},    {81, '=', '='},  {82, '0', '0'},
    {83, '1', '1'},    {84, '2', '2'},    {85, '3', '3'},    {86, '4', '4'},  {87, '5', '5'},
    {88, '6', '6'},    {89, '7', '7'},    {91, '8', '8'},    {92, '9', '9'},  {123, 0x1C, 0x1C},
    {124, 0x1D, 0x1D}, {125, 0x1F, 0x1F}, {126, 0x1E, 0x1E},
};

// Dead keys: the option key code, the accent alone, and the composed
// forms of a, e, i, o, u, n, y (0: none), lower case then upper case.
struct DeadKey {
  std::uint8_t code;
  char32_t alone;
  std::array<char32_t, 7> lower;
  std::array<char32_t, 7> upper;
};
constexpr DeadKey kDeadKeys[] = {
    {14, U'\u00B4', {U'á', U'é', U'í', U'ó', U'ú', 0, 0}, {U'Á', U'É', U'Í', U'Ó', U'Ú', 0, 0}},
    {32,
     U'\u00A8',
     {U'ä', U'ë', U'ï', U'ö', U'ü', 0, U'ÿ'},
     {U'Ä', U'Ë', U'Ï', U'Ö', U'Ü', 0, U'Ÿ'}},
    {34, U'\u02C6', {U'â', U'ê', U'î', U'ô', U'û', 0, 0}, {U'Â', U'Ê', U'Î', U'Ô', U'Û', 0, 0}},
    {50, U'`', {U'à', U'è', U'ì', U'ò', U'ù', 0, 0}, {U'À', U'È', U'Ì', U'Ò', U'Ù', 0, 0}},
    {45, U'\u02DC', {U'ã', 0, 0, U'õ', 0, U'ñ', 0}, {U'Ã', 0, 0, U'Õ', 0, U'Ñ', 0}},
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

const KeyRow* FindKey(std::uint8_t code) {
  for (const KeyRow& k : kKeys) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

int VowelSlot(char c) {
  switch (c) {
    case 'a':
    case 'A':
      return 0;
    case 'e':
    case 'E':
      return 1;
    case 'i':
    case 'I':
      return 2;
    case 'o':
    case 'O':
      return 3;
    case 'u':
    case 'U':
      return 4;
    case 'n':
    case 'N':
      return 5;
    case 'y':
    case 'Y':
      return 6;
    default:
      return -1;
  }
}

}  // namespace

std::string KeyCodeConverter::Translate(std::uint32_t key_with_modifiers,
                                        std::uint32_t* dead_key_state, bool to_upper_case) {
  const auto code = static_cast<std::uint8_t>(key_with_modifiers & 0xFF);
  const bool shift = (key_with_modifiers & kKeyShift) != 0;
  const bool caps = (key_with_modifiers & kKeyCapsLock) != 0;
  const bool option = (key_with_modifiers & kKeyOption) != 0;
  const bool control = (key_with_modifiers & kKeyControl) != 0;
  const std::uint32_t pending = dead_key_state != nullptr ? *dead_key_state : 0;
  if (dead_key_state != nullptr) *dead_key_state = 0;
  std::string out;

  if (option && pending == 0) {
    for (std::size_t i = 0; i < std::size(kDeadKeys); ++i) {
      if (kDeadKeys[i].code == code) {
        if (dead_key_state != nullptr) {
          *dead_key_state = static_cast<std::uint32_t>(i + 1);
        } else {
          AppendUtf8(out, kDeadKeys[i].alone);
        }
        return out;
      }
    }
  }
  const KeyRow* key = FindKey(code);
  if (key == nullptr) return out;
  char c = shift ? key->shifted : key->plain;
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (letter && (caps || to_upper_case) && c >= 'a') c = static_cast<char>(c - 'a' + 'A');
  if (control && letter) c = static_cast<char>(c & 0x1F);

  if (pending >= 1 && pending <= std::size(kDeadKeys)) {
    const DeadKey& dead = kDeadKeys[pending - 1];
    const int slot = VowelSlot(c);
    const bool upper = c >= 'A' && c <= 'Z';
    const char32_t composed =
        slot >= 0 ? (upper ? dead.upper : dead.lower)[static_cast<std::size_t>(slot)] : 0;
    if (composed != 0) {
      AppendUtf8(out, composed);
      return out;
    }
    AppendUtf8(out, dead.alone);
    if (c == ' ') return out;
  }
  AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace pdx::korvath
