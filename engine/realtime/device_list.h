// The engine's two lists of audio devices: the devices that can be used
// for input and those that can be used for output. A device that serves
// both directions (or the built-in output beside the built-in input) is
// paired into one entry that stands first, in the same order, in both
// lists, so that choosing it for input and output opens one device. The
// lists are built and read on the engine's control thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_string.h"
#include "audio/records.h"
#include "foundation/value.h"

namespace pdx {

// A retained platform string reference (released with the holder).
class RetainedAudioString {
 public:
  RetainedAudioString() = default;
  // Takes over one reference the caller owns.
  static RetainedAudioString Adopt(audio::StringRef s) {
    RetainedAudioString r;
    r.s_ = s;
    return r;
  }
  RetainedAudioString(const RetainedAudioString& o) : s_(o.s_) {
    if (s_) s_->Retain();
  }
  RetainedAudioString& operator=(const RetainedAudioString& o) {
    if (o.s_) o.s_->Retain();
    audio::ReleaseString(s_);
    s_ = o.s_;
    return *this;
  }
  ~RetainedAudioString() { audio::ReleaseString(s_); }
  audio::StringRef get() const { return s_; }
  std::string str() const { return s_ ? s_->str() : std::string(); }

 private:
  audio::StringRef s_ = nullptr;
};

// Interface models of one outside maker, detected from device names.
enum AudioInterfaceModel : std::uint8_t {
  kInterfaceNone = 0,
  kInterfaceEnsemble = 1,
  kInterfaceDuet = 2,
  kInterfaceSymphony = 3,
};

struct AudioDeviceEntry {
  // The device's name (at most 31 characters); for a paired entry the
  // input device's name.
  char name[32] = {};
  audio::DeviceID output_device = 0;  // 0: no output side
  audio::DeviceID input_device = 0;   // 0: no input side
  std::uint8_t supports_44k = 0;
  std::uint8_t interface_model = kInterfaceNone;
  std::uint32_t transport_type = 0;  // 'bltn' = built in, 0 unknown
  RetainedAudioString input_name;
  RetainedAudioString output_name;
};

struct AudioDeviceList {
  std::vector<AudioDeviceEntry> input;
  std::vector<AudioDeviceEntry> output;
};

// At most this many devices are examined and kept per list.
inline constexpr int kMaxAudioDevices = 50;
inline constexpr const char* kSystemDefaultDeviceName = "System Default";
inline constexpr const char* kNoDeviceName = "---";

// Enumerates the hardware and installs new lists; answers the previous
// lists, which the caller keeps (to compare) or drops.
AudioDeviceList BuildAudioDeviceList();

// The index of a device in the input or output list, or -1. "System
// Default" follows the hardware's default device (falling back to the
// built-in device when the default is not listed); no name finds the first
// built-in device.
int FindAudioDevice(std::optional<std::string_view> name, bool is_input);

int AudioDeviceCount(bool is_input);
// "---" out of range.
std::string GetAudioDeviceName(int index, bool is_input);
// The entry's name string (not retained), none out of range.
audio::StringRef GetAudioDeviceNameRef(int index, bool is_input);
// The entry's device of that direction, 0 out of range.
audio::DeviceID GetAudioDeviceID(int index, bool is_input);
// Always false: a device that must not be offered is left out instead.
bool IsAudioDeviceHidden(int index, bool is_input);
bool DeviceSupports44k(int index, bool is_input);
// The entry itself, null out of range.
const AudioDeviceEntry* GetAudioDeviceEntry(int index, bool is_input);

// Whether a device direction offers 44.1 kHz (`format_list_size`: the byte
// size of its format list as read before).
bool ProbeSupports44k(audio::DeviceID device, bool is_input, std::uint32_t format_list_size);
// The maximum of the device's first available rate range when that range
// is continuous and holds 44100, else 0.
std::int32_t MaxRateOfRangeWith44k(audio::DeviceID device, bool is_input);

// The interface model a device name names.
std::uint8_t InterfaceModelFromName(std::string_view name);

// Remembers the device in use in the user-defaults dictionary
// "AudioHardwarePreferences".
void RememberAudioDevice(audio::DeviceID device, bool is_input);
void SetAudioHardwarePreference(std::string_view key, const foundation::Value& value);
std::optional<foundation::Value> GetAudioHardwarePreference(std::string_view key);

}  // namespace pdx
