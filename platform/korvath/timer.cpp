#include "korvath/timer.h"

#include <utility>

#include "base/clock.h"
#include "foundation/run_loop.h"

namespace pdx::korvath {

KtTimer::KtTimer(double interval, Action action, foundation::Value user_info)
    : interval_(interval), action_(std::move(action)), user_info_(std::move(user_info)) {}

KtTimer::~KtTimer() {
  stop();
}

void KtTimer::start() {
  if (timer_) return;
  base::HostTime period = foundation::SecondsToHostTime(interval_);
  if (period == 0) period = foundation::Timer::kMinimumRepeatInterval;
  timer_ = foundation::Timer::Create(base::ProcessClock().Now() + period, period,
                                     [this](foundation::Timer&) {
                                       if (action_) action_(*this);
                                     });
  foundation::RunLoop::Main().AddTimer(timer_, foundation::kCommonRunLoopModes);
}

void KtTimer::stop() {
  if (!timer_) return;
  timer_->Invalidate();
  timer_.reset();
}

}  // namespace pdx::korvath
