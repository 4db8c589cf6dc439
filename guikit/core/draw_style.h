// Drawing styles: the line (GStrokeStyle), area (GFillStyle), text
// (GFontStyle) and name (GNameStyle) parts and their combination
// GDrawStyle, which every drawing port, drawable and font carries; the
// three default parts; and the style records "ALIN", "AFIL", "ATEX" and
// "ANAM" that open every stored object that carries a style.
#pragma once

#include <cstdint>
#include <string>

#include "core/color.h"
#include "core/gradient.h"
#include "core/paint.h"
#include "core/ref_counted.h"

namespace pdx::guikit {

class GStream;

class GStrokeStyle {
 public:
  static constexpr std::uint32_t kTag = 0x414C494E;  // "ALIN"
  GStrokeStyle() = default;
  GStrokeStyle(const GStrokeStyle& o) = default;
  GStrokeStyle& operator=(const GStrokeStyle& o) {
    Assign(o);
    return *this;
  }
  virtual ~GStrokeStyle();

  virtual void SetColor(const GColor& c) { color = c; }
  virtual void SetLineStyle(std::uint32_t s) { lineStyle = s; }
  virtual void SetBlend(const GPaint& p) { blend = p; }
  virtual void SetBlendKind(std::uint32_t k) { blend.kind = k; }
  virtual void SetBlendAlpha(std::uint8_t a) { blend.alpha = a; }
  virtual void SetBlendChannels(std::uint8_t c) { blend.channels = c; }
  virtual void SetWidth(float w) { width = w; }
  virtual void SetPattern(const GRP<GGradient>& p) { pattern = p; }
  virtual void Assign(const GStrokeStyle& o);

  void Write(GStream& s) const;
  void Read(GStream& s);

  GColor color{255, 255, 0, 0};
  std::uint32_t lineStyle = 0x110;
  GPaint blend;
  GRP<GGradient> pattern;
  float width = 0.0f;
};

class GFillStyle {
 public:
  static constexpr std::uint32_t kTag = 0x4146494C;  // "AFIL"
  GFillStyle() = default;
  GFillStyle(const GFillStyle& o) = default;
  GFillStyle& operator=(const GFillStyle& o) {
    Assign(o);
    return *this;
  }
  virtual ~GFillStyle();

  virtual void SetColor(const GColor& c) {
    color = c;
    fillMode = 1;
  }
  virtual void SetPattern(const GRP<GGradient>& p) {
    pattern = p;
    fillMode = 1;
  }
  virtual void ClearFill() { fillMode = 0; }
  virtual void SetBlend(const GPaint& p) { blend = p; }
  virtual void SetBlendKind(std::uint32_t k) { blend.kind = k; }
  virtual void SetBlendAlpha(std::uint8_t a) { blend.alpha = a; }
  virtual void SetBlendChannels(std::uint8_t c) { blend.channels = c; }
  virtual void Assign(const GFillStyle& o);

  void Write(GStream& s) const;
  void Read(GStream& s);

  GColor color{255, 255, 0, 0};
  std::uint32_t fillMode = 1;
  GPaint blend;
  GRP<GGradient> pattern;
};

class GFontStyle {
 public:
  static constexpr std::uint32_t kTag = 0x41544558;  // "ATEX"
  GFontStyle() = default;
  GFontStyle(const GFontStyle& o) = default;
  GFontStyle& operator=(const GFontStyle& o) {
    Assign(o);
    return *this;
  }
  virtual ~GFontStyle() = default;

  virtual void SetColor(const GColor& c) { color = c; }
  virtual void SetSecondColor(const GColor& c) { secondColor = c; }
  virtual void SecondColorFromColor() { secondColor = color; }
  virtual void SetStyleWord(std::uint32_t w) { styleWord = w; }
  virtual void SetFontWord(std::uint32_t w) { fontWord = w; }
  virtual void SetSize(float s) { size = s; }
  virtual void Assign(const GFontStyle& o);

  void Write(GStream& s) const;
  void Read(GStream& s);

  GColor color{255, 255, 0, 0};
  GColor secondColor{0, 255, 0, 0};
  std::uint32_t fontWord = 0;
  std::uint32_t styleWord = 5;
  float size = 0.0f;
};

class GNameStyle {
 public:
  static constexpr std::uint32_t kTag = 0x414E414D;  // "ANAM"
  GNameStyle() = default;
  GNameStyle(const GNameStyle& o) = default;
  GNameStyle& operator=(const GNameStyle& o) {
    Assign(o);
    return *this;
  }
  virtual ~GNameStyle() = default;

  virtual void SetName(const char* n) { name = n ? n : ""; }
  virtual void SetName(const std::string& n) { name = n; }
  virtual void Assign(const GNameStyle& o) { name = o.name; }

  void Write(GStream& s) const;
  void Read(GStream& s);

  std::string name;
};

class GDrawStyle : public GStrokeStyle, public GFillStyle, public GFontStyle, public GNameStyle {
 public:
  GDrawStyle() = default;
  GDrawStyle(const GDrawStyle& o) = default;
  GDrawStyle& operator=(const GDrawStyle& o) {
    Assign(o);
    return *this;
  }
  ~GDrawStyle() override = default;

  // The parts' own setters, reached through the part they belong to.
  GStrokeStyle& Stroke() { return *this; }
  GFillStyle& Fill() { return *this; }
  GFontStyle& Font() { return *this; }
  GNameStyle& Name() { return *this; }
  const GStrokeStyle& Stroke() const { return *this; }
  const GFillStyle& Fill() const { return *this; }
  const GFontStyle& Font() const { return *this; }
  const GNameStyle& Name() const { return *this; }

  using GFillStyle::Assign;
  using GFontStyle::Assign;
  using GNameStyle::Assign;
  using GStrokeStyle::Assign;
  virtual void Assign(const GDrawStyle& o);

  // The four records in order.
  void Write(GStream& s) const;
  void Read(GStream& s);
};

// The default parts, alive for the program's life: what a drawable's style
// is reset to and what a style map hands out for a missing key.
const GStrokeStyle& DefaultStrokeStyle();
const GFillStyle& DefaultFillStyle();
const GFontStyle& DefaultFontStyle();

}  // namespace pdx::guikit
