#include <gtest/gtest.h>

#include "core/plugin_core.h"
#include "graph/vector_path.h"
#include "units/channel_configurations.h"
#include "units/fx_control_factory.h"
#include "units/gain_unit.h"
#include "units/style_saver.h"

namespace pdx::plugins::units {
namespace {

class BareUnit : public CPluginCore {
 public:
  BareUnit() : CPluginCore("Bare", nullptr, nullptr, 0) { SetIdentity(139, 0x1, "EQ"); }
  std::int32_t BuildParameters() override { return 0; }
  const ChannelConfig* const* GetChannelConfigurations() override {
    return ChannelConfigList<3, 10>::Get();
  }
  void Process(const ChannelBuffers&) override {}
  void PrepareToPlay() override {}
};

TEST(UnitBases, DefaultsOfTheCore) {
  BareUnit unit;
  EXPECT_EQ(unit.GetTailTime(), 5.0f);  // the processing cost
  EXPECT_EQ(unit.HasEditor(), 0);       // whatever the flag word holds
  EXPECT_EQ(unit.GetEditorSize().width, 0);
  EXPECT_EQ(unit.SetProgram(3), 24864);
  EXPECT_EQ(unit.GetHostProperty(2), -1);
  EXPECT_EQ(unit.GetActiveVoiceCount(), -1);
  EXPECT_EQ(unit.GetLoadProgress(), 100.0f);
  unit.BeginLoading();
  EXPECT_EQ(unit.GetLoadProgress(), -1.0f);
  unit.EndLoading();
  unit.BeginFadeOut();
  std::array<float, 8> buffer{};
  buffer.fill(1.0f);
  float* outs[1] = {buffer.data()};
  unit.ApplyOutputGain(1, {0, 8, outs, outs});
  EXPECT_TRUE(unit.IsSilent());
  unit.JumpToGain();
  unit.ApplyOutputGain(1, {0, 8, outs, outs});
  EXPECT_FALSE(unit.IsSilent());
  CGainUnit gain;
  EXPECT_EQ(gain.GetTailTime(), 0.5f);
  EXPECT_EQ(gain.HasEditor(), 1);
}

TEST(UnitBases, ConfigurationCodes) {
  struct Case {
    std::int32_t code, inputs, firstFormat, secondFormat, output;
  };
  for (const Case c :
       {Case{3, 1, 1, 0, 1}, Case{7, 1, 1, 0, 2}, Case{10, 1, 2, 0, 2}, Case{12, 2, 2, 2, 2},
        Case{8, 2, 0, 1, 2}, Case{29, 1, 5, 0, 5}, Case{47, 1, 7, 0, 7}, Case{2, 0, 0, 0, 1}}) {
    const ChannelConfig cfg = ChannelConfigForCode(c.code);
    EXPECT_EQ(cfg.id, c.code);
    EXPECT_EQ(cfg.numInputBuses, c.inputs) << c.code;
    EXPECT_EQ(cfg.inputFormats[0], c.firstFormat) << c.code;
    EXPECT_EQ(cfg.inputFormats[1], c.secondFormat) << c.code;
    EXPECT_EQ(cfg.outputFormats[0], c.output) << c.code;
  }
  EXPECT_EQ(ChannelConfigForCode(64).numOutputBuses, 16);
  EXPECT_EQ(ChannelConfigForCode(13).id, 0);
  BareUnit unit;
  EXPECT_EQ(unit.GetChannelConfigCount(), 2);
  EXPECT_EQ(unit.FindChannelConfig(2, 2), 1);
  EXPECT_EQ(unit.FindChannelConfig(1, 2), -1);
}

TEST(UnitBases, StyleSaverRestoresTheFactoryStyle) {
  RecordingControlFactory factory;
  factory.Font().SetSize(11.0f);
  factory.Font().SetStyleWord(0);
  {
    GDrawStyleSaver saver(&factory);
    GFontStyle larger;
    larger.SetSize(14.0f);
    larger.SetStyleWord(3);
    larger.SetColor(GColor::FromWord(0xFFFFFFFF));
    factory.Font().Assign(larger);
    factory.Font().SetStyleWord(9);
  }
  EXPECT_EQ(factory.Font().size, 11.0f);
  EXPECT_EQ(factory.Font().styleWord, 0u);
  { GDrawStyleSaver none(nullptr); }
  guikit::VectorPath path;
  guikit::VectorPath::MoveToXY(path, 1.25, 2.5);
  guikit::VectorPath::LineToXY(path, 3.0, 4.0);
  ASSERT_EQ(path.Commands().size(), 2u);
  EXPECT_EQ(path.Commands()[0].code, guikit::VectorPath::kMove);
  EXPECT_EQ(path.Commands()[0].p[0], GGeoPoint<GFloat32>(1.25f, 2.5f));
  EXPECT_EQ(path.Commands()[1].code, guikit::VectorPath::kLine);
  EXPECT_EQ(path.Commands()[1].p[0], GGeoPoint<GFloat32>(3.0f, 4.0f));
  std::unique_ptr<GDrawStyle> viaStyle = std::make_unique<RecordingControlFactory>();
  viaStyle.reset();  // the whole factory goes through its style part
}

}  // namespace
}  // namespace pdx::plugins::units
