// The engine's worker threads: which slots get one, the time-constraint
// figures, waking, draining, and recovering from a worker that hangs.
#include "realtime/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "base/clock.h"
#include "base/system_log.h"
#include "realtime/cplugin.h"
#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::EngineTest;
using testing::ScopedDefaults;

// Every test here starts worker threads.
class WorkerThreadsThreads : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RealtimeGlobals().MultiprocessingInitialized = true;
  }
};

std::set<int> SlotsWithThreads(const CAudioDriver& d) {
  std::set<int> s;
  for (int i = 0; i < kProcessingSlots; ++i)
    if (d.workers[i].HasThread()) s.insert(i);
  return s;
}

TEST_F(WorkerThreadsThreads, SlotsFollowTheProcessorCount) {
  struct Case {
    int processors;
    std::set<int> slots;
    int worker_count;
  };
  const std::vector<Case> cases = {
      {1, {0, 6}, 0},
      {2, {0, 1, 6}, 2},
      {3, {0, 1, 6}, 3},
      {4, {0, 1, 2, 6}, 4},
      {5, {0, 1, 2, 3, 4, 5, 6}, 5},
      {8, {0, 1, 2, 3, 4, 5, 6}, 8},
      {16, {0, 1, 2, 3, 4, 5, 6}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processors);
    base::SetProcessorCountForTesting(c.processors);
    auto d = testing::OpenBareDriver(256);
    EXPECT_EQ(SlotsWithThreads(*d), c.slots);
    EXPECT_EQ(RealtimeGlobals().WorkerCount.load(), c.worker_count);
    for (int s : c.slots) EXPECT_EQ(d->workers[s].RunFlag(), 1);
    d->Close();
    EXPECT_TRUE(SlotsWithThreads(*d).empty());
  }
}

TEST_F(WorkerThreadsThreads, WithoutMultiprocessingEverySlotRunsInline) {
  base::SetProcessorCountForTesting(8);
  RealtimeGlobals().MultiprocessingInitialized = false;
  auto d = testing::OpenBareDriver(256);
  EXPECT_TRUE(SlotsWithThreads(*d).empty());
  EXPECT_EQ(RealtimeGlobals().WorkerCount.load(), 0);
}

TEST_F(WorkerThreadsThreads, TimeConstraintFiguresComeFromTheBufferAndTheDefaults) {
  // 256 frames at 44100 Hz: 5.805 ms, in host-clock units (ns).
  TimeConstraintPolicy p = ComputeTimeConstraintPolicy(256, 44100);
  EXPECT_NEAR(p.latency_ms, 5.805, 0.001);
  EXPECT_EQ(p.period, 5804988u);
  EXPECT_EQ(p.constraint, 5804988u);
  EXPECT_EQ(p.computation, 50000u);
  EXPECT_TRUE(p.preemptible);

  ScopedDefaults defaults;
  defaults.Set("MD_ProcessRTPeriod", 2.5);
  defaults.Set("MD_ProcessRTComputation", 0);  // present: used although 0
  defaults.Set("MD_ProcessRTConstraint", 4);
  defaults.Set("MD_ProcessRTPreemptible", false);
  defaults.Set("MD_DebugThreadInfo", true);
  base::SystemLogCapture log;
  p = ComputeTimeConstraintPolicy(512, 48000);
  EXPECT_EQ(p.period, 2500000u);
  EXPECT_EQ(p.computation, 0u);
  EXPECT_EQ(p.constraint, 4000000u);
  EXPECT_FALSE(p.preemptible);
  EXPECT_TRUE(log.Contains("Block size: 512, sample rate: 48000, latency: 10.666667"));
  EXPECT_TRUE(log.Contains(
      "Real time thread: period=2500000, computation=0, constraint=4000000, preemptible=0"));
}

// Records the thread each slot block ran on.
struct ThreadLog {
  std::mutex mutex;
  std::set<std::pair<int, std::thread::id>> runs;
  static void Hook(CAudioDriver*, MDStream*, int slot, std::uint32_t, std::uint32_t, std::uint32_t,
                   void* ctx) {
    auto* log = static_cast<ThreadLog*>(ctx);
    std::lock_guard lock(log->mutex);
    log->runs.insert({slot, std::this_thread::get_id()});
  }
  bool RanOn(int slot, std::thread::id id) {
    std::lock_guard lock(mutex);
    return runs.count({slot, id}) > 0;
  }
  bool RanElsewhere(int slot, std::thread::id id) {
    std::lock_guard lock(mutex);
    for (const auto& r : runs)
      if (r.first == slot && r.second != id) return true;
    return false;
  }
};

TEST_F(WorkerThreadsThreads, DrainOfIdleWorkersReturnsAtOnceAndClearsLoads) {
  base::SetProcessorCountForTesting(8);
  auto d = testing::OpenBareDriver(256);
  RealtimeGlobals().LoadRecords[3].maximum.store(500);
  // Idle workers: the drain does not wait for its one-second limit.
  EXPECT_TRUE(testing::ReturnsUnderAStoppedClock([&] { DrainEngineWorkers(d.get()); }));
  EXPECT_EQ(RealtimeGlobals().LoadRecords[3].maximum.load(), 0);
  for (const ProcessingSlot& s : d->slots)
    EXPECT_EQ(SignedPosition(s.trigger.load()), SignedPosition(0x7FFFFFFFu - s.block.load()));
}

TEST_F(WorkerThreadsThreads, WokenWorkersProcessTheirSlotsUntilTheTarget) {
  base::SetProcessorCountForTesting(2);
  {
    ThreadLog log;  // outlives the driver's workers
    auto d = testing::OpenBareDriver(256);
    d->render_hook = &ThreadLog::Hook;
    d->render_context = &log;
    d->FindStream(kStreamAux, 0)->stage = 1;
    d->CommitChannelChanges(0);
    d->CommitChannelChanges(1);
    ProcessingSlot& slot = d->slots[1];
    slot.target.store(slot.done.load() + 3 * slot.block.load());
    ASSERT_TRUE(WakeEngineWorker(d.get(), 1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (slot.done.load() != slot.target.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    EXPECT_EQ(slot.done.load(), 3 * slot.block.load());
    EXPECT_TRUE(log.RanElsewhere(1, std::this_thread::get_id()));
    EXPECT_FALSE(WakeEngineWorker(d.get(), 7));  // the output stage has no thread
    DrainEngineWorkers(d.get());
    EXPECT_EQ(d->slots[1].busy.load(), 0);
  }
}

// A plug-in that stays inside its render call.
struct HungPlugIn {
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  base::ManualClock* clock = nullptr;
  static void Hook(CAudioDriver*, MDStream*, int slot, std::uint32_t, std::uint32_t, std::uint32_t,
                   void* ctx) {
    auto* self = static_cast<HungPlugIn*>(ctx);
    if (slot != 0) return;
    self->entered.store(true);
    while (!self->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  static void Probe(CPLUGIN*, void (*report)(const char*, void*), void* ctx) {
    report("Hanging Synth", ctx);
  }
};

TEST_F(WorkerThreadsThreads, AWorkerThatHangsIsReportedRetiredAndReplaced) {
  ScriptedAlertResponder& responder = responder_;
  base::ManualClock clock;
  {
    HungPlugIn hung;  // outlives the driver's workers
    CPLUGIN placeholder;  // only the probe looks at the chain
    auto d = testing::OpenBareDriver(256);
    d->render_hook = &HungPlugIn::Hook;
    d->render_context = &hung;
    RealtimeGlobals().RenderingProbe = &HungPlugIn::Probe;
    MDStream* s = d->FindStream(kStreamAux, 7);
    s->stage = 0;
    s->plugins = &placeholder;
    d->CommitChannelChanges(0);
    d->CommitChannelChanges(1);
    WorkerThread* first = d->workers[0].thread.get();
    d->slots[0].target.store(d->slots[0].block.load());
    WakeEngineWorker(d.get(), 0);
    while (!hung.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      base::ScopedClock scoped(clock);
      // Time passes while the drain waits: past its one-second deadline.
      std::thread ticker([&] {
        while (!hung.release.load()) {
          clock.AdvanceMilliseconds(50);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      DrainEngineWorkers(d.get());
      hung.release.store(true);
      ticker.join();
    }
    ASSERT_EQ(responder.panels().size(), 1u);
    EXPECT_NE(responder.panels()[0].informative_text.find("\xE2\x80\x9CHanging Synth\xE2\x80\x9D"),
              std::string::npos);
    EXPECT_EQ(d->retired_workers.size(), 1u);
    ASSERT_TRUE(d->workers[0].HasThread());
    EXPECT_NE(d->workers[0].thread.get(), first);
    EXPECT_EQ(d->slots[0].busy.load(), 0);
    // The new worker serves the slot.
    s->plugins = nullptr;
    d->render_hook = nullptr;
    d->slots[0].done.store(0);
    d->slots[0].target.store(d->slots[0].block.load());
    WakeEngineWorker(d.get(), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (d->slots[0].done.load() == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    EXPECT_EQ(d->slots[0].done.load(), d->slots[0].block.load());
  }  // the close joins the retired worker too
}

}  // namespace
}  // namespace pdx
