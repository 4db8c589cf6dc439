// Channel strips on the manual null device, 48 kHz, 64-frame cycles: 16
// test-instrument strips (a sine voice each), three gain inserts and two
// sends per strip, four buses and the two outputs. Reported per cycle: its
// time and its share of the 64-frame period (1333 us), with the worker
// threads off (every stream in the output stage on the cycle's thread) and
// on (the strips render ahead on the workers). Then each kernel on its
// vector and its scalar path, for their speed ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/system.h"
#include "base/engine_state.h"
#include "base/realtime.h"
#include "engine/realtime/test_plugins/test_plugins.h"
#include "realtime/core_audio_driver.h"
#include "realtime/stream_midi_ring.h"
#include "realtime/stream_processing.h"

namespace pdx {
namespace {

constexpr std::uint32_t kFrames = 64;
constexpr double kPeriodSeconds = 64.0 / 48000.0;

bool WorkersIdle(const CAudioDriver& d) {
  for (int s = 0; s < kOutputStageSlot; ++s) {
    if (d.slots[s].busy.load() != 0) return false;
    if (SignedPosition(d.slots[s].target.load() - d.slots[s].done.load()) > 0) return false;
  }
  return true;
}

// The strips: instrument i with three stereo gain inserts to bus i % 2,
// sends 0 and 1 to buses 2 and 3; the four buses to outputs 1-2.
bool BuildStrips(CAudioDriver* d, bool live) {
  const std::int32_t outputs = d->count_words[2];
  d->plugin_family_counts[0] = testing::InstallTestPluginFactory();
  for (std::int32_t i = 0; i < 16; ++i) {
    CPLUGIN* p = nullptr;
    if (d->PreparePlugIn(&p, 15, 0, 2, -1) != 0) return false;  // sine voice
    d->InsertPlugIn(kStreamInstrument, i, p, 0);
    for (int k = 0; k < 3; ++k) {
      if (d->PreparePlugIn(&p, 17, 2, 2, -1) != 0) return false;
      d->InsertPlugIn(kStreamInstrument, i, p, k + 1);
    }
    d->SetStreamActiveFlag(kStreamInstrument, i, live ? 1 : 0);
    d->SetChannelParameter(kStreamInstrument, i, 270, 0);
    d->SetStreamOutput(kStreamInstrument, i, outputs + i % 2, outputs + i % 2);
    for (int send = 0; send < 2; ++send) {
      d->SetChannelSend(kStreamInstrument, i, send, outputs + 2 + send, outputs + 2 + send, 0);
      d->SetChannelSendLevel(kStreamInstrument, i, send, 64, 64);
    }
  }
  for (int bus = 0; bus < 4; ++bus) {
    d->SetStreamActiveFlag(kStreamBus, bus, 1);
    d->SetStreamOutput(kStreamBus, bus, 0, 1);
    d->SetChannelVolume(kStreamBus, bus, 60, 60);
  }
  return true;
}

void PlayNotes(CAudioDriver* d) {
  for (std::int32_t i = 0; i < 16; ++i) {
    MidiRingEntry e;
    e.time = kMidiRingImmediate;
    e.status = 0x90;
    e.data1 = static_cast<std::uint8_t>(48 + i);
    e.data2 = 100;
    d->PutMidiEvent(kStreamInstrument, i, &e, 5);
  }
  d->Idle(0);
}

void BM_StripCycle(benchmark::State& state) {
  const bool workers = state.range(0) != 0;
  ResetEngineState();
  base::SetProcessorCountForTesting(8);
  RealtimeGlobals().MultiprocessingInitialized = workers;
  RealtimeGlobals().Preferences.BufferSizeExponent = -3;  // 64 frames
  audio::SystemConfig config;
  config.null.clocking = audio::NullClocking::kManual;
  config.null.frames = kFrames;
  config.null.sample_rate = 48000;
  {
    audio::System system(config);
    audio::ScopedSystem scope(system);
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    if (d->Open(1) != 0 || !BuildStrips(d.get(), !workers)) {
      state.SkipWithError("the driver did not open");
      return;
    }
    d->Activate();
    d->StartPlayback(0);
    d->StartTransport();
    PlayNotes(d.get());
    auto null = system.null_device();
    // Measure the streams, then let the plan spread them over the workers.
    for (int i = 0; i < 200; ++i) {
      null->RunCycles(1);
      while (workers && !WorkersIdle(*d)) std::this_thread::yield();
    }
    if (workers) {
      d->plan_changed.store(2);
      d->CommitChannelChanges(1);
    }
    double total = 0;
    std::int64_t cycles = 0;
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      null->RunCycles(1);
      const auto t1 = std::chrono::steady_clock::now();
      const double t = std::chrono::duration<double>(t1 - t0).count();
      state.SetIterationTime(t);
      total += t;
      ++cycles;
      while (workers && !WorkersIdle(*d)) std::this_thread::yield();
    }
    state.counters["period_share_pct"] =
        cycles ? 100.0 * total / static_cast<double>(cycles) / kPeriodSeconds : 0;
    state.counters["overruns"] = d->output_overruns.load();
    d->StopTransport(0);
    d->Close();
  }
  base::SetProcessorCountForTesting(0);
  ResetEngineState();
}

BENCHMARK(BM_StripCycle)->ArgName("workers")->Arg(0)->Arg(1)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

// The kernels over 64 frames: 0 peak, 1 mix-add, 2 scale; vector or scalar.
void BM_Kernel(benchmark::State& state) {
  const int kernel = static_cast<int>(state.range(0));
  const bool vector = state.range(1) != 0;
  std::vector<float> a(kFrames), b(kFrames);
  for (std::uint32_t i = 0; i < kFrames; ++i) a[i] = static_cast<float>(i % 13) * 0.01f - 0.06f;
  float peak = 0;
  bool up = false;
  for (auto _ : state) {
    up = !up;  // scaling up and down keeps the samples normal
    const float gain = up ? 2.0f : 0.5f;
    switch (kernel) {
      case 0:
        peak = vector ? kernels::PeakVector(a.data(), kFrames, 0.0f)
                      : kernels::PeakScalar(a.data(), kFrames, 0.0f);
        break;
      case 1:
        peak = vector ? kernels::MixAddVector(b.data(), a.data(), kFrames, 0.5f, 0.0f)
                      : kernels::MixAddScalar(b.data(), a.data(), kFrames, 0.5f, 0.0f);
        break;
      default:
        peak = vector ? kernels::ScaleVector(a.data(), kFrames, gain, 0.0f)
                      : kernels::ScaleScalar(a.data(), kFrames, gain, 0.0f);
        break;
    }
    benchmark::DoNotOptimize(peak);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Kernel)->ArgNames({"kernel", "vector"})->ArgsProduct({{0, 1, 2}, {1, 0}});

}  // namespace
}  // namespace pdx

BENCHMARK_MAIN();
