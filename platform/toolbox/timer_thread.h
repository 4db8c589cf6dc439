// A thread that sleeps to an absolute deadline on the process clock and then
// runs one callback. Arming, re-arming and disarming are lock-free and may be
// called from any thread, the callback included; the callback runs on the
// timer thread, once per arming.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/realtime.h"

namespace pdx::toolbox {

class TimerThread {
 public:
  using Callback = void (*)(void* context);

  TimerThread() = default;
  ~TimerThread() { Stop(); }
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Starts the thread under `role`, disarmed. A thread still running from an
  // earlier Start is asked to stop and joined first. `active_word`, when given, is a 16-bit
  // word whose `active_bit` mirrors the armed state (read through
  // std::atomic_ref by other threads).
  void Start(base::ThreadRole role, std::string name, Callback callback, void* context,
             std::int16_t* active_word = nullptr, std::int16_t active_bit = 0);

  // Asks the thread to end and joins it. Called from the callback itself it
  // only asks; the thread ends when the callback returns and is joined by the
  // next Start or the destructor.
  void Stop();

  // Sets the deadline (host time), replacing a pending one. Real-time safe.
  void Arm(base::HostTime deadline);
  // Cancels a pending deadline. Returns true, and the cancelled deadline in
  // `deadline` when given, when one was pending.
  bool Disarm(base::HostTime* deadline = nullptr);

  bool Armed() const { return (state_.load(std::memory_order_acquire) & 1u) != 0; }
  // Started and not yet joined.
  bool Running() const { return running_.load(std::memory_order_acquire); }
  // The thread body has returned (it was asked to stop); joining is immediate.
  bool Exited() const { return exited_.load(std::memory_order_acquire); }
  // True on the timer thread itself.
  bool OnTimerThread() const {
    return thread_id_.load(std::memory_order_acquire) == std::this_thread::get_id();
  }
  // Number of callbacks that have returned since the last Start.
  std::uint64_t Fired() const { return fired_.load(std::memory_order_acquire); }

 private:
  void Run();
  void MirrorActive();

  // Bit 0: armed. Bits 1..63: a generation that changes with every arming
  // and disarming, so a deadline read together with it is known to be current.
  std::atomic<std::uint64_t> state_{0};
  std::atomic<base::HostTime> deadline_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> exited_{false};
  std::atomic<std::uint64_t> fired_{0};
  std::atomic<std::thread::id> thread_id_{};
  Callback callback_ = nullptr;
  void* context_ = nullptr;
  std::int16_t* active_word_ = nullptr;
  std::int16_t active_bit_ = 0;
  base::WaitPoint wake_;
  base::RealtimeThread thread_;
};

}  // namespace pdx::toolbox
