#include "units/auto_filter_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/editor_views.h"
#include "core/plugin_host.h"
#include "parameters/plugin_parameter.h"
#include "units/eq_units.h"
#include "units/fx_control_factory.h"

namespace pdx::plugins::units {
namespace {

class AutoFilterTest : public ::testing::Test {
 protected:
  std::unique_ptr<CAutoFilterUnit> Make(std::int32_t in, std::int32_t out) {
    auto u = std::make_unique<CAutoFilterUnit>();
    u->SetHost(&host);
    u->SetSampleRate(48000);
    u->SetChannelCounts(in, out);
    EXPECT_EQ(u->Initialize(), 0);
    return u;
  }
  CPluginHost host;
};

TEST_F(AutoFilterTest, AnyChangeSendsTheWholeSetOnce) {
  auto u = Make(2, 2);
  u->FlushParameterChanges();
  const std::int32_t sent = u->Engine()->SetCount();
  EXPECT_GE(sent, 1);
  u->ParametersChanged(0);  // nothing changed: nothing sent
  EXPECT_EQ(u->Engine()->SetCount(), sent);
  EXPECT_EQ(u->GetStatusWord(), 24000);
  u->SetParameterValueFromHost(4, 60.0f);
  u->FlushParameterChanges();
  EXPECT_EQ(u->Engine()->SetCount(), sent + 1);
  EXPECT_NEAR(u->Engine()->Value(4), 60.0f, 1.0f);
  EXPECT_NEAR(u->Engine()->Value(7), 0.0f, 1e-6);  // Main Out at position 7
  std::vector<float> l(128), r(128);
  for (int i = 0; i < 128; ++i) l[i] = r[i] = std::sin(0.2f * i);
  std::vector<float> side(128);
  float* in[4] = {l.data(), r.data(), side.data(), side.data()};
  float* outs[2] = {l.data(), r.data()};
  u->Process(ChannelBuffers{0, 128, in, outs});
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(AutoFilterTest, LegacyDelayDrivesTheDecayDelayCurve) {
  auto u = Make(1, 2);
  u->SetParameterValueFromHost(15, 25.0f);
  EXPECT_NEAR(u->Value(30), 62.5f, 2.0f);
  u->SetParameterValueFromHost(15, -50.0f);
  EXPECT_NEAR(u->Value(30), -1000.0f, 20.0f);
}

TEST_F(AutoFilterTest, FineKnobJumpsCarryIntoTheCoarseRate) {
  auto u = Make(2, 2);
  CPluginParameter* coarse = u->GetParameter(7);
  CPluginParameter* fine = u->GetParameter(8);
  fine->SetStep(127, 3, nullptr);
  u->ControlMessageHandled(8, 0);
  const std::int32_t c0 = coarse->GetStep();
  fine->SetStep(0, 3, nullptr);  // top to bottom: two steps up
  u->ControlMessageHandled(8, 0);
  EXPECT_EQ(coarse->GetStep(), c0 + 2);
  fine->SetStep(127, 3, nullptr);  // bottom to top: two steps down
  u->ControlMessageHandled(8, 0);
  EXPECT_EQ(coarse->GetStep(), c0);
  fine->SetStep(100, 3, nullptr);  // a small move leaves the coarse rate
  u->ControlMessageHandled(8, 0);
  EXPECT_EQ(coarse->GetStep(), c0);
  u->SetParameterValueFromHost(25, 1.0f);  // beat sync: no carry
  fine->SetStep(0, 3, nullptr);
  u->ControlMessageHandled(8, 0);
  EXPECT_EQ(coarse->GetStep(), c0);
}

TEST_F(AutoFilterTest, TypedRateSetsCoarseAndFine) {
  auto u = Make(2, 2);
  u->ApplyTypedRate("3.3");
  EXPECT_NEAR(u->Value(7) * 0.01f * u->Value(8), 3.3f, 0.15f);
  const float before = u->Value(7);
  u->ApplyTypedRate("");
  EXPECT_EQ(u->Value(7), before);
}

TEST_F(AutoFilterTest, CostAndTheMonoEditor) {
  auto mono = Make(1, 1);
  EXPECT_EQ(mono->GetTailTime(), 2.0f);
  EXPECT_EQ(Make(2, 2)->GetTailTime(), 5.0f);
  std::vector<RecordedControl> recorded;
  FxControlFactories().Recorded = [&](const RecordingControlFactory& f) { recorded = f.Elements(); };
  EditorViews().CreateRootView = [](const GViewDesc&) { return new GBaseView; };
  EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
  EditorViews().ImageSize = [](const char*, std::int32_t* w, std::int32_t* h) {
    *w = 750;
    *h = 367;
    return true;
  };
  int parent = 0;
  ASSERT_EQ(mono->CreateEditorView(&parent, 0), 1);
  FxControlFactories().Recorded = nullptr;
  auto has = [&](const RecordedControl& c) {
    return std::find(recorded.begin(), recorded.end(), c) != recorded.end();
  };
  EXPECT_TRUE(has({"image", 0, 0, 379, 210, "uv_fx_graph_disable_01", 0}));
  EXPECT_TRUE(has({"button", 14, 25, 137, 217, "uv_fx_button_01", 0}));
  EXPECT_TRUE(has({"phase knob", 65, 27, 157, 211, "uv_fx_rad_06_00", 0}));
}

TEST_F(AutoFilterTest, ReducedEditionShowsFiveAndSyncsToTheBeat) {
  SetReducedEditionForTests(1);
  auto u = Make(2, 2);
  SetReducedEditionForTests(-1);
  char name[32];
  u->GetName(name, sizeof name);
  EXPECT_STREQ(name, "Automatic Filter");
  for (std::int32_t i : {3, 4, 26, 11, 13}) EXPECT_EQ(u->GetParameterFlags(i) & 0x210u, 0u) << i;
  for (std::int32_t i : {1, 7, 16, 25, 30}) EXPECT_EQ(u->GetParameterFlags(i) & 0x210u, 0x210u) << i;
  EXPECT_EQ(u->Value(25), 1.0f);
  EXPECT_EQ(u->GetParameter(11)->GetStepCount(), 2);
}

}  // namespace
}  // namespace pdx::plugins::units
