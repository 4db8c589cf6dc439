#include "core/plugin_base.h"

#include <gtest/gtest.h>

#include "parameters/plugin_parameter.h"
#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

struct FakeControl : GControl {
  explicit FakeControl(std::int32_t p) : parameter(p) {}
  std::int32_t SlotCount() override { return 1; }
  std::int32_t SlotParameter(std::int32_t) override { return parameter; }
  std::string GetValueText(std::int32_t) override { return text; }
  float GetRange(std::int32_t) override { return 100.0f; }
  void SetValue(std::int32_t, float v, bool, bool) override {
    value = v;
    ++sets;
  }
  void SetValueTexts(std::int32_t, const std::string& t, const std::string& u) override {
    shown = t;
    unit = u;
  }
  std::int32_t parameter;
  std::string text, shown, unit;
  float value = -1;
  int sets = 0;
};

struct FakeRoot : GBaseView {
  ~FakeRoot() override { ++destroyed; }
  static inline int destroyed = 0;
  static inline int created = 0;
};

class EditorPlugin : public CPluginBase {
 public:
  EditorPlugin() : CPluginBase("Ed", "Ed", "Editor", 0) { SetIdentity(139, 1, "Utility"); }
  ~EditorPlugin() override { DestroyParameters(); }
  std::int32_t BuildParameters() override {
    SetEditorLayout(200, 100, 9);
    for (int i = 1; i < 3; ++i) {
      auto* p = new CPluginParameter("Level", "Lvl", "dB", 100, this, 0, "%.0f", 0);
      AppendParameter(p);
      p->SetValue(50.0f);
      p->SetStep(50, 0, nullptr);
    }
    return 0;
  }
  const ChannelConfig* const* GetChannelConfigurations() override { return testing::kTestConfigs; }
  void Process(const ChannelBuffers&) override {}
  void PrepareToPlay() override {}
  void BuildEditor() override {
    ++builds;
    SetControl(7, &c7);
    SetControl(8, &c8);
  }
  void ControlMessageHandled(std::int32_t a, std::int32_t b) override { handled.push_back({a, b}); }
  void ControlMessage(std::int32_t source, std::int32_t code, std::int32_t) override {
    unmapped.push_back({source, code});
  }
  FakeControl c7{1}, c8{2};
  int builds = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> handled, unmapped;
};

class PluginBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EditorViews().CreateRootView = [](const GViewDesc&) -> GBaseView* {
      ++FakeRoot::created;
      return new FakeRoot;
    };
    EditorViews().CreateHostView = [](void*, const GRectF&, GBaseView*) { return new GHostView; };
    plug.SetHost(&host);
    ASSERT_EQ(plug.Initialize(), 0);
    ASSERT_EQ(plug.CreateEditorView(&parent, 100), 1);
  }
  void TearDown() override { EditorViews() = EditorViewFactory{}; }
  // A step message of `control` (its first slot), kept until the next one.
  GMessage& Step(std::int32_t control, std::int32_t value, bool force = false) {
    step = GMessage(control, 0, value, 0.0f, force);
    return step;
  }
  GMessage step{0};
  testing::RecordingHost host;
  EditorPlugin plug;
  int parent = 0;
};

TEST_F(PluginBaseTest, BuildsBindsAndShowsValues) {
  EXPECT_EQ(plug.builds, 1);
  EXPECT_EQ(plug.ParameterControls().size(), 2u);
  EXPECT_EQ(plug.c7.value, 50.0f);
  EXPECT_EQ(plug.c7.shown, "50");
  EXPECT_EQ(plug.c7.unit, "dB");
  EXPECT_FALSE(plug.GetParameter(1)->IsChanged());
  plug.DestroyEditorView();
  ASSERT_EQ(plug.CreateEditorView(&parent, 100), 1);
  EXPECT_EQ(plug.builds, 1);  // the tree is reused
  EXPECT_STREQ(plug.GetControllerKindName(5), "Test unknown");
  EXPECT_STREQ(plug.GetControllerKindName(3), "Test DSP Controller");
}

TEST_F(PluginBaseTest, StepMessagesChangeParametersOnlyWhenDifferent) {
  const int sets = plug.c7.sets;
  plug.ListenToMessage(Step(7, 50));
  EXPECT_EQ(plug.c7.sets, sets);  // equal step: nothing
  plug.ListenToMessage(Step(7, 60));
  EXPECT_EQ(plug.GetParameterStep(1), 60);
  EXPECT_EQ(plug.c7.value, 60.0f);
  plug.GetParameter(2)->AddFlags(kParamFixed);
  const int fixedSets = plug.c8.sets;
  plug.ListenToMessage(Step(8, 10));
  EXPECT_EQ(plug.GetParameterStep(2), 50);
  EXPECT_EQ(plug.c8.sets, fixedSets + 1);  // its control returns to its value
  EXPECT_EQ(plug.c8.value, 50.0f);
  plug.c7.text = "12";
  GMessage text = Step(7, 0);
  text.value2 = 1;  // the value is the control's text
  plug.ListenToMessage(text);
  EXPECT_EQ(plug.GetParameterStep(1), 12);
}

TEST_F(PluginBaseTest, ReservedAndUnmappedCodes) {
  plug.handled.clear();
  plug.ListenToMessage(Step(5, 1));
  plug.ListenToMessage(Step(4711, 1));
  EXPECT_EQ(plug.handled, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 5}, {0, 4711}}));
  EXPECT_EQ(plug.unmapped, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 5}}));
  GMessage begin(-12);
  begin.source = 7;
  plug.ListenToMessage(begin);
  EXPECT_TRUE(plug.GetParameter(1)->IsEditing());
  begin.code = -13;
  plug.ListenToMessage(begin);
  EXPECT_FALSE(plug.GetParameter(1)->IsEditing());
  plug.ListenToMessage(Step(7, 90));
  begin.code = -17;
  plug.ListenToMessage(begin);
  EXPECT_EQ(plug.GetParameterStep(1), 50);  // reset to its default
}

TEST_F(PluginBaseTest, EditorWithoutLayoutAnswersBuildResult) {
  struct NoLayout : EditorPlugin {
    std::int32_t BuildParameters() override { return 0; }
  } bare;
  bare.SetHost(&host);
  ASSERT_EQ(bare.Initialize(), 0);
  EXPECT_EQ(bare.CreateEditorView(&parent, 0), 0);
  EXPECT_EQ(bare.GetEditorSize().width, 0);
}

}  // namespace
}  // namespace pdx::plugins
