#include "audio/notifier.h"

#include <algorithm>
#include <cerrno>

#include "base/realtime.h"

namespace pdx::audio {

namespace {

bool SectionMatches(std::uint8_t registered, Section event) {
  return registered == kWildcardSection || event == Section::kGlobal ||
         registered == static_cast<std::uint8_t>(event);
}

bool ChannelMatches(std::uint32_t registered, const Event& e) {
  // Device-wide properties reach listeners of every channel.
  return registered == kWildcardChannel || e.section == Section::kGlobal || registered == e.channel;
}

bool PropertyMatches(PropertyID registered, PropertyID event) {
  return registered == kWildcardProperty || registered == event;
}

}  // namespace

Notifier::Notifier(BackendHandler backend_handler) : backend_handler_(std::move(backend_handler)) {
  ::sem_init(&wake_, 0, 0);
  thread_ = std::thread([this] {
    thread_id_.store(std::this_thread::get_id());
    base::ApplyThreadRole(base::ThreadRole::kNormal, "pdx-audio-note");
    Run();
  });
  // Callers may ask OnNotificationThread() at once.
  while (thread_id_.load() == std::thread::id()) std::this_thread::yield();
}

Notifier::~Notifier() {
  stop_.store(true);
  ::sem_post(&wake_);
  thread_.join();
  ::sem_destroy(&wake_);
}

Status Notifier::AddDeviceListener(DeviceID device, std::uint32_t channel, std::uint8_t section,
                                   PropertyID property, DevicePropertyListenerProc proc,
                                   void* client) {
  if (!proc) return kIllegalOperationError;
  if (section > 1 && section != kWildcardSection) return kIllegalOperationError;
  std::lock_guard lock(registry_mutex_);
  for (DeviceListener& l : device_listeners_) {
    if (l.device == device && l.channel == channel && l.section == section &&
        l.property == property && l.proc == proc) {
      l.client = client;
      return kNoError;
    }
  }
  device_listeners_.push_back(
      {next_key_++, next_seq_.load() - 1, device, channel, section, property, proc, client});
  return kNoError;
}

Status Notifier::RemoveDeviceListener(DeviceID device, std::uint32_t channel, std::uint8_t section,
                                      PropertyID property, DevicePropertyListenerProc proc) {
  std::unique_lock<std::mutex> dispatch;
  if (!OnNotificationThread()) dispatch = std::unique_lock(dispatch_mutex_);
  std::lock_guard lock(registry_mutex_);
  auto it = std::find_if(device_listeners_.begin(), device_listeners_.end(), [&](const auto& l) {
    return l.device == device && l.channel == channel && l.section == section &&
           l.property == property && l.proc == proc;
  });
  if (it == device_listeners_.end()) return kIllegalOperationError;
  device_listeners_.erase(it);
  return kNoError;
}

Status Notifier::AddHardwareListener(PropertyID property, HardwarePropertyListenerProc proc,
                                     void* client) {
  if (!proc) return kIllegalOperationError;
  std::lock_guard lock(registry_mutex_);
  for (HardwareListener& l : hardware_listeners_) {
    if (l.property == property && l.proc == proc) {
      l.client = client;
      return kNoError;
    }
  }
  hardware_listeners_.push_back({next_key_++, next_seq_.load() - 1, property, proc, client});
  return kNoError;
}

Status Notifier::RemoveHardwareListener(PropertyID property, HardwarePropertyListenerProc proc) {
  std::unique_lock<std::mutex> dispatch;
  if (!OnNotificationThread()) dispatch = std::unique_lock(dispatch_mutex_);
  std::lock_guard lock(registry_mutex_);
  auto it = std::find_if(hardware_listeners_.begin(), hardware_listeners_.end(),
                         [&](const auto& l) { return l.property == property && l.proc == proc; });
  if (it == hardware_listeners_.end()) return kIllegalOperationError;
  hardware_listeners_.erase(it);
  return kNoError;
}

std::size_t Notifier::DeviceListenerCount(DeviceID device) const {
  std::lock_guard lock(registry_mutex_);
  return static_cast<std::size_t>(std::count_if(device_listeners_.begin(), device_listeners_.end(),
                                                [&](const auto& l) { return l.device == device; }));
}

std::size_t Notifier::HardwareListenerCount() const {
  std::lock_guard lock(registry_mutex_);
  return hardware_listeners_.size();
}

void Notifier::Post(Event e) {
  {
    std::lock_guard lock(queue_mutex_);
    e.seq = next_seq_.fetch_add(1);
    queue_.push_back(e);
    ++queue_posted_;
  }
  ::sem_post(&wake_);
}

bool Notifier::PostFromRealtime(Event e) noexcept {
  e.seq = next_seq_.fetch_add(1, std::memory_order_relaxed);
  if (!ring_.Push(e)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  ::sem_post(&wake_);  // async-signal-safe, takes no lock
  return true;
}

void Notifier::Drain() {
  if (OnNotificationThread()) return;
  std::uint64_t queue_target;
  {
    std::lock_guard lock(queue_mutex_);
    queue_target = queue_posted_;
  }
  const std::uint64_t ring_target = ring_.Claimed();
  std::unique_lock lock(drain_mutex_);
  drained_.wait(lock, [&] {
    return queue_delivered_.load() >= queue_target && ring_delivered_.load() >= ring_target;
  });
}

void Notifier::Delivered() {
  std::lock_guard lock(drain_mutex_);
  drained_.notify_all();
}

void Notifier::Run() {
  for (;;) {
    while (::sem_wait(&wake_) != 0 && errno == EINTR) {
    }
    if (stop_.load()) return;
    // Deliver everything that is there; each post also added one wake, so
    // surplus wakes find nothing and go back to sleep.
    for (;;) {
      bool any = false;
      Event e;
      while (ring_.Pop(&e)) {
        Deliver(e);
        ring_delivered_.fetch_add(1);
        any = true;
      }
      {
        std::unique_lock lock(queue_mutex_);
        if (!queue_.empty()) {
          e = queue_.front();
          queue_.pop_front();
          lock.unlock();
          Deliver(e);
          queue_delivered_.fetch_add(1);
          any = true;
        }
      }
      if (any) Delivered();
      if (!any || stop_.load()) break;
    }
  }
}

bool Notifier::StillRegistered(std::uint64_t key) const {
  std::lock_guard lock(registry_mutex_);
  for (const auto& l : device_listeners_)
    if (l.key == key) return true;
  for (const auto& l : hardware_listeners_)
    if (l.key == key) return true;
  return false;
}

void Notifier::Deliver(const Event& e) {
  if (e.kind == Event::Kind::kBackend) {
    if (backend_handler_) backend_handler_(e.device, e.property);
    return;
  }
  std::lock_guard dispatch(dispatch_mutex_);
  if (e.kind == Event::Kind::kHardware) {
    std::vector<HardwareListener> matches;
    {
      std::lock_guard lock(registry_mutex_);
      for (const auto& l : hardware_listeners_)
        if (l.since < e.seq && PropertyMatches(l.property, e.property)) matches.push_back(l);
    }
    for (const auto& l : matches) {
      // A listener may remove another one that is still to come.
      if (StillRegistered(l.key)) l.proc(e.property, l.client);
    }
    return;
  }
  std::vector<DeviceListener> matches;
  {
    std::lock_guard lock(registry_mutex_);
    for (const auto& l : device_listeners_) {
      if (l.since < e.seq && l.device == e.device && PropertyMatches(l.property, e.property) &&
          SectionMatches(l.section, e.section) && ChannelMatches(l.channel, e))
        matches.push_back(l);
    }
  }
  const std::uint8_t is_input = e.section == Section::kInput ? 1 : 0;
  for (const auto& l : matches) {
    if (StillRegistered(l.key)) l.proc(e.device, e.channel, is_input, e.property, l.client);
  }
}

}  // namespace pdx::audio
