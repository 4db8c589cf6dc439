// Style maps: the line, fill and text styles of a control's elements and
// states, keyed by (element, state). A lookup falls back from the exact key
// to (element, 0), then (0, 0), then the framework's default style. A
// setter first gives the key its own entry (a copy of what the lookup
// gives), then changes the attribute and answers whether anything changed.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/draw_style.h"

namespace pdx::guikit {

using GStyleKey = std::pair<std::int32_t, std::int32_t>;

namespace style_map_detail {

template <typename Style>
const Style* Lookup(const std::map<GStyleKey, Style>& map, std::int32_t first,
                    std::int32_t second) {
  for (const GStyleKey& k : {GStyleKey{first, second}, GStyleKey{first, 0}, GStyleKey{0, 0}}) {
    auto it = map.find(k);
    if (it != map.end()) return &it->second;
  }
  return nullptr;
}

template <typename Style>
Style& Entry(std::map<GStyleKey, Style>& map, const Style& fallback, std::int32_t first,
             std::int32_t second) {
  auto it = map.find({first, second});
  if (it != map.end()) return it->second;
  const Style* found = Lookup(map, first, second);
  return map.emplace(GStyleKey{first, second}, found ? *found : fallback).first->second;
}

}  // namespace style_map_detail

class GStrokeStyleMap {
 public:
  virtual ~GStrokeStyleMap() = default;
  virtual GStrokeStyle GetStrokeStyle(std::int32_t first, std::int32_t second) const;
  virtual GStrokeStyle GetStrokeStyle2(std::int32_t first, std::int32_t second) const {
    return GetStrokeStyle(first, second);
  }
  virtual void SetStrokeStyle(std::int32_t first, std::int32_t second, const GStrokeStyle& s);
  virtual bool SetStrokeColor(const GColor& c, std::int32_t first, std::int32_t second);
  virtual bool SetLineStyle(std::uint32_t word, std::int32_t first, std::int32_t second);
  virtual bool SetStrokeBlend(const GPaint& p, std::int32_t first, std::int32_t second);
  virtual bool SetStrokePattern(const GRP<GGradient>& p, std::int32_t first, std::int32_t second);
  virtual bool SetStrokeWidth(float width, std::int32_t first, std::int32_t second);

  const std::map<GStyleKey, GStrokeStyle>& StrokeStyles() const { return strokeStyles_; }

 private:
  GStrokeStyle& Entry(std::int32_t first, std::int32_t second);
  std::map<GStyleKey, GStrokeStyle> strokeStyles_;
};

class GFillStyleMap {
 public:
  virtual ~GFillStyleMap() = default;
  virtual GFillStyle GetFillStyle(std::int32_t first, std::int32_t second) const;
  virtual GFillStyle GetFillStyle2(std::int32_t first, std::int32_t second) const {
    return GetFillStyle(first, second);
  }
  virtual void SetFillStyle(std::int32_t first, std::int32_t second, const GFillStyle& s);
  virtual bool SetFillColor(const GColor& c, std::int32_t first, std::int32_t second);
  virtual bool SetFillPattern(const GRP<GGradient>& p, std::int32_t first, std::int32_t second);
  virtual bool ClearFill(std::int32_t first, std::int32_t second);
  virtual bool SetFillBlend(const GPaint& p, std::int32_t first, std::int32_t second);
  virtual bool SetFillBlendKind(std::uint32_t kind, std::int32_t first, std::int32_t second);
  virtual bool SetFillBlendAlpha(std::uint8_t alpha, std::int32_t first, std::int32_t second);
  virtual bool SetFillBlendChannels(std::uint8_t channels, std::int32_t first, std::int32_t second);

  const std::map<GStyleKey, GFillStyle>& FillStyles() const { return fillStyles_; }

 private:
  GFillStyle& Entry(std::int32_t first, std::int32_t second);
  std::map<GStyleKey, GFillStyle> fillStyles_;
};

class GFontStyleMap {
 public:
  virtual ~GFontStyleMap() = default;
  virtual GFontStyle GetFontStyle(std::int32_t first, std::int32_t second) const;
  virtual GFontStyle GetFontStyle2(std::int32_t first, std::int32_t second) const {
    return GetFontStyle(first, second);
  }
  virtual void SetFontStyle(std::int32_t first, std::int32_t second, const GFontStyle& s);
  virtual bool SetTextColor(const GColor& c, std::int32_t first, std::int32_t second);
  virtual bool SetSecondTextColor(const GColor& c, std::int32_t first, std::int32_t second);
  virtual bool SetFontWord(std::uint32_t word, std::int32_t first, std::int32_t second);
  virtual bool SetStyleWord(std::uint32_t word, std::int32_t first, std::int32_t second);
  virtual bool SetTextSize(float size, std::int32_t first, std::int32_t second);

  const std::map<GStyleKey, GFontStyle>& FontStyles() const { return fontStyles_; }

 private:
  GFontStyle& Entry(std::int32_t first, std::int32_t second);
  std::map<GStyleKey, GFontStyle> fontStyles_;
};

}  // namespace pdx::guikit
