#include "hostapi/audio_device_calls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/cstring_copy.h"
#include "base/engine_state.h"
#include "environment/driver_records.h"
#include "hostapi/host_neighbours.h"
#include "hostapi/host_state.h"
#include "realtime/audio_engine_startup.h"
#include "realtime/device_list.h"
#include "realtime/driver_control.h"
#include "realtime/driver_operations.h"
#include "realtime/realtime_state.h"

namespace pdx {

namespace {

bool IsInput(std::int32_t direction) {
  return direction != 0;
}

char (&PreferenceName(std::int32_t direction))[32] {
  EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  return IsInput(direction) ? prefs.InputDeviceName : prefs.OutputDeviceName;
}

std::string_view NameOf(const char (&field)[32]) {
  return std::string_view(field, strnlen(field, sizeof field));
}

// The device-layer driver, or null.
CAudioDriver* CoreAudioDriver() {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(kCoreAudioDriverType);
  return rec != nullptr ? rec->driver : nullptr;
}

// The channels of a kind of the running device-layer driver (0 without
// one).
std::int16_t CoreAudioChannelCount(std::int32_t kind) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(kCoreAudioDriverType);
  return rec != nullptr && rec->driver != nullptr ? rec->CountOf(kind) : 0;
}

// The kind index the driver gives its Input channels.
constexpr std::int32_t kInputKindIndex = kChannelInput & 7;

std::int32_t InfoByte(const AudioDeviceEntry* entry) {
  return entry != nullptr ? static_cast<std::int8_t>(entry->interface_model) : 0;
}

}  // namespace

std::int32_t GetAudioDeviceCount(std::int16_t* count, std::int32_t direction) {
  if (count != nullptr) *count = static_cast<std::int16_t>(AudioDeviceCount(IsInput(direction)));
  return 0;
}

std::int32_t GetAudioDeviceNameAndInfo(std::int32_t index, std::int32_t direction,
                                       std::int32_t max_length, char* name, std::int32_t* info) {
  const AudioDeviceEntry* entry = GetAudioDeviceEntry(index, IsInput(direction));
  if (name != nullptr && max_length > 0)
    CopyCStringPadded(name, entry != nullptr ? entry->name : "",
                      static_cast<std::size_t>(max_length));
  if (info != nullptr) *info = InfoByte(entry);
  return 0;
}

std::optional<std::string> GetAudioDeviceDisplayName(std::int32_t index, std::int32_t direction) {
  const AudioDeviceEntry* entry = GetAudioDeviceEntry(index, IsInput(direction));
  if (entry == nullptr) return std::nullopt;
  const RetainedAudioString& s = IsInput(direction) ? entry->input_name : entry->output_name;
  if (s.get() == nullptr) return std::nullopt;
  return s.str();
}

std::uint32_t GetAudioDeviceWord(std::int32_t index, std::int32_t direction) {
  return GetAudioDeviceID(index, IsInput(direction));
}

std::int32_t GetSelectedAudioDevice(std::int16_t* index, std::int32_t direction,
                                    std::uint8_t* is_default) {
  const std::string_view name = NameOf(PreferenceName(direction));
  const auto found = static_cast<std::int16_t>(FindAudioDevice(name, IsInput(direction)));
  HostInterfaceState& host = HostGlobals();
  (IsInput(direction) ? host.SelectedInputDevice : host.SelectedOutputDevice) = found;
  if (index != nullptr) *index = found;
  if (is_default != nullptr) *is_default = name == kSystemDefaultDeviceName ? 1 : 0;
  return 0;
}

std::int32_t SelectAudioDevice(std::int32_t index, std::int32_t direction) {
  const bool input = IsInput(direction);
  char(&field)[32] = PreferenceName(direction);
  std::memset(field, 0, sizeof field);
  if (index == -1) {
    if (AudioDeviceCount(input) > 0) SetPreferenceDeviceName(field, kSystemDefaultDeviceName);
  } else if (const AudioDeviceEntry* entry = GetAudioDeviceEntry(index, input)) {
    SetPreferenceDeviceName(field, entry->name);
  }
  // The restart works on no song when no document is current; the current
  // song is put back afterwards.
  EngineState& e = Engine();
  CSong* const saved = e.CurrentSong;
  if (e.CurrentDocument == nullptr) e.CurrentSong = nullptr;
  const std::int32_t result = RestartAudioDriver(kCoreAudioDriverType);
  e.CurrentSong = saved;
  if (result == 0) return 0;
  return result == -108 ? 1 : 3;
}

std::string GetDefaultAudioDeviceName(std::int32_t direction, std::int32_t* info) {
  const bool input = IsInput(direction);
  const int found = FindAudioDevice(std::string_view(kSystemDefaultDeviceName), input);
  if (info != nullptr) *info = InfoByte(GetAudioDeviceEntry(found, input));
  return GetAudioDeviceName(found, input);
}

std::int32_t GetDefaultAudioDevice(std::int32_t direction, std::int16_t* index,
                                   std::int32_t* info) {
  const bool input = IsInput(direction);
  const int found = FindAudioDevice(std::string_view(kSystemDefaultDeviceName), input);
  if (index != nullptr) *index = static_cast<std::int16_t>(found >= 0 ? found : 0);
  if (info != nullptr) *info = InfoByte(GetAudioDeviceEntry(found, input));
  return 0;
}

std::int32_t GetNumAudioInputs(std::int16_t* count) {
  if (count != nullptr) *count = CoreAudioChannelCount(kChannelInput);
  return 0;
}

std::int32_t GetNumAudioOutputs(std::int16_t* count) {
  if (count != nullptr) *count = CoreAudioChannelCount(kChannelOutput);
  return 0;
}

void SetAudioLatencyAndSafetyBuffer(std::int32_t latency, std::int32_t safety_buffer) {
  EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  prefs.BufferSizeExponent = static_cast<std::int8_t>(latency);
  if (safety_buffer != 0) {
    prefs.AudioSettings[0] |= 0x01;
  } else {
    prefs.AudioSettings[0] &= static_cast<std::uint8_t>(~0x01);
  }
}

float GetSampleRate() {
  return static_cast<float>(GetCommonSampleRate());
}

float SetSampleRate(double rate) {
  double whole = std::trunc(rate);
  if (!(whole >= 0.0)) whole = 0.0;  // NaN and negative rates ask for nothing
  whole = std::min(whole, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  const auto hz = static_cast<std::int32_t>(whole);
  // The audio engine's own SetSampleRate (realtime/driver_control.h) takes whole hertz.
  if (hz > 0 && static_cast<float>(hz) != GetSampleRate()) SetSampleRate(hz);
  return GetSampleRate();
}

float GetDriverOptionValue(std::int32_t index) {
  float value = 0.0f;
  ForEachActiveDriver([&](AudioDriverTypeInfo* rec) {
    if (rec->driver == nullptr || index < 0) return;
    if (index < DriverQuery(rec->driver, kDriverOptionList))
      value = static_cast<float>(DriverListedRate(rec->driver, index));
  });
  return value;
}

std::int32_t HasInputGain(std::int32_t channel) {
  CAudioDriver* driver = CoreAudioDriver();
  if (driver == nullptr) return 0;
  return DriverChannelQuery(driver, kInputKindIndex, channel, kHasInputGainRequest) != 0 ? 1 : 0;
}

std::int32_t SetInputGain(std::int32_t channel, double gain) {
  CAudioDriver* driver = CoreAudioDriver();
  if (driver == nullptr) return 0;
  double units = std::trunc(gain * 10000.0);
  if (!(units == units)) units = 0.0;
  units = std::clamp(units, -2147483648.0, 2147483647.0);
  DriverSetChannelParameter(driver, kInputKindIndex, channel, kInputGainRequest,
                            static_cast<std::int32_t>(units));
  return 0;
}

std::int32_t GetInputGain(std::int32_t channel, float* gain) {
  CAudioDriver* driver = CoreAudioDriver();
  if (driver == nullptr) {
    if (gain != nullptr) *gain = 0.0f;
    return 2;
  }
  const std::int32_t units =
      DriverChannelQuery(driver, kInputKindIndex, channel, kInputGainRequest);
  if (gain != nullptr) *gain = static_cast<float>(units * 0.0001);
  return 0;
}

std::int32_t GetDriverProperty39() {
  CAudioDriver* driver = CoreAudioDriver();
  return driver != nullptr ? DriverQuery(driver, kDriverRequest39) : 0;
}

std::int32_t IsDriverIdle() {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(kCoreAudioDriverType);
  if (rec == nullptr || rec->driver == nullptr) return 1;
  return (rec->capability & 0x400) != 0 ? 1 : 0;
}

std::int32_t RescanAudioUnits() {
  RunAudioUnitManager(0);
  return 0;
}

std::int32_t HasInterfaceControlPanel() {
  return InterfaceControlPanel(256) > 0 ? 1 : 0;
}

std::int32_t OpenInterfaceControlPanel() {
  return InterfaceControlPanel(0);
}

void SetAudioDeviceAlwaysRunning(bool on) {
  DriverRecordState& s = DriverRecords();
  s.force_start = on ? 1 : 0;
  if (!on) StopAudioDrivers();
  StartAudioDrivers();
  // A running driver cycles while its transport plays or its device is
  // switched on for monitoring; with no concert nothing plays.
  if (s.active_head != nullptr && s.active_head->driver != nullptr)
    DriverMonitoringSwitch(s.active_head->driver, on);
}

AudioEngineStatus GetAudioEngineStatus() {
  AudioEngineStatus status;
  const EnginePreferenceRecord& prefs = RealtimeGlobals().Preferences;
  const int out = FindAudioDevice(NameOf(prefs.OutputDeviceName), false);
  const int in = FindAudioDevice(NameOf(prefs.InputDeviceName), true);
  status.outputDevice = GetAudioDeviceName(out, false);
  status.inputDevice = GetAudioDeviceName(in, true);
  if (CAudioDriver* driver = CoreAudioDriver()) {
    status.running = DriverIsRunning(driver);
    status.sampleRate = GetCommonSampleRate();
    status.bufferFrames = driver->device_buffer_size;
    status.cycles = driver->CycleCount();
  }
  return status;
}

}  // namespace pdx
