#include "core/clipping.h"

#include <algorithm>

namespace pdx::guikit {

int ClipSegment(const GGeoRect<GFloat32>& r, GGeoPoint<GFloat32>& p, GGeoPoint<GFloat32>& q) {
  if (r.left == r.right || r.top == r.bottom) return 0;
  const double xmax = r.right - 1.0;
  const double ymax = r.bottom - 1.0;
  auto code = [&](const GGeoPoint<GFloat32>& a) {
    int c = 0;
    if (a.x < r.left) c |= 1;
    if (a.x > xmax) c |= 2;
    if (a.y < r.top) c |= 4;
    if (a.y > ymax) c |= 8;
    return c;
  };
  int cp = code(p);
  int cq = code(q);
  // Each round moves one end onto an edge; a few rounds always suffice, the
  // bound only guards against coordinates that are not numbers.
  for (int round = 0; (cp | cq) != 0; ++round) {
    if ((cp & cq) != 0 || round > 16) return 0;
    const int c = cp != 0 ? cp : cq;
    const double px = p.x, py = p.y, qx = q.x, qy = q.y;
    double x = 0, y = 0;
    if (c & 1) {
      x = r.left;
      y = py + (qy - py) * (r.left - px) / (qx - px);
    }
    if (c & 2) {
      x = xmax;
      y = py + (qy - py) * (xmax - px) / (qx - px);
    }
    if (c & 8) {
      y = ymax;
      x = px + (qx - px) * (ymax - py) / (qy - py);
    }
    if (c & 4) {
      y = r.top;
      x = px + (qx - px) * (r.top - py) / (qy - py);
    }
    const GGeoPoint<GFloat32> cross(static_cast<GFloat32>(x), static_cast<GFloat32>(y));
    if (c == cp) {
      p = cross;
      cp = code(p);
    } else {
      q = cross;
      cq = code(q);
    }
  }
  return 1;
}

int ClipLine(const GGeoRect<GFloat32>& r, GFloat32& x1, GFloat32& y1, GFloat32& x2, GFloat32& y2) {
  GGeoPoint<GFloat32> p(x1, y1), q(x2, y2);
  if (!ClipSegment(r, p, q)) return 0;
  x1 = p.x;
  y1 = p.y;
  x2 = q.x;
  y2 = q.y;
  return 1;
}

int ClipPolygon(const GGeoRect<GFloat32>& r, const std::vector<GGeoPoint<GFloat32>>& in,
                std::vector<GGeoPoint<GFloat32>>& out) {
  // A rectangle without area has nothing inside.
  if (in.size() < 3 || r.left == r.right || r.top == r.bottom) return 0;
  const double xmin = r.left, ymin = r.top, xmax = r.right - 1.0, ymax = r.bottom - 1.0;
  auto put = [&out](double x, double y) {
    out.emplace_back(static_cast<GFloat32>(x), static_cast<GFloat32>(y));
  };
  for (std::size_t i = 0; i + 1 < in.size(); ++i) {
    const double x1 = in[i].x, y1 = in[i].y, x2 = in[i + 1].x, y2 = in[i + 1].y;
    double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) dx = xmin < x1 ? -1e-10 : 1e-10;
    if (dy == 0) dy = ymin < y1 ? -1e-10 : 1e-10;
    const double xin = dx > 0 ? xmin : xmax, xout = dx > 0 ? xmax : xmin;
    const double yin = dy > 0 ? ymin : ymax, yout = dy > 0 ? ymax : ymin;
    const double tinx = (xin - x1) / dx, tiny = (yin - y1) / dy;
    const double tin1 = std::min(tinx, tiny), tin2 = std::max(tinx, tiny);
    if (tin1 > 1) continue;
    if (tin1 > 0) put(xin, yin);
    if (tin2 > 1) continue;
    const double toutx = (xout - x1) / dx, touty = (yout - y1) / dy;
    const double tout1 = std::min(toutx, touty);
    if (!(tin2 > 0 || tout1 > 0)) continue;
    if (tin2 <= tout1) {
      if (tin2 > 0) {
        if (tinx > tiny) {
          put(xin, y1 + tinx * dy);
        } else {
          put(x1 + tiny * dx, yin);
        }
      }
      if (tout1 < 1) {
        if (toutx < touty) {
          put(xout, y1 + toutx * dy);
        } else {
          put(x1 + touty * dx, yout);
        }
      } else {
        put(x2, y2);
      }
    } else if (tinx > tiny) {
      put(xin, yout);
    } else {
      put(xout, yin);
    }
  }
  return out.size() > 2 ? 1 : 0;
}

}  // namespace pdx::guikit
