#include "hostapi/engine_startup.h"

#include <algorithm>
#include <vector>

#include "base/clock.h"
#include "base/engine_state.h"
#include "core/sequencer_init.h"
#include "environment/audio_config_state.h"
#include "environment/driver_records.h"
#include "environment/midi_input.h"
#include "hostapi/audio_device_calls.h"
#include "hostapi/empty_seams.h"
#include "hostapi/host_callbacks.h"
#include "hostapi/host_neighbours.h"
#include "hostapi/host_state.h"
#include "korvath/compat/memory.h"
#include "pluginhost/plugin_host_install.h"
#include "realtime/audio_engine_startup.h"
#include "realtime/device_list.h"
#include "realtime/performance_object.h"
#include "realtime/processing_slots.h"
#include "realtime/realtime_state.h"
#include "realtime/sequencer_state.h"
#include "realtime/worker_threads.h"
#include "toolbox/files.h"

namespace pdx {

namespace {

// The device name the preferences keep for a direction: the record's name
// (or "System Default"), or the default device's name when the audio layer
// does not know it.
std::string ChooseDeviceName(const char* wanted, bool is_input) {
  const std::string name = wanted != nullptr ? wanted : kSystemDefaultDeviceName;
  if (FindAudioDevice(name, is_input) >= 0) return name;
  const int fallback = FindAudioDevice(std::string_view(kSystemDefaultDeviceName), is_input);
  return fallback >= 0 ? GetAudioDeviceName(fallback, is_input) : kSystemDefaultDeviceName;
}

// The file locations of the record's paths, closed by an empty one. Paths
// that do not resolve are left out.
std::vector<FSSpec> BuildFileLocations(const char* const* paths) {
  std::vector<FSSpec> out;
  for (; *paths != nullptr; ++paths) {
    FSSpec spec{};
    if (toolbox::PathToSpec(std::filesystem::path(*paths), &spec) == noErr) out.push_back(spec);
  }
  out.push_back(FSSpec{});
  return out;
}

std::int16_t RawProcessorLoad(std::int32_t processor) {
  return static_cast<std::int16_t>(GetProcessorLoad(processor, 0));
}

std::int16_t RawTotalLoad(std::int32_t) {
  std::int32_t frames = 0;
  return static_cast<std::int16_t>(GetPeakLoad(&frames, 0));
}

std::int16_t UpdateMeter(LoadMeter& meter, std::int16_t (*read)(std::int32_t),
                         std::int32_t processor) {
  const std::uint32_t now = base::TicksNow();
  if (meter.ever_updated && now - meter.updated_tick < kLoadMeterTicks) return meter.value;
  const std::int16_t raw = read(processor);
  std::int32_t value = meter.value;
  if (raw <= value) {
    value -= (value - raw) / 2;  // the halving truncates toward zero
  } else {
    value = raw;
  }
  meter.value = static_cast<std::int16_t>(std::max(value, 0));
  meter.updated_tick = now;
  meter.ever_updated = true;
  return meter.value;
}

}  // namespace

void PrepareEngineState() {
  StartEngineState();
}

std::int32_t EngineStartup(const EngineStartRecord* record) {
  // The engine's state exists before any engine thread does.
  StartEngineState();
  RaiseProcessLimits();
  Mem_InitModule();
  HostInterfaceState& host = HostGlobals();
  if (host.StartCount != 0) {
    ++host.StartCount;
    return 0;
  }
  const EngineStartRecord empty{};
  if (record == nullptr) record = &empty;
  EngineState& e = Engine();

  host.ProgramName =
      record->programName != nullptr ? record->programName : std::string(kDefaultProgramName);
  e.ProgramName = host.ProgramName;
  LoadEnginePreferences();
  if (record->numberOfAudioTracks > e.AudioTrackCount)
    e.AudioTrackCount = std::min(record->numberOfAudioTracks, kMaxStoredAudioTracks);
  SetAudioLatencyAndSafetyBuffer(record->audioLatency, record->safetyBuffer);

  InstallStatusTextHooks();
  host.ImageResources = LoadImageResources(0, (host.ProgramName + kImageResourceSuffix).c_str(), 0,
                                           kImageResourceFolder, &SetStatusCText, &KeepImageName);
  if (record->fileLocations != nullptr)
    host.FileLocations = BuildFileLocations(record->fileLocations);

  if (AudioDeviceCount(false) == 0 && AudioDeviceCount(true) == 0) BuildAudioDeviceList();
  EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  SetPreferenceDeviceName(prefs.OutputDeviceName,
                          ChooseDeviceName(record->outputDeviceName, false));
  SetPreferenceDeviceName(prefs.InputDeviceName, ChooseDeviceName(record->inputDeviceName, true));

  // Only the device-layer driver is enabled.
  DriverRecords().pref_enabled_drivers = 2;
  ResetMidiInputRing();
  // Connect the engine's parts before the sequencer starts: the sequencer
  // and environment hooks, the audio configuration's hooks (its records
  // for the object handlers, the channel-strip initialiser, the driver
  // hooks, the loader's conversion and reading), the audio engine's start
  // and stop, the performance object's handler and the host's callbacks.
  InitSequencerEngine();
  AudioConfigGlobals();
  InstallAudioEngineHooks();
  InstallPerformanceObjectHandler();
  InstallHostCallbackHooks();
  InstallPluginHostHooks();
  SequencerInit();
  // Everything that exists has installed its seams: say which are empty.
  if (EmptySeamListing()) LogEmptySeams();

  for (LoadMeter& m : host.CoreLoadMeters) m = LoadMeter{};
  ++host.StartCount;
  return 0;
}

void EngineShutdown() {
  HostInterfaceState& host = HostGlobals();
  if (host.StartCount <= 0) return;
  if (--host.StartCount != 0) return;
  ShutdownImageResources();
  EngineFinalCleanup();
}

std::int32_t EngineStartCount() {
  return HostGlobals().StartCount;
}

std::int32_t EngineIdle(VRDOCUMENT* handle) {
  HostInterfaceState& host = HostGlobals();
  if (host.LoadingCounter != 0) return 0;
  if (handle == nullptr) {
    RunEngineIdleTasks();
    return 0;
  }
  if (handle->engineDocument != nullptr) {
    CSongContextGuard guard(handle);
    EngineState& e = Engine();
    if (e.CurrentSong != nullptr && e.CurrentSong == ActiveSong()) {
      SetCurrentDocumentHandle(handle);
      host.IdlePass = 1;
      RunEngineIdleTasks();
    }
  }
  return host.LoadingCounter == 0 ? 1 : 0;
}

std::int16_t GetCoreLoadMeter(std::int32_t processor) {
  if (processor < 0 || processor >= kCoreLoadMeterCount) return 0;
  HostInterfaceState& host = HostGlobals();
  auto read = host.RawLoadForTesting != nullptr ? host.RawLoadForTesting : &RawProcessorLoad;
  return UpdateMeter(host.CoreLoadMeters[static_cast<std::size_t>(processor)], read, processor);
}

std::int16_t GetTotalLoadMeter() {
  HostInterfaceState& host = HostGlobals();
  auto read = host.RawLoadForTesting != nullptr ? host.RawLoadForTesting : &RawTotalLoad;
  return UpdateMeter(host.TotalLoadMeter, read, -1);
}

std::int32_t GetProcessorCount() {
  return std::max(1, RealtimeGlobals().WorkerCount.load());
}

void SetKeyboardSensitivity(std::int32_t value) {
  std::int32_t offset = value - 64;
  if (offset > 0) {
    offset /= 2;
  } else if (offset < 0) {
    offset /= 3;  // truncates toward zero
  }
  HostGlobals().KeyboardVelocityOffset = offset;
}

std::int32_t KeyboardVelocityOffset() {
  return HostGlobals().KeyboardVelocityOffset;
}

std::string MakeEmptyEngineString() {
  HostGlobals().EngineStringFlag = 1;
  return {};
}

std::int32_t CallEngineTestHook() {
  auto hook = HostGlobals().EngineTestHook;
  return hook != nullptr && hook() == 0 ? 1 : 0;
}

void SetEngineTestHook(std::int32_t (*hook)()) {
  HostGlobals().EngineTestHook = hook;
}

}  // namespace pdx
