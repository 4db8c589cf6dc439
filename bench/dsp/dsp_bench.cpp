// The signal-processing modules per sample at 16, 64 and 512 frames and
// 48 kHz; the vector paths against their scalar references (band-cascade
// kernels at 4 and 8 bands, the four-voice filter, the four-band filter-bank
// render at 20 bands); units and engines against LV2 peers hosted in the
// same process; and the cost of silence after a loud second with
// flush-to-zero off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "../plugins/lv2_host.h"
#include "base/dsp_filter.h"
#include "core/plugin_host.h"
#include "dynamics/control_modules.h"
#include "effects/eq_engine.h"
#include "filters/dsp_biquad.h"
#include "filters/eq_bands.h"
#include "filters/vocoder_banks.h"
#include "korvath/dot_api.h"
#include "units/eq_units.h"
#include "units/fat_eq_unit.h"
#include "units/filterbank_unit.h"

namespace pdx::plugins {
namespace {

constexpr double kRate = 48000.0;

void FlushToZeroOff() {
#if defined(__SSE2__)
  _mm_setcsr(_mm_getcsr() & ~(0x8000u | 0x0040u));  // FTZ and DAZ off
#endif
}

struct Host : CDspBase {
  explicit Host(std::int32_t frames) : CDspBase(4096) {
    SetSampleRate(kRate);
    SetSliceSize(16);
    BeginBlock(frames, 0);
  }
};

std::vector<float> Noise(std::size_t n, float level = 0.5f) {
  std::vector<float> v(n);
  std::uint32_t s = 12345;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<std::int32_t>(s)) / 2147483648.0f * level;
  }
  return v;
}

void PerFrame(benchmark::State& state, std::int64_t frames) {
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(frames) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- modules ----

void BM_GenericFilter(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  CDspFilter f(&host);
  auto in = Noise(4096);
  std::vector<float> out(4096);
  f.SetResonance(0.5f);
  f.SetType(4);
  f.SetFrequency(0.5f);
  f.SetInput(0, in.data());
  f.SetOutput(0, out.data());
  for (auto _ : state) {
    f.Process();
    benchmark::DoNotOptimize(out.data());
  }
  PerFrame(state, n);
}
BENCHMARK(BM_GenericFilter)->Arg(16)->Arg(64)->Arg(512);

void BM_Biquad(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  CDspBiquad b(&host);
  auto in = Noise(4096);
  std::vector<float> out(4096);
  b.SetType(4);
  b.SetGainDb(6);
  b.SetInput(0, in.data());
  b.SetOutput(0, out.data());
  for (auto _ : state) {
    b.Process();
    benchmark::DoNotOptimize(out.data());
  }
  PerFrame(state, n);
}
BENCHMARK(BM_Biquad)->Arg(16)->Arg(64)->Arg(512);

template <typename Band>
void RunBand(benchmark::State& state, Band& band) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  auto l = Noise(static_cast<std::size_t>(n)), r = Noise(static_cast<std::size_t>(n));
  float* io[4] = {l.data(), r.data(), nullptr, nullptr};
  std::int32_t time = 1;
  for (auto _ : state) {
    band.ProcessBlock(ChannelBuffers{time, n, io, io});
    time += n;
    benchmark::DoNotOptimize(l.data());
  }
  PerFrame(state, n);
}

void BM_EqPeakBand(benchmark::State& state) {
  CEqPeakBand b;
  b.Init(2, 2);
  b.SetParameters(1000, 6, 1, 1, 48000);
  RunBand(state, b);
}
BENCHMARK(BM_EqPeakBand)->Arg(16)->Arg(64)->Arg(512);

void BM_EqHighCut4(benchmark::State& state) {
  CEqHighCut b;
  b.Init(2, 2);
  b.SetParameters(3000, 4, 10, 48000);
  RunBand(state, b);
}
BENCHMARK(BM_EqHighCut4)->Arg(16)->Arg(64)->Arg(512);

void BM_EqLowShelf2(benchmark::State& state) {
  CEqLowShelf2 b;
  b.Init(2, 2);
  b.SetParameters(150, 500, 6, 1, 48000);
  RunBand(state, b);
}
BENCHMARK(BM_EqLowShelf2)->Arg(16)->Arg(64)->Arg(512);

void BM_ControlledGain(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  CDspControlledGain g(&host);
  auto in = Noise(4096);
  std::vector<float> out(4096), gain(256, 0.5f);
  g.SetInput(0, in.data());
  g.SetOutput(0, out.data());
  g.SetControlInput(0, gain.data());
  for (auto _ : state) {
    g.Process();
    benchmark::DoNotOptimize(out.data());
  }
  PerFrame(state, n);
}
BENCHMARK(BM_ControlledGain)->Arg(16)->Arg(64)->Arg(512);

void BM_VocoderAnalysis20(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  CVocoderAnalysisBank a(&host);
  a.SetBands(20, 200, 5000, 0, 5, 50);
  auto in = Noise(4096);
  std::vector<std::vector<float>> outs(20, std::vector<float>(256));
  a.SetInput(0, in.data());
  for (int b = 0; b < 20; ++b) a.SetOutput(b, outs[static_cast<std::size_t>(b)].data());
  for (auto _ : state) {
    a.Process();
    benchmark::DoNotOptimize(outs[0].data());
  }
  PerFrame(state, n);
}
BENCHMARK(BM_VocoderAnalysis20)->Arg(16)->Arg(64)->Arg(512);

// The 20-band synthesis bank (the filter bank), by render path.
struct Bank {
  Host host;
  CVocoderSynthesisBank bank;
  std::vector<float> carrier, left, right, env;
  explicit Bank(std::int32_t n)
      : host(n), bank(&host), carrier(Noise(4096)), left(4096), right(4096), env(20 * 256, 0.7f) {
    bank.Prepare();
    bank.SetBands(20, 100, 8000, 1, 1, 1, 0.5f);
    bank.SetInput(0, carrier.data());
    bank.SetOutput(0, left.data());
    bank.SetOutput(1, right.data());
    for (int b = 0; b < 20; ++b) bank.SetControlInput(b, env.data() + 256 * b);
  }
};

void BM_FilterBank20_BandByBand(benchmark::State& state) {
  Bank b(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    b.bank.RenderBands();
    benchmark::DoNotOptimize(b.left.data());
  }
  PerFrame(state, state.range(0));
}
BENCHMARK(BM_FilterBank20_BandByBand)->Arg(16)->Arg(64)->Arg(512);

void BM_FilterBank20_FourBand(benchmark::State& state) {
  Bank b(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    b.bank.RenderVector(korvath::CDotAPI::ID());
    benchmark::DoNotOptimize(b.left.data());
  }
  PerFrame(state, state.range(0));
}
BENCHMARK(BM_FilterBank20_FourBand)->Arg(16)->Arg(64)->Arg(512);

// ---- four-voice filter ----

void RunGroup(benchmark::State& state, bool vector) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  std::vector<std::unique_ptr<CDspFilter>> f;
  auto in = Noise(4 * 4096);
  std::vector<float> out(4 * 4096);
  CDspFilter* group[4];
  for (int k = 0; k < 4; ++k) {
    f.push_back(std::make_unique<CDspFilter>(&host));
    f[static_cast<std::size_t>(k)]->SetResonanceCurve(1);
    f[static_cast<std::size_t>(k)]->SetResonance(0.4f);
    f[static_cast<std::size_t>(k)]->SetType(k);
    f[static_cast<std::size_t>(k)]->SetFrequency(0.3f + 0.1f * k);
    f[static_cast<std::size_t>(k)]->SetChannelSharing(3);
    f[static_cast<std::size_t>(k)]->SetInput(0, in.data());
    f[static_cast<std::size_t>(k)]->SetOutput(0, out.data());
    group[k] = f[static_cast<std::size_t>(k)].get();
  }
  korvath::CDotAPI::ForceScalar(!vector);
  for (auto _ : state) {
    group[0]->ProcessGroup(4, 0, group);
    benchmark::DoNotOptimize(out.data());
  }
  korvath::CDotAPI::ForceScalar(false);
  PerFrame(state, n);
}
void BM_FourVoiceFilter_Scalar(benchmark::State& s) { RunGroup(s, false); }
void BM_FourVoiceFilter_Vector(benchmark::State& s) { RunGroup(s, true); }
BENCHMARK(BM_FourVoiceFilter_Scalar)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_FourVoiceFilter_Vector)->Arg(16)->Arg(64)->Arg(512);

// ---- band-cascade kernels ----

std::unique_ptr<CEqEngine> MakeEngine(CDspBase& host, std::int32_t channels, std::int32_t bands,
                                      std::int32_t smoothing = 0) {
  auto e = std::make_unique<CEqEngine>(channels, bands, &host, smoothing, 0);
  e->Init();
  for (std::int32_t b = 0; b < bands; ++b) {
    e->SetBandType(-1, b, 4, 0);
    e->SetBandFrequency(-1, b, 80.0f * std::pow(1.9f, float(b)), 0);
    e->SetBandQ(-1, b, 1.2f, -3, 0);
    e->SetBandGain(-1, b, b % 2 ? 4.0f : -3.0f, 1);
  }
  return e;
}

void RunCascade(benchmark::State& state, std::int32_t bands, bool vector) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  auto e = MakeEngine(host, 1, bands);
  auto in = Noise(4096);
  std::vector<float> out(4096);
  e->SetInput(0, in.data());
  e->SetOutput(0, out.data());
  e->BuildSchedule();
  for (auto _ : state) {
    if (vector) {
      CEqEngine::ProcessBandRun(e.get(), 3, 0, 1, 0, bands, 0);
    } else {
      for (std::int32_t p = 0; p < bands; ++p) CEqEngine::ProcessMono1(e.get(), 0, p, 1, n, p > 0);
    }
    benchmark::DoNotOptimize(out.data());
  }
  PerFrame(state, n);
}
void BM_Cascade4_Scalar(benchmark::State& s) { RunCascade(s, 4, false); }
void BM_Cascade4_Vector(benchmark::State& s) { RunCascade(s, 4, true); }
void BM_Cascade8_Scalar(benchmark::State& s) { RunCascade(s, 8, false); }
void BM_Cascade8_Vector(benchmark::State& s) { RunCascade(s, 8, true); }
BENCHMARK(BM_Cascade4_Scalar)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Cascade4_Vector)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Cascade8_Scalar)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Cascade8_Vector)->Arg(16)->Arg(64)->Arg(512);

void BM_EqEngine8Stereo(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Host host(n);
  auto e = MakeEngine(host, 2, 8, 1);
  auto l = Noise(4096), r = Noise(4096);
  e->SetInput(0, l.data());
  e->SetInput(1, r.data());
  e->SetOutput(0, l.data());
  e->SetOutput(1, r.data());
  for (auto _ : state) {
    e->Process();
    benchmark::DoNotOptimize(l.data());
  }
  PerFrame(state, n);
}
BENCHMARK(BM_EqEngine8Stereo)->Arg(16)->Arg(64)->Arg(512);

// ---- units and LV2 peers ----

template <typename Unit>
void RunUnit(benchmark::State& state, const std::function<void(Unit&)>& setup) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  CPluginHost host;
  Unit u;
  u.SetHost(&host);
  u.SetSampleRate(48000);
  u.SetMaxFramesPerSlice(n);
  u.SetChannelCounts(2, 2);
  u.Initialize();
  setup(u);
  u.FlushParameterChanges();
  auto l = Noise(static_cast<std::size_t>(n)), r = Noise(static_cast<std::size_t>(n));
  float* io[2] = {l.data(), r.data()};
  std::int32_t time = 0;
  for (auto _ : state) {
    u.Render({time, n, io, io});
    time += n;
    benchmark::DoNotOptimize(l.data());
  }
  PerFrame(state, n);
}

void BM_ParametricEQUnit(benchmark::State& state) {
  RunUnit<units::CParametricEQUnit>(state, [](auto& u) { u.SetParameterValueFromHost(1, 6.0f); });
}
BENCHMARK(BM_ParametricEQUnit)->Arg(16)->Arg(64)->Arg(512);

void BM_FatEQUnit(benchmark::State& state) {
  RunUnit<units::CFatEQUnit>(state, [](auto& u) {
    for (std::int32_t i : {5, 10, 14, 19, 24}) u.SetParameterValueFromHost(i, 4.0f);
  });
}
BENCHMARK(BM_FatEQUnit)->Arg(16)->Arg(64)->Arg(512);

void BM_FilterbankUnit(benchmark::State& state) {
  RunUnit<units::CFilterbankUnit>(state, [](auto& u) { u.SetParameterValueFromHost(22, 20.0f); });
}
BENCHMARK(BM_FilterbankUnit)->Arg(16)->Arg(64)->Arg(512);

void RunPeer(benchmark::State& state, const char* uri) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  bench::Lv2Plugin peer(uri, kRate, frames);
  if (!peer.Loaded()) {
    state.SkipWithError("LV2 peer not installed (scripts/install-deps --bench)");
    return;
  }
  std::vector<std::vector<float>> ins(peer.AudioInputs(), Noise(frames)),
      outs(peer.AudioOutputs(), std::vector<float>(frames));
  std::vector<float*> pi, po;
  for (auto& v : ins) pi.push_back(v.data());
  for (auto& v : outs) po.push_back(v.data());
  peer.Connect(pi, po);
  for (auto _ : state) {
    peer.Run(frames);
    benchmark::DoNotOptimize(po.data());
  }
  state.counters["channels"] = static_cast<double>(peer.AudioOutputs());
  PerFrame(state, static_cast<std::int64_t>(frames));
}
void BM_Peer_SwhSingleParametric(benchmark::State& s) {
  RunPeer(s, "http://plugin.org.uk/swh-plugins/singlePara");
}
void BM_Peer_X42ParametricEQ(benchmark::State& s) { RunPeer(s, "http://gareus.org/oss/lv2/fil4#stereo"); }
void BM_Peer_Lsp8BandEqualiser(benchmark::State& s) {
  // (the installed release has no eight-band form; its sixteen-band one)
  RunPeer(s, "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo");
}
void BM_Peer_CalfVocoder(benchmark::State& s) { RunPeer(s, "http://calf.sourceforge.net/plugins/Vocoder"); }
BENCHMARK(BM_Peer_SwhSingleParametric)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Peer_X42ParametricEQ)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Peer_Lsp8BandEqualiser)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Peer_CalfVocoder)->Arg(16)->Arg(64)->Arg(512);

// ---- denormals: a loud second, then ten seconds of silence ----

template <typename Step>
void SilenceAfterSound(benchmark::State& state, Step step, const std::function<bool()>& subnormal) {
  FlushToZeroOff();
  const std::int32_t n = 64;
  auto loud = Noise(static_cast<std::size_t>(n), 0.9f);
  std::vector<float> quiet(static_cast<std::size_t>(n), 0.0f);
  for (int k = 0; k < 48000 / n; ++k) step(loud);
  for (int k = 0; k < 480000 / n; ++k) step(quiet);
  bool sub = subnormal();
  for (auto _ : state) {
    step(quiet);
    sub = sub || subnormal();
  }
  state.counters["subnormal_state"] = sub ? 1 : 0;
  PerFrame(state, n);
}

void BM_Silence_EqEngine8(benchmark::State& state) {
  Host host(64);
  auto e = MakeEngine(host, 1, 8);
  std::vector<float> out(64);
  e->SetOutput(0, out.data());
  auto step = [&](std::vector<float>& in) {
    e->SetInput(0, in.data());
    e->Process();
  };
  SilenceAfterSound(state, step, [&] {
    for (std::int32_t b = 0; b < 8; ++b) {
      const CEqBand* r = e->Record(0, b);
      for (double h : {r->history1[0], r->history2[0]})
        if (h != 0.0 && std::fabs(h) < 1.1754943508222875e-38) return true;
    }
    return false;
  });
}
BENCHMARK(BM_Silence_EqEngine8);

void BM_Sound_EqEngine8(benchmark::State& state) {
  FlushToZeroOff();
  Host host(64);
  auto e = MakeEngine(host, 1, 8);
  auto in = Noise(64, 0.9f);
  std::vector<float> out(64);
  e->SetInput(0, in.data());
  e->SetOutput(0, out.data());
  for (auto _ : state) e->Process();
  PerFrame(state, 64);
}
BENCHMARK(BM_Sound_EqEngine8);

void BM_Silence_FatEQBands(benchmark::State& state) {
  CEqPeakBand peak;
  CEqLowCut cut;
  CEqHighShelf2 shelf;
  peak.Init(1, 1);
  cut.Init(1, 1);
  shelf.Init(1, 1);
  peak.SetParameters(800, 9, 1, 2, 48000);
  cut.SetParameters(60, 6, 10, 48000);
  shelf.SetParameters(6000, 500, -9, 1, 48000);
  std::vector<float> out(64);
  std::int32_t time = 1;
  auto step = [&](std::vector<float>& in) {
    float* i[4] = {in.data(), nullptr, nullptr, nullptr};
    float* o[2] = {out.data(), nullptr};
    ChannelBuffers b{time, 64, i, o};
    peak.ProcessBlock(b);
    float* o2[4] = {out.data(), nullptr, nullptr, nullptr};
    ChannelBuffers c{time, 64, o2, o};
    cut.ProcessBlock(c);
    shelf.ProcessBlock(c);
    time += 64;
  };
  SilenceAfterSound(state, step, [&] {
    for (float v : out)
      if (v != 0.0f && std::fabs(v) < 1.17549435e-38f) return true;
    return false;
  });
}
BENCHMARK(BM_Silence_FatEQBands);

}  // namespace
}  // namespace pdx::plugins

BENCHMARK_MAIN();
