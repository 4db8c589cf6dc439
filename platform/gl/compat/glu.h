// The projection calls the layout code calls by name, over gl/projection.h.
#pragma once

#include "gl/projection.h"

namespace pdx {

using GLdouble = double;

// 1 (true) on success, 0 where the point or the matrices give none.
inline int gluProject(GLdouble objx, GLdouble objy, GLdouble objz, const GLdouble model[16],
                      const GLdouble proj[16], const int viewport[4], GLdouble* winx,
                      GLdouble* winy, GLdouble* winz) {
  gl::Matrix4d m{}, p{};
  for (int i = 0; i < 16; ++i) m[i] = model[i], p[i] = proj[i];
  gl::Point3d w;
  if (!gl::Project({objx, objy, objz}, m, p, {viewport[0], viewport[1], viewport[2], viewport[3]},
                   &w))
    return 0;
  *winx = w.x, *winy = w.y, *winz = w.z;
  return 1;
}

inline int gluUnProject(GLdouble winx, GLdouble winy, GLdouble winz, const GLdouble model[16],
                        const GLdouble proj[16], const int viewport[4], GLdouble* objx,
                        GLdouble* objy, GLdouble* objz) {
  gl::Matrix4d m{}, p{};
  for (int i = 0; i < 16; ++i) m[i] = model[i], p[i] = proj[i];
  gl::Point3d o;
  if (!gl::UnProject({winx, winy, winz}, m, p,
                     {viewport[0], viewport[1], viewport[2], viewport[3]}, &o))
    return 0;
  *objx = o.x, *objy = o.y, *objz = o.z;
  return 1;
}

}  // namespace pdx
