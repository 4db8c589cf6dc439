// Timers and pulse clients. The framework has no thread of its own: the
// host view's pulse first polls every running timer, then calls every
// enabled pulse client, in order of construction. Timers count on the
// since-start millisecond tick; a timer fires at most once per pulse and
// measures its next period from the pulse at which it fired.
#pragma once

#include <cstdint>

#include "core/callback.h"

namespace pdx::guikit {

class GTimer {
 public:
  // A running timer fires first one full interval after construction.
  GTimer(std::uint32_t interval, std::int32_t running);
  GTimer(const GTimer&) = delete;
  GTimer& operator=(const GTimer&) = delete;
  virtual ~GTimer();

  virtual void Start();
  virtual void Stop();
  // The running period goes on from the last firing.
  virtual void SetInterval(std::uint32_t ms) { interval_ = ms; }
  virtual void Fire(std::uint32_t now) = 0;
  virtual void Poll(std::uint32_t now);

  std::int32_t Running() const { return running_; }
  std::uint32_t Interval() const { return interval_; }
  std::int32_t LastFire() const { return last_fire_; }
  // 1 after Start, 0 after Stop, raised after every firing.
  std::int32_t FireCount() const { return fire_count_; }

 private:
  std::int32_t running_;
  std::uint32_t interval_;
  std::int32_t last_fire_;
  std::int32_t fire_count_;
  // Set while Fire runs, so a timer that deletes itself there is noticed.
  bool* deleted_flag_ = nullptr;
};

// Reads the tick once and polls every running timer in order.
void PollAllTimers();

class GPulseClient {
 public:
  explicit GPulseClient(std::int32_t enabled);
  GPulseClient(const GPulseClient&) = delete;
  GPulseClient& operator=(const GPulseClient&) = delete;
  virtual ~GPulseClient();

  virtual void Enable() { enabled_ = 1; }
  virtual void Disable() { enabled_ = 0; }
  virtual void Pulse(G42 callback) { OnPulse(callback); }
  virtual void HookA() { OnHookA(); }
  virtual void HookB() { OnHookB(); }
  virtual void OnPulse(G42 callback) = 0;
  virtual void OnHookA() {}
  virtual void OnHookB() {}

  std::int32_t Enabled() const { return enabled_; }

 private:
  std::int32_t enabled_;
};

void PulseAll(G42 callback);
void HookAAll();
void HookBAll();

// The framework's pulse, run by the host view: the timers, then the pulse
// clients with a copy of the framework-wide callback record.
void GFrameworkPulse();

}  // namespace pdx::guikit
