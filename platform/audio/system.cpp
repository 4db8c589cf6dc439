#include "audio/system.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/system_log.h"

namespace pdx::audio {

std::optional<Backend> ParseBackend(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "null") return Backend::kNull;
  if (s == "jack") return Backend::kJack;
  if (s == "alsa") return Backend::kAlsa;
  if (s == "auto") return Backend::kAuto;
  return std::nullopt;
}

const char* BackendName(Backend b) {
  switch (b) {
    case Backend::kNull:
      return "null";
    case Backend::kJack:
      return "jack";
    case Backend::kAlsa:
      return "alsa";
    case Backend::kAuto:
      return "auto";
  }
  return "null";
}

namespace {

PropertyID PropertyOf(DefaultKind kind) {
  switch (kind) {
    case DefaultKind::kInput:
      return hw::kDefaultInputDevice;
    case DefaultKind::kOutput:
      return hw::kDefaultOutputDevice;
    case DefaultKind::kSystemOutput:
      return hw::kDefaultSystemOutputDevice;
  }
  return 0;
}

std::optional<DefaultKind> KindOfProperty(PropertyID p) {
  if (p == hw::kDefaultInputDevice) return DefaultKind::kInput;
  if (p == hw::kDefaultOutputDevice) return DefaultKind::kOutput;
  if (p == hw::kDefaultSystemOutputDevice) return DefaultKind::kSystemOutput;
  return std::nullopt;
}

}  // namespace

System::System(SystemConfig config) : config_(std::move(config)) {
  notifier_ = std::make_unique<Notifier>(
      [this](DeviceID id, PropertyID what) { HandleBackendEvent(id, what); });

  std::vector<std::shared_ptr<Device>> found;
  const Backend b = config_.backend;
  if (b == Backend::kJack || b == Backend::kAuto) {
    if (auto jack = JackDevice::Connect(config_.jack)) found.push_back(std::move(jack));
  }
  if (b == Backend::kAlsa || (b == Backend::kAuto && found.empty())) {
    for (auto& dev : EnumerateAlsaDevices(config_.alsa)) found.push_back(std::move(dev));
  }
  for (auto& dev : found) AddDevice(std::move(dev));
  if (config_.null_device) {
    auto null = std::make_shared<NullDevice>(config_.null);
    null_device_ = null;
    AddDevice(std::move(null));
  }
}

System::~System() {
  std::vector<Entry> devices;
  {
    std::lock_guard lock(mutex_);
    devices.swap(devices_);
  }
  for (Entry& e : devices) {
    e.device->Unplug();
    e.device->Detach();
  }
  notifier_.reset();
}

DeviceID System::AddDevice(std::shared_ptr<Device> device) {
  if (!device) return kNoDevice;
  const DeviceID id = AllocateObjectID();
  device->Attach(this, id);
  std::vector<PropertyID> changed;
  {
    std::lock_guard lock(mutex_);
    devices_.push_back({id, std::move(device)});
    changed = UpdateDefaultsLocked();
  }
  PostHardware(hw::kDevices);
  for (PropertyID p : changed) PostHardware(p);
  return id;
}

Status System::RemoveDevice(DeviceID id) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(devices_.begin(), devices_.end(), [&](const Entry& e) { return e.id == id; });
    if (it == devices_.end()) return kBadDeviceError;
    device = it->device;
    devices_.erase(it);
    for (DeviceID& e : explicit_default_)
      if (e == id) e = kNoDevice;
  }
  const bool was_running = device->Unplug();
  notifier_->Post({Event::Kind::kDevice, Section::kGlobal, id, 0, prop::kIsAlive});
  if (was_running)
    notifier_->Post({Event::Kind::kDevice, Section::kGlobal, id, 0, prop::kIsRunning});
  device->Detach();
  std::vector<PropertyID> changed;
  {
    std::lock_guard lock(mutex_);
    changed = UpdateDefaultsLocked();
  }
  PostHardware(hw::kDevices);
  for (PropertyID p : changed) PostHardware(p);
  return kNoError;
}

std::shared_ptr<Device> System::FindDevice(DeviceID id) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : devices_)
    if (e.id == id) return e.device;
  return nullptr;
}

std::shared_ptr<Device> System::FindDeviceByUID(std::string_view uid) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : devices_)
    if (e.device->UID() == uid) return e.device;
  return nullptr;
}

std::shared_ptr<Device> System::FindDeviceByName(std::string_view name, Direction d) const {
  if (name == kSystemDefaultName) return FindDevice(DefaultDevice(KindOf(d)));
  std::lock_guard lock(mutex_);
  for (const Entry& e : devices_)
    if (e.device->Name() == name && e.device->Channels(d) > 0) return e.device;
  return nullptr;
}

std::vector<DeviceID> System::Devices() const {
  std::lock_guard lock(mutex_);
  std::vector<DeviceID> ids;
  ids.reserve(devices_.size());
  for (const Entry& e : devices_) ids.push_back(e.id);
  return ids;
}

std::shared_ptr<NullDevice> System::null_device() const {
  auto null = null_device_.lock();
  if (null && !null->IsAlive()) return nullptr;
  return null;
}

// ---------------------------------------------------------------------------
// Defaults.

bool System::EligibleLocked(const Device& d, DefaultKind kind) const {
  if (!d.IsAlive()) return false;
  const DeviceInfo info = d.Info();
  if (info.hidden) return false;
  const DirectionInfo& ds =
      info.dir(kind == DefaultKind::kInput ? Direction::kInput : Direction::kOutput);
  return ds.can_be_default && ds.TotalChannels() > 0;
}

DeviceID System::ChooseDefaultLocked(DefaultKind kind) const {
  const int k = static_cast<int>(kind);
  for (const Entry& e : devices_)
    if (e.id == explicit_default_[k] && EligibleLocked(*e.device, kind)) return e.id;
  if (kind == DefaultKind::kSystemOutput) return default_[static_cast<int>(DefaultKind::kOutput)];
  DeviceID best = kNoDevice;
  int best_priority = 0;
  for (const Entry& e : devices_) {
    if (!EligibleLocked(*e.device, kind)) continue;
    const int p = e.device->Info().default_priority;
    if (best == kNoDevice || p > best_priority) {
      best = e.id;
      best_priority = p;
    }
  }
  return best;
}

std::vector<PropertyID> System::UpdateDefaultsLocked() {
  std::vector<PropertyID> changed;
  for (DefaultKind kind : {DefaultKind::kOutput, DefaultKind::kInput, DefaultKind::kSystemOutput}) {
    const DeviceID chosen = ChooseDefaultLocked(kind);
    DeviceID& current = default_[static_cast<int>(kind)];
    if (chosen != current) {
      current = chosen;
      changed.push_back(PropertyOf(kind));
    }
  }
  return changed;
}

DeviceID System::DefaultDevice(DefaultKind kind) const {
  std::lock_guard lock(mutex_);
  return default_[static_cast<int>(kind)];
}

Status System::SetDefaultDevice(DefaultKind kind, DeviceID id) {
  std::vector<PropertyID> changed;
  {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(devices_.begin(), devices_.end(), [&](const Entry& e) { return e.id == id; });
    if (it == devices_.end()) return kBadDeviceError;
    if (!EligibleLocked(*it->device, kind)) return kIllegalOperationError;
    explicit_default_[static_cast<int>(kind)] = id;
    changed = UpdateDefaultsLocked();
  }
  for (PropertyID p : changed) PostHardware(p);
  return kNoError;
}

std::string System::SystemDefaultDeviceName(Direction d) const {
  auto dev = FindDevice(DefaultDevice(KindOf(d)));
  return dev ? dev->Name() : std::string();
}

void System::PostHardware(PropertyID property) {
  notifier_->Post({Event::Kind::kHardware, Section::kGlobal, kNoDevice, 0, property});
}

void System::HandleBackendEvent(DeviceID id, PropertyID what) {
  if (auto dev = FindDevice(id)) dev->OnBackendEvent(what);
}

// ---------------------------------------------------------------------------
// Hardware properties.

Status System::GetHardwarePropertyInfo(PropertyID property, std::uint32_t* size,
                                       bool* writable) const {
  std::uint32_t dummy = 0;
  if (!size) size = &dummy;
  if (writable) *writable = false;
  if (property == hw::kDevices) {
    *size = static_cast<std::uint32_t>(Devices().size() * sizeof(DeviceID));
    return kNoError;
  }
  if (KindOfProperty(property)) {
    *size = sizeof(DeviceID);
    if (writable) *writable = true;
    return kNoError;
  }
  return kUnknownPropertyError;
}

Status System::GetHardwareProperty(PropertyID property, std::uint32_t* io_size, void* data) const {
  if (!io_size || (!data && *io_size > 0)) return kIllegalOperationError;
  if (property == hw::kDevices) {
    const std::vector<DeviceID> ids = Devices();
    const std::size_t n = std::min<std::size_t>(ids.size(), *io_size / sizeof(DeviceID));
    if (n) std::memcpy(data, ids.data(), n * sizeof(DeviceID));
    *io_size = static_cast<std::uint32_t>(n * sizeof(DeviceID));
    return kNoError;
  }
  if (auto kind = KindOfProperty(property)) {
    if (*io_size < sizeof(DeviceID)) return kBadPropertySizeError;
    const DeviceID id = DefaultDevice(*kind);
    std::memcpy(data, &id, sizeof id);
    *io_size = sizeof id;
    return kNoError;
  }
  return kUnknownPropertyError;
}

Status System::SetHardwareProperty(PropertyID property, std::uint32_t size, const void* data) {
  auto kind = KindOfProperty(property);
  if (!kind) {
    return property == hw::kDevices ? kIllegalOperationError : kUnknownPropertyError;
  }
  if (size < sizeof(DeviceID) || !data) return kBadPropertySizeError;
  DeviceID id;
  std::memcpy(&id, data, sizeof id);
  return SetDefaultDevice(*kind, id);
}

// ---------------------------------------------------------------------------
// Streams.

bool System::FindStream(StreamID stream, std::shared_ptr<Device>* device, Direction* d,
                        std::uint32_t* index) const {
  if (stream == 0) return false;
  std::lock_guard lock(mutex_);
  for (const Entry& e : devices_) {
    for (Direction dir : {Direction::kOutput, Direction::kInput}) {
      const auto ids = e.device->Streams(dir);
      auto it = std::find(ids.begin(), ids.end(), stream);
      if (it != ids.end()) {
        *device = e.device;
        *d = dir;
        *index = static_cast<std::uint32_t>(it - ids.begin());
        return true;
      }
    }
  }
  return false;
}

Status System::GetStreamPropertyInfo(StreamID stream, PropertyID property, std::uint32_t* size,
                                     bool* writable) const {
  std::shared_ptr<Device> dev;
  Direction d;
  std::uint32_t index;
  if (!FindStream(stream, &dev, &d, &index)) return kBadStreamError;
  return dev->GetStreamPropertyInfo(d, index, property, size, writable);
}

Status System::GetStreamProperty(StreamID stream, PropertyID property, std::uint32_t* io_size,
                                 void* data) const {
  std::shared_ptr<Device> dev;
  Direction d;
  std::uint32_t index;
  if (!FindStream(stream, &dev, &d, &index)) return kBadStreamError;
  return dev->GetStreamProperty(d, index, property, io_size, data);
}

Status System::SetStreamProperty(StreamID stream, PropertyID property, std::uint32_t size,
                                 const void* data) {
  std::shared_ptr<Device> dev;
  Direction d;
  std::uint32_t index;
  if (!FindStream(stream, &dev, &d, &index)) return kBadStreamError;
  return dev->SetStreamProperty(d, index, property, size, data);
}

// ---------------------------------------------------------------------------
// The current system.

namespace {
std::atomic<System*> g_current{nullptr};

System& ProcessDefaultSystem() {
  static System system;
  return system;
}
}  // namespace

System& CurrentSystem() {
  if (System* s = g_current.load(std::memory_order_acquire)) return *s;
  return ProcessDefaultSystem();
}

void SetCurrentSystem(System* system) {
  g_current.store(system, std::memory_order_release);
}

}  // namespace pdx::audio
