#include "text/compat/fonts.h"

#include <algorithm>
#include <string>

#include "base/mac_roman.h"
#include "text/font_numbers.h"

namespace pdx {

namespace {

std::string RomanToUtf8(const unsigned char* p) {
  std::string out;
  for (int i = 1; i <= p[0]; ++i) {
    const char32_t c = base::MacRomanToUnicode(p[i]);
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
  return out;
}

}  // namespace

void GetFNum(const unsigned char* name, short* family_id) {
  if (!family_id) return;
  *family_id = 0;
  if (!name) return;
  *family_id = text::FontNumbers::Shared().Number(RomanToUtf8(name)).value_or(0);
}

void GetFontName(short family_id, unsigned char* name) {
  if (!name) return;
  // Family names are ASCII in practice; other characters become '?'.
  const std::string family = text::FontNumbers::Shared().Name(family_id);
  const std::size_t n = std::min<std::size_t>(family.size(), 255);
  name[0] = static_cast<unsigned char>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(family[i]);
    name[i + 1] = c < 0x80 ? c : static_cast<unsigned char>('?');
  }
}

}  // namespace pdx
