// A repeating timer on the main thread's run loop: while started, it calls
// its action with itself as argument once per interval. It fires in the
// run loop's common modes, so tracking and modal panels do not hold it up.
// Start, stop and destruction happen on the main thread; the action runs
// there too.
#pragma once

#include <functional>
#include <memory>

#include "foundation/timer.h"
#include "foundation/value.h"

namespace pdx::korvath {

class KtTimer {
 public:
  using Action = std::function<void(KtTimer& timer)>;

  // A timer that is not yet started.
  KtTimer(double interval, Action action, foundation::Value user_info = {});
  // Stops it.
  ~KtTimer();
  KtTimer(const KtTimer&) = delete;
  KtTimer& operator=(const KtTimer&) = delete;

  // First firing one interval from now. Starting a started timer does
  // nothing.
  void start();
  // No more firings until the next start. Stopping a stopped timer does
  // nothing.
  void stop();
  bool isStarted() const { return timer_ != nullptr; }

  double timeInterval() const { return interval_; }
  const foundation::Value& userInfo() const { return user_info_; }

 private:
  const double interval_;
  Action action_;
  const foundation::Value user_info_;
  std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace pdx::korvath
