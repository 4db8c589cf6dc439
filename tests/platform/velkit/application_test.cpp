#include "velkit/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run_loop.h"
#include "foundation/timer.h"
#include "velkit/theme.h"

namespace pdx::velkit {
namespace {

struct Recorder : NSVlkApplicationDelegate {
  std::vector<std::string> calls;
  bool quit_in_launch = false;
  void applicationWillFinishLaunching(NSVlkApplication& app) override {
    calls.push_back("will launch");
    EXPECT_EQ(NSVlkApplication::sharedApplication(), &app);
    if (quit_in_launch) app.terminate(3);
  }
  void applicationDidFinishLaunching(NSVlkApplication& app) override {
    calls.push_back("did launch");
    EXPECT_FALSE(app.isRunning());
    // Something the loop does later ends it.
    foundation::RunLoop::Main().Perform([this, &app] {
      calls.push_back("loop");
      EXPECT_TRUE(app.isRunning());
      app.terminate(0);
    });
  }
  void applicationWillTerminate(NSVlkApplication& app) override {
    calls.push_back("terminate");
    EXPECT_TRUE(app.isTerminating());
  }
};

TEST(VelkitApplication, LaunchesRunsTheLoopAndTerminates) {
  NSVlkApplication app;
  Recorder delegate;
  app.setDelegate(&delegate);
  char name[] = "pendralux";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(NSVlkApplicationMain(1, argv, app), 0);
  EXPECT_EQ(delegate.calls,
            (std::vector<std::string>{"will launch", "did launch", "loop", "terminate"}));
}

TEST(VelkitApplication, TerminatingDuringLaunchNeverEntersTheLoop) {
  NSVlkApplication app;
  Recorder delegate;
  delegate.quit_in_launch = true;
  app.setDelegate(&delegate);
  EXPECT_EQ(app.run(), 3);
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"will launch", "terminate"}));
  // The main loop was left as it was: a later run is not cut short.
  bool ran = false;
  foundation::RunLoop::Main().Perform([&] { ran = true; });
  foundation::RunLoop::Main().RunUntilIdle();
  EXPECT_TRUE(ran);
}

TEST(VelkitTheme, SelectsTheGreyLookAndKnowsItsVersion) {
  EXPECT_GE(VelkitVersionNumber, 689.2);
  NSVlkSetCurrentSystemThemeLook(NSVlkGrayLook);
  EXPECT_EQ(NSVlkCurrentSystemThemeLook(), NSVlkThemeLook::NSVlkGrayLook);
}

}  // namespace
}  // namespace pdx::velkit
