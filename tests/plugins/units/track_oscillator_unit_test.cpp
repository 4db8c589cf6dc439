#include "units/track_oscillator_unit.h"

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

class TrackOscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    u = std::make_unique<CTrackOscillatorUnit>();
    u->SetHost(&host);
    u->SetSampleRate(44100);
    u->SetMaxFramesPerSlice(512);
    u->SetChannelCounts(1, 2);
    ASSERT_EQ(u->Initialize(), 0);
  }
  void Set(std::int32_t i, float v) { u->SetParameterValueFromHost(i, v); }
  std::vector<std::int32_t> On() {
    std::vector<std::int32_t> on;
    for (std::int32_t k = 0; k < 12; ++k)
      if (u->Value(28 + k) == 1.0f) on.push_back(k);
    return on;
  }
  CPluginHost host;
  std::unique_ptr<CTrackOscillatorUnit> u;
};

TEST_F(TrackOscTest, TableDefaultsAndFamilySlots) {
  EXPECT_EQ(u->GetParameterCount(), 48);
  EXPECT_EQ(u->GetParameter(46), nullptr);
  EXPECT_EQ(u->Value(3), 10.0f);
  EXPECT_EQ(u->Value(41), 1.0f);  // chromatic
  EXPECT_EQ(u->Value(40), 0.0f);  // no root
  EXPECT_EQ(u->Value(42), 440.0f);
  EXPECT_EQ(On().size(), 12u);
  EXPECT_EQ(u->Slot(116), u->GetParameter(41));
  EXPECT_EQ(u->Slot(70), u->GetParameter(28));
}

TEST_F(TrackOscTest, MinorScaleOnDSwitchesItsSevenPitchClasses) {
  Set(40, 3.0f);  // the note roots are not selectable while there is no root
  EXPECT_EQ(u->Value(40), 0.0f);
  Set(41, 3.0f);  // min scale: the remembered root (C) comes back
  EXPECT_EQ(u->Value(40), 1.0f);
  Set(40, 3.0f);  // D
  EXPECT_EQ(On(), (std::vector<std::int32_t>{0, 2, 4, 5, 7, 9, 10}));  // C D E F G A A#
  EXPECT_TRUE(u->Dsp()->QuantizeSwitch(10));
  EXPECT_FALSE(u->Dsp()->QuantizeSwitch(11));
}

TEST_F(TrackOscTest, ChromaticRemembersTheRootAndAChordBringsItBack) {
  Set(41, 2.0f);
  Set(40, 3.0f);  // D
  Set(41, 1.0f);  // chromatic: root cleared and remembered
  EXPECT_EQ(u->Value(40), 0.0f);
  EXPECT_EQ(On().size(), 12u);
  Set(41, 22.0f);  // m7: the root comes back
  EXPECT_EQ(u->Value(40), 3.0f);
  EXPECT_EQ(On(), (std::vector<std::int32_t>{0, 2, 5, 9}));  // D F A C
}

TEST_F(TrackOscTest, ASwitchMakesAUserPatternThatUserRestores) {
  Set(41, 4.0f);   // maj chord
  Set(40, 8.0f);   // on G: G B D
  EXPECT_EQ(On(), (std::vector<std::int32_t>{2, 7, 11}));
  Set(28, 1.0f);   // add C by hand
  EXPECT_EQ(u->Value(41), 0.0f);  // "user"
  EXPECT_EQ(u->Value(40), 0.0f);  // root cleared
  const auto pattern = On();
  Set(41, 31.0f);  // aug: root G back, G B D#
  EXPECT_EQ(On(), (std::vector<std::int32_t>{3, 7, 11}));
  Set(41, 0.0f);   // user again
  EXPECT_EQ(On(), pattern);
}

TEST_F(TrackOscTest, TheRootIsRememberedAcrossChromaticAndUser) {
  Set(41, 2.0f);
  Set(40, 5.0f);  // E
  Set(41, 1.0f);  // chromatic clears the root
  Set(41, 2.0f);  // maj scale: E is back
  EXPECT_EQ(u->Value(40), 5.0f);
  Set(41, 1.0f);
  Set(41, 4.0f);
  Set(40, 6.0f);  // F under a chord type stays a chord
  EXPECT_EQ(u->Value(41), 4.0f);
  Set(28, 0.0f);  // user
  Set(41, 2.0f);  // root comes back as F
  Set(41, 1.0f);  // chromatic, root cleared
  Set(41, 3.0f);
  EXPECT_EQ(u->Value(40), 6.0f);
  EXPECT_EQ(On(), (std::vector<std::int32_t>{0, 1, 3, 5, 7, 8, 10}));  // F minor
}

TEST_F(TrackOscTest, CostFollowsBandsOscillatorAndUnvoicedSource) {
  Set(3, 20.0f);
  Set(2, 2.0f);
  Set(19, 1.0f);
  EXPECT_EQ(u->GetTailTime(), 11.0f);
  Set(3, 5.0f);
  Set(2, 0.0f);
  Set(19, 0.0f);
  EXPECT_EQ(u->GetTailTime(), 4.0f);
}

TEST_F(TrackOscTest, BandDisplayLayers) {
  Set(3, 5.0f);
  u->ComputeBandDisplay();
  ASSERT_EQ(u->AnalysisPositions().size(), 5u);
  EXPECT_EQ(u->AnalysisPositions(), u->SynthesisPositions());
  Set(6, 0.5f);
  Set(11, 2.0f);
  u->ComputeBandDisplay();
  EXPECT_NE(u->AnalysisPositions(), u->SynthesisPositions());
  const auto& s = u->SynthesisPositions();
  EXPECT_NEAR(s[4] - s[0], 2.0f * (u->AnalysisPositions()[4] - u->AnalysisPositions()[0]), 1e-5);
}

TEST_F(TrackOscTest, SettingsRoundTripThroughTheFamilyChunk) {
  Set(3, 14.0f);
  std::vector<std::uint8_t> chunk(600);
  ASSERT_EQ(u->WriteSettings(chunk.data()), 600);
  Set(3, 6.0f);
  EXPECT_EQ(u->ReadSettings(chunk.data(), 600), 1);
  EXPECT_EQ(u->Value(3), 14.0f);
}

TEST_F(TrackOscTest, ProcessesAndBuildsItsEditor) {
  std::vector<float> in(256), side(256), l(256), r(256);
  for (int i = 0; i < 256; ++i) in[i] = std::sin(0.05f * i);
  float* ins[2] = {in.data(), side.data()};
  float* outs[2] = {l.data(), r.data()};
  u->FlushParameterChanges();
  u->Process(ChannelBuffers{0, 256, ins, outs});
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
  std::vector<VardelElement> recorded;
  VardelControlFactories().Recorded = [&](const CRecordingVardelFactory& f) { recorded = f.Elements(); };
  EditorViews().CreateRootView = [](const GViewDesc&) { return new GBaseView; };
  EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
  EditorViews().ImageSize = [](const char*, std::int32_t* w, std::int32_t* h) {
    *w = 556;
    *h = 253;
    return true;
  };
  int parent = 0;
  ASSERT_EQ(u->CreateEditorView(&parent, 0), 1);
  VardelControlFactories().Recorded = nullptr;
  auto count = [&](const char* kind) {
    return std::count_if(recorded.begin(), recorded.end(), [&](const VardelElement& e) { return e.kind == kind; });
  };
  EXPECT_EQ(count("key button"), 12);
  EXPECT_EQ(count("band display"), 1);
  EXPECT_EQ(count("menu"), 6);
}

}  // namespace
}  // namespace pdx::plugins::units
