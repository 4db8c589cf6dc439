#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/dsp_filter.h"

namespace pdx::plugins {
namespace {

struct Host : CDspBase {
  explicit Host(double rate, std::int32_t slice = 16) : CDspBase(4096) {
    SetSampleRate(rate);
    SetSliceSize(slice);
  }
};

TEST(DspFilter, CutOffTableSpansTwentyHertzToTwentyKilohertzOrTheRateLimit) {
  Host host(44100.0);
  CDspFilter f(&host, true);
  const double pi = 3.14159265358979323846;
  EXPECT_FLOAT_EQ(f.Table()[0], static_cast<float>(2 * std::sin(pi * 20 / 44100.0)));
  EXPECT_FLOAT_EQ(f.Table()[127], static_cast<float>(2 * std::sin(pi * 19845 / 44100.0)));
  EXPECT_EQ(f.Table()[128], f.Table()[127]);
}

TEST(DspFilter, TablesAreSharedPerRateAndFollowARateChangeOnPrepare) {
  Host h44(44100.0), h48(48000.0);
  {
    auto* a = new CDspFilter(&h44);
    CDspFilter b(&h48);
    EXPECT_NE(a->Table(), b.Table());
    EXPECT_EQ(CDspFilter::SharedTableRate(), 44100.0f);
    delete a;
    EXPECT_EQ(CDspFilter::SharedTableRate(), 44100.0f);  // kept while a filter lives
    // The host's rate changes: the filter's table follows it on Prepare.
    h48.SetSampleRate(96000.0);
    b.Prepare();
    CDspFilter ref(&h48, true);
    for (int i = 0; i < CDspFilter::kTableSize; ++i) EXPECT_EQ(b.Table()[i], ref.Table()[i]);
  }
  EXPECT_EQ(CDspFilter::SharedTableRate(), 0.0f);
}

TEST(DspFilter, TypesSetTheirDampingAndMix) {
  Host host(44100.0);
  CDspFilter f(&host);
  f.SetResonance(0.5f);
  f.SetType(6);
  EXPECT_FLOAT_EQ(f.Damping(), 2.0f);
  f.SetType(10);
  EXPECT_FLOAT_EQ(f.Damping(), 1.41f);
  f.SetType(3);
  EXPECT_FLOAT_EQ(f.Damping(), 0.5f);
}

TEST(DspFilter, TypeThirteenPassesTheInputAndOutputNeedsAConnection) {
  Host host(44100.0);
  CDspFilter f(&host);
  f.SetType(13);
  std::vector<float> in(40), out(40, 5.0f);
  for (int i = 0; i < 40; ++i) in[i] = std::sin(0.3f * i);
  f.SetInput(0, in.data());
  host.BeginBlock(40, 0);
  f.Process();  // no output connected: nothing happens
  EXPECT_EQ(out[0], 5.0f);
  f.SetOutput(0, out.data());
  f.Process();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(out[i], in[i] + 1e-10f);
}

TEST(DspFilter, LowPassPassesLowsAndStopsHighs) {
  Host host(44100.0);
  CDspFilter f(&host);
  f.SetResonance(0.7f);
  f.SetResonanceCurve(1);  // damping = resonance
  f.SetType(0);
  f.SetFrequency(std::log10(1000.0f / 20.0f) / 3.0f);  // 1 kHz
  auto rms = [&](float hz) {
    f.Reset();
    std::vector<float> in(4096), out(4096);
    for (int i = 0; i < 4096; ++i) in[i] = std::sin(2 * 3.14159265f * hz * i / 44100.0f);
    f.SetInput(0, in.data());
    f.SetOutput(0, out.data());
    host.BeginBlock(4096, 0);
    f.Process();
    double s = 0;
    for (int i = 2048; i < 4096; ++i) s += double(out[i]) * out[i];
    return std::sqrt(s / 2048 * 2);
  };
  EXPECT_NEAR(rms(100), 1.0, 0.05);
  EXPECT_LT(rms(10000), 0.05);
}

TEST(DspFilter, RingingFollowsResetAndTrigger) {
  Host host(44100.0);
  CDspFilter f(&host);
  f.Reset();
  EXPECT_FALSE(f.IsRinging());
  f.Trigger();
  EXPECT_TRUE(f.IsRinging());
  f.SetActive(0);
  EXPECT_FALSE(f.IsRinging());
}

TEST(DspFilter, GainModulationRampsAcrossEachSliceFromItsFirstValue) {
  Host host(44100.0, 4);
  CDspFilter f(&host);
  f.SetType(13);
  std::vector<float> in(8, 1.0f), out(8), gain = {1.0f, 3.0f};
  f.SetInput(0, in.data());
  f.SetOutput(0, out.data());
  f.SetControlInput(2, gain.data());
  host.BeginBlock(8, 0);
  f.Process();
  // First block: starts at gain + modulation[0] = 2, holds in slice 0,
  // then moves to 4 over slice 1.
  EXPECT_NEAR(out[3], 2.0f, 1e-6);
  EXPECT_NEAR(out[4], 2.5f, 1e-6);
  EXPECT_NEAR(out[7], 4.0f, 1e-6);
}

TEST(DspFilter, InterleavedMatchesOneFilterPerChannel) {
  Host host(48000.0);
  CDspFilter a(&host), b(&host), ra(&host), rb(&host);
  for (CDspFilter* f : {&a, &b, &ra, &rb}) {
    f->SetResonance(0.3f);
    f->SetType(4);
    f->SetFrequency(0.4f);
  }
  b.SetFrequency(0.6f);
  rb.SetFrequency(0.6f);
  std::vector<float> inter(64 * 2), out(64 * 2), left(64), right(64), ol(64), orr(64);
  for (int i = 0; i < 64; ++i) {
    left[i] = inter[2 * i] = std::sin(0.1f * i);
    right[i] = inter[2 * i + 1] = std::cos(0.37f * i);
  }
  a.SetChannelSharing(3);
  b.SetChannelSharing(3);
  for (CDspFilter* f : {&a, &b}) {
    f->SetInput(0, inter.data());
    f->SetOutput(0, out.data());
  }
  ra.SetInput(0, left.data());
  ra.SetOutput(0, ol.data());
  rb.SetInput(0, right.data());
  rb.SetOutput(0, orr.data());
  host.BeginBlock(64, 0);
  CDspModule* group[2] = {&a, &b};
  a.ProcessInterleaved(2, 2, group);
  ra.Process();
  rb.Process();
  for (int i = 0; i < 64; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], ol[i]);
    EXPECT_FLOAT_EQ(out[2 * i + 1], orr[i]);
  }
}

}  // namespace
}  // namespace pdx::plugins
