// Run-loop timers: one-shot or repeating, with a fire date in host time.
// A timer fires on the thread whose run loop it was added to, and only while
// that loop runs in one of the timer's modes. A repeating timer that could
// not fire on time (the loop was busy, or the clock jumped) fires once and
// then skips the intervals it missed, so it keeps its phase and never fires
// in a burst. A one-shot timer invalidates itself after it fired, unless its
// callback gave it a new fire date.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace pdx::foundation {

class RunLoop;

// The far future: a deadline that never comes.
inline constexpr base::HostTime kDistantFuture = 0x7FFF'FFFF'FFFF'FFFFull;

// Seconds (as the callers give intervals) to host time, rounded to the
// nearest nanosecond; negative becomes 0, huge becomes kDistantFuture.
base::HostTime SecondsToHostTime(double seconds);

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(Timer&)>;

  // A repeating timer whose interval is not positive gets this one.
  static constexpr base::HostTime kMinimumRepeatInterval = 100'000;  // 0.1 ms

  // A timer first due at `fire_date` (host time); `interval` 0 makes it
  // one-shot. It does nothing until added to a run loop.
  static std::shared_ptr<Timer> Create(base::HostTime fire_date, base::HostTime interval,
                                       Callback callback);
  // A timer due `seconds` from now, repeating every `seconds` when `repeats`,
  // added to the current thread's run loop in the default mode.
  static std::shared_ptr<Timer> Schedule(double seconds, bool repeats, Callback callback);

  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Stops the timer for good and removes it from its run loop. Any thread;
  // a callback already running finishes.
  void Invalidate();
  bool IsValid() const { return valid_.load(std::memory_order_acquire); }

  base::HostTime FireDate() const { return fire_date_.load(std::memory_order_acquire); }
  // Moves the next firing; wakes the run loop so it sleeps to the new date.
  void SetFireDate(base::HostTime date);
  base::HostTime Interval() const { return interval_; }
  bool Repeats() const { return interval_ != 0; }

  // Runs the callback now, on the calling thread. A repeating timer keeps
  // its schedule; a one-shot timer is invalidated.
  void Fire();

  // Tolerance is kept for callers that set it; firing ignores it.
  void SetTolerance(double seconds) { tolerance_ = seconds; }
  double Tolerance() const { return tolerance_; }

  // The run loop the timer was added to, if it still exists.
  std::shared_ptr<RunLoop> Loop() const;

 private:
  friend class RunLoop;
  Timer(base::HostTime fire_date, base::HostTime interval, Callback callback)
      : fire_date_(fire_date), interval_(interval), callback_(std::move(callback)) {}

  std::atomic<bool> valid_{true};
  std::atomic<base::HostTime> fire_date_;
  const base::HostTime interval_;
  Callback callback_;
  double tolerance_ = 0;

  // Set by the run loop: the loop under its own lock, `order_` under the
  // loop's lock; `firing_` only by the loop's thread.
  mutable std::mutex loop_mutex_;
  std::weak_ptr<RunLoop> loop_;
  std::uint64_t order_ = 0;  // ties of fire date go in order of addition
  std::atomic<bool> firing_{false};
  // Delayed performs are timers tagged with their target and action.
  const void* target_ = nullptr;
  std::string action_;
};

}  // namespace pdx::foundation
