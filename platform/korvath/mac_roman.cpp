#include "korvath/mac_roman.h"

#include "base/mac_roman.h"

namespace pdx::korvath {

char32_t MacRomanToUnicode(std::uint8_t byte) {
  return base::MacRomanToUnicode(byte);
}

std::string MacRomanToUtf8(std::string_view bytes) {
  return base::MacRomanToUtf8(bytes);
}

std::string stringWithMacRomanString(const char* text) {
  return text == nullptr ? std::string() : MacRomanToUtf8(text);
}

}  // namespace pdx::korvath
