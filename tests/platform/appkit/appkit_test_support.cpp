#include "appkit_test_support.h"

#include "platform/gl/gl_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QScreen>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pdx::appkit::test {

namespace {

bool g_german = false;
pid_t g_xvfb = -1;

// Starts `Xvfb -displayfd` and reads the display number it picked, waiting
// at most 60 s (a loaded machine is slow to start a server).
[[maybe_unused]] bool StartXvfb() {
#ifdef PDX_XVFB
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {PDX_XVFB,  "-displayfd", fd.c_str(),    "-nolisten", "tcp",
                        "-screen", "0",          "1024x768x24", "-noreset",  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc =
      ::posix_spawn(&g_xvfb, PDX_XVFB, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    g_xvfb = -1;
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 60000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
    return false;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
#else
  return false;
#endif
}

void StopXvfb() {
  if (g_xvfb <= 0) return;
  ::kill(g_xvfb, SIGTERM);
  ::waitpid(g_xvfb, nullptr, 0);
  g_xvfb = -1;
}

// Puts de_DE.UTF-8 in the environment: the system's when installed,
// otherwise one made in the test's scratch folder (no system change).
bool MakeGermanLocale() {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_NUMERIC");
  if (locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr)) {
    ::freelocale(german);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    return true;
  }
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
    gl::test::UseSoftwareRenderer();
#ifdef PDX_APPKIT_ON_X11
    // The window tests on X: a server of our own, then Qt on xcb.
    if (StartXvfb()) {
      Application::Start(/*headless=*/false);
      return;
    }
#endif
    Application::Start(/*headless=*/true);
  }
  void TearDown() override {
    StopXvfb();
  }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

bool OnXServer() {
  return g_xvfb > 0;
}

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

::testing::AssertionResult MatchesGolden(const pdx::testing::RgbaImage& picture,
                                         const std::string& name, long allowed) {
  const auto result =
      pdx::testing::CheckGolden(pdx::testing::GoldenDirectory(PDX_SOURCE_DIR), name, picture,
                                {2, allowed}, PDX_BINARY_DIR "/golden-out");
  if (result.ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.message;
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
