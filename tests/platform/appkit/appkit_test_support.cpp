#include "appkit_test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pdx::appkit::test {

namespace {

bool g_german = false;

// Makes de_DE.UTF-8 in the test's scratch folder (no system change).
bool MakeGermanLocale() {
  const char* home = std::getenv("PDX_TEST_HOME");
  if (!home) return false;
  const std::string dir = std::string(home) + "/locale";
  std::filesystem::create_directories(dir);
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir + "/de_DE.UTF-8")) return false;
  ::setenv("LOCPATH", dir.c_str(), 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_NUMERIC");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  return true;
}

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_german = MakeGermanLocale();
    Application::Start(/*headless=*/true);
  }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

bool GermanLocaleInEnvironment() {
  return g_german;
}

bool RunUntil(const std::function<bool()>& done, double bound_seconds) {
  Application& app = *Application::Shared();
  const base::HostTime until = base::HostTimeNow() + foundation::SecondsToHostTime(bound_seconds);
  while (!done()) {
    if (base::HostTimeNow() >= until) return false;
    app.RunUntilIdle();
    if (done()) break;
    app.Loop().RunOnce(foundation::kDefaultRunLoopMode,
                       base::HostTimeNow() + base::MillisecondsToHostTime(20));
  }
  return true;
}

pdx::testing::RgbaImage ToRgba(const QImage& image) {
  const QImage q = image.convertToFormat(QImage::Format_RGBA8888);
  pdx::testing::RgbaImage out(q.width(), q.height());
  for (int y = 0; y < q.height(); ++y)
    std::memcpy(out.Pixel(0, y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
  return out;
}

pdx::testing::RgbaImage Grab(Window& window) {
  QScreen* screen = window.Host().screen();
  const QPixmap pixmap = screen->grabWindow(window.Host().winId());
  return ToRgba(pixmap.toImage());
}

}  // namespace pdx::appkit::test
