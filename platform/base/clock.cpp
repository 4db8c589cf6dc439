#include "base/clock.h"

#include <algorithm>
#include <ctime>

namespace pdx::base {

WaitPoint::WaitPoint() noexcept {
  ::sem_init(&posts_, 0, 0);
}

WaitPoint::~WaitPoint() {
  ::sem_destroy(&posts_);
}

void WaitPoint::Wake() noexcept {
  if (!woken_.exchange(true, std::memory_order_acq_rel)) ::sem_post(&posts_);
}

bool WaitPoint::TakeWake() noexcept {
  if (!woken_.exchange(false, std::memory_order_acq_rel)) return false;
  ::sem_trywait(&posts_);  // the wake's post, unless it is still on its way
  return true;
}

void WaitPoint::Nudge() noexcept {
  ::sem_post(&posts_);
}

void WaitPoint::WaitForPost() noexcept {
  ::sem_wait(&posts_);  // EINTR: the caller looks again
}

void WaitPoint::WaitForPostUntil(HostTime deadline) noexcept {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000u);
  ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000u);
  ::sem_clockwait(&posts_, CLOCK_MONOTONIC, &ts);  // a time-out or EINTR: the caller looks again
}

HostTime SystemClock::Now() const {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<HostTime>(ts.tv_sec) * 1'000'000'000u + static_cast<HostTime>(ts.tv_nsec);
}

bool SystemClock::SleepUntil(WaitPoint& wp, HostTime deadline) {
  for (;;) {
    if (wp.TakeWake()) return false;
    if (Now() >= deadline) return true;
    wp.WaitForPostUntil(deadline);
  }
}

void SystemClock::SleepUntilWoken(WaitPoint& wp) {
  while (!wp.TakeWake()) wp.WaitForPost();
}

bool ManualClock::SleepUntil(WaitPoint& wp, HostTime deadline) {
  {
    std::lock_guard lock(mutex_);
    sleeping_.push_back(&wp);
  }
  // Set() stores the time under the lock taken above, then nudges every
  // sleeper: a new time is either seen by the first look or nudges it.
  bool reached = false;
  for (;;) {
    if (wp.TakeWake()) break;
    if (Now() >= deadline) {
      reached = true;
      break;
    }
    wp.WaitForPost();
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
  while (!wp.TakeWake()) wp.WaitForPost();
  std::lock_guard lock(mutex_);
  sleeping_.erase(std::find(sleeping_.begin(), sleeping_.end(), &wp));
}

void ManualClock::Set(HostTime t) {
  std::lock_guard lock(mutex_);
  now_.store(t, std::memory_order_release);
  for (WaitPoint* wp : sleeping_) wp->Nudge();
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
