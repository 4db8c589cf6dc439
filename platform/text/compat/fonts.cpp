#include "text/compat/fonts.h"

#include <algorithm>
#include <string>

#include "base/mac_roman.h"
#include "text/font_numbers.h"

namespace pdx {

void GetFNum(const unsigned char* name, short* family_id) {
  if (!family_id) return;
  *family_id = 0;
  if (!name) return;
  *family_id = text::FontNumbers::Shared()
                   .Number(base::MacRomanToUtf8(
                       std::string_view(reinterpret_cast<const char*>(name + 1), name[0])))
                   .value_or(0);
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
