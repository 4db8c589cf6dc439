// Shared set-up of the window tests: the application started headless (on
// Qt's offscreen platform) once per process, after a German numeric locale
// was put in the environment (when the machine can make one), and helpers
// that deliver Qt input and wait for records with a generous bound.
#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <cstring>
#include <functional>

#include "appkit/application.h"
#include "appkit/window.h"
#include "testing/golden_image.h"

namespace pdx::appkit::test {

// True when the German locale could be made and was in the environment
// when Qt started.
bool GermanLocaleInEnvironment();
// True when the tests run on an Xvfb server of their own (window tests).
bool OnXServer();

// Runs the main loop until `done` or a generous bound passes; true when done.
bool RunUntil(const std::function<bool()>& done, double bound_seconds = 30);

// Compares a window grab with a golden picture (tolerance 2, `allowed`
// pixels beyond it); the message says where the diff went.
::testing::AssertionResult MatchesGolden(const pdx::testing::RgbaImage& picture,
                                         const std::string& name, long allowed = 0);

// The window's backing-store pixels as RGBA, top row first.
pdx::testing::RgbaImage Grab(Window& window);
pdx::testing::RgbaImage ToRgba(const QImage& image);

}  // namespace pdx::appkit::test
