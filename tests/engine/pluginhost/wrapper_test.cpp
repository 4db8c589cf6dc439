#include "pluginhost/builtin_plugin_wrapper.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/song/song_fixture.h"
#include "pluginhost/plugin_host_services.h"
#include "plugins/framework/test_plugin.h"
#include "song/tuning.h"

namespace pdx {
namespace {

using plugins::testing::TestPlugin;

// A plug-in with a 5.1 configuration that records its channel pointers.
class SurroundPlugin : public TestPlugin {
 public:
  static constexpr plugins::ChannelConfig kSurround{5, 1, {5}, 1, {5}};
  static constexpr plugins::ChannelConfig kStereoCfg{2, 1, {2}, 1, {2}};
  static constexpr const plugins::ChannelConfig* kList[] = {&kStereoCfg, &kSurround, nullptr};
  SurroundPlugin() { configs = kList; }
  void Process(const plugins::ChannelBuffers& b) override {
    ins.assign(b.inputs, b.inputs + m_lNumInputs);
    outs.assign(b.outputs, b.outputs + m_lNumOutputs);
  }
  std::vector<float*> ins, outs;
};

struct Recorded {
  std::vector<std::array<std::int32_t, 2>> calls;
  static void Callback(void* ctx, std::int32_t index, std::int32_t kind) {
    static_cast<Recorded*>(ctx)->calls.push_back({index, kind});
  }
};

class WrapperTest : public testing::SongFixture {
 protected:
  void TearDown() override {
    PluginHostServices() = PluginHostServiceHooks{};
    testing::SongFixture::TearDown();
  }
};

TEST_F(WrapperTest, InitialiseAndIdentity) {
  Engine().CurrentSong = nullptr;  // no song: 120 bpm
  auto* plug = new SurroundPlugin;
  MDPlugTibrand w(139, plug);
  EXPECT_EQ(w.pluginID, 139);
  EXPECT_EQ(w.makerCode, MakerCode("VRFX"));
  EXPECT_EQ(w.stateWordA, 1);
  EXPECT_EQ(w.instrumentWord, 0);
  EXPECT_EQ(w.Initialise(512, 48000.0, 2), 0);
  EXPECT_EQ(w.parameterCount, 3);
  EXPECT_EQ(plug->GetSampleRate(), 48000.0f);
  EXPECT_EQ(plug->GetMaxFramesPerSlice(), 512);
  EXPECT_EQ(plug->GetHostMode(), 2);
  EXPECT_EQ(plug->GetTempo(), 120.0f);
  EXPECT_EQ(w.Initialise(512, 48000.0, 2), -108);  // already initialised
  MDPlugTibrand empty(139, nullptr);
  EXPECT_EQ(empty.Initialise(512, 48000.0, 0), -108);
}

TEST_F(WrapperTest, PropertiesFromThePluginOrTheEngine) {
  auto* plug = new SurroundPlugin;
  MDPlugTibrand w(139, plug);
  ASSERT_EQ(w.Initialise(512, 44100.0, 0), 0);
  plug->HostInfo() = {7, 8};
  struct Case {
    std::int32_t selector, answer;
  };
  const Case cases[] = {{516, 0}, {517, 0}, {520, 0},  {528, 1}, {533, 2},   {534, 7}, {535, 8},
                        {536, 0}, {544, 2}, {556, -1}, {521, 0}, {513, 139}, {551, 0}};
  for (const Case& c : cases) EXPECT_EQ(w.GetProperty(c.selector), c.answer) << c.selector;
}

TEST_F(WrapperTest, SurroundBusArrivesInSpeakerOrderAndStereoRunsInPlace) {
  auto* plug = new SurroundPlugin;
  MDPlugTibrand w(139, plug);
  ASSERT_EQ(w.Initialise(512, 48000.0, 0), 0);
  w.SelectConfiguration(0, 0, 1);
  std::array<std::vector<float>, 11> speakers;
  std::array<float*, 11> bySpeaker{};
  for (std::size_t k = 0; k < speakers.size(); ++k) {
    speakers[k].assign(16, 0.0f);
    bySpeaker[k] = speakers[k].data();
  }
  const EnginePluginBus bus{5, bySpeaker.data(), 11};
  const EnginePluginInputs in{1, 1, &bus};  // the further word forbids in-place
  const EnginePluginOutputs out{1, &bus};
  w.Process(in, out, 16, 0, nullptr);
  const std::vector<float*> order = {bySpeaker[0], bySpeaker[1], bySpeaker[4],
                                     bySpeaker[5], bySpeaker[7], bySpeaker[8]};
  EXPECT_EQ(plug->ins, order);
  EXPECT_EQ(plug->outs, order);
  EXPECT_EQ(w.inPlaceWord, 0);

  auto* stereo = new SurroundPlugin;
  MDPlugTibrand s(139, stereo);
  ASSERT_EQ(s.Initialise(512, 48000.0, 0), 0);
  s.SelectConfiguration(0, 0, 0);
  const EnginePluginBus st{2, bySpeaker.data(), 2};
  s.Process({1, 0, &st}, {1, &st}, 16, 0, nullptr);
  EXPECT_EQ(s.inPlaceWord, 1);
  EXPECT_EQ(stereo->ins, stereo->outs);
  EXPECT_EQ(s.InputPointers()[0], s.OutputPointers()[0]);
}

TEST_F(WrapperTest, ParameterRequestsAndChangeCallback) {
  auto* plug = new SurroundPlugin;
  MDPlugTibrand w(139, plug);
  ASSERT_EQ(w.Initialise(512, 48000.0, 0), 0);
  Recorded rec;
  w.SetChangeCallback(&Recorded::Callback, &rec);
  EXPECT_EQ(w.GetParameterStepCount(0), 1);
  EXPECT_EQ(w.GetParameterStepCount(1), 100);
  EXPECT_EQ(w.GetParameterDefaultStep(1), 50);
  EXPECT_EQ(w.GetParameterDefaultStep(0), -1);
  char name[16];
  w.GetParameterName(1, sizeof name, name);
  EXPECT_STREQ(name, "Level");
  w.GetParameterName(0, sizeof name, name);
  EXPECT_STREQ(name, "Bypass");
  w.SetParameterStep(1, 70);  // the engine's own change: kind negated
  EXPECT_EQ(w.GetParameterStep(1), 70);
  plug->SetParameterStep(1, 20, 3);  // the plug-in's own change
  ASSERT_GE(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[rec.calls.size() - 2], (std::array<std::int32_t, 2>{1, -2}));
  EXPECT_EQ(rec.calls.back(), (std::array<std::int32_t, 2>{1, 2}));
  std::int32_t step = 0;
  EXPECT_EQ(w.ParameterStepFromText(1, "33", &step), 0);
  EXPECT_EQ(step, 33);
  w.SetParameterStep(0, 1);
  EXPECT_EQ(w.GetParameterStep(0), 1);
}

TEST_F(WrapperTest, RestoreMarksTheImageStaleAndRendersAgain) {
  auto* plug = new SurroundPlugin;
  MDPlugTibrand w(139, plug);
  ASSERT_EQ(w.Initialise(512, 48000.0, 0), 0);
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(w.GetSettingsChunk(nullptr)));
  w.GetSettingsChunk(chunk.data());
  int scopes = 0;
  PluginHostServices().BeginProgressScope = [&] { ++scopes; };
  EXPECT_EQ(w.GetEditorImage(0, 0, nullptr), 0);  // no editor image
  EXPECT_FALSE(w.ImageStale());
  EXPECT_EQ(w.RestoreSettings(chunk.data(), static_cast<std::int32_t>(chunk.size()), 0), 0);
  EXPECT_TRUE(w.ImageStale());
  EXPECT_EQ(scopes, 1);
  EXPECT_EQ(w.RestoreSettings(chunk.data(), 10, 0), -1);
}

TEST_F(WrapperTest, HostServices) {
  MDPlugTibrand w(139, new SurroundPlugin);
  Engine().CurrentSong = nullptr;
  EXPECT_EQ(w.GetGlobalTuning(), 0);  // no song
  Engine().CurrentSong = &song();
  struct Case {
    std::int32_t cents, answer;
  };
  for (const Case c : {Case{-30, -30}, Case{200, 127}, Case{-500, -127}, Case{127, 127}}) {
    SetSongTuningCents(&song(), c.cents);
    EXPECT_EQ(w.GetGlobalTuning(), c.answer) << c.cents;
  }
  Engine().CurrentSong = nullptr;
  std::int32_t record[11] = {};
  w.GetTransportInfo(0, 0, record);
  EXPECT_EQ(record[0], 120000);
  EXPECT_EQ(record[1], 4);
  EXPECT_EQ(record[2], 4);
  EXPECT_EQ(record[5], 15360);
  EXPECT_EQ(w.GetSpeakerId(5, 4), 7);
  EXPECT_EQ(w.GetSpeakerId(8, 4), 9);
  EXPECT_STREQ(MDPlugTibrand::OpenPanelTitle("Load Sample"), "Load Sample");
  EXPECT_STREQ(MDPlugTibrand::OpenPanelTitle("Oh, Please locate the file"), "Please locate: ");
  EXPECT_STREQ(MDPlugTibrand::OpenPanelTitle("Pick"), "Missing File Open panel dialog prompt!");
  std::string title;
  PluginHostServices().RunOpenPanel = [&](void*, void*, const std::string& t, void*, void*, void*) {
    title = t;
    return 1;
  };
  EXPECT_EQ(w.ChooseFile(nullptr, nullptr, "Load Impulse Response", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(title, "Load Impulse Response");
}

TEST_F(WrapperTest, NotificationCode525AsksTheOwnerToReevaluate) {
  auto* plug = new SurroundPlugin;
  MDPlugTibrand w(139, plug);
  int owner = 0;
  std::vector<void*> asked;
  PluginHostServices().RequestReevaluation = [&](void* o, std::int32_t) { asked.push_back(o); };
  plug->SetNotifyState(1);  // no owner yet
  w.owner = &owner;
  plug->SetNotifyState(0);  // property 525 answers 0
  plug->SetNotifyState(2);
  EXPECT_EQ(asked, (std::vector<void*>{&owner}));
}

}  // namespace
}  // namespace pdx
