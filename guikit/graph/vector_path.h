// VectorPath: an outline of move, line, cubic-curve and close commands
// that is a drawable: it is placed by its transform, filled with the
// anti-aliased polygon rasteriser in its fill colour (or pattern) and its
// outline stroked when the stroke width is above 0. Every subpath is
// filled as if closed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/drawable.h"
#include "core/geometry.h"

namespace pdx::guikit {

class VectorPath : public GDrawable {
 public:
  static constexpr std::int32_t kMove = 1;
  static constexpr std::int32_t kLine = 2;
  static constexpr std::int32_t kCurve = 4;
  static constexpr std::int32_t kClose = 15;

  struct Command {
    std::int32_t code;
    // A move or line uses point 0; a curve its two control points and end.
    GGeoPoint<GFloat32> p[3];
  };

  VectorPath();
  VectorPath(const VectorPath& o);
  ~VectorPath() override = default;

  void Clear();
  void MoveTo(const GGeoPoint<GFloat32>& p);
  void LineTo(const GGeoPoint<GFloat32>& p);
  void CurveTo(const GGeoPoint<GFloat32>& p1, const GGeoPoint<GFloat32>& p2,
               const GGeoPoint<GFloat32>& p3);
  void Close();
  // The double-coordinate helpers of the effect editors.
  static void MoveToXY(VectorPath& path, double x, double y);
  static void LineToXY(VectorPath& path, double x, double y);

  const std::vector<Command>& Commands() const { return commands_; }
  bool Empty() const { return commands_.empty(); }

  void SetPositionHook(GGeoPoint<GFloat32> p) override;
  void DrawBody(GPort* port) override;
  void ComputeLocalBounds() override;

  // The outline in port coordinates, curves flattened, as closed polygons
  // (each a list of points whose last point joins its first).
  std::vector<std::vector<GGeoPoint<GFloat32>>> Flatten(const GAffineTransform& m) const;

 private:
  void Append(const Command& c);
  std::vector<Command> commands_;
};

}  // namespace pdx::guikit
