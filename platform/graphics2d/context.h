// The 2-D drawing context: paths, fills, strokes, images and text drawn
// with QPainter into a bitmap (or any paint device a window hands over).
// Coordinates are the framework's: origin at the bottom-left, y upward, in
// points; a flipped context (a flipped view's) has its origin top-left with
// y downward. Graphics state is saved and restored in a stack, as callers
// bracket their changes.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <string_view>

#include "graphics2d/image.h"

namespace pdx::graphics2d {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Color {
  double r = 0, g = 0, b = 0, a = 1;
};

// How drawing combines with what is there, by the platform's numbers.
enum class CompositeOperation {
  kClear = 0,
  kCopy = 1,
  kSourceOver = 2,
  kSourceIn = 3,
  kSourceOut = 4,
  kSourceAtop = 5,
  kDestinationOver = 6,
  kDestinationIn = 7,
  kDestinationOut = 8,
  kDestinationAtop = 9,
  kXor = 10,
  kPlusDarker = 11,
  kHighlight = 12,  // drawn as source-over
  kPlusLighter = 13,
};

class Context {
 public:
  // A context over `device` (width × height points), which must outlive it.
  Context(QPaintDevice* device, int width, int height, bool flipped);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool IsFlipped() const { return flipped_; }
  QPainter& Painter() { return painter_; }

  void SaveGState();
  void RestoreGState();
  void Translate(double dx, double dy);
  void Scale(double sx, double sy);
  void ClipToRect(const Rect& r);

  void SetFillColor(const Color& c);
  void SetStrokeColor(const Color& c);
  void SetLineWidth(double width);
  void SetShouldAntialias(bool on);

  void FillRect(const Rect& r);
  void StrokeRect(const Rect& r);
  void ClearRect(const Rect& r);
  void StrokeLine(double x0, double y0, double x1, double y1);
  // Frames the inside of `r` with edges `width` wide in the fill colour,
  // combined by `op`; the inside is left as it is. A frame wider than half
  // the rectangle fills it.
  void FrameRect(const Rect& r, double width, CompositeOperation op = CompositeOperation::kSourceOver);
  void FillPath(const QPainterPath& path);
  // Draws a framework image into `r` upright, whatever the flip of the
  // context. Refused (nothing drawn, false) when the bridge refuses it.
  bool DrawImage(const Rect& r, const ImageBytes& image);

 private:
  QPainter painter_;
  int height_ = 0;
  bool flipped_ = false;
  QColor fill_{Qt::black};
};

// A context that draws into its own bitmap; Image() gives the framework image.
class BitmapContext {
 public:
  BitmapContext(int width, int height, bool flipped = false);
  Context& Ctx() { return *context_; }
  // Ends drawing (the context is closed) and returns the picture.
  const QImage& Finish();
  Image MakeImage();

 private:
  QImage image_;
  std::unique_ptr<Context> context_;
};

}  // namespace pdx::graphics2d
