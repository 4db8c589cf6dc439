// The vector path the effect editors draw their displays with, and its two
// helpers that take double coordinates. The real path class (a drawable
// with its own drawing style, drawn by the view framework) belongs to the
// vector layer-graph GUI and widget base, which is not built yet; until
// then this keeps only the command list the helpers append to, over the
// view framework's points. When that library arrives, the helpers move
// onto its class and this header goes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/view_framework.h"

namespace pdx::plugins::units {

class VectorPath {
 public:
  struct Command {
    std::int32_t code;  // 1 move, 2 line
    float x, y;
    bool operator==(const Command&) const = default;
  };
  void MoveTo(const GGeoPoint<GFloat32>& p) { commands_.push_back({1, p.x, p.y}); }
  void LineTo(const GGeoPoint<GFloat32>& p) { commands_.push_back({2, p.x, p.y}); }
  static void MoveToXY(VectorPath& path, double x, double y) {
    path.MoveTo({static_cast<GFloat32>(x), static_cast<GFloat32>(y)});
  }
  static void LineToXY(VectorPath& path, double x, double y) {
    path.LineTo({static_cast<GFloat32>(x), static_cast<GFloat32>(y)});
  }
  const std::vector<Command>& Commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
};

}  // namespace pdx::plugins::units
