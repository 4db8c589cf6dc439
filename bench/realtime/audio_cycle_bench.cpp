// The audio cycle's cost per device cycle on the manual null device, at
// 64, 128 and 256 frames, with the worker threads on (one stream in each
// of slots 0 to 6, woken by the cycle) and off (every slot processed by
// the cycle itself). Only the cycle is timed: between cycles the workers
// are given the time a real device period would give them. Then the same
// engine on a clocked null device in real time, counting late cycles.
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

// Opens the driver on the current audio system with one stream in each of
// slots 0 to 6; null (and the benchmark marked failed) when it does not open.
std::unique_ptr<CCoreAudioDriver> OpenWithAStreamPerSlot(benchmark::State& state) {
  std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
  if (d->Open(1) != 0) {
    state.SkipWithError("the driver did not open");
    return nullptr;
  }
  d->render_hook = &Render;
  d->Activate();
  for (int s = 0; s < kOutputStageSlot; ++s) d->FindStream(kStreamAux, s)->stage = s;
  d->CommitChannelChanges(0);
  d->CommitChannelChanges(1);
  return d;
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
    std::unique_ptr<CCoreAudioDriver> d = OpenWithAStreamPerSlot(state);
    if (!d) return;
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

// The engine on a clocked null device in real time: 256-frame cycles at
// 44.1 kHz with a stream in each worker slot, for a fixed number of cycles.
// Reported: how many cycles the device found late (overloads) and how many
// blocks the output stage lost. On an idle machine both should be 0; the
// tests do not assert this, as it depends on the machine's load.
void BM_ClockedNullDeviceRun(benchmark::State& state) {
  const auto cycles = static_cast<std::uint32_t>(state.range(0));
  ResetEngineState();
  base::SetProcessorCountForTesting(8);
  RealtimeGlobals().MultiprocessingInitialized = true;
  RealtimeGlobals().Preferences.BufferSizeExponent = -1;  // 256 frames
  audio::SystemConfig config;
  config.null.clocking = audio::NullClocking::kClocked;
  config.null.frames = 256;
  std::uint64_t overloads = 0, lost = 0;
  {
    audio::System system(config);
    audio::ScopedSystem scope(system);
    std::unique_ptr<CCoreAudioDriver> d = OpenWithAStreamPerSlot(state);
    if (!d) return;
    auto null = system.null_device();
    for (auto _ : state) {
      const std::uint64_t before = null->OverloadCount();
      d->StartPlayback(0);
      d->StartTransport();
      const std::uint32_t start = d->CycleCount();
      while (d->CycleCount() - start < cycles)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      d->StopTransport(0);
      overloads += null->OverloadCount() - before;
      lost += static_cast<std::uint64_t>(d->output_overruns.load());
    }
    d->Close();
  }
  state.counters["overloads"] = static_cast<double>(overloads);
  state.counters["lost_blocks"] = static_cast<double>(lost);
  state.counters["cycles"] = cycles;
  base::SetProcessorCountForTesting(0);
  ResetEngineState();
}

// 500 cycles: about 2.9 s of the device's clock.
BENCHMARK(BM_ClockedNullDeviceRun)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pdx

BENCHMARK_MAIN();
