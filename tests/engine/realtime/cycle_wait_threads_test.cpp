// The cycle's wait for a worker thread that holds a slot the cycle must
// process itself (synchronous mode): bounded by the cycle's budget, after
// which the cycle counts an overload and the outputs stay silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "realtime_test_support.h"
#include "support/wait_for.h"

namespace pdx {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;
using testing::ScopedAudioSystem;

// Stands in for a worker that never finishes its block: slot 6's render
// call on the worker thread does not return until the test lets it. The
// output stage writes 0.25.
struct NeverFinishingWorker {
  std::atomic<bool> armed{false};
  std::atomic<bool> release{false};
  std::atomic<bool> inside{false};
  static void Hook(CAudioDriver* d, MDStream* s, int slot, std::uint32_t position,
                   std::uint32_t frames, std::uint32_t phase, void* ctx) {
    auto* self = static_cast<NeverFinishingWorker*>(ctx);
    testing::ConstantOutputStage(d, s, slot, position, frames, phase, nullptr);
    if (slot != 6 || !self->armed.load()) return;
    self->inside.store(true);
    while (!self->release.load()) std::this_thread::sleep_for(100us);
  }
};

// Whether every sample of the last cycle that reached the device is 0.
struct LastCycleTap {
  std::atomic<bool> silent{false};
  static void Tap(const float* const* out, std::uint32_t count, std::uint32_t frames, std::int64_t,
                  void* ctx) {
    bool silent = true;
    for (std::uint32_t c = 0; c < count; ++c)
      silent = silent && std::all_of(out[c], out[c] + frames, [](float v) { return v == 0.0f; });
    static_cast<LastCycleTap*>(ctx)->silent.store(silent);
  }
};

TEST(CycleWaitThreads, AWorkerThatNeverLetsGoCostsOneOverloadNotAHang) {
  testing::ThreadsEngine engine(8);  // slot 6 has a worker thread
  {
    ScopedAudioSystem audio;
    LastCycleTap tap;
    audio.null()->SetOutputTap(&LastCycleTap::Tap, &tap);
    NeverFinishingWorker worker;  // outlives the driver's workers
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    ASSERT_EQ(d->Open(1), 0);
    ASSERT_TRUE(d->workers[6].HasThread());
    d->render_hook = &NeverFinishingWorker::Hook;
    d->render_context = &worker;
    ASSERT_EQ(d->Activate(), 0);
    d->FindStream(kStreamAux, 0)->stage = 6;
    d->CommitChannelChanges(0);
    d->CommitChannelChanges(1);
    d->StartPlayback(0);
    ASSERT_EQ(d->StartTransport(), 0);
    // Real time: the cycle wakes slot 6's worker, which gets stuck.
    worker.armed.store(true);
    ASSERT_TRUE(WaitFor([&] {
      audio.null()->RunCycles(1);
      return worker.inside.load();
    }));
    d->error_ring.Discard();
    d->output_overruns.store(0);
    // Synchronous mode, as while play-back is prepared with the device
    // running: the cycle processes slot 6 itself and must wait for the
    // worker to let go of it, which it never does.
    d->synchronous_mode.store(2);
    // Sixteen cycles of 256 frames raise slot 6 (blocks of 1024) several
    // times; each cycle returns.
    const std::uint32_t done6 = d->slots[6].done.load();
    const std::uint32_t target6 = d->slots[6].target.load();
    for (int i = 0; i < 16; ++i) ASSERT_EQ(audio.null()->RunCycles(1), 1) << "cycle " << i;
    EXPECT_NE(d->slots[6].target.load(), target6);  // the cycle did ask for slot 6
    EXPECT_EQ(d->slots[6].done.load(), done6);      // which stays the worker's
    EXPECT_GT(d->output_overruns.load(), 0);
    EXPECT_EQ(d->error_ring.Peek().value_or(0), engine_error::kSystemOverload);
    EXPECT_TRUE(tap.silent.load());
    worker.release.store(true);
    d->synchronous_mode.store(0);
    d->StopTransport(0);
  }
}

}  // namespace
}  // namespace pdx
