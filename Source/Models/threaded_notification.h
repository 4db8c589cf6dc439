// A relay that hands notifications posted on any thread to observers that
// must run on one thread (the layout's calculate thread registers one when
// it starts), and a timer of short intervals in nanoseconds that subtracts
// its own measuring cost and keeps an average.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/notification_center.h"
#include "foundation/run_loop.h"

namespace pdx::models {

class HvThreadedNotificationObject {
 public:
  using Callback = std::function<void(const foundation::Notification&)>;

  HvThreadedNotificationObject();
  // A relay still registered is a fatal internal error.
  ~HvThreadedNotificationObject();
  HvThreadedNotificationObject(const HvThreadedNotificationObject&) = delete;
  HvThreadedNotificationObject& operator=(const HvThreadedNotificationObject&) = delete;

  // Makes the calling thread (and its run loop) the receiving one.
  void registerThread();
  // Ends the registration; called on the registered thread.
  void unregisterThread();
  // Delivers every notification named `name` (from `object`, or from any
  // sender when null) to `callback` on the registered thread. `observer`
  // identifies the registration for removeObserver.
  void addObserver(const void* observer, Callback callback, std::string_view name,
                   const void* object = nullptr);
  void removeObserver(const void* observer);
  // The entry point at the notification centre: queued for the registered
  // thread, or delivered at once when posted on it.
  void processNotification(const foundation::Notification& notification);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class HvNanoTimer {
 public:
  static constexpr std::uint64_t kNoMeasurement = ~std::uint64_t{0};
  // Calibrated: the cost of a start-stop pair is measured and subtracted.
  HvNanoTimer();
  // A timer whose clock is given (tests); no calibration.
  explicit HvNanoTimer(std::function<std::uint64_t()> clock);

  void start();
  void stop();
  void reset();
  bool isRunning() const { return isRunning_; }
  void setLoopcounter(int count);
  // Running: the time since start; stopped: the average interval, or
  // kNoMeasurement before the first.
  std::uint64_t nanoseconds() const;
  std::string description() const;
  static std::string DescribeNanoseconds(std::uint64_t n);
  std::uint64_t internalCorrection() const { return internalCorrection_; }

 private:
  std::uint64_t GetClock() const;

  std::function<std::uint64_t()> clock_;
  std::uint64_t startTime_ = 0;
  std::uint64_t endTime_ = 0;
  std::uint64_t sumTime_ = 0;
  std::uint64_t internalCorrection_ = 0;
  int loopCounter_ = 0;
  bool isRunning_ = false;
};

}  // namespace pdx::models
