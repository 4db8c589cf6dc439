// The stereo Gain unit per sample at 16, 64 and 512 frames, against two
// LV2 peers hosted in the same process (a stereo balance and an input
// module); the framework's own overhead (an empty unit through the render
// entry); and the instrument base with 16 MIDI events a block. The
// counters give each as a share of a 64-frame cycle at 48 kHz (1333 us).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "core/plugin_core.h"
#include "lv2_host.h"
#include "processing/instrument_dsp.h"
#include "units/gain_unit.h"

namespace pdx::plugins {
namespace {

constexpr double kCycleSeconds = 64.0 / 48000.0;

void Fill(std::vector<float>& v) {
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>((i * 37) % 200) * 0.005f - 0.5f;
}

void BM_GainStereo(benchmark::State& state) {
  const auto frames = static_cast<std::int32_t>(state.range(0));
  CPluginHost host;
  units::CGainUnit gain;
  gain.SetHost(&host);
  gain.SetSampleRate(48000);
  gain.SetMaxFramesPerSlice(frames);
  gain.SetChannelCounts(2, 2);
  gain.Initialize();
  gain.SetParameterStep(5, 900, 3);  // -6 dB: the gain stage works
  gain.SetParameterStep(3, 250, 3);  // some balance
  std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
  Fill(l);
  Fill(r);
  float* io[2] = {l.data(), r.data()};
  std::int32_t time = 0;
  for (auto _ : state) {
    gain.Render({time, frames, io, io});
    time += frames;
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GainStereo)->Arg(16)->Arg(64)->Arg(512);

void RunPeer(benchmark::State& state, const char* uri) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  bench::Lv2Plugin peer(uri, 48000.0, frames);
  if (!peer.Loaded()) {
    state.SkipWithError("LV2 peer not installed (run make bench, which installs the bench group)");
    return;
  }
  std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
  Fill(l);
  Fill(r);
  peer.Connect({l.data(), r.data()}, {ol.data(), orr.data()});
  for (auto _ : state) {
    peer.Run(frames);
    benchmark::DoNotOptimize(ol.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PeerStereoBalance(benchmark::State& state) {
  RunPeer(state, "http://gareus.org/oss/lv2/balance");
}
BENCHMARK(BM_PeerStereoBalance)->Arg(16)->Arg(64)->Arg(512);

void BM_PeerInputModule(benchmark::State& state) {
  RunPeer(state, "http://invadarecords.com/plugins/lv2/input");
}
BENCHMARK(BM_PeerInputModule)->Arg(16)->Arg(64)->Arg(512);

// An empty unit: what the render entry, the change dispatch and the
// output stage cost around a unit's own processing.
class EmptyUnit : public CPluginCore {
 public:
  EmptyUnit() : CPluginCore("Empty", nullptr, nullptr, 0) {}
  std::int32_t BuildParameters() override { return 0; }
  const ChannelConfig* const* GetChannelConfigurations() override { return kList; }
  void Process(const ChannelBuffers&) override {}
  void PrepareToPlay() override {}
  static constexpr ChannelConfig kStereo{10, 1, {2}, 1, {2}};
  static constexpr const ChannelConfig* kList[] = {&kStereo, nullptr};
};

void BM_FrameworkOverhead(benchmark::State& state) {
  CPluginHost host;
  EmptyUnit unit;
  unit.SetHost(&host);
  unit.SetChannelCounts(2, 2);
  unit.Initialize();
  unit.SetGainStageOn(true);
  std::vector<float> l(64), r(64);
  float* io[2] = {l.data(), r.data()};
  for (auto _ : state) {
    unit.CountParameterChange();
    unit.Render({0, 64, io, io});
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["share_of_64_frame_cycle"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCycleSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameworkOverhead);

class SilentEngine : public CMidiControllerState {
 public:
  explicit SilentEngine(CDspBase* host) : CMidiControllerState(host, 2, 0) {}
  void ResetVoices() override { m_alVoiceActive.fill(0); }
  void PrepareVoices() override {}
  void StartVoice(std::int32_t v, float, float, float, std::int32_t) override {
    m_alVoiceActive[v] = 1;
  }
  void ReleaseVoice(std::int32_t v, float) override { m_alVoiceActive[v] = 0; }
  void Render(float**, float** outputs) override { benchmark::DoNotOptimize(outputs); }
};

void BM_InstrumentDsp16Events(benchmark::State& state) {
  CInstrumentDsp dsp(0, 2, nullptr, 4096, 48000.0);
  dsp.SetVoiceEngine(new SilentEngine(&dsp));
  dsp.SetVoiceCount(16);
  dsp.SetPolyphony(16);
  dsp.SetMode(1);
  dsp.Reset();
  std::vector<float> l(64), r(64);
  float* outs[2] = {l.data(), r.data()};
  std::int32_t time = 0;
  for (auto _ : state) {
    for (int e = 0; e < 16; ++e)
      dsp.PostMidiEvent(e % 2 ? 0x80 : 0x90, static_cast<std::uint8_t>(60 + e / 2), 100, 0,
                        time + 1 + e * 4);
    dsp.Process({time, 64, nullptr, outs});
    time += 64;
  }
  state.counters["share_of_64_frame_cycle"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCycleSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InstrumentDsp16Events);

}  // namespace
}  // namespace pdx::plugins

BENCHMARK_MAIN();
