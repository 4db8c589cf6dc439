#include "units/gain_unit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "parameters/plugin_parameter.h"
#include "units/fx_control_factory.h"
#include "units/unit_parameters.h"

namespace pdx::plugins::units {
namespace {

class GainTest : public ::testing::Test {
 protected:
  std::unique_ptr<CGainUnit> Make(std::int32_t in, std::int32_t out) {
    auto gain = std::make_unique<CGainUnit>();
    gain->SetHost(&host);
    gain->SetSampleRate(48000);
    gain->SetChannelCounts(in, out);
    EXPECT_EQ(gain->Initialize(), 0);
    return gain;
  }
  std::string Name(CPluginCore& p, std::int32_t i) {
    char b[64];
    p.GetParameterName(i, b, sizeof b);
    return b;
  }
  CPluginHost host;
};

TEST_F(GainTest, TablesFollowTheChannels) {
  struct Case {
    std::int32_t in, out, count;
    const char *p3, *p6;
    bool has7, has8;
  };
  for (const Case c : {Case{1, 1, 7, "Pan", "Phase Invert", false, false},
                       Case{1, 2, 10, "Pan", "Phase Invert", false, true},
                       Case{2, 2, 10, "Balance", "Phase Left", true, true}}) {
    auto g = Make(c.in, c.out);
    EXPECT_EQ(g->GetParameterCount(), c.count);
    EXPECT_EQ(Name(*g, 3), c.p3);
    EXPECT_EQ(Name(*g, 6), c.p6);
    EXPECT_EQ(g->GetParameter(7) != nullptr, c.has7);
    EXPECT_EQ(g->GetParameter(8) != nullptr, c.has8);
    EXPECT_EQ(g->GetParameterFlags(1) & 0x218u, 0x218u);
    EXPECT_EQ(g->Initialize(), -1003);
  }
}

TEST_F(GainTest, OldPhaseAndOptionsStayInStep) {
  auto g = Make(2, 2);
  g->SetParameterStep(2, 2, 3);  // "L-  R+"
  EXPECT_EQ(g->GetParameterStep(6), 1);
  EXPECT_EQ(g->GetParameterStep(7), 0);
  g->SetParameterStep(7, 1, 3);
  EXPECT_EQ(g->GetParameterStep(2), 1);  // "Inv"
  g->SetParameterStep(4, 2, 3);          // "Mono"
  EXPECT_EQ(g->GetParameterStep(9), 1);
  EXPECT_EQ(g->GetParameterStep(8), 0);
  g->SetParameterStep(8, 1, 3);
  EXPECT_EQ(g->GetParameterStep(4), 2);  // one way
  g->SetParameterStep(1, 110, 3);        // "(old Gain)" 14 dB
  EXPECT_FLOAT_EQ(g->GetParameter(5)->GetValue(), 14.0f);
  g->SetParameterStep(5, 965, 3);  // 0.5 dB
  EXPECT_FLOAT_EQ(g->GetParameter(1)->GetValue(), 1.0f);
  g->ResetToDefaults(0);  // the default pass writes nothing back
  EXPECT_FLOAT_EQ(g->GetParameter(5)->GetValue(), 0.0f);
}

TEST_F(GainTest, RendersGainBalanceAndPhase) {
  auto g = Make(2, 2);
  g->SetParameterStep(3, 100, 3);  // balance -50 %
  g->SetParameterStep(6, 1, 3);    // left inverted
  std::array<float, 2048> l{}, r{};
  l.fill(1.0f);
  r.fill(1.0f);
  float* io[2] = {l.data(), r.data()};
  for (int block = 0; block < 8; ++block) {
    l.fill(1.0f);
    r.fill(1.0f);
    g->Render({block * 2048, 2048, io, io});  // stereo runs in place
  }
  EXPECT_NEAR(l.back(), -1.0f, 1e-3f);
  EXPECT_NEAR(r.back(), 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(g->Dsp()->TargetGain(0), -1.0f);
}

TEST_F(GainTest, EditorLayoutThroughTheRecordingFactory) {
  std::vector<RecordedControl> recorded;
  FxControlFactories().Recorded = [&](const RecordingControlFactory& f) {
    recorded = f.Elements();
  };
  EditorViews().CreateRootView = [](const GViewDesc&) { return new GBaseView; };
  EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
  EditorViews().ImageSize = [](const char*, std::int32_t* w, std::int32_t* h) {
    *w = 275;
    *h = 175;
    return true;
  };
  int parent = 0;
  auto mono = Make(1, 2);
  ASSERT_EQ(mono->CreateEditorView(&parent, 0), 1);
  ASSERT_EQ(recorded.size(), 6u);
  EXPECT_EQ(recorded[2], (RecordedControl{"button", 10, 6, 174, 23, "uv_fx_button_01", 3}));
  auto stereo = Make(2, 2);
  ASSERT_EQ(stereo->CreateEditorView(&parent, 0), 1);
  EXPECT_EQ(recorded.size(), 10u);
  EXPECT_EQ(recorded[6], (RecordedControl{"knob", 12, 3, 107, 71, "", 0}));
  EXPECT_EQ(stereo->GetEditorSize().width, 275);
  stereo->DestroyEditorView();
  mono->DestroyEditorView();
  EditorViews() = EditorViewFactory{};
  FxControlFactories() = FxControlFactoryHooks{};
}

TEST_F(GainTest, MakeMonoGreysTheSwapButton) {
  struct Swap : GControl {
    std::int32_t SlotCount() override { return 1; }
    std::int32_t SlotParameter(std::int32_t) override { return 8; }
    std::string GetValueText(std::int32_t) override { return ""; }
    float GetRange(std::int32_t) override { return 1; }
    void SetValue(std::int32_t, float, bool, bool) override {}
    void SetValueTexts(std::int32_t, const std::string&, const std::string&) override {}
    void SetViewActivity(std::int32_t s) override { state = s; }
    std::int32_t state = -1;
  };
  struct Unit : CGainUnit {
    void BuildEditor() override { SetControl(kSwapControl, &swap); }
    Swap swap;
  };
  EditorViews().CreateRootView = [](const GViewDesc&) { return new GBaseView; };
  EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
  Unit g;
  g.SetHost(&host);
  g.SetChannelCounts(2, 2);
  ASSERT_EQ(g.Initialize(), 0);
  int parent = 0;
  ASSERT_EQ(g.CreateEditorView(&parent, 0), 1);
  g.SetParameterStep(9, 1, 3);
  g.ControlMessageHandled(9, 0);
  EXPECT_EQ(g.swap.state, 0);
  g.SetParameterStep(9, 0, 3);
  g.ControlMessageHandled(9, 0);
  EXPECT_EQ(g.swap.state, 2);
  g.DestroyEditorView();
  EditorViews() = EditorViewFactory{};
}

TEST(UnitParameters, HelpersAndLinks) {
  struct Board : CGainUnit {
    std::int32_t BuildParameters() override { return 0; }
  } board;
  CPluginHost host;
  board.SetHost(&host);
  ASSERT_EQ(board.Initialize(), 0);
  auto* src = new CLinearParameter("Src", "S", "", -1, 1, 200, &board, 0, "%.2f", 0);
  board.AppendParameter(src);
  auto* dst = new CLinearParameter("Dst", "D", "", -1, 1, 200000, &board, 0, "%.5f", 0);
  board.AppendParameter(dst);
  board.AddParameter(static_cast<COwnedObject*>(new CParameterCurveLink(&board, 1, 2)));
  src->SetStepByValue(-0.5f, 3, nullptr);
  EXPECT_NEAR(dst->GetValue(), -0.00001f, 1e-5f);
  COnOffParameter onOff("Power", "Pwr", &board, 0);
  char b[8];
  onOff.GetValueText(b, sizeof b, 1);
  EXPECT_STREQ(b, "On");
  CTwoChoiceParameter two("Mode", "M", &board, "A", nullptr, 0);
  float v = 0;
  two.ValueForStep(1, &v);
  EXPECT_EQ(v, -1.0f);
  EXPECT_TRUE(IsFullEdition());
  auto* target = new CLinearParameter("T", "T", "", 0, 255, 255, &board, 0, "%.0f", 0);
  board.AppendParameter(target);
  static const std::array<std::int32_t, 128> table = [] {
    std::array<std::int32_t, 128> t{};
    t[127] = 127;
    return t;
  }();
  CMacroParameter macro("Macro", "M", "", 0, 127, 127, &board, 0, 0,
                        {MacroTarget{3, table.data(), 0, 0}});
  macro.SetStep(127, 3, nullptr);
  EXPECT_EQ(target->GetStep(), 255);
  CMacroParameter none("Macro", "M", "", 0, 127, 127, &board, 0, 0,
                       {MacroTarget{0, nullptr, 0, 0}, MacroTarget{3, nullptr, 0, 9}});
  none.SetStep(127, 3, nullptr);
  EXPECT_EQ(target->GetStep(), 255);
}

}  // namespace
}  // namespace pdx::plugins::units
