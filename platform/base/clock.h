// The host clock. Everything that reads the time or sleeps to a deadline goes
// through the process clock, so tests can swap in a manual clock and step it.
// Host time is counted in nanoseconds of the monotonic clock.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pdx::base {

using HostTime = std::uint64_t;  // nanoseconds since an arbitrary origin

// A point a thread can sleep on until a deadline or until someone wakes it.
// One thread sleeps on it; any thread may wake it.
class WaitPoint {
 public:
  WaitPoint() noexcept;
  ~WaitPoint();
  WaitPoint(const WaitPoint&) = delete;
  WaitPoint& operator=(const WaitPoint&) = delete;

  // Wakes the sleeper (if any) early; a wake with nobody asleep is kept
  // until the next sleep, so it is never lost. Never blocks the waker: an
  // atomic exchange and at most one semaphore post, so real-time threads
  // and signal handlers may call it.
  void Wake() noexcept;

 private:
  friend class SystemClock;
  friend class ManualClock;
  // Takes a pending wake (and the post that came with it, when it is there).
  bool TakeWake() noexcept;
  // Lets the sleeper look again without counting as a wake (the manual
  // clock moved).
  void Nudge() noexcept;
  // Waits for a post, until `deadline` on CLOCK_MONOTONIC when given.
  void WaitForPost() noexcept;
  void WaitForPostUntil(HostTime deadline) noexcept;

  // Set by a wake, cleared by the sleeper that takes it. A post is made
  // only when a wake sets it, so the semaphore's count stays small; the
  // sleeper always looks at the word again after a post, so a post left
  // over from an earlier wake costs one extra look, never a lost wake.
  std::atomic<bool> woken_{false};
  sem_t posts_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual HostTime Now() const = 0;
  // Sleeps until Now() >= deadline or the wait point is woken.
  // Returns true when the deadline was reached, false when woken early.
  virtual bool SleepUntil(WaitPoint& wp, HostTime deadline) = 0;
  // Sleeps until woken, however long that takes.
  virtual void SleepUntilWoken(WaitPoint& wp) = 0;
};

// CLOCK_MONOTONIC.
class SystemClock final : public Clock {
 public:
  HostTime Now() const override;
  bool SleepUntil(WaitPoint& wp, HostTime deadline) override;
  void SleepUntilWoken(WaitPoint& wp) override;
};

// A clock that only moves when told to. Sleepers wake when the time is set
// past their deadline. Safe to use from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(HostTime start = 1'000'000'000) : now_(start) {}
  HostTime Now() const override { return now_.load(std::memory_order_acquire); }
  bool SleepUntil(WaitPoint& wp, HostTime deadline) override;
  void SleepUntilWoken(WaitPoint& wp) override;

  void Set(HostTime t);
  void Advance(HostTime ns) { Set(Now() + ns); }
  void AdvanceMilliseconds(std::uint64_t ms) { Advance(ms * 1'000'000); }
  // Number of threads currently asleep on this clock (tests wait for it).
  int Sleepers() const;

 private:
  std::atomic<HostTime> now_;
  mutable std::mutex mutex_;
  std::vector<WaitPoint*> sleeping_;
};

// The process clock (the system clock unless a test installed another).
Clock& ProcessClock();
// Installs `clock` as the process clock; nullptr restores the system clock.
void SetProcessClock(Clock* clock);

// Installs a clock for the lifetime of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { SetProcessClock(&c); }
  ~ScopedClock() { SetProcessClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Current host time and the conversions the engine uses.
inline HostTime HostTimeNow() { return ProcessClock().Now(); }
constexpr std::uint64_t HostTimeToNanoseconds(HostTime t) { return t; }
constexpr HostTime NanosecondsToHostTime(std::uint64_t ns) { return ns; }
constexpr std::uint64_t HostTimeToMicroseconds(HostTime t) { return t / 1000; }
constexpr HostTime MicrosecondsToHostTime(std::uint64_t us) { return us * 1000; }
constexpr HostTime MillisecondsToHostTime(std::uint64_t ms) { return ms * 1'000'000; }
constexpr std::uint64_t HostTimeToMilliseconds(HostTime t) { return t / 1'000'000; }
// Sixtieths of a second: the tick a host time lies in, and the first host
// time of a tick.
constexpr std::uint64_t HostTimeToTicks(HostTime t) { return t * 60 / 1'000'000'000; }
constexpr HostTime TicksToHostTime(std::uint64_t ticks) {
  return (ticks * 1'000'000'000 + 59) / 60;
}
// A delay count of the older toolbox: positive milliseconds, negative
// microseconds (negated), 0 for none. Every count has a magnitude.
constexpr HostTime DelayCountToHostTime(std::int64_t count) {
  if (count > 0) return MillisecondsToHostTime(static_cast<std::uint64_t>(count));
  // The negation in unsigned arithmetic, as -INT64_MIN does not fit.
  if (count < 0) return MicrosecondsToHostTime(0 - static_cast<std::uint64_t>(count));
  return 0;
}
constexpr double HostTimeToSeconds(HostTime t) { return static_cast<double>(t) * 1e-9; }
// Host-time frequency in ticks per second (host time counts nanoseconds).
constexpr double kHostTimeFrequency = 1e9;

// Microseconds since the clock's origin.
inline std::uint64_t MicrosecondsNow() { return HostTimeToMicroseconds(HostTimeNow()); }
// Milliseconds since the clock's origin, as the engine's millisecond clock.
inline std::uint32_t MillisecondsNow() {
  return static_cast<std::uint32_t>(HostTimeToMilliseconds(HostTimeNow()));
}
// Sixtieths of a second since the clock's origin.
inline std::uint32_t TicksNow() {
  return static_cast<std::uint32_t>(HostTimeToTicks(HostTimeNow()));
}

}  // namespace pdx::base
