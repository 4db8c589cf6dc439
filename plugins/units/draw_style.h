// The drawing style that control factories carry (stroke, fill, font) and
// a scoped saver that puts a factory's style back after a builder changed
// it for a few controls; the vector path's double-coordinate helpers.
// The plug-in GUI layer owns the real style and path classes; these are
// the parts the effect editors rely on.
#pragma once

#include <cstdint>
#include <vector>

namespace pdx::plugins::units {

struct GStrokeStyle {
  float width = 1.0f;
  std::uint32_t colour = 0xFF000000;
  bool operator==(const GStrokeStyle&) const = default;
};
struct GFillStyle {
  std::uint32_t colour = 0xFF000000;
  bool operator==(const GFillStyle&) const = default;
};
struct GFontStyle {
  float size = 11.0f;
  std::int32_t style = 0;
  std::uint32_t colour = 0xFF000000;
  bool operator==(const GFontStyle&) const = default;
};

class GDrawStyle {
 public:
  virtual ~GDrawStyle() = default;
  virtual void SetStrokeStyle(const GStrokeStyle& s) { stroke = s; }
  virtual void SetFillStyle(const GFillStyle& s) { fill = s; }
  virtual void SetFontStyle(const GFontStyle& s) { font = s; }
  std::int32_t styleWord = 0;
  GStrokeStyle stroke;
  GFillStyle fill;
  GFontStyle font;
};

class GDrawStyleSaver {
 public:
  explicit GDrawStyleSaver(GDrawStyle* object);
  ~GDrawStyleSaver();
  GDrawStyleSaver(const GDrawStyleSaver&) = delete;
  GDrawStyleSaver& operator=(const GDrawStyleSaver&) = delete;

 private:
  GDrawStyle* m_pObject;
  std::int32_t m_lStyleWord = 0;
  GStrokeStyle m_Stroke;
  GFillStyle m_Fill;
  GFontStyle m_Font;
};

class VectorPath {
 public:
  struct Command {
    std::int32_t code;  // 1 move, 2 line
    float x, y;
    bool operator==(const Command&) const = default;
  };
  void MoveTo(float x, float y) { commands_.push_back({1, x, y}); }
  void LineTo(float x, float y) { commands_.push_back({2, x, y}); }
  static void MoveToXY(VectorPath& path, double x, double y) {
    path.MoveTo(static_cast<float>(x), static_cast<float>(y));
  }
  static void LineToXY(VectorPath& path, double x, double y) {
    path.LineTo(static_cast<float>(x), static_cast<float>(y));
  }
  const std::vector<Command>& Commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
};

}  // namespace pdx::plugins::units
