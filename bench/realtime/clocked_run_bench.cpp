// The engine on a clocked null device in real time: 256-frame cycles at
// 44.1 kHz with a stream in each worker slot, run for a fixed number of
// cycles. Reported: how many cycles the device found late (overloads) and
// how many blocks the output stage lost. On an idle machine both should be
// 0; the tests do not assert this, as it depends on the machine's load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "audio/system.h"
#include "base/realtime.h"
#include "core/engine_state.h"
#include "realtime/core_audio_driver.h"

namespace pdx {
namespace {

void Render(CAudioDriver*, MDStream* s, int slot, std::uint32_t position, std::uint32_t frames,
            std::uint32_t phase, void*) {
  if (s->kind == kStreamOutput && slot == kOutputStageSlot) {
    StreamBuffer* b = s->cursors[slot];
    for (std::uint32_t i = 0; i < frames; ++i)
      b->planes[0][phase + i] = static_cast<float>((position + i) & 0xFF) * (1.0f / 256.0f);
    b->content[slot].store(1, std::memory_order_relaxed);
  }
}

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
