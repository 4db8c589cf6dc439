// Shared pieces of the OpenGL tests: software rendering on a surfaceless
// display, and a fixed-function triangle.
#pragma once

#include <GL/gl.h>

#include <cstdlib>

namespace pdx::gl::test {

// Mesa's software renderer on the surfaceless platform, whatever the machine.
inline void UseSoftwareRenderer() {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::setenv("EGL_PLATFORM", "surfaceless", 0);
}

// A red triangle on dark blue, in the lower left and top centre.
inline void DrawTriangle() {
  glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_TRIANGLES);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex2f(-0.75f, -0.75f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex2f(0.75f, -0.75f);
  glColor3f(1.0f, 1.0f, 0.0f);
  glVertex2f(0.0f, 0.75f);
  glEnd();
}

}  // namespace pdx::gl::test
