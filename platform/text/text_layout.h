// One-line text layout and drawing over Qt's text layout: a line of UTF-8
// text in a family (by name or by font number), size and style, measured
// in points and drawn at a baseline in a drawing context. DejaVu and
// Liberation stand in for the platform's typefaces.
#pragma once

#include <string>

#include "graphics2d/context.h"

namespace pdx::text {

struct FontSpec {
  std::string family = "DejaVu Sans";
  double size = 12;
  bool bold = false;
  bool italic = false;
};

// The family of a font number (GetFNum's numbers); the system font's for an
// unknown number.
FontSpec FontFromNumber(short number, double size);

struct LineMetrics {
  double width = 0;    // advance of the whole line
  double ascent = 0;   // above the baseline
  double descent = 0;  // below the baseline (positive)
  double leading = 0;
};

// Needs a running Qt application (fonts come from Qt's font database).
LineMetrics MeasureLine(const std::string& utf8, const FontSpec& font);

// Draws the line with its baseline starting at (x, y) in the context's
// coordinates, upright whatever the context's flip.
void DrawLine(graphics2d::Context& ctx, const std::string& utf8, const FontSpec& font, double x,
              double y, const graphics2d::Color& color);

}  // namespace pdx::text
