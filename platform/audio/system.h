// The audio system: the registry of devices (hot-plug included), the
// default devices, the hardware properties and their listeners, and the
// notification thread. One system is current for the process; tests make
// their own and install it with ScopedSystem.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/alsa_device.h"
#include "audio/device.h"
#include "audio/jack_device.h"
#include "audio/notifier.h"
#include "audio/null_device.h"
#include "audio/records.h"

namespace pdx::audio {

// The name by which callers ask for whatever device is the default.
inline constexpr std::string_view kSystemDefaultName = "System Default";

// Which backend provides the devices besides the null device.
enum class Backend { kNull, kJack, kAlsa, kAuto };
// "null", "jack", "alsa", "auto" (case-insensitive); nullopt otherwise.
std::optional<Backend> ParseBackend(std::string_view name);
const char* BackendName(Backend b);

struct SystemConfig {
  Backend backend = Backend::kNull;
  // The null device is always there unless this is false: it is what the
  // default resolves to where no other device exists.
  bool null_device = true;
  NullDeviceConfig null;
  JackDeviceConfig jack;
  AlsaConfig alsa;
};

enum class DefaultKind { kInput, kOutput, kSystemOutput };

class System {
 public:
  explicit System(SystemConfig config = {});
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // --- Devices ---
  // Plugs a device in: gives it its ID and fires 'dev#' (and the default
  // properties when a default changes).
  DeviceID AddDevice(std::shared_ptr<Device> device);
  // Unplugs: stops the device, fires its 'livn' listeners, then 'dev#' and
  // any default change. The ID is not used again.
  Status RemoveDevice(DeviceID id);
  std::shared_ptr<Device> FindDevice(DeviceID id) const;
  template <typename T>
  std::shared_ptr<T> FindDeviceAs(DeviceID id) const {
    return std::dynamic_pointer_cast<T>(FindDevice(id));
  }
  std::shared_ptr<Device> FindDeviceByUID(std::string_view uid) const;
  // By name, in device-list order; kSystemDefaultName gives the default of
  // the direction.
  std::shared_ptr<Device> FindDeviceByName(std::string_view name, Direction d) const;
  std::vector<DeviceID> Devices() const;
  // The null device this system made (null when disabled or unplugged).
  std::shared_ptr<NullDevice> null_device() const;

  // --- Defaults ---
  DeviceID DefaultDevice(DefaultKind kind) const;
  // Chooses a default explicitly; the device must exist, have channels in
  // that direction and be allowed to be default.
  Status SetDefaultDevice(DefaultKind kind, DeviceID id);
  // What "System Default" resolves to for a direction, and that device's name.
  DeviceID ResolveSystemDefault(Direction d) const { return DefaultDevice(KindOf(d)); }
  std::string SystemDefaultDeviceName(Direction d) const;

  // --- Hardware properties ('dev#', 'dIn ', 'dOut', 'sOut') ---
  Status GetHardwarePropertyInfo(PropertyID property, std::uint32_t* size, bool* writable) const;
  Status GetHardwareProperty(PropertyID property, std::uint32_t* io_size, void* data) const;
  Status SetHardwareProperty(PropertyID property, std::uint32_t size, const void* data);

  // --- Streams ---
  Status GetStreamPropertyInfo(StreamID stream, PropertyID property, std::uint32_t* size,
                               bool* writable) const;
  Status GetStreamProperty(StreamID stream, PropertyID property, std::uint32_t* io_size,
                           void* data) const;
  Status SetStreamProperty(StreamID stream, PropertyID property, std::uint32_t size,
                           const void* data);

  Notifier& notifier() { return *notifier_; }
  // Waits until every listener call due so far has been made.
  void WaitForNotifications() { notifier_->Drain(); }
  ObjectID AllocateObjectID() { return next_id_.fetch_add(1); }
  const SystemConfig& config() const { return config_; }

  static DefaultKind KindOf(Direction d) {
    return d == Direction::kInput ? DefaultKind::kInput : DefaultKind::kOutput;
  }

 private:
  struct Entry {
    DeviceID id;
    std::shared_ptr<Device> device;
  };
  void HandleBackendEvent(DeviceID id, PropertyID what);
  // Recomputes the three defaults (system mutex held); answers the
  // properties whose value changed.
  std::vector<PropertyID> UpdateDefaultsLocked();
  DeviceID ChooseDefaultLocked(DefaultKind kind) const;
  bool EligibleLocked(const Device& d, DefaultKind kind) const;
  bool FindStream(StreamID stream, std::shared_ptr<Device>* device, Direction* d,
                  std::uint32_t* index) const;
  void PostHardware(PropertyID property);

  SystemConfig config_;
  std::atomic<ObjectID> next_id_{0x100};
  std::unique_ptr<Notifier> notifier_;

  mutable std::mutex mutex_;
  std::vector<Entry> devices_;
  DeviceID explicit_default_[3] = {kNoDevice, kNoDevice, kNoDevice};
  DeviceID default_[3] = {kNoDevice, kNoDevice, kNoDevice};
  std::weak_ptr<NullDevice> null_device_;
};

// The process's current system; made with the default configuration on
// first use unless one was installed.
System& CurrentSystem();
// Installs `system` as current; nullptr returns to the process default.
void SetCurrentSystem(System* system);

class ScopedSystem {
 public:
  explicit ScopedSystem(System& s) { SetCurrentSystem(&s); }
  ~ScopedSystem() { SetCurrentSystem(nullptr); }
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;
};

}  // namespace pdx::audio
