#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/vocoder_banks.h"
#include "korvath/dot_api.h"

namespace pdx::plugins {
namespace {

struct Host : CDspBase {
  explicit Host(double rate = 44100.0, std::int32_t slice = 16) : CDspBase(1024) {
    SetSampleRate(rate);
    SetSliceSize(slice);
  }
};

TEST(VocoderBanks, BandPlacementAndQualityFit) {
  const float r = std::pow(5000.0f / 200.0f, 1.0f / 20.0f);
  EXPECT_NEAR(r, 1.17462f, 1e-5);
  EXPECT_NEAR(VocoderBandQ(r), 9.3861f, 1e-3);
  EXPECT_NEAR(1.0f - 0.5f / VocoderBandQ(r), 0.94673f, 1e-5);
  EXPECT_NEAR(200.0f * std::sqrt(r), 216.76f, 0.01f);
  // Wide bands: the root's argument is negative and taken as 0.
  const float wide = std::pow(1000.0f, 1.0f / 5.0f);
  EXPECT_NEAR(VocoderBandQ(wide), 0.75700f, 1e-4);
  Host host;
  CVocoderAnalysisBank bank(&host);
  bank.SetBands(20, 200, 5000, 0, 5, 50);
  EXPECT_EQ(bank.CentreHz(0), 216);
  EXPECT_EQ(bank.BandCount(), 20);
}

TEST(VocoderBanks, SynthesisPansSpreadAndReflect) {
  Host host;
  CVocoderSynthesisBank bank(&host);
  bank.Prepare();
  struct Case {
    float bands, spread;
    std::vector<float> pans;
  };
  const std::vector<Case> cases = {{4, 1, {0, 1 / 3.0f, 2 / 3.0f, 1}},
                                   {5, 1, {0, 0.25f, 0.5f, 0.75f, 1}},
                                   {5, 2, {0.5f, 0, 0.5f, 1, 0.5f}}};
  for (const Case& c : cases) {
    bank.SetBands(c.bands, 200, 5000, 1, 1, c.spread, 0.5f);
    for (std::size_t i = 0; i < c.pans.size(); ++i)
      EXPECT_NEAR(bank.Pan(std::int32_t(i)), c.pans[i], 1e-6) << c.bands << " " << c.spread << " " << i;
  }
}

TEST(VocoderBanks, AnalysisFollowsTheBandLevelAndFreezeHoldsIt) {
  Host host;
  CVocoderAnalysisBank bank(&host);
  bank.SetBands(20, 200, 5000, 0, 1, 20);
  std::vector<std::vector<float>> outs(20, std::vector<float>(64));
  for (int b = 0; b < 20; ++b) bank.SetOutput(b, outs[b].data());
  std::vector<float> in(1024);
  const float f = static_cast<float>(bank.CentreHz(10));
  for (int i = 0; i < 1024; ++i) in[i] = std::sin(2 * 3.14159265f * f * i / 44100.0f);
  bank.SetInput(0, in.data());
  host.BeginBlock(1024, 0);
  for (int k = 0; k < 4; ++k) bank.Process();
  EXPECT_GT(outs[10][63], 0.3f);
  EXPECT_LT(outs[0][63], 0.05f);
  const float held = outs[10][63];
  bank.SetBands(20, 200, 5000, 1, 1, 20);
  std::fill(in.begin(), in.end(), 0.0f);
  bank.Process();
  EXPECT_EQ(outs[10][63], held);
}

TEST(VocoderBanks, VectorAndScalarSynthesisAgreeOnOneState) {
  Host host(48000.0, 16);
  CVocoderSynthesisBank bank(&host);
  bank.Prepare();
  bank.SetBands(20, 100, 8000, 1, 1, 1, 0.5f);
  std::vector<float> carrier(512), left(512), right(512), env(32 * 20), dry(512, 0.01f);
  std::vector<float> refL, refR;
  bank.SetOutput(0, left.data());
  bank.SetOutput(1, right.data());
  bank.SetInput(0, carrier.data());
  bank.SetInput(1, dry.data());
  for (int b = 0; b < 20; ++b) bank.SetControlInput(b, env.data() + 32 * b);
  for (int b = 0; b < 20 * 32; ++b) env[b] = 0.5f + 0.4f * std::sin(0.1f * b);
  host.BeginBlock(500, 0);
  // The same blocks twice from a reset, alternating the kinds inside each
  // run: the two runs must agree bit for bit.
  for (int pass = 0; pass < 2; ++pass) {
    bank.Reset();
    std::vector<float> gotL, gotR;
    for (int block = 0; block < 4; ++block) {
      for (int i = 0; i < 512; ++i) carrier[i] = std::sin(0.37f * (i + 512 * block)) * 0.8f;
      bank.SetSaturate(block % 2);
      ProcessSynthesisBankVector(bank, (block + pass) % 2 == 0 ? 0 : korvath::CDotAPI::ID());
      gotL.insert(gotL.end(), left.begin(), left.begin() + 500);
      gotR.insert(gotR.end(), right.begin(), right.begin() + 500);
    }
    if (pass == 0) {
      refL = gotL;
      refR = gotR;
    } else {
      EXPECT_EQ(gotL, refL);
      EXPECT_EQ(gotR, refR);
    }
  }
  float energy = 0;
  for (float v : refL) energy += v * v;
  EXPECT_GT(energy, 0.1f);
}

// The four-band render against the band-by-band render of the same bank.
TEST(VocoderBanks, FourBandRenderMatchesTheBandByBandRender) {
  Host host(44100.0, 16);
  for (bool saturate : {false, true}) {
    CVocoderFilterBank a(&host), b(&host);
    std::vector<float> carrierA(512), carrierB(512), la(512), ra(512), lb(512), rb(512);
    std::vector<float> env(32 * 20), dry(512, 0.0f);
    for (int i = 0; i < 20 * 32; ++i) env[i] = saturate ? 40.0f : 0.8f;
    for (CVocoderFilterBank* bank : {&a, &b}) {
      bank->Prepare();
      bank->SetBands(5, 200, 5000, 1, 1, 1, 0.5f);
      bank->SetSaturate(saturate);
      bank->SetBandEnabled(7, 1);  // beyond the band count: not rendered
      for (int k = 0; k < 20; ++k) bank->SetControlInput(k, env.data() + 32 * k);
      bank->SetInput(1, dry.data());
      bank->SetInput(2, dry.data());
    }
    a.SetInput(0, carrierA.data());
    b.SetInput(0, carrierB.data());
    a.SetOutput(0, la.data());
    a.SetOutput(1, ra.data());
    b.SetOutput(0, lb.data());
    b.SetOutput(1, rb.data());
    host.BeginBlock(512, 0);
    for (int block = 0; block < 3; ++block) {
      for (int i = 0; i < 512; ++i) carrierA[i] = carrierB[i] = std::sin(0.21f * float(i + 512 * block)) * 0.6f;
      a.RenderVector(3);
      b.RenderBands();
      for (int i = 0; i < 512; ++i) {
        ASSERT_NEAR(la[i], lb[i], 1e-4f + 1e-4f * std::fabs(lb[i])) << i;
        ASSERT_NEAR(ra[i], rb[i], 1e-4f + 1e-4f * std::fabs(rb[i])) << i;
      }
    }
    // Pans: band 0 left only, band 4 right only.
    EXPECT_EQ(a.Pan(0), 0.0f);
    EXPECT_EQ(a.Pan(4), 1.0f);
  }
}

TEST(VocoderBanks, UnvoicedNoiseReplacesHissAndPassesVowels) {
  Host host;
  CVocoderUnvoicedNoise noise(&host);
  noise.Prepare();
  noise.SetMode(0);
  noise.SetSensitivity(10);
  noise.SetLevel(50);
  std::vector<float> in(1024), o0(1024), o1(1024);
  noise.SetInput(0, in.data());
  noise.SetOutput(0, o0.data());
  noise.SetOutput(1, o1.data());
  host.BeginBlock(1024, 0);
  auto run = [&](auto source) {
    for (int k = 0; k < 8; ++k) {
      for (int i = 0; i < 1024; ++i) {
        in[i] = source(i);
        o0[i] = o1[i] = 0.5f * std::sin(0.05f * i);
      }
      noise.Process();
    }
  };
  run([](int i) { return 0.8f * std::sin(2 * 3.14159265f * 200 * i / 44100.0f); });
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(o0[i], 0.5f * std::sin(0.05f * i));
  std::uint32_t seed = 1;
  float previous = 0;
  run([&](int) {  // hiss: differenced white noise, its energy in the highs
    seed = seed * 69069u + 1u;
    const float white = (static_cast<std::int32_t>(seed) / 2147483648.0f) * 0.5f;
    const float hiss = white - previous;
    previous = white;
    return hiss;
  });
  int changed = 0;
  for (int i = 0; i < 1024; ++i) changed += o0[i] != 0.5f * std::sin(0.05f * i);
  EXPECT_GT(changed, 900);
  // An external decision of "voiced" everywhere keeps the outputs.
  std::vector<float> decision(64, 1.0f);
  noise.SetInput(1, decision.data());
  run([](int) { return 0.0f; });
  EXPECT_EQ(o0[5], 0.5f * std::sin(0.05f * 5));
  noise.SetInput(1, nullptr);  // disconnected: back to its own detector
}

TEST(VocoderBanks, CrossfadeModes) {
  Host host(44100.0, 4);
  CDspCrossfade x(&host);
  std::vector<float> a(8, 1.0f), b(8, 3.0f), out(8), zero(8, 0.0f), one(8, 1.0f);
  x.SetInput(0, a.data());
  x.SetInput(1, b.data());
  x.SetOutput(0, out.data());
  host.BeginBlock(8, 0);
  x.SetMode(2);
  x.SetControlInput(0, zero.data());
  x.Process();
  EXPECT_EQ(out[7], 1.0f);
  x.SetControlInput(0, one.data());
  x.Process();
  EXPECT_EQ(out[7], 3.0f);
  std::vector<float> half = {0.5f, 0.25f};
  x.SetMode(1);
  x.SetControlInput(0, half.data());
  x.Process();
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[5], 1.5f);
}

}  // namespace
}  // namespace pdx::plugins

namespace pdx::plugins {
namespace {

TEST(VocoderBanks, EmptyOrReversedRangesStillGiveFiniteBands) {
  Host host;
  CVocoderAnalysisBank a(&host);
  CVocoderSynthesisBank s(&host);
  s.Prepare();
  const float nan = std::nanf("");
  for (auto [lo, hi] : {std::pair{0.0f, 0.0f}, {5000.0f, 200.0f}, {nan, 1000.0f}, {-5.0f, nan}}) {
    a.SetBands(20, lo, hi, 0, 5, 50);
    s.SetBands(20, lo, hi, 1, 1, 1, 0.5f);
    s.SetBands(nan, lo, hi, 0, 1, 1, 0.5f);
    EXPECT_GE(a.CentreHz(0), 1);
    for (int b = 0; b < 20; ++b) EXPECT_TRUE(std::isfinite(s.Pan(b)));
  }
}

}  // namespace
}  // namespace pdx::plugins
