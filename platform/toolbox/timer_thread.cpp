#include "toolbox/timer_thread.h"

namespace pdx::toolbox {

void TimerThread::Start(base::ThreadRole role, std::string name, Callback callback, void* context,
                        std::int16_t* active_word, std::int16_t active_bit) {
  if (thread_.Joinable()) {
    stop_.store(true, std::memory_order_release);
    wake_.Wake();
    thread_.Join();
  }
  callback_ = callback;
  context_ = context;
  active_word_ = active_word;
  active_bit_ = active_bit;
  stop_.store(false, std::memory_order_release);
  exited_.store(false, std::memory_order_release);
  fired_.store(0, std::memory_order_release);
  // A new generation, disarmed.
  state_.store((state_.load(std::memory_order_relaxed) | 1u) + 1u, std::memory_order_release);
  MirrorActive();
  running_.store(true, std::memory_order_release);
  thread_.Start(role, std::move(name), [this] { Run(); });
  thread_.WaitStarted();
}

void TimerThread::Stop() {
  if (!running_.load(std::memory_order_acquire) && !thread_.Joinable()) return;
  stop_.store(true, std::memory_order_release);
  wake_.Wake();
  if (OnTimerThread()) return;
  thread_.Join();
  running_.store(false, std::memory_order_release);
}

void TimerThread::Arm(base::HostTime deadline) {
  deadline_.store(deadline, std::memory_order_release);
  std::uint64_t s = state_.load(std::memory_order_relaxed);
  // Next generation with the armed bit set.
  while (!state_.compare_exchange_weak(s, ((s >> 1) + 1) << 1 | 1u, std::memory_order_acq_rel)) {
  }
  MirrorActive();
  wake_.Wake();
}

bool TimerThread::Disarm(base::HostTime* deadline) {
  std::uint64_t s = state_.load(std::memory_order_acquire);
  bool was_armed = false;
  base::HostTime d = 0;
  for (;;) {
    d = deadline_.load(std::memory_order_acquire);
    was_armed = (s & 1u) != 0;
    if (state_.compare_exchange_weak(s, ((s >> 1) + 1) << 1, std::memory_order_acq_rel)) break;
  }
  MirrorActive();
  wake_.Wake();
  if (was_armed && deadline) *deadline = d;
  return was_armed;
}

// Brings the mirrored bit in line with the armed state. Several threads may
// do this at once; each re-checks the state after writing, so the last
// writer always leaves the bit matching a state that is still current.
void TimerThread::MirrorActive() {
  if (!active_word_) return;
  std::atomic_ref<std::int16_t> word(*active_word_);
  for (;;) {
    const std::uint64_t s = state_.load(std::memory_order_seq_cst);
    if (s & 1u) {
      word.fetch_or(active_bit_, std::memory_order_seq_cst);
    } else {
      word.fetch_and(static_cast<std::int16_t>(~active_bit_), std::memory_order_seq_cst);
    }
    if (state_.load(std::memory_order_seq_cst) == s) return;
  }
}

void TimerThread::Run() {
  thread_id_.store(std::this_thread::get_id(), std::memory_order_release);
  while (!stop_.load(std::memory_order_acquire)) {
    base::Clock& clock = base::ProcessClock();
    std::uint64_t s = state_.load(std::memory_order_acquire);
    if ((s & 1u) == 0) {
      clock.SleepUntilWoken(wake_);
      continue;
    }
    const base::HostTime deadline = deadline_.load(std::memory_order_acquire);
    if (state_.load(std::memory_order_acquire) != s) continue;  // re-armed meanwhile
    if (clock.Now() < deadline) {
      clock.SleepUntil(wake_, deadline);
      continue;  // deadline reached or woken: look again
    }
    // Fire only the arming we looked at; a re-arm or disarm in between wins.
    if (!state_.compare_exchange_strong(s, s & ~std::uint64_t{1}, std::memory_order_acq_rel)) {
      continue;
    }
    MirrorActive();
    if (callback_) callback_(context_);
    fired_.fetch_add(1, std::memory_order_acq_rel);
  }
  thread_id_.store(std::thread::id(), std::memory_order_release);
  exited_.store(true, std::memory_order_release);
}

}  // namespace pdx::toolbox
