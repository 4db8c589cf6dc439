#include "korvath/mac_roman.h"

#include "base/mac_roman.h"

namespace pdx::korvath {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char32_t MacRomanToUnicode(std::uint8_t byte) {
  return base::MacRomanToUnicode(byte);
}

std::string MacRomanToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(out, MacRomanToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string stringWithMacRomanString(const char* text) {
  return text == nullptr ? std::string() : MacRomanToUtf8(text);
}

}  // namespace pdx::korvath
