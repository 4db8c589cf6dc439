#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"
#include "parameters/parameter_kinds.h"
#include "parameters/parameter_links.h"
#include "parameters/sync_time_parameter.h"
#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

class TransportHost : public testing::RecordingHost {
 public:
  void GetTransportInfo(std::int32_t, std::int32_t, std::int32_t* r) override {
    r[0] = 120000;
    r[1] = numerator;
    r[2] = 4;
  }
  std::int32_t numerator = 4;
};

// A plug-in whose table the test fills.
class Board : public testing::TestPlugin {
 public:
  Board() : TestPlugin(1) {}
  std::int32_t BuildParameters() override { return 0; }
  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    T* p = new T(std::forward<Args>(args)...);
    AppendParameter(p);
    return p;
  }
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.SetHost(&host);
    ASSERT_EQ(board.Initialize(), 0);
  }
  std::string Text(CPluginParameter* p) {
    char b[32];
    p->Forward(b, sizeof b);
    return b;
  }
  TransportHost host;
  Board board;
};

TEST_F(LinkTest, SyncedTimesFollowTheTempo) {
  auto* delay = board.Add<CSyncTimeParameter>("Delay", "Dly", "ms", 33, &board, 0, "%.0f", 0, 0.0f,
                                              4000.0f, 1.0f, 0.0f, nullptr, 0, false, false, 1.0f);
  struct Case {
    std::int32_t numerator;
    float ms;
    const char* text;
  };
  for (const Case c : {Case{4, 500, "1/4"}, Case{4, 3000, "1.5 bars"}, Case{3, 1800, "1 bar"}}) {
    host.numerator = c.numerator;
    delay->SetSynced(false, false);
    delay->SetStepByValue(c.ms, 3, nullptr);
    const float before = delay->GetValue();
    delay->SetSynced(true, true);
    EXPECT_EQ(Text(delay), c.text) << c.ms << " (" << before << ")";
    char unit[8];
    delay->GetUnitText(unit, sizeof unit);
    EXPECT_STREQ(unit, "");
  }
  delay->SetSynced(false, true);  // "1 bar" in 3/4 back to 1500 ms
  EXPECT_NEAR(delay->GetValue(), 1500.0f, 121.0f);
  EXPECT_EQ(delay->SetSynced(true, false), 0);  // only flips the meaning

  auto* table = board.Add<CSyncTimeParameter>("Rate", "R", "Hz", 33, &board, 0, "%.2f", 0, 0.0f,
                                              20.0f, 1.0f, 0.0f, nullptr, 0, false, true, 1.0f);
  char b[32];
  table->GetValueText(b, sizeof b, 33);
  EXPECT_STREQ(b, "32 bars");
  table->GetValueText(b, sizeof b, 0);
  EXPECT_STREQ(b, "1/64t");
  std::int32_t s = 0;
  table->StepForValue(0.26f, &s);
  table->GetValueText(b, sizeof b, s);
  EXPECT_STREQ(b, "1/4");
  auto* reverse = board.Add<CSyncTimeParameter>("Rev", "R", "Hz", 33, &board, 0, "%.2f", 0, 0.0f,
                                                20.0f, 1.0f, 0.0f, nullptr, 0, true, true, 1.0f);
  reverse->GetValueText(b, sizeof b, 0);
  EXPECT_STREQ(b, "32 bars");
  table->SetSynced(false, false);
  table->SetStepByValue(2.0f, 3, nullptr);  // 2 Hz
  table->SetSynced(true, true);
  EXPECT_EQ(Text(table), "1/4");
  EXPECT_EQ(table->StepForText("1/4T", &s), 1);
  table->GetValueText(b, sizeof b, s);
  EXPECT_STREQ(b, "1/4t");
}

TEST_F(LinkTest, FrequencyAndNote) {
  struct Case {
    float frequency, note, fine;
  };
  for (const Case c : {Case{440, 69, 0}, Case{466.16f, 70, 0}, Case{452.8f, 69, 49.6f},
                       Case{453.0f, 70, -49.6f}}) {
    float note = 0, fine = 0;
    FrequencyToNote(c.frequency, 0, &note, &fine);
    EXPECT_FLOAT_EQ(note, c.note) << c.frequency;
    EXPECT_NEAR(fine, c.fine, 0.2f) << c.frequency;
  }
  auto* freq = board.Add<CLinearParameter>("Freq", "F", "Hz", 0, 2000, 2000, &board, 0, "%.0f", 0);
  auto* note = board.Add<CLinearParameter>("Note", "N", "", 0, 127, 127, &board, 0, "%.0f", 0);
  auto* fine = board.Add<CLinearParameter>("Fine", "C", "ct", -50, 50, 100, &board, 0, "%.0f", 0);
  board.AddParameter(static_cast<COwnedObject*>(new CFrequencyNoteLink(&board, 1, 2, 3)));
  fine->SetStep(50, 0, nullptr);
  note->SetStepByValue(81, 3, nullptr);
  EXPECT_EQ(freq->GetValue(), 880.0f);
  freq->SetStepByValue(440, 3, nullptr);
  EXPECT_EQ(note->GetValue(), 69.0f);
}

TEST_F(LinkTest, BankAndOrder) {
  board.Add<CLinearParameter>("Sel", "S", "", 0, 3, 3, &board, 0, "%.0f", 0);  // 1
  auto* front =
      board.Add<CLinearParameter>("Front", "F", "", 0, 100, 100, &board, 0, "%.0f", 0);  // 2
  for (int i = 3; i <= 24; ++i)
    board.Add<CLinearParameter>("M", "M", "", 0, 100, 100, &board, 0, "%.0f", 0);
  auto* bank = new CParameterBankLink(&board, 1, 2, 10, 3);
  board.AddParameter(static_cast<COwnedObject*>(bank));
  board.GetParameter(16)->SetStep(42, 3, nullptr);  // member 2
  board.GetParameter(10)->SetStep(7, 3, nullptr);   // member 0, selected
  EXPECT_EQ(front->GetStep(), 7);
  front->SetEditing(true);
  EXPECT_EQ(bank->EditedMember(), 0);
  EXPECT_TRUE(board.GetParameter(10)->IsEditing());
  board.GetParameter(1)->SetStep(2, 3, nullptr);
  EXPECT_FALSE(board.GetParameter(10)->IsEditing());
  EXPECT_EQ(front->GetStep(), 42);
  board.GetParameter(17)->SetStep(9, 3, nullptr);  // not a member
  EXPECT_EQ(front->GetStep(), 42);

  auto* lower = board.GetParameter(20);
  auto* upper = board.GetParameter(21);
  board.AddParameter(static_cast<COwnedObject*>(new CParameterOrderLink(&board, 20, 21)));
  lower->SetStep(5, 3, nullptr);
  upper->SetStep(6, 3, nullptr);
  lower->SetStep(7, 3, nullptr);
  EXPECT_EQ(upper->GetStep(), 7);
  upper->SetStep(2, 3, nullptr);
  EXPECT_EQ(lower->GetStep(), 2);
  lower->SetStep(9, 5, nullptr);
  EXPECT_EQ(upper->GetStep(), 2);
}

TEST_F(LinkTest, MidiLearnWithTheManualClock) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  auto* ctrl = board.Add<CMidiControllerParameter>("Ctrl", "C", false, 0x7FFFF, &board, 0, 1);
  auto* learn = new CMidiLearnLink(&board);
  board.AddParameter(static_cast<COwnedObject*>(learn));
  learn->AddLearnParameter(ctrl);
  std::int32_t off = 0, learnStep = 0;
  ctrl->StepForValue(-1, &off);
  ctrl->StepForValue(131, &learnStep);
  ctrl->SetStep(off + 5, 3, nullptr);  // a previous controller
  const std::int32_t previous = ctrl->GetStep();
  ctrl->SetStep(learnStep, 3, nullptr);
  EXPECT_TRUE(learn->Learning());
  for (std::uint8_t v = 40; v <= 60; ++v) EXPECT_EQ(learn->HandleMidi(0xB0, 7, v), 1);
  EXPECT_EQ(ctrl->GetStep(), learnStep);  // 20 steps are not enough
  learn->HandleMidi(0xB0, 7, 61);
  EXPECT_EQ(ctrl->GetValue(), 7.0f);
  EXPECT_FALSE(learn->Learning());

  ctrl->SetStep(learnStep, 3, nullptr);
  for (std::uint8_t v : {0, 60, 127}) learn->HandleMidi(0xE0, 0, v);
  EXPECT_EQ(ctrl->GetValue(), 130.0f);

  ctrl->SetStep(previous, 3, nullptr);
  ctrl->SetStep(learnStep, 3, nullptr);
  clock.AdvanceMilliseconds(20'000);
  learn->Tick();
  EXPECT_EQ(ctrl->GetStep(), learnStep);
  clock.AdvanceMilliseconds(10);
  learn->Tick();
  EXPECT_EQ(ctrl->GetStep(), previous);
  EXPECT_FALSE(learn->Learning());
}

TEST_F(LinkTest, SyncSwitchConvertsOnlyForUserSources) {
  auto* sw = board.Add<CLinearParameter>("Sync", "S", "", 0, 1, 1, &board, 0, "%.0f", 0);
  auto* delay = board.Add<CSyncTimeParameter>("Delay", "Dly", "ms", 33, &board, 0, "%.0f", 0, 0.0f,
                                              4000.0f, 1.0f, 0.0f, nullptr, 0, false, false, 1.0f);
  auto* link = new CSyncSwitchLink(&board, 1);
  board.AddParameter(static_cast<COwnedObject*>(link));
  link->AddMember(delay);
  delay->SetStep(4, 0, nullptr);
  sw->SetStep(1, 0, nullptr);  // silent source: no listeners at all
  EXPECT_FALSE(delay->IsSynced());
  sw->SetStep(0, 0, nullptr);
  sw->SetStep(1, 1, nullptr);  // listeners only: no conversion
  EXPECT_TRUE(delay->IsSynced());
  EXPECT_EQ(delay->GetStep(), 4);
  sw->SetStep(0, 3, nullptr);
  EXPECT_FALSE(delay->IsSynced());
}

}  // namespace
}  // namespace pdx::plugins
