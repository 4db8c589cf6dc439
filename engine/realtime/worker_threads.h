// The engine's worker threads: processing slots 0 to 6 may each have a
// thread of their own that the audio cycle wakes when the slot has a new
// block; slot 7, the output stage, always runs on the device's thread,
// which also processes every slot without a thread.
//
// Which slots get a thread follows the processor count: slots 0 and 6
// always, slot 1 with more than one processor, slot 2 with more than three,
// slots 3 to 5 with more than four. The worker count is the processor
// count (at most 8), or 0 on a single-processor system.
//
// Threads run in the engine-worker role (SCHED_FIFO). The time-constraint
// figures (period, computation, constraint, preemptible) are computed from
// the buffer duration and the "MD_ProcessRT..." user defaults and kept with
// the slot; the platform has no time-constraint policy, so they choose
// nothing beyond the role's fixed real-time level.
//
// Waking is an atomic wake word and a semaphore post: the device thread
// never takes a lock, and a wake that arrives while the worker runs is
// kept by the semaphore instead of being lost. Workers are joined when
// they stop, never left running on freed memory.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/realtime.h"

namespace pdx {

class CAudioDriver;

// The time-constraint figures of a worker thread, in host-clock units.
struct TimeConstraintPolicy {
  std::uint32_t period = 0;
  std::uint32_t computation = 0;
  std::uint32_t constraint = 0;
  bool preemptible = true;
  double latency_ms = 0;  // the buffer duration they were computed from
};

// Computes the figures for a buffer of `frames` at `rate`, reading the
// "MD_ProcessRTPeriod", "MD_ProcessRTComputation",
// "MD_ProcessRTConstraint" and "MD_ProcessRTPreemptible" user defaults
// (a present key is used even when 0), and logs them when
// "MD_DebugThreadInfo" is set.
TimeConstraintPolicy ComputeTimeConstraintPolicy(std::uint32_t frames, std::uint32_t rate);

// One worker thread: its run flag (1 run, -1 asked to end, 0 ended), the
// semaphore it waits on and the thread.
struct WorkerThread {
  WorkerThread();
  ~WorkerThread();  // joins
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  int slot = 0;
  std::atomic<std::int32_t> run{0};
  sem_t signal;
  base::RealtimeThread thread;
};

// The per-slot worker record of the driver.
struct EngineWorkerSlot {
  // Set to the driver by the waker just before it signals; cleared by the
  // worker each time it starts a pass.
  std::atomic<CAudioDriver*> wake{nullptr};
  // The slot's thread; null when the slot has none.
  std::unique_ptr<WorkerThread> thread;
  TimeConstraintPolicy policy;

  bool HasThread() const noexcept { return thread != nullptr; }
  std::int32_t RunFlag() const noexcept { return thread ? thread->run.load() : 0; }
};

// Creates the worker threads for the driver's buffer size and rate.
void StartEngineWorkerThreads(CAudioDriver* driver);
// Ends and joins every worker thread.
void StopEngineWorkerThreads(CAudioDriver* driver);
// Stops scheduling, waits (at most 60 ticks) until every worker idles, and
// recovers from a worker that does not: its plug-ins are reported, it is
// retired and the threads are started again. Clears the load records.
void DrainEngineWorkers(CAudioDriver* driver);
// Wakes a slot's worker (real-time safe): sets the wake word and posts
// its semaphore unless a wake-up is already waiting. False without a
// thread.
bool WakeEngineWorker(CAudioDriver* driver, int slot) noexcept;
// One alert for each plug-in of the slot's chain (current bank) that is
// still inside its render call; the number of alerts.
int ReportSlotPlugIns(CAudioDriver* driver, int slot);
// The worst load (per mille / 10) of the selected load record; `frames`
// receives the output position minus the worst position. `reset` clears
// the worst load after reading.
std::int32_t GetPeakLoad(std::int32_t* frames, std::int32_t reset);

}  // namespace pdx
