// Text in the Mac Roman character set, as older stored data holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdx::korvath {

// The Unicode code point of a Mac Roman byte.
char32_t MacRomanToUnicode(std::uint8_t byte);

// The UTF-8 text of a zero-terminated Mac Roman string; null gives an
// empty text.
std::string stringWithMacRomanString(const char* text);
// The same for bytes with a known length (zero bytes are kept).
std::string MacRomanToUtf8(std::string_view bytes);

}  // namespace pdx::korvath
