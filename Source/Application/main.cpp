// The program's entry: reads its resources and user defaults, starts the
// engine on the audio device the user defaults name ("System Default", the
// null device where there is no other), runs the main run loop with the
// engine's idle timer and stops cleanly on SIGINT/SIGTERM or after
// --seconds, shutting the engine down.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Application/app_delegate.h"
#include "Application/audio_backend.h"
#include "Application/preferences.h"
#include "base/clock.h"
#include "base/signals.h"
#include "base/system_log.h"
#include "foundation/bundle.h"
#include "foundation/property_list.h"
#include "foundation/run_loop.h"
#include "foundation/timer.h"
#include "foundation/user_defaults.h"
#include "hostapi/audio_device_calls.h"
#include "hostapi/engine_startup.h"
#include "program_options.h"
#include "velkit/application.h"
#include "velkit/theme.h"

namespace {

using namespace pdx;
using foundation::RunLoop;

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The delegate of a run of the program: the application delegate's launch
// and termination with the program's start, summary and end lines around
// them. Without a display no concert is opened, so the engine's idle timer
// runs from the end of launch on.
class ProgramDelegate : public HvAppDelegate {
 public:
  explicit ProgramDelegate(const ProgramOptions& options) : options_(options) {}

  std::string stop_reason = "time limit";

  void applicationWillFinishLaunching(velkit::NSVlkApplication& app) override {
    auto& defaults = foundation::UserDefaults::Standard();
    const auto& bundle = foundation::Bundle::Main();
    const auto info_path = bundle.PathForResource("Info", "plist");
    if (!info_path) {
      std::fprintf(stderr, "pendralux: resources not found (looked in \"%s\")\n",
                   bundle.ResourcePath().c_str());
      app.terminate(1);
      return;
    }
    auto info = foundation::ReadPropertyListFile(*info_path);
    if (!info.ok()) {
      std::fprintf(stderr, "pendralux: %s: %s\n", info_path->c_str(), info.error().c_str());
      app.terminate(1);
      return;
    }
    const foundation::Value* name = info->find("Name");
    program_ = name && name->is_string() ? name->as_string() : "Pendralux";

    const std::int64_t launches = defaults.IntegerForKey("LaunchCount") + 1;
    defaults.SetInteger("LaunchCount", launches);
    defaults.Synchronize();

    const bool headless = options_.headless || !HasDisplay();
    PrintLine(fmt::format("{} {} started ({}; launch {}; resources {}; settings {})", program_,
                          PDX_VERSION, headless ? "headless" : "no windows yet, running headless",
                          launches, bundle.ResourcePath().string(), defaults.file_path().string()));
    start_ = base::HostTimeNow();
    launched_ = true;

    setStatusHandler([](std::string_view text) {
      if (!text.empty()) PrintLine(fmt::format("  {}", text));
    });
    // The audio backend the user chose, before the engine looks for its
    // device: JACK when a server answers, then ALSA, then the null device.
    HvPreferences::sharedInstance();
    std::string warning;
    const audio::Backend backend = AudioBackendFromDefaults(&warning);
    if (!warning.empty()) base::SystemLogF("{}", warning);
    audio_system_ = MakeProgramAudioSystem(backend);
    audio::SetCurrentSystem(audio_system_.get());
    HvAppDelegate::applicationWillFinishLaunching(app);
  }

  void applicationDidFinishLaunching(velkit::NSVlkApplication& app) override {
    HvAppDelegate::applicationDidFinishLaunching(app);
    // No concert is opened, so nothing asks for the audio device: it is
    // kept running, and the engine's idle timer runs from now on.
    if (engineStartResult() && *engineStartResult() == 0) SetAudioDeviceAlwaysRunning(true);
    startIdleTimer();
    if (options_.seconds) {
      limit_ = foundation::Timer::Schedule(*options_.seconds, false,
                                           [&app](foundation::Timer&) { app.terminate(0); });
    } else {
      stop_reason = "stopped";
    }
  }

  void applicationWillTerminate(velkit::NSVlkApplication& app) override {
    if (engineStartResult() && *engineStartResult() == 0) {
      const AudioEngineStatus audio = GetAudioEngineStatus();
      PrintLine(fmt::format(
          "Audio engine: device \"{}\", {} Hz, {} frames, {} cycles, {} idle "
          "passes",
          audio.outputDevice, audio.sampleRate, audio.bufferFrames, audio.cycles, idleTicks()));
    }
    HvAppDelegate::applicationWillTerminate(app);
    // The engine has let go of its device: the audio system can go.
    audio::SetCurrentSystem(nullptr);
    audio_system_.reset();
    if (limit_) limit_->Invalidate();
    if (!launched_) return;
    foundation::UserDefaults::Standard().Synchronize();
    const double ran = base::HostTimeToSeconds(base::HostTimeNow() - start_);
    PrintLine(fmt::format("{} stopped after {:.1f} s ({})", program_, ran, stop_reason));
  }

 private:
  const ProgramOptions& options_;
  std::string program_ = "Pendralux";
  bool launched_ = false;
  base::HostTime start_ = 0;
  std::shared_ptr<foundation::Timer> limit_;
  std::unique_ptr<audio::System> audio_system_;
};

int Run(int argc, char** argv, const ProgramOptions& options) {
  // The engine's state exists before anything reaches the engine and before
  // any thread starts.
  PrepareEngineState();
  velkit::NSVlkApplication app;
  ProgramDelegate delegate(options);
  app.setDelegate(&delegate);

  // Signals first, before any thread starts, so every thread inherits the
  // mask. The stop runs on the main thread: the loop ends, then the
  // termination shuts the engine down.
  base::InstallShutdownHandler([&delegate, &app](int sig) {
    foundation::PerformOnMainThread([&delegate, &app, sig] {
      delegate.stop_reason = sig == SIGINT ? "interrupted" : "terminated";
      app.terminate(0);
    });
  });
  // Crashes before the engine installs its own handler are reported too.
  if (!foundation::UserDefaults::Standard().BoolForKey("DEBUG")) base::InstallCrashHandler();

  velkit::NSVlkSetCurrentSystemThemeLook(velkit::NSVlkGrayLook);
  const int status = velkit::NSVlkApplicationMain(argc, argv, app);
  base::RemoveShutdownHandler();
  return status;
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
  if (options.list_audio_devices) {
    std::string warning;
    const pdx::audio::Backend backend = pdx::AudioBackendFromDefaults(&warning);
    if (!warning.empty()) std::fprintf(stderr, "pendralux: %s\n", warning.c_str());
    auto system = pdx::MakeProgramAudioSystem(backend);
    for (const std::string& line : pdx::DescribeAudioDevices(*system)) PrintLine(line);
    return 0;
  }
  return Run(argc, argv, options);
}
