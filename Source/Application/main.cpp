// The program's entry: reads its resources and user defaults, runs the main
// run loop and stops cleanly on SIGINT/SIGTERM or after --seconds.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/signals.h"
#include "base/system_log.h"
#include "foundation/bundle.h"
#include "foundation/property_list.h"
#include "foundation/run_loop.h"
#include "foundation/timer.h"
#include "foundation/user_defaults.h"
#include "program_options.h"

namespace {

using namespace pdx;
using foundation::RunLoop;

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

int Run(const ProgramOptions& options) {
  // Signals first, before any thread starts, so every thread inherits the mask.
  std::string stop_reason = "time limit";
  base::InstallShutdownHandler([&stop_reason](int sig) {
    foundation::PerformOnMainThread([&stop_reason, sig] {
      stop_reason = sig == SIGINT ? "interrupted" : "terminated";
      RunLoop::Main().Stop();
    });
  });

  auto& defaults = foundation::UserDefaults::Standard();
  if (!defaults.BoolForKey("DEBUG")) base::InstallCrashHandler();

  const auto& bundle = foundation::Bundle::Main();
  const auto info_path = bundle.PathForResource("Info", "plist");
  if (!info_path) {
    std::fprintf(stderr, "pendralux: resources not found (looked in \"%s\")\n",
                 bundle.ResourcePath().c_str());
    return 1;
  }
  auto info = foundation::ReadPropertyListFile(*info_path);
  if (!info.ok()) {
    std::fprintf(stderr, "pendralux: %s: %s\n", info_path->c_str(), info.error().c_str());
    return 1;
  }
  const foundation::Value* name = info->find("Name");
  const std::string program = name && name->is_string() ? name->as_string() : "Pendralux";

  const std::int64_t launches = defaults.IntegerForKey("LaunchCount") + 1;
  defaults.SetInteger("LaunchCount", launches);
  defaults.Synchronize();

  const bool headless = options.headless || !HasDisplay();
  std::printf("%s %s started (%s; launch %lld; resources %s; settings %s)\n", program.c_str(),
              PDX_VERSION, headless ? "headless" : "no windows yet, running headless",
              static_cast<long long>(launches), bundle.ResourcePath().c_str(),
              defaults.file_path().c_str());
  std::fflush(stdout);

  const base::HostTime start = base::HostTimeNow();
  std::shared_ptr<foundation::Timer> limit;
  if (options.seconds) {
    limit = foundation::Timer::Schedule(*options.seconds, false,
                                        [](foundation::Timer&) { RunLoop::Main().Stop(); });
  } else {
    stop_reason = "stopped";
  }
  RunLoop::Main().Run();

  defaults.Synchronize();
  const double ran = base::HostTimeToSeconds(base::HostTimeNow() - start);
  std::printf("%s stopped after %.1f s (%s)\n", program.c_str(), ran, stop_reason.c_str());
  std::fflush(stdout);
  base::RemoveShutdownHandler();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ProgramOptions options = ParseProgramOptions(args);
  if (!options.error.empty()) {
    std::fprintf(stderr, "pendralux: %s\n\n%s", options.error.c_str(), ProgramUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(ProgramUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("pendralux %s\n", PDX_VERSION);
    return 0;
  }
  return Run(options);
}
