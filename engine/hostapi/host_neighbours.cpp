#include "hostapi/host_neighbours.h"

#include <sys/resource.h>

#include <cstdlib>
#include <system_error>

#include "base/alerts.h"
#include "base/clock.h"
#include "base/engine_hooks.h"
#include "base/engine_idle.h"
#include "base/engine_state.h"
#include "base/message_queue.h"
#include "core/sequencer_init.h"
#include "environment/driver_neighbours.h"
#include "foundation/bundle.h"
#include "hostapi/engine_startup.h"
#include "hostapi/host_state.h"
#include "realtime/performance_object.h"
#include "realtime/realtime_state.h"

namespace pdx {

void RaiseProcessLimits() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kMinimumOpenFiles) {
    // The hard limit stays as it is; the soft limit goes as far up as it
    // allows.
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY
                          ? kMinimumOpenFiles
                          : std::min<rlim_t>(kMinimumOpenFiles, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &raised);
  }
  ::srandom(base::TicksNow());
}

void LoadEnginePreferences() {
  HostInterfaceState& host = HostGlobals();
  if (host.EnginePreferencesLoaded) return;
  RealtimeGlobals().Preferences = EnginePreferenceRecord{};
  host.EnginePreferencesLoaded = true;
}

bool EnginePreferencesLoaded() {
  return HostGlobals().EnginePreferencesLoaded;
}

const char* KeepImageName(const char* name) {
  return name;
}

std::shared_ptr<ImageResourceRegistry> LoadImageResources(std::int32_t, const char* name,
                                                          std::int32_t, const char* folder,
                                                          ImageProgressFn progress,
                                                          ImageNameFilterFn filter) {
  auto registry = std::make_shared<ImageResourceRegistry>();
  registry->name = name != nullptr ? name : "";
  registry->folder = folder != nullptr ? folder : "";
  for (const auto& bundle :
       foundation::Bundle::Main().PathsForResourcesOfType("res", registry->folder)) {
    const std::string file = bundle.filename().string();
    const char* kept = filter != nullptr ? filter(file.c_str()) : file.c_str();
    if (kept == nullptr) continue;
    if (progress != nullptr) progress(kept);
    registry->bundles.push_back(bundle);
  }
  return registry;
}

void ShutdownImageResources() {
  HostGlobals().ImageResources.reset();
}

void RunEngineIdleTasks() {
  ProcessUMessages();
  EngineIdleTasks();
  PerformanceObjectIdle();
}

void EngineFinalCleanup() {
  EngineState& e = Engine();
  if (e.SequencerInitDone == 0) return;
  // The pending value of the engine's host report goes with the engine.
  HostGlobals().PendingFlag = 0;
  // Stops the audio engine (its stop hook), the MIDI driver and the
  // sequencer, and releases what the sequencer's start made.
  SequencerShutdown();
}

bool EngineRunning() {
  return Engine().SequencerInitDone != 0;
}

void SetStatusCText(const char* text) {
  HostInterfaceState& host = HostGlobals();
  host.StatusText = text != nullptr ? text : "";
  if (host.StatusFunction != nullptr)
    host.StatusFunction(host.StatusTarget, host.StatusSelector, host.StatusText.c_str());
}

void SetEngineStatusTextCallback(void* target, const char* selector, StatusTextCallbackFn fn) {
  HostInterfaceState& host = HostGlobals();
  host.StatusTarget = target;
  host.StatusSelector = selector;
  host.StatusFunction = fn;
}

void InstallStatusTextHooks() {
  EngineHooks& hooks = Engine().Hooks;
  hooks.SetStatusTextLocalized = [](const char* key) {
    const std::string text = LocalizedAlertString(key != nullptr ? key : "");
    SetStatusCText(text.c_str());
  };
  hooks.ClearStatusText = [] { SetStatusCText(""); };
  DriverNeighbourHooks& driver = DriverHooks();
  driver.SetStatusText = [](const std::string& text) { SetStatusCText(text.c_str()); };
  driver.ClearStatusText = [] { SetStatusCText(""); };
}

std::int32_t InterfaceControlPanel(std::int32_t) {
  return 0;
}

void RunAudioUnitManager(std::int32_t) {}

}  // namespace pdx
