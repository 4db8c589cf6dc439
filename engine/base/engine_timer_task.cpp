#include "base/engine_timer_task.h"

#include <atomic>

#include "toolbox/time_manager.h"

namespace pdx {

namespace {

// Process-wide, like the Time Manager's own task slots: the timer thread
// reads them, so they never go away with a reset of the engine state.
std::atomic<SequencerRoutine> g_routine{&EmptySequencerRoutine};
static_assert(std::atomic<SequencerRoutine>::is_always_lock_free);

TMTask g_task{};
TimerUPP g_timer_upp = nullptr;
// Set and cleared by the main thread; read by whoever primes the task.
std::atomic<bool> g_installed{false};

void EngineTimerProc(TMTaskPtr /*task*/) {
  g_routine.load(std::memory_order_acquire)();
}

}  // namespace

void EmptySequencerRoutine() {}

SequencerRoutine SequencerRoutineSlot() {
  return g_routine.load(std::memory_order_acquire);
}

void SetSequencerRoutineSlot(SequencerRoutine routine) {
  g_routine.store(routine != nullptr ? routine : &EmptySequencerRoutine, std::memory_order_release);
}

void InstallEngineTimerTask() {
  if (g_installed.load()) RemoveEngineTimerTask();
  g_timer_upp = NewTimerUPP(&EngineTimerProc);
  g_task = TMTask{};
  g_task.tmAddr = g_timer_upp;
  g_installed.store(InsTime(&g_task) == noErr);
}

void RemoveEngineTimerTask() {
  if (!g_installed.exchange(false)) return;
  RmvTime(&g_task);
  Delay(2, nullptr);
  DisposeTimerUPP(g_timer_upp);
  g_timer_upp = nullptr;
}

bool PrimeEngineTimerTask() {
  if (!g_installed.load() || toolbox::TaskActive(g_task)) return false;
  return PrimeTime(&g_task, 0) == noErr;
}

bool EngineTimerTaskInstalled() {
  return g_installed.load();
}

const TMTask& EngineTimerTaskRecord() {
  return g_task;
}

}  // namespace pdx
