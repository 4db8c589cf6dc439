#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dynamics/control_modules.h"

namespace pdx::plugins {
namespace {

struct Host : CDspBase {
  explicit Host(std::int32_t slice = 16) : CDspBase(4096) {
    SetSampleRate(44100.0);
    SetSliceSize(slice);
  }
};

TEST(BreakpointMap, InterpolatesBetweenEvenBreakpointsAndHoldsTheEnds) {
  Host host;
  CDspBreakpointMap map(&host, 2, 4);  // positions 0, 0.25, 0.5, 0.75
  for (int b = 0; b < 4; ++b) {
    map.SetValue(0, b, float(b * 10));
    map.SetValue(1, b, float(-b));
  }
  map.SetValue(2, 0, 99);  // no third output: ignored
  std::vector<float> in = {0.6f, -1.0f, 0.75f, 2.0f}, o0(4), o1(4);
  float* outs[2] = {o0.data(), o1.data()};
  map.ProcessRange(in.data(), outs, 4);
  EXPECT_NEAR(o0[0], 24.0f, 1e-4);
  EXPECT_NEAR(o1[0], -2.4f, 1e-5);
  EXPECT_EQ(o0[1], 0.0f);
  EXPECT_EQ(o0[2], 30.0f);
  EXPECT_EQ(o0[3], 30.0f);
}

TEST(LevelFollower, CeilingLimitsAndSilenceDecays) {
  Host host;
  CDspLevelFollower f(&host);
  f.Prepare();
  f.SetAttack(1);
  f.SetRelease(10);
  f.SetCeiling(0.5f);
  std::vector<float> in(256, 0.9f), out(16);
  f.SetInput(0, in.data());
  f.SetOutput(0, out.data());
  host.BeginBlock(256, 0);
  f.Process();
  for (float v : out) EXPECT_LE(v, 0.5f + 1e-6f);
  EXPECT_GT(out[15], 0.45f);
  f.SetInput(0, nullptr);
  EXPECT_EQ(f.ConnectedCount(), 0);
  for (int k = 0; k < 20; ++k) f.Process();
  EXPECT_LT(out[15], 0.01f);
}

TEST(ControlledGain, ExponentRampsAndADivisorOfZeroStopsAtFortyDecibels) {
  Host host(4);
  CDspControlledGain g(&host);
  std::vector<float> in(8, 1.0f), out(8), gain = {0.5f, 0.5f}, divisor = {0.0f, 0.0f};
  g.SetInput(0, in.data());
  g.SetOutput(0, out.data());
  g.SetControlInput(0, gain.data());
  g.SetExponent(2.0f);
  host.BeginBlock(8, 0);
  g.Process();
  EXPECT_FLOAT_EQ(out[3], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.125f);
  g.SetExponent(1.0f);
  g.SetControlInput(1, divisor.data());
  g.Process();
  for (float v : out) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(v, CDspControlledGain::kMaxGain);
  }
  EXPECT_FLOAT_EQ(out[7], CDspControlledGain::kMaxGain);
}

TEST(ControlledGain, ABlockShorterThanASliceStillTakesOneControlValue) {
  Host host(16);
  CDspControlledGain g(&host);
  std::vector<float> in(5, 1.0f), out(5), gain = {0.8f};
  g.SetInput(0, in.data());
  g.SetOutput(0, out.data());
  g.SetControlInput(0, gain.data());
  host.BeginBlock(5, 0);
  g.Process();
  EXPECT_NEAR(out[4], 0.8f * 5 / 16, 1e-6);
}

}  // namespace
}  // namespace pdx::plugins
