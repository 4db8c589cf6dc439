#include "core/style_maps.h"

namespace pdx::guikit {

using style_map_detail::Lookup;

// --- line styles ---

GStrokeStyle& GStrokeStyleMap::Entry(std::int32_t first, std::int32_t second) {
  return style_map_detail::Entry(strokeStyles_, DefaultStrokeStyle(), first, second);
}

GStrokeStyle GStrokeStyleMap::GetStrokeStyle(std::int32_t first, std::int32_t second) const {
  const GStrokeStyle* s = Lookup(strokeStyles_, first, second);
  return s ? *s : DefaultStrokeStyle();
}

void GStrokeStyleMap::SetStrokeStyle(std::int32_t first, std::int32_t second,
                                     const GStrokeStyle& s) {
  auto it = strokeStyles_.find({first, second});
  if (it != strokeStyles_.end())
    it->second = s;
  else
    strokeStyles_.emplace(GStyleKey{first, second}, s);
}

bool GStrokeStyleMap::SetStrokeColor(const GColor& c, std::int32_t first, std::int32_t second) {
  GStrokeStyle& s = Entry(first, second);
  if (s.color == c) return false;
  s.SetColor(c);
  return true;
}

bool GStrokeStyleMap::SetLineStyle(std::uint32_t word, std::int32_t first, std::int32_t second) {
  GStrokeStyle& s = Entry(first, second);
  if (s.lineStyle == word) return false;
  s.SetLineStyle(word);
  return true;
}

bool GStrokeStyleMap::SetStrokeBlend(const GPaint& p, std::int32_t first, std::int32_t second) {
  Entry(first, second).SetBlend(p);
  return true;
}

bool GStrokeStyleMap::SetStrokePattern(const GRP<GGradient>& p, std::int32_t first,
                                       std::int32_t second) {
  GStrokeStyle& s = Entry(first, second);
  if (s.pattern.get() == p.get()) return false;
  s.SetPattern(p);
  return true;
}

bool GStrokeStyleMap::SetStrokeWidth(float width, std::int32_t first, std::int32_t second) {
  GStrokeStyle& s = Entry(first, second);
  if (s.width == width) return false;
  s.SetWidth(width);
  return true;
}

// --- fill styles ---

GFillStyle& GFillStyleMap::Entry(std::int32_t first, std::int32_t second) {
  return style_map_detail::Entry(fillStyles_, DefaultFillStyle(), first, second);
}

GFillStyle GFillStyleMap::GetFillStyle(std::int32_t first, std::int32_t second) const {
  const GFillStyle* s = Lookup(fillStyles_, first, second);
  return s ? *s : DefaultFillStyle();
}

void GFillStyleMap::SetFillStyle(std::int32_t first, std::int32_t second, const GFillStyle& s) {
  auto it = fillStyles_.find({first, second});
  if (it != fillStyles_.end())
    it->second = s;
  else
    fillStyles_.emplace(GStyleKey{first, second}, s);
}

bool GFillStyleMap::SetFillColor(const GColor& c, std::int32_t first, std::int32_t second) {
  GFillStyle& s = Entry(first, second);
  if (s.color == c) return false;
  s.SetColor(c);
  return true;
}

bool GFillStyleMap::SetFillPattern(const GRP<GGradient>& p, std::int32_t first,
                                   std::int32_t second) {
  GFillStyle& s = Entry(first, second);
  if (s.pattern.get() == p.get()) return false;
  s.SetPattern(p);
  return true;
}

bool GFillStyleMap::ClearFill(std::int32_t first, std::int32_t second) {
  GFillStyle& s = Entry(first, second);
  if (s.fillMode == 0) return false;
  s.ClearFill();
  return true;
}

bool GFillStyleMap::SetFillBlend(const GPaint& p, std::int32_t first, std::int32_t second) {
  Entry(first, second).SetBlend(p);
  return true;
}

bool GFillStyleMap::SetFillBlendKind(std::uint32_t kind, std::int32_t first, std::int32_t second) {
  Entry(first, second).SetBlendKind(kind);
  return true;
}

bool GFillStyleMap::SetFillBlendAlpha(std::uint8_t alpha, std::int32_t first, std::int32_t second) {
  GFillStyle& s = Entry(first, second);
  if (s.blend.alpha == alpha) return false;
  s.SetBlendAlpha(alpha);
  return true;
}

bool GFillStyleMap::SetFillBlendChannels(std::uint8_t channels, std::int32_t first,
                                         std::int32_t second) {
  GFillStyle& s = Entry(first, second);
  if (s.blend.channels == channels) return false;
  s.SetBlendChannels(channels);
  return true;
}

// --- text styles ---

GFontStyle& GFontStyleMap::Entry(std::int32_t first, std::int32_t second) {
  return style_map_detail::Entry(fontStyles_, DefaultFontStyle(), first, second);
}

GFontStyle GFontStyleMap::GetFontStyle(std::int32_t first, std::int32_t second) const {
  const GFontStyle* s = Lookup(fontStyles_, first, second);
  return s ? *s : DefaultFontStyle();
}

void GFontStyleMap::SetFontStyle(std::int32_t first, std::int32_t second, const GFontStyle& s) {
  auto it = fontStyles_.find({first, second});
  if (it != fontStyles_.end())
    it->second = s;
  else
    fontStyles_.emplace(GStyleKey{first, second}, s);
}

bool GFontStyleMap::SetTextColor(const GColor& c, std::int32_t first, std::int32_t second) {
  GFontStyle& s = Entry(first, second);
  if (s.color == c) return false;
  s.SetColor(c);
  return true;
}

bool GFontStyleMap::SetSecondTextColor(const GColor& c, std::int32_t first, std::int32_t second) {
  GFontStyle& s = Entry(first, second);
  // Red, green and blue only: an alpha-only change is no change.
  if (s.secondColor.red == c.red && s.secondColor.green == c.green &&
      s.secondColor.blue == c.blue) {
    return false;
  }
  s.SetSecondColor(c);
  return true;
}

bool GFontStyleMap::SetFontWord(std::uint32_t word, std::int32_t first, std::int32_t second) {
  GFontStyle& s = Entry(first, second);
  if (s.fontWord == word) return false;
  s.SetFontWord(word);
  return true;
}

bool GFontStyleMap::SetStyleWord(std::uint32_t word, std::int32_t first, std::int32_t second) {
  GFontStyle& s = Entry(first, second);
  if (s.styleWord == word) return false;
  s.SetStyleWord(word);
  return true;
}

bool GFontStyleMap::SetTextSize(float size, std::int32_t first, std::int32_t second) {
  GFontStyle& s = Entry(first, second);
  if (s.size == size) return false;
  s.SetSize(size);
  return true;
}

}  // namespace pdx::guikit
