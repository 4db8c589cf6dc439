#include "core/plugin_core.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "core/slice_processor.h"
#include "core/view_framework.h"
#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

using testing::RecordingHost;
using testing::TestPlugin;

TEST(PluginCore, InitializeAnswersAndBuildsTableWithEmptyEntryZero) {
  TestPlugin plug;
  EXPECT_EQ(plug.Initialize(), -1005);  // no host
  RecordingHost host;
  plug.SetHost(&host);
  EXPECT_EQ(plug.Initialize(), 0);
  EXPECT_EQ(plug.Initialize(), -1003);
  EXPECT_EQ(plug.GetParameterCount(), 3);
  EXPECT_EQ(plug.GetParameter(0), nullptr);
  EXPECT_EQ(plug.GetParameter(3), nullptr);
  EXPECT_EQ(plug.GetParameter(-1), nullptr);
  EXPECT_EQ(plug.GetParameter(2)->GetIndex(), 2);
  EXPECT_EQ(plug.prepared, 1);
}

class ThrowingPlugin : public TestPlugin {
 public:
  std::int32_t BuildParameters() override { throw GSysMemoryException(); }
};

TEST(PluginCore, InitializeAnswersOneWhenUnitCodeThrows) {
  ThrowingPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  EXPECT_EQ(plug.Initialize(), 1);
  EXPECT_FALSE(plug.IsInitialized());
}

TEST(PluginCore, NamesFitTheBuffer) {
  TestPlugin plug;
  char buf[32];
  plug.GetName(buf, sizeof buf);
  EXPECT_STREQ(buf, "Test Plug");
  plug.GetName(buf, 5);  // too small: the short name
  EXPECT_STREQ(buf, "Test");
  plug.GetLongName(buf, sizeof buf);
  EXPECT_STREQ(buf, "Test Plug-in Long");
  plug.GetLongName(buf, 12);
  EXPECT_STREQ(buf, "Test Plug");
  class NoShort : public TestPlugin {
   public:
    NoShort() { m_pszShortName = nullptr; }
  } noShort;
  noShort.GetName(buf, 5);
  EXPECT_STREQ(buf, "Test");  // the name cut to size - 1
}

TEST(PluginCore, FlagsAndFixedFormat) {
  TestPlugin plug;
  plug.SetIdentity(253, 0x101 | 0x400 | 0x40 | 0x40000, nullptr);
  EXPECT_EQ(plug.IsInstrument(), 1);
  EXPECT_EQ(plug.HasEditorFlag(), 1);
  EXPECT_EQ(plug.GetFlag6(), 1);
  EXPECT_EQ(plug.GetFlag18(), 1);
  EXPECT_EQ(plug.GetFixedChannelFormat(), 2);
  EXPECT_EQ(CPluginCore::TestPluginFrameworkFlag(2), 1);
  EXPECT_EQ(CPluginCore::TestPluginFrameworkFlag(1), 0);
  EXPECT_EQ(CPluginCore::TestPluginFrameworkFlag(3), 0);
}

TEST(PluginCore, ChannelConfigurationsMatchAndSelectOnce) {
  TestPlugin plug;
  EXPECT_EQ(plug.FindChannelConfig(2, 2), 1);
  EXPECT_EQ(plug.FindChannelConfig(1, 2), 0);
  EXPECT_EQ(plug.FindChannelConfig(2, 1), -1);
  const ChannelConfig* sideFirst[] = {&testing::kSideChain, &testing::kStereo, nullptr};
  TestPlugin side;
  side.configs = sideFirst;
  EXPECT_EQ(side.FindChannelConfig(2, 2), 0);
  EXPECT_EQ(side.GetMaxSideChainChannels(), 2);

  EXPECT_EQ(plug.SelectChannelConfig(1), 1);
  EXPECT_EQ(plug.SelectChannelConfig(0), 0);  // the first selection stays
  EXPECT_EQ(plug.GetSelectedChannelConfig(), 1);
  EXPECT_EQ(plug.GetInputChannels(0), 2);
  EXPECT_EQ(plug.GetOutputChannels(1), 0);
  EXPECT_EQ(plug.GetOutputBusFormat(0), 2);
  EXPECT_EQ(plug.NumOutputs(), 2);
  EXPECT_EQ(plug.GetConfigInputFormat(0, 0), 1);
  EXPECT_EQ(plug.GetConfigOutputBusCount(5), 0);

  TestPlugin none;
  none.noConfigs = true;
  none.SetChannelCounts(3, 5);
  std::int32_t in = 0, out = 0;
  none.GetChannelCounts(in, out);
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(none.GetInputChannels(0), 0);
}

TEST(PluginCore, ChannelOrderSortsByAngle) {
  TestPlugin plug;
  RecordingHost host;
  host.angles = {-30, 30, 0, 0, -110, 110};
  plug.SetHost(&host);
  std::int32_t* order = plug.GetChannelOrder(5);
  EXPECT_EQ(
      (std::array<std::int32_t, 6>{order[0], order[1], order[2], order[3], order[4], order[5]}),
      (std::array<std::int32_t, 6>{4, 0, 2, 3, 1, 5}));
  CPluginCore::ReleaseChannelOrder(order);
}

struct GainCase {
  std::int32_t state;
  float current;
  float gain;
  std::array<float, 4> factors;
  std::int32_t stateAfter;
};

class OutputGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(OutputGain, Factors) {
  const GainCase& c = GetParam();
  struct Access : TestPlugin {
    void Set(std::int32_t s, float cur) {
      m_lGainState = s;
      m_fCurrentGain = cur;
    }
  } plug;
  plug.Set(c.state, c.current);
  plug.SetGain(c.gain);
  std::array<float, 4> a{1, 1, 1, 1};
  float* outs[1] = {a.data()};
  ChannelBuffers b{0, 4, outs, outs};
  plug.ApplyOutputGain(1, b);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a[i], c.factors[i]) << i;
  EXPECT_EQ(plug.GetGainState(), c.stateAfter);
}

INSTANTIATE_TEST_SUITE_P(
    PluginCore, OutputGain,
    ::testing::Values(GainCase{1, 1.0f, 1.0f, {0.75f, 0.5f, 0.25f, 0.0f}, 2},  // fade out
                      GainCase{2, 1.0f, 1.0f, {0, 0, 0, 0}, 2},                // silent
                      GainCase{3, 0.0f, 1.0f, {0.25f, 0.5f, 0.75f, 1.0f}, 0},  // fade in
                      GainCase{4, 0.0f, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}, 0},    // jump
                      GainCase{0, 1.0f, 1.0f, {1, 1, 1, 1}, 0}));

TEST(PluginCore, FadeOutThenSilenceThroughRender) {
  TestPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  plug.SetChannelCounts(1, 1);  // no list match: stays unselected
  ASSERT_EQ(plug.Initialize(), 0);
  plug.SelectChannelConfig(0);
  plug.BeginFadeOut();
  std::array<float, 4> in{1, 1, 1, 1}, l{}, r{};
  float* ins[1] = {in.data()};
  float* outs[2] = {l.data(), r.data()};
  // The full update of the first render sets the gain from parameter 1 (50).
  plug.Render({0, 4, ins, outs});
  EXPECT_FLOAT_EQ(l[0], 0.375f);
  EXPECT_FLOAT_EQ(l[3], 0.0f);
  plug.Render({4, 4, ins, outs});
  EXPECT_EQ(l, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(plug.IsSilent());
}

TEST(PluginCore, NullOutputPointerGivesZerosWithoutProcess) {
  TestPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  plug.SelectChannelConfig(1);
  std::array<float, 4> in{1, 1, 1, 1}, l{9, 9, 9, 9};
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {l.data(), nullptr};
  plug.Render({0, 4, ins, outs});
  EXPECT_EQ(l, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(plug.processed, 0);
}

TEST(PluginCore, NotifyHostRules) {
  TestPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  plug.SetStateBits(kStateOwnChange);
  plug.NotifyHost(1, 3);
  EXPECT_EQ(host.anyChanges.size(), 1u);
  EXPECT_TRUE(host.changes.empty());
  plug.ClearStateBits(kStateOwnChange);
  plug.NotifyHost(7, 2);  // missing parameter: no step count
  EXPECT_TRUE(host.changes.empty());
  plug.NotifyHost(-1, 8);
  plug.SetStatusWord(4);
  plug.SetStatusWord(4);
  EXPECT_EQ(host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{-1, 8}, {-1, 5}}));
}

TEST(PluginCore, SettingsModifiedNotifiesOnceOutsideBusyCalls) {
  TestPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  host.changes.clear();
  EXPECT_FALSE(plug.SetSettingsModified(true));
  EXPECT_TRUE(plug.SetSettingsModified(true));
  EXPECT_EQ(host.changes.size(), 1u);
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(plug.GetSettingsChunk(nullptr)));
  plug.GetSettingsChunk(chunk.data());
  EXPECT_EQ(plug.GetState() & kStateSettingsModified, 0u);
}

TEST(PluginCore, DispatchRunsFullOrSingleUpdates) {
  TestPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);  // the first full update is served here
  const std::int32_t full = plug.fullUpdates;
  plug.DispatchParameterChanges();
  EXPECT_EQ(plug.fullUpdates, full);  // nothing counted
  CPluginParameter* p = plug.GetParameter(2);
  p->SetCrossfade(true);
  plug.singleUpdates = 0;
  p->SetStep(10, 3, nullptr);
  EXPECT_TRUE(plug.CrossfadeRequested());
  EXPECT_EQ(plug.GetChangedParameter(), 2);
  EXPECT_EQ(plug.singleUpdates, 0);  // crossfaded changes wait for the audio thread
  plug.DispatchParameterChanges();
  EXPECT_EQ(plug.singleUpdates, 1);
  EXPECT_EQ(plug.fullUpdates, full);
  EXPECT_EQ(plug.GetChangedParameter(), -1);
  EXPECT_FALSE(plug.CrossfadeRequested());
  plug.GetParameter(1)->SetStep(20, 3, nullptr);
  EXPECT_EQ(plug.singleUpdates, 2);  // the immediate hook on the changing thread
  plug.DispatchParameterChanges();
  EXPECT_EQ(plug.fullUpdates, full + 1);
}

TEST(PluginCore, UpdateAfterChangeDuringRenderIsServedByNextRender) {
  struct Reentrant : TestPlugin {
    void Process(const ChannelBuffers& b) override {
      UpdateAfterChange();  // inside a render: becomes a request
      TestPlugin::Process(b);
    }
  } plug;
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  plug.SelectChannelConfig(1);
  EXPECT_EQ(plug.prepared, 1);
  std::array<float, 4> l{}, r{};
  float* outs[2] = {l.data(), r.data()};
  plug.Render({0, 4, outs, outs});
  EXPECT_EQ(plug.prepared, 1);
  plug.Render({4, 4, outs, outs});
  EXPECT_EQ(plug.prepared, 2);
}

TEST(PluginCore, ResetToDefaultsAndPassThroughs) {
  TestPlugin plug;
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  plug.SetParameterStep(1, 80, 3);
  plug.SetParameterStep(2, 10, 3);
  EXPECT_EQ(plug.GetParameterStep(1), 80);
  plug.ResetToDefaults(1);
  EXPECT_EQ(plug.GetParameterStep(1), 50);
  EXPECT_EQ(plug.GetParameterStep(2), 10);
  plug.ResetToDefaults(0);
  EXPECT_EQ(plug.GetParameterStep(2), 50);
  EXPECT_EQ(plug.GetParameterFlags(9), 0x40310u);
  EXPECT_EQ(plug.GetParameterDefaultStep(1), 50);
  char buf[16];
  EXPECT_EQ(plug.GetVisibleParameterValueText(9, buf, sizeof buf, 0), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(plug.GetVisibleParameterValueText(1, buf, sizeof buf, 25), 0);
  EXPECT_STREQ(buf, "25.0");
  plug.GetParameter(2)->AddFlags(0x210);  // hidden
  EXPECT_EQ(plug.GetVisibleParameterStepCount(2), 0);
  EXPECT_EQ(plug.SetParameterStepFromHost(2, 3, 3), 0);
  plug.GetParameter(1)->AddFlags(kParamFixed);
  EXPECT_EQ(plug.SetParameterValueFromHost(1, 3.0f), 1);
  EXPECT_EQ(plug.GetParameterStep(1), 50);  // fixed parameters keep their step
}

TEST(PluginCore, ParameterSubsetHidesAndFixes) {
  TestPlugin plug(4);
  RecordingHost host;
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  const std::int32_t visible[] = {0, 2};
  const std::int32_t steps[] = {2, 7};
  ParameterSubset subset;
  subset.visible = visible;
  subset.stepPairs = steps;
  subset.hasStepPairs = true;
  plug.ApplyParameterSubset(subset);
  EXPECT_EQ(plug.GetParameterFlags(2) & 0x210u, 0x210u);
  EXPECT_EQ(plug.GetParameterFlags(1) & 0x210u, 0u);
  EXPECT_EQ(plug.GetParameterStep(3), 7);
  EXPECT_NE(plug.GetParameterFlags(3) & kParamFixed, 0u);
}

// A processor recording its slices.
class RecordingProcessor : public CSliceProcessor {
 public:
  RecordingProcessor(std::int32_t limit) : CSliceProcessor(1, 1, nullptr, limit, 48000.0) {}
  std::int32_t RenderSlice(const ChannelBuffers& b) override {
    slices.emplace_back(b.sampleTime, b.frames);
    offsets.push_back(static_cast<std::int32_t>(b.outputs[0] - base));
    return 0;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> slices;
  std::vector<std::int32_t> offsets;
  float* base = nullptr;
};

TEST(SliceProcessor, CutsBlocksIntoSlicesOfSixteenFrameMultiples) {
  struct Case {
    std::int32_t frames, limit;
    std::vector<std::pair<std::int32_t, std::int32_t>> slices;
  };
  const Case cases[] = {
      {64, 128, {{100, 64}}},
      {300, 128, {{100, 112}, {212, 112}, {324, 76}}},
      {256, 128, {{100, 128}, {228, 128}}},
      {100, 30, {{100, 32}, {132, 32}, {164, 32}, {196, 4}}},
  };
  for (const Case& c : cases) {
    RecordingProcessor p(c.limit);
    std::vector<float> buffer(static_cast<std::size_t>(c.frames));
    float* ptrs[1] = {buffer.data()};
    p.base = buffer.data();
    p.Process({100, c.frames, ptrs, ptrs});
    EXPECT_EQ(p.slices, c.slices) << c.frames << "/" << c.limit;
    EXPECT_EQ(p.offsets.back(), c.slices.back().first - 100);
    EXPECT_EQ(p.SampleTime(), 100);
  }
}

TEST(FrameworkErrors, ThrowIfNullAndThrowIf) {
  int x = 0;
  EXPECT_EQ(GThrowIfNull(&x), &x);
  EXPECT_THROW(GThrowIfNull(static_cast<int*>(nullptr)), GSysMemoryException);
  EXPECT_THROW(GThrowIf(3), GSystemException);
  EXPECT_NO_THROW(GThrowIf(0));
}

}  // namespace
}  // namespace pdx::plugins
