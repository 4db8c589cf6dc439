#include "realtime/worker_threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "base/alerts.h"
#include "base/clock.h"
#include "base/system_log.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"

namespace pdx {

namespace {

constexpr const char* kHangingPlugInAlert =
    "[1][A plug-in seems to cause problems running in Multi Processor (Multi Threading) "
    "mode.|(\\U201C%s\\U201D)][Continue]";

// Host-clock units per millisecond: the clock counts nanoseconds, so the
// ratio of its tick (1 ns) to a nanosecond is 1.
double TimeScale(RealtimeEngineState& g) {
  if (g.TimeScale == 0) {
    constexpr double kNumerator = 1.0, kDenominator = 1.0;
    g.TimeScale = kDenominator / kNumerator * 1'000'000.0;
  }
  return g.TimeScale;
}

// Which slots get a thread for n processors (1 to 8).
bool SlotGetsThread(int slot, int n) {
  switch (slot) {
    case 0:
    case 6:
      return true;
    case 1:
      return n > 1;
    case 2:
      return n > 3;
    case 3:
    case 4:
    case 5:
      return n > 4;
    default:
      return false;  // slot 7 runs on the device's thread
  }
}

bool AnySlotBusy(const CAudioDriver* d) {
  for (int s = 0; s < kProcessingSlots; ++s) {
    if (d->workers[s].wake.load(std::memory_order_acquire) != nullptr) return true;
    if (d->slots[s].busy.load(std::memory_order_acquire) != 0) return true;
  }
  return false;
}

// Ends every worker thread. A thread that is still busy in its slot is
// retired instead of joined when `retire_busy` (it hangs in a plug-in):
// it leaves as soon as it returns and is joined by the close.
void StopWorkers(CAudioDriver* d, bool retire_busy) {
  for (int s = 0; s < kProcessingSlots; ++s) {
    EngineWorkerSlot& w = d->workers[s];
    if (!w.thread) continue;
    w.thread->run.store(-1, std::memory_order_release);
    ::sem_post(&w.thread->signal);
    if (retire_busy && d->slots[s].busy.load(std::memory_order_acquire) != 0) {
      d->retired_workers.push_back(std::move(w.thread));
    } else {
      w.thread.reset();  // joins
    }
  }
}

}  // namespace

WorkerThread::WorkerThread() {
  ::sem_init(&signal, 0, 0);
}

WorkerThread::~WorkerThread() {
  thread.Join();
  ::sem_destroy(&signal);
}

TimeConstraintPolicy ComputeTimeConstraintPolicy(std::uint32_t frames, std::uint32_t rate) {
  auto& defaults = foundation::UserDefaults::Standard();
  const double scale = TimeScale(RealtimeGlobals());
  TimeConstraintPolicy p;
  p.latency_ms = rate > 0 ? static_cast<double>(frames) / (static_cast<double>(rate) / 1000.0) : 0;
  // A present key is used even when its value is 0.
  auto value_or = [&](const char* key, double fallback) {
    return defaults.HasKey(key)
               ? static_cast<double>(static_cast<float>(defaults.DoubleForKey(key)))
               : fallback;
  };
  auto units = [&](double ms) {
    const double u = ms * scale;
    if (!(u > 0)) return std::uint32_t{0};
    return u >= 4294967295.0 ? std::uint32_t{0xFFFFFFFF} : static_cast<std::uint32_t>(u);
  };
  p.period = units(value_or("MD_ProcessRTPeriod", p.latency_ms));
  p.computation = units(value_or("MD_ProcessRTComputation", 0.05));
  p.constraint = units(value_or("MD_ProcessRTConstraint", p.latency_ms));
  p.preemptible = defaults.HasKey("MD_ProcessRTPreemptible")
                      ? defaults.BoolForKey("MD_ProcessRTPreemptible")
                      : true;
  if (defaults.BoolForKey("MD_DebugThreadInfo")) {
    base::SystemLogF("Block size: {}, sample rate: {}, latency: {:f}", frames, rate, p.latency_ms);
    base::SystemLogF("Real time thread: period={}, computation={}, constraint={}, preemptible={}",
                     p.period, p.computation, p.constraint, p.preemptible ? 1 : 0);
  }
  return p;
}

void StartEngineWorkerThreads(CAudioDriver* d) {
  RealtimeEngineState& g = *d->globals;
  g.WorkerCount.store(0);
  if (!g.MultiprocessingInitialized) return;
  const int n = std::clamp(base::ProcessorCount(), 1, 8);
  for (int s = 0; s < kProcessingSlots; ++s) {
    if (!SlotGetsThread(s, n) || d->workers[s].thread) continue;
    EngineWorkerSlot& w = d->workers[s];
    w.policy = ComputeTimeConstraintPolicy(d->device_buffer_size,
                                           static_cast<std::uint32_t>(d->sample_rate));
    // No thread of this slot runs now (a retired one never touches the
    // slot again), so its counters start fresh.
    d->slots[s].busy.store(0);
    w.wake.store(nullptr);
    auto t = std::make_unique<WorkerThread>();
    t->slot = s;
    t->run.store(1);
    WorkerThread* raw = t.get();
    try {
      raw->thread.Start(base::ThreadRole::kEngineWorker, "pdx-worker-" + std::to_string(s),
                        [d, s, raw] { SlotWorkerLoop(d, s, &raw->run, &raw->signal); });
    } catch (const std::system_error&) {
      continue;  // the slot stays without a thread; the cycle processes it
    }
    w.thread = std::move(t);
  }
  if (n > 1) g.WorkerCount.store(n);
}

void StopEngineWorkerThreads(CAudioDriver* d) {
  StopWorkers(d, false);
}

bool WakeEngineWorker(CAudioDriver* d, int slot) noexcept {
  EngineWorkerSlot& w = d->workers[slot];
  WorkerThread* t = w.thread.get();
  if (!t) return false;
  // One post per wake-up not yet taken keeps the semaphore count small.
  if (w.wake.exchange(d, std::memory_order_acq_rel) == nullptr) ::sem_post(&t->signal);
  return true;
}

void SlotWorkerLoop(CAudioDriver* d, int s, std::atomic<std::int32_t>* run, void* signal) noexcept {
  ProcessingSlot& slot = d->slots[s];
  EngineWorkerSlot& w = d->workers[s];
  LoadRecord& record = d->globals->LoadRecords[s];
  auto* sem = static_cast<sem_t*>(signal);
  while (run->load(std::memory_order_acquire) > 0) {
    w.wake.store(nullptr, std::memory_order_release);
    if (slot.busy.fetch_add(1, std::memory_order_acq_rel) + 1 == 1) {
      // In synchronous mode the cycle processes every slot itself.
      while (d->synchronous_mode.load(std::memory_order_acquire) == 0 &&
             SignedPosition(slot.target.load(std::memory_order_acquire) -
                            slot.done.load(std::memory_order_relaxed)) >= 1) {
        LoadMeterBegin(record, s, slot.block.load(std::memory_order_relaxed));
        ProcessSlotBlock(d, s);
        LoadMeterEnd(record, s);
        if (run->load(std::memory_order_acquire) < 0) {
          // Retired while it hung: the slot belongs to a new thread now.
          run->store(0, std::memory_order_release);
          return;
        }
      }
    }
    slot.busy.fetch_sub(1, std::memory_order_acq_rel);
    if (w.wake.load(std::memory_order_acquire) == nullptr &&
        run->load(std::memory_order_acquire) > 0) {
      while (::sem_wait(sem) != 0 && errno == EINTR) {
      }
    }
  }
  run->store(0, std::memory_order_release);
}

void DrainEngineWorkers(CAudioDriver* d) {
  const std::uint32_t deadline = base::TicksNow() + 60;
  for (int s = 0; s < kProcessingSlots; ++s) {
    // Nothing left to do, and the next raise as far off as positions can
    // say: both relative to where the run stands, which may be past 2^31.
    ProcessingSlot& slot = d->slots[s];
    slot.target.store(slot.done.load(std::memory_order_acquire), std::memory_order_release);
    slot.trigger.store(d->output_position.load(std::memory_order_relaxed) + 0x7FFFFFFFu -
                           slot.block.load(std::memory_order_relaxed),
                       std::memory_order_release);
    if (WorkerThread* t = d->workers[s].thread.get()) ::sem_post(&t->signal);
  }
  while (AnySlotBusy(d) && static_cast<std::int32_t>(base::TicksNow() - deadline) < 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (AnySlotBusy(d)) {
    for (int s = 0; s < kProcessingSlots; ++s) ReportSlotPlugIns(d, s);
    StopWorkers(d, true);
    for (int s = 0; s < kProcessingSlots; ++s) {
      d->workers[s].wake.store(nullptr);
      d->slots[s].busy.store(0);
    }
    StartEngineWorkerThreads(d);
  }
  ClearLoadRecords(*d->globals);
}

// The plug-ins of a chain inside their render call, by name.
void ReportRenderingPlugIns(CPLUGIN* chain, void (*report)(const char* name, void* ctx),
                            void* ctx) {
  for (CPLUGIN* p = chain; p; p = p->next.load(std::memory_order_acquire)) {
    if (GetProcessingCount(p) == 0) continue;
    char name[128] = {};
    p->GetName(static_cast<std::int32_t>(sizeof name), name);
    report(name, ctx);
  }
}

int ReportSlotPlugIns(CAudioDriver* d, int s) {
  PlugInRenderingProbe probe = d->globals->RenderingProbe;
  if (!probe) probe = &ReportRenderingPlugIns;
  struct Count {
    int alerts = 0;
  } count;
  const int bank = d->current_bank.load(std::memory_order_acquire);
  for (MDStream* st = d->bank_chains[bank][s].load(std::memory_order_acquire); st;
       st = st->chain_link[bank].load(std::memory_order_relaxed)) {
    if (!st->plugins) continue;
    probe(
        st->plugins,
        [](const char* name, void* ctx) {
          std::string shown(name ? name : "");
          if (shown.size() > 64) shown.resize(64);
          DoAlert(1, kHangingPlugInAlert, shown);
          ++static_cast<Count*>(ctx)->alerts;
        },
        &count);
  }
  return count.alerts;
}

std::int32_t GetPeakLoad(std::int32_t* frames, std::int32_t reset) {
  RealtimeEngineState& g = RealtimeGlobals();
  const int index = std::clamp(g.PeakLoadRecordIndex.load(), 0, kLoadRecordCount - 1);
  LoadRecord& r = g.LoadRecords[index];
  const std::int32_t worst = r.worst.load();
  if (worst == 0) {
    if (frames) *frames = 0;
    return 0;
  }
  if (frames)
    *frames = static_cast<std::int32_t>(g.CurrentOutputPosition.load() -
                                        static_cast<std::uint32_t>(r.worst_position.load()));
  if (reset) r.worst.store(0);
  return worst / 10;
}

}  // namespace pdx
