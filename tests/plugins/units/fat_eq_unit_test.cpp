#include "units/fat_eq_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/editor_views.h"
#include "core/plugin_host.h"
#include "parameters/plugin_parameter.h"
#include "units/fx_control_factory.h"

namespace pdx::plugins::units {
namespace {

class FatEqTest : public ::testing::Test {
 protected:
  std::unique_ptr<CFatEQUnit> Make(std::int32_t channels = 2) {
    auto u = std::make_unique<CFatEQUnit>();
    u->SetHost(&host);
    u->SetSampleRate(44100);
    u->SetChannelCounts(channels, channels);
    EXPECT_EQ(u->Initialize(), 0);
    return u;
  }
  static void Set(CFatEQUnit& u, std::int32_t i, float v) {
    u.SetParameterValueFromHost(i, v);
    u.FlushParameterChanges();
  }
  static std::int32_t MinCurve(const CFatEQUnit& u) {
    return *std::min_element(u.Curve().begin() + 24, u.Curve().begin() + 24 + CFatEQUnit::kPoints);
  }
  CPluginHost host;
};

TEST_F(FatEqTest, DefaultsAreFiveFlatBandsWithoutCostAndAFlatCurve) {
  auto u = Make();
  EXPECT_EQ(u->GetParameterCount(), 26);
  for (std::int32_t i : {1, 6, 11, 15, 20}) EXPECT_EQ(u->GetParameter(i)->GetValue(), 1.0f);
  for (std::int32_t i : {5, 10, 14, 19, 24, 25}) EXPECT_EQ(u->GetParameter(i)->GetValue(), 0.0f);
  EXPECT_EQ(u->GetTailTime(), 0.0f);
  u->ComputeCurve();
  for (std::int32_t v : u->Curve()) EXPECT_EQ(v, 0);
}

TEST_F(FatEqTest, ALoudBellUnderAFullMasterIsDrawnAtTheTop) {
  auto u = Make();
  Set(*u, 14, 18.0f);
  Set(*u, 25, 20.0f);
  u->ComputeCurve();
  EXPECT_EQ(MinCurve(*u), -47);
  EXPECT_NEAR(u->GetTailTime(), 0.4f, 1e-6);
  // A master of -20 dB and no bands draws the bottom line.
  Set(*u, 14, 0.0f);
  Set(*u, 25, -20.0f);
  u->ComputeCurve();
  EXPECT_EQ(u->Curve()[100], 47);
}

TEST_F(FatEqTest, ModesAndSwitchesChooseTheBandObjects) {
  auto u = Make();
  Set(*u, 7, 1.0f);  // band 2 to "Shelf"
  EXPECT_EQ(u->BandMode(2), 1);
  Set(*u, 10, 6.0f);
  EXPECT_EQ(u->BandActive(2), 1);
  Set(*u, 2, 1.0f);  // band 1 to "Cut"
  EXPECT_EQ(u->BandActive(1), 1);
  Set(*u, 1, 0.0f);  // band 1 off: its cut is bypassed
  EXPECT_EQ(u->BandActive(1), 0);
  // Band 3 off with +6 dB stays flat, in audio and curve.
  Set(*u, 11, 0.0f);
  Set(*u, 14, 6.0f);
  auto* bell = static_cast<CEqPeakBand*>(u->BandObject(4));
  EXPECT_EQ(bell->Current().c[0], 0.0f);
  std::vector<float> l(128), r(128);
  for (int i = 0; i < 128; ++i) l[i] = r[i] = std::sin(0.2f * i);
  const std::vector<float> in = l;
  Set(*u, 10, 0.0f);
  u->PrepareToPlay();
  float* ins[4] = {l.data(), r.data(), nullptr, nullptr};
  float* outs[2] = {l.data(), r.data()};
  u->Process(ChannelBuffers{0, 128, ins, outs});
  for (int i = 0; i < 128; ++i) EXPECT_NEAR(l[i], in[i], 1e-6f);  // only the master's guard
}

TEST_F(FatEqTest, SharedTablesGoWithTheLastInstance) {
  {
    auto a = Make();
    auto b = Make();
    EXPECT_TRUE(CFatEQUnit::SharedTablesBuilt());
    a.reset();
    EXPECT_TRUE(CFatEQUnit::SharedTablesBuilt());
  }
  EXPECT_EQ(CFatEQUnit::LiveInstances(), 0);
  EXPECT_FALSE(CFatEQUnit::SharedTablesBuilt());
  auto c = Make();
  EXPECT_TRUE(CFatEQUnit::SharedTablesBuilt());
}

TEST_F(FatEqTest, EditorPlacesItsControlsAndTheGraph) {
  std::vector<RecordedControl> recorded;
  FxControlFactories().Recorded = [&](const RecordingControlFactory& f) { recorded = f.Elements(); };
  EditorViews().CreateRootView = [](const GViewDesc&) { return new GBaseView; };
  EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
  EditorViews().ImageSize = [](const char*, std::int32_t* w, std::int32_t* h) {
    *w = 440;
    *h = 329;
    return true;
  };
  auto u = Make();
  int parent = 0;
  ASSERT_EQ(u->CreateEditorView(&parent, 0), 1);
  FxControlFactories().Recorded = nullptr;
  auto has = [&](const RecordedControl& c) {
    return std::find(recorded.begin(), recorded.end(), c) != recorded.end();
  };
  EXPECT_TRUE(has({"graph", 42, 0, 18, 33, "uv_fx_graph_fateq", 0}));
  EXPECT_TRUE(has({"knob", 22, 14, 172, 166, "", 0}));
  EXPECT_TRUE(has({"button", 38, 15, 260, 294, "uv_fx_button_02", 3}));
  EXPECT_TRUE(has({"value", 36, 23, 314, 268, "", 0}));
  EXPECT_EQ(u->GetEditorSize().width, 440);
  // A control message marks the curve stale; the editor's update redraws it.
  u->UpdateEditorDisplays();
  EXPECT_FALSE(u->CurveStale());
  u->ControlMessageHandled(14, 0);
  EXPECT_TRUE(u->CurveStale());
  u->UpdateEditorDisplays();
  EXPECT_FALSE(u->CurveStale());
}

}  // namespace
}  // namespace pdx::plugins::units
