// The live road of a note: from the MIDI bytes handed to the input parser
// to the event in the live MIDI ring of the destination instrument stream,
// through the input ring, the sequencer's drain, the Physical Input, a
// cable, the performance object's keyboard-layer part and the destination
// channel strip's MIDI delivery. The audio side is the driver on the
// manual null device at 128 frames; after each note one audio cycle runs
// (untimed) and takes what arrived.
//
// Two ways: "tasks" lets the sequencer's event task (its own timer thread,
// woken by the stored event) carry the note, as on stage; "inline" runs
// the sequencer's main routine on the bench thread right after the bytes,
// which leaves the engine's own processing cost. Each is reported with the
// median and 99th percentile of the latency and the share of notes that
// arrived within one audio cycle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/system.h"
#include "base/engine_state.h"
#include "base/engine_timer_task.h"
#include "base/realtime.h"
#include "environment/cables.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "environment/midi_input.h"
#include "realtime/core_audio_driver.h"
#include "realtime/performance_object.h"
#include "realtime/realtime_state.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"
#include "realtime/stream_midi_ring.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx {
namespace {

constexpr std::size_t kSongSize = 1024 * 1024;
constexpr std::uint32_t kFrames = 128;

// The instrument stream the channel strip plays.
MDStream* g_stream = nullptr;

// The channel strip's MIDI delivery: the event goes to its instrument
// stream's live ring, to be played at once in the next cycle.
void ChannelStripDelivery(CEv* event, CInstCommon*) {
  if (g_stream != nullptr && g_stream->live_ring)
    MDStreamPutEvent(*g_stream->live_ring, *event, kMidiRingImmediate);
}

std::int32_t Reference(CSong* song, std::uint8_t* slot) {
  return static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(kEnvObjectTable));
}

// Clears the worst load of the record the voice limitation reads.
void ClearWorstLoad() {
  RealtimeEngineState& g = RealtimeGlobals();
  g.LoadRecords[static_cast<std::size_t>(g.PeakLoadRecordIndex.load())].worst.store(0);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void BM_LiveRoad(benchmark::State& state) {
  const bool tasks = state.range(0) != 0;
  ResetEngineState();
  base::SetProcessorCountForTesting(1);
  RealtimeGlobals().MultiprocessingInitialized = false;
  RealtimeGlobals().Preferences.BufferSizeExponent = -2;  // 128 frames
  audio::SystemConfig config;
  config.null.clocking = audio::NullClocking::kManual;
  config.null.frames = kFrames;
  {
    audio::System system(config);
    audio::ScopedSystem scope(system);
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    if (d->Open(1) != 0) {
      state.SkipWithError("the driver did not open");
      return;
    }
    d->Activate();
    d->CommitChannelChanges(0);
    d->CommitChannelChanges(1);
    d->StartPlayback(0);
    d->StartTransport();
    g_stream = d->FindStream(kStreamInstrument, 0);
    StreamMidiRing& live = *g_stream->live_ring;

    // The song: a keyboard on port 1 cabled from the Physical Input to the
    // performance object, whose one part plays the channel strip.
    std::unique_ptr<CSong> song = CSong::Allocate(kSongSize);
    AttachSongMemory(song.get(), kSongSize);
    song->Init(0, 1);
    InitSequencerEngine();
    CreateEnvObject(kEnvSequencerInput, -1, -1, -1);
    const std::int32_t input =
        Reference(song.get(), CreateEnvObject(kEnvPhysicalInput, -1, -1, -1));
    const std::int32_t performance =
        Reference(song.get(), CreateEnvObject(kEnvPerformance, -1, -1, -1));
    const std::int32_t strip = Reference(song.get(), CreateEnvObject(kEnvChannelStrip, -1, -1, -1));
    CInstCommon* in = song->GetEnvObject(input);
    if (in->CableCount() < 2) AppendCables(in, 2 - in->CableCount(), 0);
    SetCableDestination(song->GetEnvObject(input)->Cable(1), performance);
    ObjectHandlers()[kEnvChannelStrip] = &ChannelStripDelivery;
    Engine().PlayingSong = song.get();
    // The manual device's cycles take no host time, so its load figures
    // mean nothing here: the voice limitation sees an idle engine (the
    // driver's worst-load record is cleared before and after each cycle).
    ClearWorstLoad();
    PerformanceObjectReset(performance, 0);
    PerformanceObjectSetPart(performance, 0, 0, 1, strip, 0, 0, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0,
                             0, 64);
    PerformanceObjectActivate(performance);
    ResetMidiInputRing();
    MidiInputSetPort(1);
    if (tasks) {
      SetSequencerRoutineSlot(&SequencerMainRoutine);
      SequencerInstallTasks();
    }

    auto null = system.null_device();
    const double cycle_us = 1e6 * kFrames / config.null.sample_rate;
    std::vector<double> samples;
    samples.reserve(1 << 16);
    std::int64_t late = 0;
    std::uint32_t n = 0;
    for (auto _ : state) {
      const auto note = static_cast<std::uint8_t>(48 + (n / 2) % 24);
      const std::uint8_t velocity = (n % 2 == 0) ? 100 : 0;
      ++n;
      const std::int32_t before = live.write.load(std::memory_order_acquire);
      const auto t0 = std::chrono::steady_clock::now();
      MidiParseInputByte(0x90);
      MidiParseInputByte(note);
      MidiParseInputByte(velocity);
      if (!tasks) SequencerMainRoutine();
      auto t1 = std::chrono::steady_clock::now();
      while (live.write.load(std::memory_order_acquire) == before) {
        t1 = std::chrono::steady_clock::now();
        if (t1 - t0 > std::chrono::seconds(1)) {
          state.SkipWithError("the note did not arrive");
          break;
        }
      }
      const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
      state.SetIterationTime(us * 1e-6);
      samples.push_back(us);
      if (us > cycle_us) ++late;
      // The next audio cycle; the instrument takes what arrived. (The
      // manual cycle's load figure is left out, as above.)
      null->RunCycles(1);
      live.read.store(live.write.load(std::memory_order_acquire), std::memory_order_release);
      ClearWorstLoad();
    }
    state.counters["p50_us"] = Percentile(samples, 0.5);
    state.counters["p99_us"] = Percentile(samples, 0.99);
    state.counters["max_us"] = Percentile(samples, 1.0);
    state.counters["cycle_us"] = cycle_us;
    state.counters["late"] = static_cast<double>(late);
    if (tasks) {
      SequencerRemoveTasks();
      SetSequencerRoutineSlot(nullptr);
    }
    Engine().PlayingSong = nullptr;
    g_stream = nullptr;
    d->StopTransport(0);
    d->Close();
  }
  base::SetProcessorCountForTesting(0);
  ResetEngineState();
}

BENCHMARK(BM_LiveRoad)
    ->ArgNames({"tasks"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pdx
