#include "realtime/device_list.h"

#include <algorithm>
#include <cstring>

#include "audio/compat/audio_hardware.h"
#include "foundation/user_defaults.h"
#include "realtime/engine_neighbours.h"
#include "realtime/realtime_state.h"

namespace pdx {

namespace {

constexpr const char* kHardwarePreferencesKey = "AudioHardwarePreferences";

const std::vector<AudioDeviceEntry>& ListOf(bool is_input) {
  const AudioDeviceList& l = RealtimeGlobals().DeviceList;
  return is_input ? l.input : l.output;
}

bool IsBuiltIn(const AudioDeviceEntry& e) {
  return e.transport_type == audio::transport::kBuiltIn;
}

// The byte size of a direction's format list; 0 when it cannot be sized.
std::uint32_t FormatListSize(AudioDeviceID device, bool is_input) {
  std::uint32_t size = 0;
  if (AudioDeviceGetPropertyInfo(device, 0, is_input ? 1 : 0, audio::prop::kStreamFormats, &size,
                                 nullptr) != kAudioHardwareNoError)
    return 0;
  return size;
}

RetainedAudioString ReadNameRef(AudioDeviceID device) {
  audio::StringRef ref = nullptr;
  std::uint32_t size = sizeof ref;
  if (AudioDeviceGetProperty(device, 0, 0, audio::prop::kName, &size, &ref) !=
          kAudioHardwareNoError ||
      size != sizeof ref)
    return {};
  return RetainedAudioString::Adopt(ref);
}

}  // namespace

std::uint8_t InterfaceModelFromName(std::string_view name) {
  if (name.find("Ensemble") != std::string_view::npos) return kInterfaceEnsemble;
  if (name.find("Duet") != std::string_view::npos) return kInterfaceDuet;
  if (name.find("Symphony") != std::string_view::npos) return kInterfaceSymphony;
  return kInterfaceNone;
}

std::int32_t MaxRateOfRangeWith44k(audio::DeviceID device, bool is_input) {
  AudioValueRange range{0, 0};
  std::uint32_t size = sizeof range;
  if (AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, audio::prop::kAvailableNominalSampleRates,
                             &size, &range) != kAudioHardwareNoError ||
      size < sizeof range)
    return 0;
  if (range.mMinimum > 0 && range.mMinimum < range.mMaximum && range.mMinimum <= 44100 &&
      range.mMaximum >= 44100)
    return static_cast<std::int32_t>(range.mMaximum);
  return 0;
}

bool ProbeSupports44k(audio::DeviceID device, bool is_input, std::uint32_t format_list_size) {
  int counted = 0;
  const std::size_t n = format_list_size / sizeof(AudioStreamBasicDescription);
  if (n > 0) {
    std::vector<AudioStreamBasicDescription> formats(n);
    std::uint32_t size = static_cast<std::uint32_t>(n * sizeof(AudioStreamBasicDescription));
    if (AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, audio::prop::kStreamFormats, &size,
                               formats.data()) == kAudioHardwareNoError) {
      formats.resize(size / sizeof(AudioStreamBasicDescription));
      for (const auto& f : formats) {
        if (f.mSampleRate > 0) {
          ++counted;
          if (f.mSampleRate == 44100) return true;
        } else {
          const std::int32_t max = MaxRateOfRangeWith44k(device, is_input);
          if (max != 0) ++counted;
          if (max >= 44100) return true;
        }
      }
    }
  }
  if (counted > 0) return false;
  AudioStreamBasicDescription current{};
  std::uint32_t size = sizeof current;
  if (AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, audio::prop::kStreamFormat, &size,
                             &current) != kAudioHardwareNoError)
    return true;
  return current.mSampleRate <= 0 || current.mSampleRate == 44100;
}

AudioDeviceList BuildAudioDeviceList() {
  std::vector<AudioDeviceID> ids;
  std::uint32_t size = 0;
  if (AudioHardwareGetPropertyInfo(audio::hw::kDevices, &size, nullptr) == kAudioHardwareNoError) {
    size = std::min<std::uint32_t>(size, kMaxAudioDevices * sizeof(AudioDeviceID));
    ids.resize(size / sizeof(AudioDeviceID));
    if (AudioHardwareGetProperty(audio::hw::kDevices, &size, ids.data()) == kAudioHardwareNoError)
      ids.resize(size / sizeof(AudioDeviceID));
    else
      ids.clear();
  }

  const bool hide_microphone =
      foundation::UserDefaults::Standard().BoolForKey("HideInternalMicrophoneInput");
  std::vector<AudioDeviceEntry> outputs, inputs;
  int builtin_output_only = 0;
  std::int32_t last_model = 0;
  for (AudioDeviceID id : ids) {
    if (id == 0) continue;
    char name[32] = {};
    std::uint32_t name_size = sizeof name;
    if (AudioDeviceGetProperty(id, 0, 0, audio::prop::kDeviceName, &name_size, name) !=
        kAudioHardwareNoError)
      continue;
    name[31] = '\0';
    const std::uint8_t model = InterfaceModelFromName(name);
    if (model != kInterfaceNone) last_model = model;
    RetainedAudioString name_ref = ReadNameRef(id);
    std::uint32_t transport = 0;
    {
      std::uint32_t tsize = sizeof transport;
      if (AudioDeviceGetProperty(id, 0, 0, audio::prop::kTransportType, &tsize, &transport) !=
          kAudioHardwareNoError)
        transport = 0;
    }
    if (hide_microphone) {
      std::uint32_t source = 0;
      std::uint32_t ssize = sizeof source;
      if (AudioDeviceGetProperty(id, 0, 1, audio::prop::kDataSource, &ssize, &source) ==
              kAudioHardwareNoError &&
          source == audio::source::kInternalMicrophone)
        continue;
    }
    AudioDeviceEntry base;
    std::memcpy(base.name, name, sizeof base.name);
    base.interface_model = model;
    base.transport_type = transport;
    base.input_name = name_ref;
    base.output_name = name_ref;
    // An entry for the direction when the device has streams there.
    auto add_entry = [&](bool input, std::vector<AudioDeviceEntry>& list) {
      const std::uint32_t fs = FormatListSize(id, input);
      if (fs < sizeof(AudioStreamBasicDescription)) return false;
      AudioDeviceEntry e = base;
      (input ? e.input_device : e.output_device) = id;
      e.supports_44k = ProbeSupports44k(id, input, fs) ? 1 : 0;
      list.push_back(e);
      return true;
    };
    const bool made_output = add_entry(false, outputs);
    const bool made_input = add_entry(true, inputs);
    if (made_output && !made_input && transport == audio::transport::kBuiltIn)
      ++builtin_output_only;
  }
  if (last_model != 0) SetDetectedInterfaceModel(last_model);

  // Pairing: equal names, or the built-in output with the built-in input
  // when exactly one built-in device is output-only. Each entry pairs once.
  std::vector<bool> out_paired(outputs.size()), in_paired(inputs.size());
  std::vector<AudioDeviceEntry> paired;
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (out_paired[o] || in_paired[i]) continue;
      const bool same_name = std::strcmp(outputs[o].name, inputs[i].name) == 0;
      const bool built_in =
          IsBuiltIn(outputs[o]) && IsBuiltIn(inputs[i]) && builtin_output_only == 1;
      if (!same_name && !built_in) continue;
      AudioDeviceEntry p = outputs[o];
      std::memcpy(p.name, inputs[i].name, sizeof p.name);
      p.input_name = inputs[i].input_name;
      p.input_device = inputs[i].input_device;
      paired.push_back(p);
      out_paired[o] = in_paired[i] = true;
    }
  }
  AudioDeviceList next;
  for (const auto& p : paired) {
    if (static_cast<int>(next.output.size()) < kMaxAudioDevices) next.output.push_back(p);
    if (static_cast<int>(next.input.size()) < kMaxAudioDevices) next.input.push_back(p);
  }
  for (std::size_t o = 0; o < outputs.size(); ++o)
    if (!out_paired[o] && static_cast<int>(next.output.size()) < kMaxAudioDevices)
      next.output.push_back(outputs[o]);
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (!in_paired[i] && static_cast<int>(next.input.size()) < kMaxAudioDevices)
      next.input.push_back(inputs[i]);

  AudioDeviceList previous = std::move(RealtimeGlobals().DeviceList);
  RealtimeGlobals().DeviceList = std::move(next);
  return previous;
}

int FindAudioDevice(std::optional<std::string_view> name, bool is_input) {
  const auto& list = ListOf(is_input);
  AudioDeviceID default_id = 0;
  bool by_name = name.has_value();
  if (name && *name == kSystemDefaultDeviceName) {
    AudioDeviceID id = 0;
    std::uint32_t size = sizeof id;
    if (AudioHardwareGetProperty(
            is_input ? audio::hw::kDefaultInputDevice : audio::hw::kDefaultOutputDevice, &size,
            &id) == kAudioHardwareNoError &&
        size == sizeof id) {
      default_id = id;
    } else {
      by_name = false;  // as for an absent name
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const AudioDeviceEntry& e = list[i];
    bool match = false;
    if (default_id != 0) {
      match = (is_input ? e.input_device : e.output_device) == default_id;
    } else if (by_name) {
      match = *name == e.name;
    } else {
      match = IsBuiltIn(e);
    }
    if (match) return static_cast<int>(i);
  }
  if (default_id != 0) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (IsBuiltIn(list[i])) return static_cast<int>(i);
  }
  return -1;
}

int AudioDeviceCount(bool is_input) {
  return static_cast<int>(ListOf(is_input).size());
}

const AudioDeviceEntry* GetAudioDeviceEntry(int index, bool is_input) {
  const auto& list = ListOf(is_input);
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

std::string GetAudioDeviceName(int index, bool is_input) {
  const AudioDeviceEntry* e = GetAudioDeviceEntry(index, is_input);
  return e ? std::string(e->name) : std::string(kNoDeviceName);
}

audio::StringRef GetAudioDeviceNameRef(int index, bool is_input) {
  const AudioDeviceEntry* e = GetAudioDeviceEntry(index, is_input);
  if (!e) return nullptr;
  return is_input ? e->input_name.get() : e->output_name.get();
}

audio::DeviceID GetAudioDeviceID(int index, bool is_input) {
  const AudioDeviceEntry* e = GetAudioDeviceEntry(index, is_input);
  if (!e) return 0;
  return is_input ? e->input_device : e->output_device;
}

bool IsAudioDeviceHidden(int, bool) {
  return false;
}

bool DeviceSupports44k(int index, bool is_input) {
  const AudioDeviceEntry* e = GetAudioDeviceEntry(index, is_input);
  return e && e->supports_44k != 0;
}

void SetAudioHardwarePreference(std::string_view key, const foundation::Value& value) {
  auto& defaults = foundation::UserDefaults::Standard();
  foundation::Dictionary dict;
  if (auto existing = defaults.DictionaryForKey(kHardwarePreferencesKey)) dict = *existing;
  dict[std::string(key)] = value;
  defaults.SetObject(kHardwarePreferencesKey, foundation::Value(std::move(dict)));
  defaults.Synchronize();
}

std::optional<foundation::Value> GetAudioHardwarePreference(std::string_view key) {
  auto dict = foundation::UserDefaults::Standard().DictionaryForKey(kHardwarePreferencesKey);
  if (!dict) return std::nullopt;
  auto it = dict->find(key);
  if (it == dict->end()) return std::nullopt;
  return it->second;
}

void RememberAudioDevice(audio::DeviceID device, bool is_input) {
  SetAudioHardwarePreference(
      is_input ? "CurrentCoreAudioInputDeviceID" : "CurrentCoreAudioDeviceID",
      foundation::Value(static_cast<std::int64_t>(device)));
  auto read_string = [&](AudioDevicePropertyID property) -> std::optional<std::string> {
    audio::StringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    if (AudioDeviceGetProperty(device, 0, 0, property, &size, &ref) != kAudioHardwareNoError ||
        size != sizeof ref || !ref)
      return std::nullopt;
    audio::ScopedString owned(ref);
    return owned.str();
  };
  if (auto uid = read_string(audio::prop::kDeviceUID))
    SetAudioHardwarePreference(
        is_input ? "CurrentCoreAudioInputDeviceUID" : "CurrentCoreAudioDeviceUID", *uid);
  if (auto model = read_string(audio::prop::kModelUID))
    SetAudioHardwarePreference(
        is_input ? "CurrentCoreAudioInputModelUID" : "CurrentCoreAudioModelUID", *model);
}

}  // namespace pdx
