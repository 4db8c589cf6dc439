// A full patch set-up through the host calls, as the performance controller
// makes it on every patch change: reset, 32 parts, 32 expression tables,
// 100 mappings and the activation, on a document's song, while a second
// thread plays the sequencer's part: notes go through the MIDI input and the
// sequencer's main routine routes them through the performance object.
// Reported as time per set-up and as a share of the 40 ms idle tick.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "core/engine_documents.h"
#include "environment/cables.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "environment/midi_input.h"
#include "hostapi/host_frame.h"
#include "hostapi/performance_calls.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"
#include "song/song.h"

namespace pdx {
namespace {

constexpr double kIdleTickMs = 40.0;

std::int32_t Reference(CSong* song, std::uint8_t* slot) {
  return static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(kEnvObjectTable));
}

void Drop(CEv*, CInstCommon*) {}

void BM_PerformanceSetup(benchmark::State& state) {
  const bool routing = state.range(0) != 0;
  ResetEngineState();
  // A new song starts at 120 beats per minute.
  Engine().Hooks.NewSongTransportDefaults = [] {
    Engine().CurrentSong->SetWord(song_header::kFixedTempo, 1200000);
  };
  VRDOCUMENT* h = CreateDocumentHandle();
  DocStruct* document = nullptr;
  if (h == nullptr || NewEngineDocument(nullptr, &document) != 0) {
    state.SkipWithError("no document");
    return;
  }
  h->engineDocument = document;
  { CSongContextGuard guard(h); }
  CSong* song = Engine().CurrentSong;
  InitSequencerEngine();
  CreateEnvObject(kEnvSequencerInput, -1, -1, -1);
  const std::int32_t input = Reference(song, CreateEnvObject(kEnvPhysicalInput, -1, -1, -1));
  const std::int32_t perf = Reference(song, CreateEnvObject(kEnvPerformance, -1, -1, -1));
  std::array<std::int32_t, 32> dest{};
  for (auto& d : dest) d = Reference(song, CreateEnvObject(27, -1, -1, -1));
  CInstCommon* in = song->GetEnvObject(input);
  if (in->CableCount() < 2) AppendCables(in, 2 - in->CableCount(), 0);
  SetCableDestination(song->GetEnvObject(input)->Cable(1), perf);
  ObjectHandlers()[27] = &Drop;
  Engine().PlayingSong = song;
  ResetMidiInputRing();
  MidiInputSetPort(1);

  std::array<std::uint8_t, 128> table{};
  for (int v = 0; v < 128; ++v) table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(127 - v);

  std::atomic<bool> stop{false};
  std::thread sequencer;
  if (routing) {
    sequencer = std::thread([&] {
      std::uint32_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        MidiParseInputByte(0x90);
        MidiParseInputByte(static_cast<std::uint8_t>(36 + n % 48));
        MidiParseInputByte((n & 1) != 0 ? 0 : 100);
        MidiParseInputByte(0xB0);
        MidiParseInputByte(1);
        MidiParseInputByte(static_cast<std::uint8_t>(n % 128));
        ++n;
        SequencerMainRoutine();
      }
    });
  }

  for (auto _ : state) {
    ResetPendraluxObject(h, perf, 1);
    for (int p = 0; p < 32; ++p) {
      SetPendraluxObjectPart(h, perf, p, 0, static_cast<std::uint32_t>(p), dest[static_cast<std::size_t>(p)], 0, 0,
                             0, 0, static_cast<std::int8_t>(p * 4 % 128), 127, 0, 0, 0, 127, 0, 0,
                             0, 0, 64);
      SetPendraluxExpression(h, perf, p, 11, 7, table.data());
    }
    for (int m = 0; m < 100; ++m) {
      SetPendraluxMapping(h, perf, m, 0, static_cast<std::uint32_t>(m), m % 32, 0, 0, 0xB0,
                          m % 120, 0xB0, 0, 7, 0, 0x7F000000, 0, 0, 0);
    }
    ActivatePendraluxObject(h, perf);
    // Frees the replaced set-ups, as the engine's idle pass does.
    PerformanceObjectIdle();
  }
  stop = true;
  if (sequencer.joinable()) sequencer.join();

  // Elapsed time over (iterations x 40 ms), in percent.
  state.counters["pct_of_40ms_tick"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kIdleTickMs / 1000.0 / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

  Engine().PlayingSong = nullptr;
  CloseDocumentHandle(h);
  ReleaseDocumentHandle(h);
  DestroyAllEngineDocuments();
  ResetEngineState();
}
BENCHMARK(BM_PerformanceSetup)->Arg(0)->Arg(1)->ArgNames({"routing"})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pdx

BENCHMARK_MAIN();
