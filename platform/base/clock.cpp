#include "base/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace pdx::base {

void WaitPoint::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

HostTime SystemClock::Now() const {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<HostTime>(ts.tv_sec) * 1'000'000'000u + static_cast<HostTime>(ts.tv_nsec);
}

bool SystemClock::SleepUntil(WaitPoint& wp, HostTime deadline) {
  // steady_clock is CLOCK_MONOTONIC on Linux, the same origin as Now().
  const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
  std::unique_lock lock(wp.mutex_);
  const bool woken = wp.cv_.wait_until(lock, until, [&] { return wp.woken_; });
  wp.woken_ = false;
  return !woken;
}

void SystemClock::SleepUntilWoken(WaitPoint& wp) {
  std::unique_lock lock(wp.mutex_);
  wp.cv_.wait(lock, [&] { return wp.woken_; });
  wp.woken_ = false;
}

bool ManualClock::SleepUntil(WaitPoint& wp, HostTime deadline) {
  {
    std::lock_guard lock(mutex_);
    sleeping_.push_back(&wp);
  }
  bool reached;
  {
    std::unique_lock lock(wp.mutex_);
    wp.cv_.wait(lock, [&] { return wp.woken_ || Now() >= deadline; });
    reached = !wp.woken_;
    wp.woken_ = false;
  }
  std::lock_guard lock(mutex_);
  sleeping_.erase(std::find(sleeping_.begin(), sleeping_.end(), &wp));
  return reached;
}

void ManualClock::SleepUntilWoken(WaitPoint& wp) {
  {
    std::lock_guard lock(mutex_);
    sleeping_.push_back(&wp);
  }
  {
    std::unique_lock lock(wp.mutex_);
    wp.cv_.wait(lock, [&] { return wp.woken_; });
    wp.woken_ = false;
  }
  std::lock_guard lock(mutex_);
  sleeping_.erase(std::find(sleeping_.begin(), sleeping_.end(), &wp));
}

void ManualClock::Set(HostTime t) {
  std::lock_guard lock(mutex_);
  now_.store(t, std::memory_order_release);
  for (WaitPoint* wp : sleeping_) {
    // Take the sleeper's lock so a sleeper between its check and its wait
    // cannot miss the new time.
    { std::lock_guard wl(wp->mutex_); }
    wp->cv_.notify_all();
  }
}

int ManualClock::Sleepers() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(sleeping_.size());
}

namespace {
SystemClock g_system_clock;
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock& ProcessClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_system_clock;
}

void SetProcessClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace pdx::base
