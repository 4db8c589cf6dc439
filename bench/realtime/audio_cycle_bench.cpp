// The audio cycle's cost per device cycle on the manual null device, at
// 64, 128 and 256 frames, with the worker threads on (one stream in each
// of slots 0 to 6, woken by the cycle) and off (every slot processed by
// the cycle itself). Only the cycle is timed: between cycles the workers
// are given the time a real device period would give them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "audio/system.h"
#include "base/engine_state.h"
#include "base/realtime.h"
#include "realtime/core_audio_driver.h"

namespace pdx {
namespace {

// The output stage writes its block; the other slots' streams only touch
// their samples, so the figure is the engine's own cost.
void Render(CAudioDriver*, MDStream* s, int slot, std::uint32_t position, std::uint32_t frames,
            std::uint32_t phase, void*) {
  if (s->kind == kStreamOutput && slot == kOutputStageSlot) {
    StreamBuffer* b = s->cursors[slot];
    for (std::uint32_t i = 0; i < frames; ++i)
      b->planes[0][phase + i] = static_cast<float>((position + i) & 0xFF) * (1.0f / 256.0f);
    b->content[slot].store(1, std::memory_order_relaxed);
  }
}

bool WorkersIdle(const CAudioDriver& d) {
  for (int s = 0; s < kOutputStageSlot; ++s) {
    if (d.slots[s].busy.load() != 0) return false;
    if (SignedPosition(d.slots[s].target.load() - d.slots[s].done.load()) > 0) return false;
  }
  return true;
}

void BM_AudioCycle(benchmark::State& state) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  const bool workers = state.range(1) != 0;
  ResetEngineState();
  base::SetProcessorCountForTesting(8);
  RealtimeGlobals().MultiprocessingInitialized = workers;
  RealtimeGlobals().Preferences.BufferSizeExponent = static_cast<std::int8_t>(frames == 64    ? -3
                                                                              : frames == 128 ? -2
                                                                                              : -1);
  audio::SystemConfig config;
  config.null.clocking = audio::NullClocking::kManual;
  config.null.frames = frames;
  {
    audio::System system(config);
    audio::ScopedSystem scope(system);
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    if (d->Open(1) != 0) {
      state.SkipWithError("the driver did not open");
      return;
    }
    d->render_hook = &Render;
    d->Activate();
    for (int s = 0; s < kOutputStageSlot; ++s) d->FindStream(kStreamAux, s)->stage = s;
    d->CommitChannelChanges(0);
    d->CommitChannelChanges(1);
    d->StartPlayback(0);
    d->StartTransport();
    auto null = system.null_device();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      null->RunCycles(1);
      const auto t1 = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      while (workers && !WorkersIdle(*d)) std::this_thread::yield();
    }
    state.counters["overruns"] = d->output_overruns.load();
    state.counters["frames"] = frames;
    d->StopTransport(0);
    d->Close();
  }
  base::SetProcessorCountForTesting(0);
  ResetEngineState();
}

BENCHMARK(BM_AudioCycle)
    ->ArgNames({"frames", "workers"})
    ->ArgsProduct({{64, 128, 256}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pdx

BENCHMARK_MAIN();
