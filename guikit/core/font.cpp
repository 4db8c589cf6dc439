#include "core/font.h"

#include <cctype>
#include <new>

#include "core/constants.h"

namespace pdx::guikit {
namespace {

// Compared without regard to case, as the system's font names are.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

GFont::GFont() {
  GStrokeStyle::Assign(DefaultStrokeStyle());
  GFillStyle::Assign(DefaultFillStyle());
  GFontStyle::Assign(DefaultFontStyle());
  GFontStyle::color = kColorBlack;
  size = 0.0f;
  fontWord = 0;
  width = 0.0f;
}

void GFont::SetSize(float s) {
  size = s;
  SizeChanged();
}

void GFont::SetColor(const GColor& c) {
  GFontStyle::color = c;
  GFillStyle::color = c;
  fillMode = 1;
}

GPlatformFontService& PlatformFontService() {
  static GPlatformFontService service;
  return service;
}

bool GPlatformFontRecord::Init(const GFontDescription& desc) {
  const GPlatformFontService& s = PlatformFontService();
  if (!s.GetFNum) return false;
  description = desc;
  std::string fontName = desc.name;
  if (fontName.empty() && s.GetDefaultInterfaceFontName) fontName = s.GetDefaultInterfaceFontName();
  const std::int16_t number = s.GetFNum(fontName);
  if (number == 0 && !(s.GetSystemFontName && SameName(fontName, s.GetSystemFontName()))) {
    return false;
  }
  fontNumber = number;
  fontNumberCopy = number;
  return true;
}

GRP<GFont> GPlatformFont::Create(const GFontDescription& desc) {
  auto* f = new (std::nothrow) GPlatformFont;
  if (!f) return {};
  if (!f->Init(desc)) {
    delete f;
    return {};
  }
  return GRP<GFont>(f);
}

}  // namespace pdx::guikit
