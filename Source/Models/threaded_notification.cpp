#include "Models/threaded_notification.h"

#include <fmt/format.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "Models/model_services.h"
#include "base/system_log.h"

namespace pdx::models {

using foundation::Notification;
using foundation::NotificationCenter;

struct HvThreadedNotificationObject::State : std::enable_shared_from_this<State> {
  struct Entry {
    const void* observer;
    Callback callback;
    const void* object;  // filter; null: any sender
  };

  std::mutex notificationLock;  // guards `notifications` and the registration
  std::deque<Notification> notifications;
  bool registered = false;
  std::thread::id thread;
  std::weak_ptr<foundation::RunLoop> loop;

  std::mutex observersLock;
  std::unordered_map<std::string, std::vector<Entry>> observers;

  bool OnRegisteredThread() {
    std::lock_guard lock(notificationLock);
    return registered && thread == std::this_thread::get_id();
  }

  void Deliver(const Notification& n) {
    std::vector<Entry> entries;
    {
      std::lock_guard lock(observersLock);
      auto it = observers.find(n.name);
      if (it == observers.end()) return;
      entries = it->second;
    }
    for (const Entry& e : entries) {
      if (e.object && e.object != n.object) continue;
      e.callback(n);
    }
  }

  // On the registered thread: everything waiting, in arrival order; the
  // lock is never held while observers run.
  void Drain() {
    std::unique_lock lock(notificationLock);
    while (!notifications.empty()) {
      Notification n = std::move(notifications.front());
      notifications.pop_front();
      lock.unlock();
      Deliver(n);
      lock.lock();
    }
  }

  void Process(const Notification& n) {
    if (OnRegisteredThread()) return Deliver(n);
    std::shared_ptr<foundation::RunLoop> target;
    {
      std::lock_guard lock(notificationLock);
      notifications.push_back(n);
      target = loop.lock();
    }
    // Wake the registered thread through its run loop; one wake-up may
    // cover several notifications, and a drain may find nothing left.
    // Before registration the notification waits for the first drain.
    if (target) {
      std::weak_ptr<State> weak = weak_from_this();
      target->Perform([weak] {
        if (auto self = weak.lock(); self && self->OnRegisteredThread()) self->Drain();
      });
    }
  }
};

HvThreadedNotificationObject::HvThreadedNotificationObject() : state_(std::make_shared<State>()) {}

HvThreadedNotificationObject::~HvThreadedNotificationObject() {
  bool registered;
  {
    std::lock_guard lock(state_->notificationLock);
    registered = state_->registered;
  }
  if (registered) FatalStop("Threaded notification not unregistered before dealloc.");
  NotificationCenter::Default().RemoveObservers(state_.get());
}

void HvThreadedNotificationObject::registerThread() {
  std::shared_ptr<foundation::RunLoop> loop;
  {
    std::lock_guard lock(state_->notificationLock);
    if (state_->registered) {
      loop = nullptr;
    } else {
      state_->registered = true;
      state_->thread = std::this_thread::get_id();
      auto current = foundation::RunLoop::Current().shared_from_this();
      state_->loop = current;
      loop = current;
    }
  }
  if (!loop) return FatalStop("Threaded notification already registered.");
  // What arrived before registration goes out on the new thread's first turn.
  std::weak_ptr<State> weak = state_;
  loop->Perform([weak] {
    if (auto self = weak.lock(); self && self->OnRegisteredThread()) self->Drain();
  });
}

void HvThreadedNotificationObject::unregisterThread() {
  {
    std::lock_guard lock(state_->notificationLock);
    if (state_->registered) {
      state_->registered = false;
      state_->loop.reset();
      return;
    }
  }
  FatalStop("Threaded notification never registered.");
}

void HvThreadedNotificationObject::addObserver(const void* observer, Callback callback,
                                               std::string_view name, const void* object) {
  bool first_of_name = false;
  {
    std::lock_guard lock(state_->observersLock);
    auto [it, inserted] = state_->observers.try_emplace(std::string(name));
    first_of_name = inserted;
    it->second.push_back({observer, std::move(callback), object});
  }
  // One registration at the centre per name, for any sender: the relay
  // filters by sender itself, so every observer hears each notification once.
  if (!first_of_name) return;
  std::weak_ptr<State> weak = state_;
  NotificationCenter::Default().AddObserver(
      name, nullptr,
      [weak](const Notification& n) {
        if (auto self = weak.lock()) self->Process(n);
      },
      state_.get());
}

void HvThreadedNotificationObject::removeObserver(const void* observer) {
  std::lock_guard lock(state_->observersLock);
  for (auto& [name, entries] : state_->observers)
    std::erase_if(entries, [observer](const State::Entry& e) { return e.observer == observer; });
}

void HvThreadedNotificationObject::processNotification(const Notification& notification) {
  state_->Process(notification);
}

// ---------------------------------------------------------------------------
// Nanosecond timer

namespace {

std::uint64_t MonotonicNanoseconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    base::SystemLogF("clock_gettime : {} ({})", errno, std::strerror(errno));
    return 0;
  }
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

HvNanoTimer::HvNanoTimer() : clock_(MonotonicNanoseconds) {
  for (int i = 0; i < 10; ++i) {
    start();
    stop();
  }
  internalCorrection_ = loopCounter_ > 0 ? sumTime_ / static_cast<std::uint64_t>(loopCounter_) : 0;
  reset();
}

HvNanoTimer::HvNanoTimer(std::function<std::uint64_t()> clock) : clock_(std::move(clock)) {}

std::uint64_t HvNanoTimer::GetClock() const {
  return clock_();
}

void HvNanoTimer::start() {
  if (isRunning_) return;
  startTime_ = GetClock();
  isRunning_ = true;
}

void HvNanoTimer::stop() {
  if (!isRunning_) return;
  const std::uint64_t now = GetClock();
  endTime_ = now >= internalCorrection_ ? now - internalCorrection_ : 0;
  if (endTime_ < startTime_) endTime_ = startTime_;  // never a negative interval
  isRunning_ = false;
  ++loopCounter_;
  sumTime_ += endTime_ - startTime_;
}

void HvNanoTimer::reset() {
  isRunning_ = false;
  loopCounter_ = 0;
  sumTime_ = 0;
}

void HvNanoTimer::setLoopcounter(int count) {
  if (!isRunning_) loopCounter_ = count;
}

std::uint64_t HvNanoTimer::nanoseconds() const {
  if (isRunning_) {
    const std::uint64_t now = GetClock();
    return now >= startTime_ ? now - startTime_ : 0;
  }
  if (loopCounter_ <= 0) return kNoMeasurement;
  return sumTime_ / static_cast<std::uint64_t>(loopCounter_);
}

std::string HvNanoTimer::DescribeNanoseconds(std::uint64_t n) {
  if (n < 500) return fmt::format("{}ns", n);
  double v = static_cast<double>(n) / 1000.0;
  if (v < 500.0) return fmt::format("{:.1f}us", v);
  v /= 1000.0;
  if (v < 500.0) return fmt::format("{:.1f}ms", v);
  return fmt::format("{:.1f}s", v / 1000.0);
}

std::string HvNanoTimer::description() const {
  return DescribeNanoseconds(nanoseconds());
}

}  // namespace pdx::models
