#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "effects/eq_engine.h"
#include "korvath/dot_api.h"

namespace pdx::plugins {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Host : CDspBase {
  explicit Host(double rate = 44100.0) : CDspBase(4096) { SetSampleRate(rate); }
};

struct ScalarOnly {
  ScalarOnly() { korvath::CDotAPI::ForceScalar(true); }
  ~ScalarOnly() { korvath::CDotAPI::ForceScalar(false); }
};

std::vector<float> Signal(std::size_t n, float seed) {
  std::vector<float> v(n);
  std::uint32_t s = static_cast<std::uint32_t>(seed * 1000.0f) + 1u;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<std::int32_t>(s)) / 2147483648.0f * 0.5f;
  }
  return v;
}

// An engine with a mix of band designs, set up as owners do.
std::unique_ptr<CEqEngine> MakeEngine(Host& host, std::int32_t channels, std::int32_t bands,
                                      std::int32_t smoothing, std::int32_t perChannel) {
  auto e = std::make_unique<CEqEngine>(channels, bands, &host, smoothing, perChannel);
  e->Init();
  const std::int32_t types[] = {4, 8, 6, 0, 2, 4, 12, 9, 10, 7, 5, 1};
  for (std::int32_t b = 0; b < bands; ++b) {
    e->SetBandOn(-1, b, 1, 0);
    e->SetBandType(-1, b, types[b % 12], 1);
    e->SetBandFrequency(-1, b, 60.0f * std::pow(1.7f, float(b)), 1);
    e->SetBandQ(-1, b, 0.8f + 0.1f * float(b), -3.0f, 1);
    e->SetBandGain(-1, b, b % 2 ? 6.0f : -4.5f, 1);
  }
  return e;
}

TEST(EqEngineKernels, VectorRunsEqualSingleBandPassesBitForBit) {
  Host host;
  for (std::int32_t channels : {1, 2, 3}) {
    for (std::int32_t bands : {1, 2, 3, 4, 5, 8, 9}) {
      auto vec = MakeEngine(host, channels, bands, 0, 0);
      auto ref = MakeEngine(host, channels, bands, 0, 0);
      const std::int32_t frames = 67;
      host.BeginBlock(frames, 0);
      std::vector<std::vector<float>> in(channels), outV(channels), outR(channels);
      for (std::int32_t c = 0; c < channels; ++c) {
        in[c] = Signal(frames, float(c + 1));
        outV[c].assign(frames, 0.0f);
        outR[c].assign(frames, 0.0f);
        vec->SetInput(c, in[c].data());
        vec->SetOutput(c, outV[c].data());
        ref->SetInput(c, in[c].data());
        ref->SetOutput(c, outR[c].data());
      }
      for (int block = 0; block < 3; ++block) {
        vec->BuildSchedule();
        ref->BuildSchedule();
        EXPECT_EQ(CEqEngine::ProcessBandRun(vec.get(), 3, 0, channels, 0, bands, 0), bands);
        for (std::int32_t c = 0; c < channels; ++c)
          for (std::int32_t p = 0; p < bands; ++p)
            CEqEngine::ProcessMono1(ref.get(), c, p, 1, frames, p > 0 ? 1 : 0);
        for (std::int32_t c = 0; c < channels; ++c)
          ASSERT_EQ(outV[c], outR[c]) << channels << " channels, " << bands << " bands";
      }
    }
  }
}

TEST(EqEngineKernels, ShortBlocksAreLeftToTheScalarPath) {
  Host host;
  auto e = MakeEngine(host, 1, 4, 0, 0);
  std::vector<float> in(16, 0.5f), out(16, 7.0f);
  e->SetInput(0, in.data());
  e->SetOutput(0, out.data());
  e->BuildSchedule();
  host.BeginBlock(15, 0);
  EXPECT_EQ(CEqEngine::ProcessBandRun(e.get(), 3, 0, 1, 0, 4, 0), 0);
  EXPECT_EQ(out[0], 7.0f);
  host.BeginBlock(16, 0);
  EXPECT_EQ(CEqEngine::ProcessBandRun(e.get(), 3, 0, 1, 0, 4, 0), 4);
  EXPECT_NE(out[0], 7.0f);
}

TEST(EqEngineKernels, AChangingBandInsideAGroupPassesWithTheGuardAndKeepsItsState) {
  Host host;
  auto e = MakeEngine(host, 1, 4, 0, 0);
  std::vector<float> in = Signal(64, 3), out(64), ref(64);
  host.BeginBlock(64, 0);
  e->SetInput(0, in.data());
  e->SetOutput(0, out.data());
  e->BuildSchedule();
  CEqBand* changing = e->Scheduled(1, 0);
  changing->state = 4;
  changing->history1[0] = 0.25;
  CEqEngine::ProcessBandRun(e.get(), 3, 0, 1, 0, 4, 0);
  EXPECT_EQ(changing->history1[0], 0.25);
  // The same with the band replaced by a guard-only pass.
  auto r = MakeEngine(host, 1, 4, 0, 0);
  r->SetInput(0, in.data());
  r->SetOutput(0, ref.data());
  r->BuildSchedule();
  CEqEngine::ProcessMono1(r.get(), 0, 0, 1, 64, 0);
  for (float& v : ref) v = v + 1e-10f;
  CEqEngine::ProcessMono1(r.get(), 0, 2, 1, 64, 1);
  CEqEngine::ProcessMono1(r.get(), 0, 3, 1, 64, 1);
  EXPECT_EQ(out, ref);
}

// Both kinds alternating block by block on one engine give what the
// scalar path alone gives, with and without smoothing, linked or not.
TEST(EqEngine, VectorAndScalarKindsAlternateOnOneStateWithTheSameResult) {
  Host host(48000.0);
  for (std::int32_t smoothing : {0, 1}) {
    for (std::int32_t perChannel : {0, 1}) {
      auto alt = MakeEngine(host, 2, 8, smoothing, perChannel);
      auto ref = MakeEngine(host, 2, 8, smoothing, perChannel);
      std::vector<float> l, r, al(256), ar(256), rl(256), rr(256);
      for (int block = 0; block < 6; ++block) {
        l = Signal(256, float(block) + 0.5f);
        r = Signal(256, float(block) + 9.5f);
        host.BeginBlock(block == 4 ? 12 : 256, 0);
        if (block == 2) {
          alt->SetBandGain(-1, 3, 9.0f, 1);
          ref->SetBandGain(-1, 3, 9.0f, 1);
        }
        for (CEqEngine* e : {alt.get(), ref.get()}) {
          e->SetInput(0, l.data());
          e->SetInput(1, r.data());
        }
        alt->SetOutput(0, al.data());
        alt->SetOutput(1, ar.data());
        ref->SetOutput(0, rl.data());
        ref->SetOutput(1, rr.data());
        korvath::CDotAPI::ForceScalar(block % 2 == 1);
        alt->Process();
        korvath::CDotAPI::ForceScalar(true);
        ref->Process();
        korvath::CDotAPI::ForceScalar(false);
        ASSERT_EQ(al, rl) << smoothing << perChannel << " block " << block;
        ASSERT_EQ(ar, rr) << smoothing << perChannel << " block " << block;
      }
    }
  }
}

// |H| of a designed band at f.
double BandGainDb(const CEqBand& r, double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs), z2 = z1 * z1;
  const std::complex<double> h = r.g + (r.b0 + r.b1 * z1 + r.b2 * z2) / (1.0 + r.a1 * z1 + r.a2 * z2);
  return 20 * std::log10(std::abs(h));
}

TEST(EqEngine, EveryBandTypeDesignsItsResponse) {
  Host host(44100.0);
  CEqEngine e(1, 15, &host, 0, 0);
  e.Init();
  for (std::int32_t t = 0; t <= 14; ++t) {
    e.SetBandType(-1, t, t, 0);
    e.SetBandFrequency(-1, t, 1000.0f, 0);
    e.SetBandQ(-1, t, 0.7071f, -3.0f, 0);
    e.SetBandGain(-1, t, 12.0f, 1);
  }
  auto at = [&](std::int32_t t, double f) { return BandGainDb(*e.Record(0, t), f, 44100.0); };
  struct Case {
    std::int32_t type;
    double f, db, tol;
  };
  const Case cases[] = {
      {0, 1, 0, 0.01},      {0, 1000, -3, 0.05},   {2, 22000, 0, 0.1},   {2, 1000, -3, 0.05},
      {1, 1000, 0, 0.01},   {3, 1000, 20 * std::log10(std::pow(10.0, 0.6) - 1), 0.05},
      {4, 1000, 12, 0.01},  {4, 20, 0, 0.1},      {5, 20000, 12, 0.3},  {5, 20, 0, 0.05},
      {6, 20000, 12, 0.2},  {6, 20, 0, 0.01},      {7, 5, 12, 0.05},     {7, 20000, 0, 0.1},
      {8, 5, 12, 0.05},     {8, 20000, 0, 0.05},   {9, 1, 0, 0.01},      {9, 1000, -3, 0.05},
      {10, 22000, 0, 0.1},  {10, 1000, -3, 0.05},  {11, 300, 0, 1e-6},   {11, 9000, 0, 1e-6},
      {12, 300, 0, 1e-6},   {12, 5000, 0, 1e-6},   {13, 1, -200, 1e9},   {14, 20000, 12, 0.2},
  };
  for (const Case& c : cases) EXPECT_NEAR(at(c.type, c.f), c.db, c.tol) << "type " << c.type << " at " << c.f;
  // Type 13 peaks at its frequency and falls away on both sides.
  EXPECT_GT(at(13, 1000), at(13, 100));
  EXPECT_GT(at(13, 1000), at(13, 10000));
  // Type 14 has the magnitude of type 6 everywhere.
  for (double f : {100.0, 1000.0, 7000.0}) EXPECT_NEAR(at(14, f), at(6, f), 1e-9);
  // Other type numbers are silent.
  e.SetBandType(-1, 0, 15, 1);
  EXPECT_EQ(e.Record(0, 0)->b0, 0);
  EXPECT_EQ(e.Record(0, 0)->g, 0);
}

TEST(EqEngine, BellCutIsTheInverseOfTheBoost) {
  Host host;
  CEqEngine e(1, 2, &host, 0, 0);
  e.Init();
  for (std::int32_t b : {0, 1}) {
    e.SetBandType(-1, b, 4, 0);
    e.SetBandFrequency(-1, b, 2500, 0);
    e.SetBandQ(-1, b, 1.5f, -3, 0);
  }
  e.SetBandGain(-1, 0, 7.5f, 1);
  e.SetBandGain(-1, 1, -7.5f, 1);
  for (double f : {100.0, 2500.0, 9000.0})
    EXPECT_NEAR(BandGainDb(*e.Record(0, 0), f, 44100) + BandGainDb(*e.Record(0, 1), f, 44100), 0, 1e-9);
}

TEST(EqEngine, NeutralBandsFadeOutAndTheEngineThenCopies) {
  Host host;
  CEqEngine e(1, 1, &host, 1, 0);
  e.Init();
  e.SetBandType(-1, 0, 4, 1);
  e.SetBandGain(-1, 0, 6, 1);
  std::vector<float> in = Signal(128, 1), out(128);
  e.SetInput(0, in.data());
  e.SetOutput(0, out.data());
  host.BeginBlock(128, 0);
  e.Process();
  e.Process();
  EXPECT_EQ(e.Record(0, 0)->state, 0);
  e.SetBandGain(-1, 0, 0.0005f, 1);  // stored as 0: neutral
  EXPECT_EQ(e.Record(0, 0)->gainDb, 0.0);
  EXPECT_EQ(e.Record(0, 0)->state, 4);
  e.Process();  // fades out over this block
  EXPECT_EQ(e.Record(0, 0)->state, 5);
  e.Process();
  EXPECT_EQ(out, in);
  EXPECT_EQ(e.AnyBand(), 0);
  e.SetBandGainFactor(-1, 0, 1.0005f, 1);
  EXPECT_EQ(e.Record(0, 0)->gainFactor, 1.0);
}

TEST(EqEngine, SwitchingOffAndOnBeforeTheNextBlockStaysSteady) {
  Host host;
  CEqEngine e(1, 1, &host, 1, 0);
  e.Init();
  e.SetBandType(-1, 0, 4, 1);
  e.SetBandGain(-1, 0, 6, 1);
  std::vector<float> in = Signal(64, 1), out(64);
  e.SetInput(0, in.data());
  e.SetOutput(0, out.data());
  host.BeginBlock(64, 0);
  e.Process();
  e.SetBandOn(-1, 0, 0, 0);
  e.SetBandOn(-1, 0, 1, 0);
  EXPECT_EQ(e.Record(0, 0)->state, 0);
}

TEST(EqEngine, ShelfSlopeIsLimitedByTheGain) {
  Host host;
  CEqEngine e(1, 4, &host, 0, 0);
  e.Init();
  for (std::int32_t b = 0; b < 4; ++b) {
    e.SetBandType(-1, b, 6, 0);
    e.SetBandFrequency(-1, b, 3000, 0);
  }
  e.SetBandQ(-1, 0, 5, 0, 0);
  e.SetBandGain(-1, 0, 24, 1);
  e.SetBandQ(-1, 1, 4.56f - 0.12f * 24, 0, 0);
  e.SetBandGain(-1, 1, 24, 1);
  e.SetBandQ(-1, 2, 5, 0, 0);
  e.SetBandGain(-1, 2, -10, 1);
  e.SetBandQ(-1, 3, 6.2f - 0.2f * 10, 0, 0);
  e.SetBandGain(-1, 3, -10, 1);
  EXPECT_NEAR(e.Record(0, 0)->b0, e.Record(0, 1)->b0, 1e-6);
  EXPECT_NEAR(e.Record(0, 2)->a1, e.Record(0, 3)->a1, 1e-6);
}

TEST(EqEngine, ChannelAddressingOfLinkedAndPerChannelEngines) {
  Host host;
  CEqEngine per(2, 2, &host, 0, 1), linked(2, 2, &host, 0, 0);
  per.Init();
  linked.Init();
  per.SetBandFrequency(-1, 1, 500, 1);
  EXPECT_EQ(per.Record(0, 1)->frequency, 500);
  EXPECT_EQ(per.Record(1, 1)->frequency, 500);
  per.SetBandFrequency(1, 1, 700, 1);
  EXPECT_EQ(per.Record(0, 1)->frequency, 500);
  EXPECT_EQ(per.Record(1, 1)->frequency, 700);
  per.SetBandFrequency(5, 1, 900, 1);  // no such channel
  per.SetBandFrequency(0, 2, 900, 1);  // no such band
  EXPECT_EQ(per.Record(0, 1)->frequency, 500);
  linked.SetBandFrequency(1, 0, 800, 1);  // the channel is not looked at
  EXPECT_EQ(linked.Record(0, 0)->frequency, 800);
  EXPECT_EQ(linked.Slots(), 4);
}

TEST(EqEngine, HighFrequenciesAtLowRatesStayStable) {
  Host host(22050.0);
  CEqEngine e(1, 15, &host, 0, 0);
  e.Init();
  for (std::int32_t t = 0; t <= 14; ++t) {
    e.SetBandType(-1, t, t, 0);
    e.SetBandQ(-1, t, 2.5f, -3, 0);
    e.SetBandGain(-1, t, -30, 0);
    e.SetBandFrequency(-1, t, 20000, 1);
  }
  std::vector<float> in = Signal(2048, 2), out(2048);
  e.SetInput(0, in.data());
  e.SetOutput(0, out.data());
  host.BeginBlock(2048, 0);
  for (int k = 0; k < 8; ++k) e.Process();
  for (float v : out) {
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_LT(std::fabs(v), 100.0f);
  }
}

}  // namespace
}  // namespace pdx::plugins
