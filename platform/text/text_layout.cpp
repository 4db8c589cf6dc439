#include "text/text_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>

#include "text/font_numbers.h"

namespace pdx::text {

namespace {

QFont ToQFont(const FontSpec& spec) {
  QFont f(QString::fromStdString(spec.family));
  f.setBold(spec.bold);
  f.setItalic(spec.italic);
  // Points are pixels at the framework's 72 dpi.
  f.setPixelSize(static_cast<int>(spec.size > 0 ? spec.size : 12));
  return f;
}

}  // namespace

FontSpec FontFromNumber(short number, double size) {
  FontSpec spec;
  const std::string name = FontNumbers::Shared().Name(number);
  spec.family = name.empty() ? kSystemFontFamily : name;
  spec.size = size;
  return spec;
}

LineMetrics MeasureLine(const std::string& utf8, const FontSpec& font) {
  const QFont f = ToQFont(font);
  const QFontMetricsF m(f);
  QTextLayout layout(QString::fromStdString(utf8), f);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  double width = 0;
  if (line.isValid()) {
    line.setLineWidth(1e6);
    width = line.naturalTextWidth();
  }
  layout.endLayout();
  return {width, m.ascent(), m.descent(), m.leading()};
}

void DrawLine(graphics2d::Context& ctx, const std::string& utf8, const FontSpec& font, double x,
              double y, const graphics2d::Color& color) {
  QPainter& p = ctx.Painter();
  p.save();
  const QFont f = ToQFont(font);
  // Text is drawn top-down: undo a y-up context's flip around the baseline.
  p.translate(x, y);
  if (!ctx.IsFlipped()) p.scale(1, -1);
  p.setPen(QColor::fromRgbF(color.r, color.g, color.b, color.a));
  p.setFont(f);
  QTextLayout layout(QString::fromStdString(utf8), f);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  if (line.isValid()) layout.draw(&p, QPointF(0, -line.ascent()));
  p.restore();
}

}  // namespace pdx::text
