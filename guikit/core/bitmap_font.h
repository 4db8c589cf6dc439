// GBitmapFont: a font that draws text by copying pre-rendered glyph cells
// out of one glyph image per pixel size (a strike). Stored as the font
// record "FONT" followed by the "fnbm" record.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/font.h"
#include "core/image.h"

namespace pdx::guikit {

struct GBitmapGlyph {
  float preSpace = 0;
  float bodyWidth = 0;
  float postSpace = 0;
  GGeoRect<GFloat32> cell{0, 0, 0, 0};
  float Advance() const { return preSpace + bodyWidth + postSpace; }
};

struct GBitmapStrike {
  GBitmapGlyph glyphs[256];
  float metrics[4] = {};
  GRP<GImage> image;
};

class GBitmapFont : public GFont {
 public:
  static constexpr std::uint32_t kTag = 0x666E626D;  // 'fnbm'
  static constexpr std::int32_t kVersion = 1;

  void DrawText(GPort* port, const GGeoPoint<GFloat32>& origin, const char* text) override;
  bool MeasureText(const char* text, GGeoPoint<GFloat32>* size, float pixelSize) override;
  // Throws "conditional error" on bad data; strikes read before stay.
  bool Read(GStream& s) override;
  bool SizeChanged() override;
  float GetLineHeight() override { return 0.0f; }
  // The font record and the strikes, first code 0 and end code 256.
  void Write(GStream& s) const;

  // The strike for a size (rounded, then lower sizes); null when none.
  const GBitmapStrike* FindStrike(float size) const;

  std::map<std::int32_t, GBitmapStrike> strikes;
  std::vector<std::int32_t> sizeList;
};

// The font record "FONT": the style records, then tag and version.
void WriteFontRecord(GStream& s, const GFont& font);
void ReadFontRecord(GStream& s, GFont& font);

}  // namespace pdx::guikit
