#include "graph/vector_path.h"

#include <algorithm>
#include <cmath>

#include "core/polygon_rasterizer.h"
#include "core/port.h"

namespace pdx::guikit {

namespace {

float Distance(GGeoPoint<GFloat32> a, GGeoPoint<GFloat32> b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

VectorPath::VectorPath() {
  localBounds = {0, 0, 0, 0};
}

VectorPath::VectorPath(const VectorPath& o) : GDrawable(o), commands_(o.commands_) {}

void VectorPath::Append(const Command& c) {
  commands_.push_back(c);
  flags |= kBoundsDirty;
}

void VectorPath::Clear() {
  std::vector<Command>().swap(commands_);
  flags |= kBoundsDirty;
}

void VectorPath::MoveTo(const GGeoPoint<GFloat32>& p) {
  Append({kMove, {p, p, p}});
}
void VectorPath::LineTo(const GGeoPoint<GFloat32>& p) {
  Append({kLine, {p, p, p}});
}
void VectorPath::CurveTo(const GGeoPoint<GFloat32>& p1, const GGeoPoint<GFloat32>& p2,
                         const GGeoPoint<GFloat32>& p3) {
  Append({kCurve, {p1, p2, p3}});
}
void VectorPath::Close() {
  Append({kClose, {}});
}

void VectorPath::MoveToXY(VectorPath& path, double x, double y) {
  path.MoveTo({static_cast<GFloat32>(x), static_cast<GFloat32>(y)});
}
void VectorPath::LineToXY(VectorPath& path, double x, double y) {
  path.LineTo({static_cast<GFloat32>(x), static_cast<GFloat32>(y)});
}

void VectorPath::SetPositionHook(GGeoPoint<GFloat32> p) {
  // The outline keeps its points: placing moves it through its transform.
  const GGeoPoint<GFloat32> at = GetPosition();
  GAffineTransform m;
  m.Translate(p.x - at.x, p.y - at.y);
  for (Command& c : commands_) {
    for (auto& q : c.p) q = TransformPoint(m, q);
  }
  flags |= kBoundsDirty;
}

void VectorPath::ComputeLocalBounds() {
  bool any = false;
  GGeoRect<GFloat32> r{0, 0, 0, 0};
  for (const Command& c : commands_) {
    const int n = c.code == kCurve ? 3 : (c.code == kClose ? 0 : 1);
    for (int i = 0; i < n; ++i) {
      const auto& q = c.p[i];
      if (!any) {
        r = {q.x, q.y, q.x, q.y};
        any = true;
      } else {
        r.left = std::min(r.left, q.x);
        r.top = std::min(r.top, q.y);
        r.right = std::max(r.right, q.x);
        r.bottom = std::max(r.bottom, q.y);
      }
    }
  }
  localBounds = r;
  flags &= ~kBoundsDirty;
}

std::vector<std::vector<GGeoPoint<GFloat32>>> VectorPath::Flatten(const GAffineTransform& m) const {
  std::vector<std::vector<GGeoPoint<GFloat32>>> out;
  std::vector<GGeoPoint<GFloat32>> current;
  auto flush = [&] {
    if (current.size() > 1) out.push_back(std::move(current));
    current.clear();
  };
  for (const Command& c : commands_) {
    switch (c.code) {
      case kMove:
        flush();
        current.push_back(TransformPoint(m, c.p[0]));
        break;
      case kLine:
        if (current.empty())
          current.push_back(TransformPoint(m, c.p[0]));
        else
          current.push_back(TransformPoint(m, c.p[0]));
        break;
      case kCurve: {
        const GGeoPoint<GFloat32> p0 = current.empty() ? TransformPoint(m, c.p[0]) : current.back();
        if (current.empty()) current.push_back(p0);
        const GGeoPoint<GFloat32> p1 = TransformPoint(m, c.p[0]);
        const GGeoPoint<GFloat32> p2 = TransformPoint(m, c.p[1]);
        const GGeoPoint<GFloat32> p3 = TransformPoint(m, c.p[2]);
        const float len = Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3);
        const int n = std::clamp(static_cast<int>(std::ceil(len / 2.0f)), 2, 64);
        for (int i = 1; i <= n; ++i) {
          const float t = static_cast<float>(i) / static_cast<float>(n);
          const float u = 1.0f - t;
          const float a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
          current.push_back({a * p0.x + b * p1.x + d * p2.x + e * p3.x,
                             a * p0.y + b * p1.y + d * p2.y + e * p3.y});
        }
        break;
      }
      case kClose:
        flush();
        break;
      default:
        break;
    }
  }
  flush();
  return out;
}

void VectorPath::DrawBody(GPort* port) {
  if (!port || commands_.empty()) return;
  const auto polygons = Flatten(transform);
  if (fillMode != 0) {
    GPolygonRasterizer rasterizer;
    if (rasterizer.ResetFor(this)) {
      for (const auto& poly : polygons) {
        for (std::size_t i = 0; i < poly.size(); ++i) {
          rasterizer.AddLine(poly[i], poly[(i + 1) % poly.size()]);
        }
      }
      rasterizer.RenderFill(this);
    }
  }
  if (width > 0.0f) {
    for (const auto& poly : polygons) {
      for (std::size_t i = 0; i + 1 < poly.size(); ++i) port->DrawLine(poly[i], poly[i + 1], true);
      port->DrawLine(poly.back(), poly.front(), true);
    }
  }
}

}  // namespace pdx::guikit
