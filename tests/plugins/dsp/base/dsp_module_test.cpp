#include "base/dsp_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/view_framework.h"
#include "processing/dsp_base.h"

namespace pdx::plugins {
namespace {

TEST(DspBase, FreshContextAndSlices) {
  CDspBase host(4096);
  EXPECT_EQ(host.SampleRate(), 44100.0f);
  EXPECT_EQ(host.SamplePeriod(), 1.0f / 44100.0f);
  EXPECT_EQ(host.SliceFrames(), 16);
  EXPECT_EQ(host.SliceReciprocal(), 0.0625f);
  EXPECT_EQ(host.GetInterfaceVersion(), 4669);
  struct Case {
    double rate;
    float seconds;
    std::int32_t slice;
  };
  const Case cases[] = {{44100, 0.0004f, 16}, {48000, 0.0004f, 16},   {96000, 0.0004f, 32},
                        {44100, 0.0f, 1},     {100000, 0.00033f, 32}, {44100, -1.0f, 1}};
  for (const Case& c : cases) {
    CDspBase h(512);
    h.SetSampleRate(c.rate);
    h.SetSliceTime(c.seconds);
    EXPECT_EQ(h.SliceFrames(), c.slice) << c.rate << " " << c.seconds;
  }
  host.SetSliceSize(24);
  EXPECT_EQ(host.SliceFrames(), 24);
  EXPECT_EQ(host.SliceReciprocal(), 1.0f / 24.0f);
  host.SetSliceTime(0.0004f);
  host.SetSampleRate(96000);
  EXPECT_EQ(host.SliceFrames(), 16);  // a later rate change keeps the slice
  host.BeginBlock(64, 1000);
  host.BeginBlock(32, 1064);
  EXPECT_EQ(host.FramesProcessed(), 96);
  EXPECT_EQ(host.ProcessCalls(), 2);
  EXPECT_EQ(host.BlockPosition(), 1064);
}

TEST(DspModule, SharedBuffersLiveWithTheModules) {
  CDspBase host(8192);
  ASSERT_EQ(CDspModule::UseCount(), 0);
  auto first = std::make_unique<CDspModule>(&host);
  const float* zero = CDspModule::ZeroBuffer();
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zero) % 16, 0u);
  EXPECT_EQ(CDspModule::OnesBuffer()[32767], 1.0f);
  auto second = std::make_unique<CDspModule>(&host);
  EXPECT_EQ(CDspModule::ZeroBuffer(), zero);
  second.reset();
  EXPECT_EQ(CDspModule::ZeroBuffer(), zero);
  first.reset();
  EXPECT_EQ(CDspModule::ZeroBuffer(), nullptr);
  CDspModule third(&host);
  EXPECT_NE(CDspModule::ZeroBuffer(), nullptr);
  EXPECT_EQ(CDspModule::ZeroBuffer()[100], 0.0f);
}

TEST(DspModule, RefusesLargeHostsAndSetsActiveMask) {
  CDspBase big(8193);
  EXPECT_THROW(CDspModule{&big}, GSysMemoryException);
  EXPECT_EQ(CDspModule::UseCount(), 0);
  CDspBase host(512);
  CDspModule m(&host);
  EXPECT_TRUE(m.IsActive());
  EXPECT_EQ(m.Version(), 4669);
  struct Case {
    std::int32_t flag, mask;
  };
  for (const Case c : {Case{1, -1}, Case{2, 0}, Case{0, 0}}) {
    m.SetActive(c.flag);
    EXPECT_EQ(m.ActiveMask(), c.mask);
  }
  float* out = CDspModule::OutputOrScratch(nullptr);
  out[0] = 5.0f;  // the sink never reaches an input
  EXPECT_EQ(CDspModule::InputOrZero(nullptr)[0], 0.0f);
}

}  // namespace
}  // namespace pdx::plugins

#include <array>
#include <vector>

#include "base/channel_processor.h"

namespace pdx::plugins {
namespace {

TEST(GainStage, TargetsAndChannelChecks) {
  CGainStage g;
  EXPECT_EQ(g.Init(2, 1), -1001);
  EXPECT_EQ(g.Init(2, 3), -1001);
  EXPECT_EQ(g.Init(1, 2), 0);
  EXPECT_EQ(g.SetParameters(0, -50, 0, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(g.TargetGain(0), 1.0f);
  EXPECT_FLOAT_EQ(g.TargetGain(1), 0.5f);
  g.SetParameters(0, 0, 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(g.TargetGain(0), -1.0f);
  EXPECT_EQ(g.SetParameters(30, 0, 0, 0, 0, 2), 1001);
  EXPECT_FLOAT_EQ(g.TargetGain(0), static_cast<float>(std::pow(10.0, 1.2)));
}

TEST(GainStage, FadesInThenSettlesOnTheSameSamples) {
  // A fresh stage is silent and glides in; processing in small blocks and in
  // one long block gives the same samples (the settled path included).
  auto run = [](std::int32_t block) {
    CGainStage g;
    g.Init(2, 2);
    g.SetParameters(-6, 20, 0, 0, 0, 0);
    std::vector<float> l(40000, 0.25f), r(40000, -0.5f);
    for (std::int32_t at = 0; at < 40000; at += block) {
      float* ins[2] = {l.data() + at, r.data() + at};
      g.ProcessBlock({at, std::min(block, 40000 - at), ins, ins});
    }
    return std::make_pair(l, r);
  };
  const auto whole = run(40000);
  const auto small = run(64);
  EXPECT_EQ(whole.first, small.first);
  EXPECT_EQ(whole.second, small.second);
  EXPECT_LT(std::fabs(whole.first[0]), 0.001f);
  EXPECT_NEAR(whole.first.back(), 0.25f * 0.5012f * 0.8f, 1e-4f);
}

TEST(GainStage, MonoWinsOverSwap) {
  CGainStage g;
  g.Init(2, 2);
  g.SetParameters(0, 0, 0, 0, 1, 1);
  g.Reset();
  std::array<float, 4> l{1, 1, 1, 1}, r{0, 0, 0, 0};
  float* io[2] = {l.data(), r.data()};
  g.ProcessBlock({0, 4, io, io});
  EXPECT_NEAR(l[3], 0.5f, 1e-6f);
  EXPECT_NEAR(r[3], 0.5f, 1e-6f);
}

}  // namespace
}  // namespace pdx::plugins
