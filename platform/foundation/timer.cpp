#include "foundation/timer.h"

#include <cmath>

#include "foundation/run_loop.h"

namespace pdx::foundation {

base::HostTime SecondsToHostTime(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  const double ns = seconds * 1e9;
  if (ns >= static_cast<double>(kDistantFuture)) return kDistantFuture;
  return static_cast<base::HostTime>(std::llround(ns));
}

std::shared_ptr<Timer> Timer::Create(base::HostTime fire_date, base::HostTime interval,
                                     Callback callback) {
  return std::shared_ptr<Timer>(new Timer(fire_date, interval, std::move(callback)));
}

std::shared_ptr<Timer> Timer::Schedule(double seconds, bool repeats, Callback callback) {
  const base::HostTime delay = SecondsToHostTime(seconds);
  base::HostTime interval = 0;
  if (repeats) interval = delay > 0 ? delay : kMinimumRepeatInterval;
  const base::HostTime now = base::ProcessClock().Now();
  const base::HostTime first = delay >= kDistantFuture - now ? kDistantFuture : now + delay;
  auto timer = Create(first, interval, std::move(callback));
  RunLoop::Current().AddTimer(timer, kDefaultRunLoopMode);
  return timer;
}

void Timer::Invalidate() {
  if (!valid_.exchange(false, std::memory_order_acq_rel)) return;
  if (auto loop = Loop()) loop->DropTimer(this);
}

void Timer::SetFireDate(base::HostTime date) {
  fire_date_.store(date, std::memory_order_release);
  if (auto loop = Loop()) loop->WakeUp();
}

void Timer::Fire() {
  if (!IsValid()) return;
  // Keep the timer alive through its callback, which may drop the last
  // reference its owner held.
  auto self = shared_from_this();
  callback_(*this);
  if (!Repeats()) Invalidate();
}

std::shared_ptr<RunLoop> Timer::Loop() const {
  std::lock_guard lock(loop_mutex_);
  return loop_.lock();
}

}  // namespace pdx::foundation
