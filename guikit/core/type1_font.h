// GType1Font: an outline font read from a PostScript Type 1 font program
// (PFB or resource-fork layout, optionally with its AFM metrics file). Each
// character's charstring is interpreted once at load time into a glyph
// path; text is drawn by filling those paths scaled to the pixel size.
// There is no hinting and no kerning. The glyph-name table and the parser
// and interpreter state are process-wide: load fonts on the interface
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_spec.h"
#include "core/font.h"
#include "graph/vector_path.h"

namespace pdx::guikit {

// One glyph outline with its advance in font units (advanceEnd -
// advanceStart). Its glyph name is kept in its name style.
class GType1Glyph : public VectorPath {
 public:
  GType1Glyph() = default;
  GType1Glyph(const GType1Glyph& o) = default;
  ~GType1Glyph() override = default;
  float Advance() const { return advanceEnd - advanceStart; }

  float advanceStart = 0.0f;
  float advanceEnd = 0.0f;
  std::int32_t extra[4] = {};
};

// Load statuses of the readers.
enum GType1Status : std::int32_t {
  kType1Ok = 0,
  kType1Failed = -1,
  kType1TokenError = -3,
  kType1SubrIndex = -4,
  kType1Malformed = -6,
  kType1NoMemory = -9,
};

class GType1Font : public GFont {
 public:
  static constexpr int kGlyphSlots = 256;
  // Deepest nesting of subroutine calls and accented characters.
  static constexpr int kMaxNesting = 10;

  GType1Font();
  ~GType1Font() override;

  void DrawText(GPort* port, const GGeoPoint<GFloat32>& origin, const char* text) override;
  bool MeasureText(const char* text, GGeoPoint<GFloat32>* size, float pixelSize) override;
  bool Read(GStream& s) override;
  bool SizeChanged() override;
  float GetLineHeight() override;
  // The font file and its metrics file (the same name with ".AFM").
  virtual bool LoadFile(const GFileSpec& spec);

  // The glyph of a character code; null below 32.
  GType1Glyph* GlyphFor(unsigned char code);
  // The status of the last load: 0, or the first negative status met.
  std::int32_t LoadStatus() const { return loadStatus_; }

  GType1Glyph glyphs[kGlyphSlots];
  float scale = 1.0f;
  float inverseScale = 1.0f;
  float metricHeight = 0.0f;
  float baseline = 0.0f;

 private:
  bool Load(GStream& s, const GFileSpec* metrics);
  std::int32_t loadStatus_ = 0;
};

// The program's 8-bit character set: the glyph name of a code (empty when
// the code has none) and the code of a glyph name (-1 when none).
const char* GlyphNameOfCode(unsigned char code);
std::int32_t CodeOfGlyphName(const char* name);
// The code of a glyph name in the Type 1 StandardEncoding; -1 when none.
std::int32_t StandardCodeOfGlyphName(const char* name);
// The Unicode character a code of the program's set stands for; 0 for a
// code without a character. Codes 39 and 96 are the typographic quotes
// their glyph names say.
std::uint32_t UnicodeOfCode(unsigned char code);
// Text of the program's set as UTF-8, the form the platform's text
// services take: codes without a character become U+FFFD, control codes
// stay as they are.
std::string ProgramTextToUtf8(const char* text);

}  // namespace pdx::guikit
