#include "toolbox/time_manager.h"

#include <array>
#include <atomic>
#include <climits>
#include <mutex>

#include "base/compat/time.h"
#include "toolbox/timer_thread.h"

namespace pdx::toolbox {

namespace {

// Task slots live for the whole process and are never freed, so a PrimeTime
// racing with the removal of its task touches valid memory and finds the
// slot no longer owned. tmReserved holds the slot number + 1.
struct Slot {
  std::atomic<TMTask*> task{nullptr};
  std::atomic<bool> extended{false};
  std::atomic<bool> removing{false};  // being removed: not to be reused yet
  TimerThread timer;
};

std::array<Slot, kMaxTimerTasks>& Slots() {
  static std::array<Slot, kMaxTimerTasks> slots;
  return slots;
}

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

long LoadWord(const long& word) {
  return std::atomic_ref<long>(const_cast<long&>(word)).load(std::memory_order_acquire);
}
void StoreWord(long& word, long value) {
  std::atomic_ref<long>(word).store(value, std::memory_order_release);
}

// The slot of an installed task, or nullptr.
Slot* SlotOf(TMTask* task) {
  if (!task) return nullptr;
  const long n = LoadWord(task->tmReserved);
  if (n < 1 || n > kMaxTimerTasks) return nullptr;
  Slot& slot = Slots()[static_cast<std::size_t>(n - 1)];
  return slot.task.load(std::memory_order_acquire) == task ? &slot : nullptr;
}

void RunTask(void* context) {
  auto* slot = static_cast<Slot*>(context);
  TMTask* task = slot->task.load(std::memory_order_acquire);
  if (task && task->tmAddr) task->tmAddr(task);
}

}  // namespace

base::HostTime CountToHostTime(long count) {
  return base::DelayCountToHostTime(count);
}

long RemainingCount(base::HostTime remaining) {
  const std::uint64_t us = base::HostTimeToMicroseconds(remaining);
  if (us <= static_cast<std::uint64_t>(INT32_MAX)) return -static_cast<long>(us);
  return static_cast<long>(base::HostTimeToMilliseconds(remaining));
}

OSErr InstallTask(TMTask* task, bool extended) {
  if (!task) return qErr;
  std::lock_guard lock(RegistryMutex());
  if (SlotOf(task)) return qErr;  // already installed
  for (std::size_t i = 0; i < Slots().size(); ++i) {
    Slot& slot = Slots()[i];
    // A procedure that removed its own task may still be running on its
    // slot's thread; such a slot is taken only once that thread has ended.
    if (slot.task.load(std::memory_order_acquire)) continue;
    if (slot.removing.load(std::memory_order_acquire)) continue;
    if (slot.timer.Running() && !slot.timer.Exited()) continue;
    slot.extended.store(extended, std::memory_order_release);
    task->qType = 0;
    task->tmCount = 0;
    StoreWord(task->tmReserved, static_cast<long>(i + 1));
    slot.task.store(task, std::memory_order_release);
    slot.timer.Start(base::ThreadRole::kSequencer, "pdx-tm-task", &RunTask, &slot, &task->qType,
                     kTMTaskActive);
    return noErr;
  }
  return qErr;
}

OSErr PrimeTask(TMTask* task, long count) {
  Slot* slot = SlotOf(task);
  if (!slot) return qErr;
  const base::HostTime delay = CountToHostTime(count);
  base::HostTime base = base::ProcessClock().Now();
  if (slot->extended.load(std::memory_order_acquire)) {
    // Extended tasks count from the previous deadline when there is one, so
    // a periodic task keeps its period however late its procedure runs.
    const long previous = LoadWord(task->tmWakeUp);
    if (previous != 0) base = static_cast<base::HostTime>(previous);
    StoreWord(task->tmWakeUp, static_cast<long>(base + delay));
  }
  StoreWord(task->tmCount, count);
  slot->timer.Arm(base + delay);
  return noErr;
}

OSErr RemoveTask(TMTask* task) {
  Slot* slot = nullptr;
  long remaining = 0;
  {
    std::lock_guard lock(RegistryMutex());
    slot = SlotOf(task);
    if (!slot) return qErr;
    base::HostTime deadline = 0;
    if (slot->timer.Disarm(&deadline)) {
      const base::HostTime now = base::ProcessClock().Now();
      remaining = deadline > now ? RemainingCount(deadline - now) : 0;
    }
    // From here on PrimeTime refuses the task and a firing that races with
    // the removal does not call the procedure.
    slot->task.store(nullptr, std::memory_order_release);
    slot->removing.store(true, std::memory_order_release);
  }
  // Joined without the lock: a procedure still running may install or
  // remove other tasks. From the task's own procedure the thread ends when
  // the procedure returns.
  slot->timer.Stop();
  StoreWord(task->tmCount, remaining);
  StoreWord(task->tmReserved, 0);
  slot->removing.store(false, std::memory_order_release);
  return noErr;
}

bool TaskActive(const TMTask& task) {
  const std::int16_t q = std::atomic_ref<std::int16_t>(const_cast<std::int16_t&>(task.qType))
                             .load(std::memory_order_acquire);
  return (q & kTMTaskActive) != 0;
}

int InstalledTaskCount() {
  int n = 0;
  for (const Slot& slot : Slots()) {
    if (slot.task.load(std::memory_order_acquire)) ++n;
  }
  return n;
}

std::uint32_t WaitTicks(std::uint32_t ticks) {
  // The first host time at which the tick count has moved on by `ticks`.
  const base::HostTime deadline =
      base::TicksToHostTime(static_cast<std::uint64_t>(base::TicksNow()) + ticks);
  thread_local base::WaitPoint wait_point;
  while (base::ProcessClock().Now() < deadline) {
    base::ProcessClock().SleepUntil(wait_point, deadline);
  }
  return base::TicksNow();
}

}  // namespace pdx::toolbox

namespace pdx {

OSErr InsTime(TMTaskPtr task) {
  return toolbox::InstallTask(task, false);
}
OSErr InsXTime(TMTaskPtr task) {
  return toolbox::InstallTask(task, true);
}
OSErr PrimeTime(TMTaskPtr task, long count) {
  return toolbox::PrimeTask(task, count);
}
OSErr RmvTime(TMTaskPtr task) {
  return toolbox::RemoveTask(task);
}

void Delay(std::uint32_t numTicks, std::uint32_t* finalTicks) {
  const std::uint32_t end = toolbox::WaitTicks(numTicks);
  if (finalTicks) *finalTicks = end;
}

}  // namespace pdx
