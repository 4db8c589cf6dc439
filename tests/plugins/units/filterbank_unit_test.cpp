#include "units/filterbank_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/editor_views.h"
#include "core/plugin_host.h"
#include "parameters/plugin_parameter.h"
#include "units/vardel_control_factory.h"

namespace pdx::plugins::units {
namespace {

class FilterbankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    u = std::make_unique<CFilterbankUnit>();
    u->SetHost(&host);
    u->SetSampleRate(44100);
    u->SetMaxFramesPerSlice(512);
    u->SetChannelCounts(2, 2);
    ASSERT_EQ(u->Initialize(), 0);
  }
  void Set(std::int32_t i, float v) { u->SetParameterValueFromHost(i, v); }
  // The levels 1..n of bank A, rising from 0 % in steps of `step` %.
  void Ramp(std::int32_t first, std::int32_t n, float step) {
    for (std::int32_t i = 0; i < n; ++i) Set(first + i, step * float(i));
  }
  CPluginHost host;
  std::unique_ptr<CFilterbankUnit> u;
};

TEST_F(FilterbankTest, TableAndFamilySlots) {
  EXPECT_EQ(u->GetParameterCount(), 65);
  EXPECT_EQ(u->GetParameter(62), nullptr);
  char name[32];
  u->GetParameterName(1, name, sizeof name);
  EXPECT_STREQ(name, "Level  1 A");
  u->GetParameterName(52, name, sizeof name);
  EXPECT_STREQ(name, "Level 20 B");
  EXPECT_EQ(u->Value(22), 10.0f);
  EXPECT_EQ(u->Value(26), 8000.0f);
  EXPECT_EQ(u->Slot(3), u->GetParameter(22));
  EXPECT_EQ(u->Slot(65), u->GetParameter(52));
}

TEST_F(FilterbankTest, BandChangesResampleTheLevelCurvesFromBeforeTheRun) {
  Ramp(1, 10, 10.0f);  // 0 .. 90 %
  std::vector<float> before;
  for (std::int32_t i = 1; i <= 10; ++i) before.push_back(u->Value(i));
  Set(22, 19.0f);
  for (std::int32_t i = 0; i < 19; ++i) EXPECT_NEAR(u->Value(1 + i), 5.0f * float(i), 0.8f) << i;
  Set(22, 10.0f);  // back within the same run
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_NEAR(u->Value(1 + i), before[std::size_t(i)], 0.3f);
}

TEST_F(FilterbankTest, AnotherChangeBetweenBandChangesStartsANewRun) {
  Ramp(1, 10, 10.0f);
  Set(22, 19.0f);
  Set(61, 3.0f);   // ends the run
  Set(22, 10.0f);  // resamples the 19-band curve
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_NEAR(u->Value(1 + i), 10.0f * float(i), 0.9f) << i;
}

TEST_F(FilterbankTest, CostFollowsBandsAndStereoMode) {
  Set(22, 20.0f);
  EXPECT_EQ(u->GetTailTime(), 5.0f);
  Set(22, 5.0f);
  EXPECT_EQ(u->GetTailTime(), 3.0f);
  Set(22, 12.0f);
  EXPECT_EQ(u->GetTailTime(), 4.0f);
}

TEST_F(FilterbankTest, ProcessesAndRebindsItsBarsAfterLoadingSettings) {
  std::vector<float> l(256), r(256);
  for (int i = 0; i < 256; ++i) l[i] = r[i] = std::sin(0.1f * i);
  float* io[2] = {l.data(), r.data()};
  u->Process(ChannelBuffers{0, 256, io, io});
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
  std::vector<VardelElement> recorded;
  VardelControlFactories().Recorded = [&](const CRecordingVardelFactory& f) { recorded = f.Elements(); };
  EditorViews().CreateRootView = [](const GViewDesc&) { return new GBaseView; };
  EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
  EditorViews().ImageSize = [](const char*, std::int32_t* w, std::int32_t* h) {
    *w = 469;
    *h = 279;
    return true;
  };
  int parent = 0;
  ASSERT_EQ(u->CreateEditorView(&parent, 0), 1);
  VardelControlFactories().Recorded = nullptr;
  EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(),
                          [](const VardelElement& e) { return e.kind == "level bars"; }),
            2);
  u->EditorIdle();  // not open yet: the request waits
  EXPECT_EQ(u->BoundBars(), 0);
  u->EditorOpened(&parent);
  u->EditorIdle();
  EXPECT_EQ(u->BoundBars(), 10);
  std::vector<std::uint8_t> chunk(600);
  u->WriteSettings(chunk.data());
  Set(22, 15.0f);
  u->ControlMessageHandled(0, 0);
  u->EditorIdle();  // no request: nothing rebinds
  EXPECT_EQ(u->BoundBars(), 10);
  u->RestoreSettings(chunk.data(), 600, 0);
  u->EditorIdle();
  EXPECT_EQ(u->BoundBars(), 10);
  Set(22, 16.0f);
  u->ControlMessageHandled(22, 0);
  u->EditorIdle();
  EXPECT_EQ(u->BoundBars(), 16);
}

}  // namespace
}  // namespace pdx::plugins::units
