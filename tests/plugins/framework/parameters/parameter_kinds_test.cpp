#include "parameters/parameter_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

class KindsTest : public ::testing::Test {
 protected:
  float Value(CPluginParameter& p, std::int32_t s) {
    float v = -999;
    p.ValueForStep(s, &v);
    return v;
  }
  std::int32_t Step(CPluginParameter& p, float v) {
    std::int32_t s = -999;
    p.StepForValue(v, &s);
    return s;
  }
  std::string Text(CPluginParameter& p, std::int32_t s) {
    char b[64];
    p.GetValueText(b, sizeof b, s);
    return b;
  }
  testing::TestPlugin plug;
};

TEST_F(KindsTest, Linear) {
  CLinearParameter up("a", "a", "", 0, 100, 100, &plug, 0, "%.0f", 0);
  EXPECT_TRUE(up.WholeNumbers());
  EXPECT_EQ(Value(up, 37), 37.0f);
  EXPECT_EQ(Step(up, 36.6f), 37);
  EXPECT_EQ(Step(up, -5), 0);
  EXPECT_EQ(Step(up, 250), 100);
  CLinearParameter down("a", "a", "", 100, 0, 100, &plug, 0, "%.0f", 0);
  EXPECT_EQ(Value(down, 0), 100.0f);
  EXPECT_EQ(Step(down, 150), 0);
  EXPECT_EQ(Step(down, -1), 100);
  CLinearParameter thirds("a", "a", "", 0, 1, 3, &plug, 0, "%f", 3);
  EXPECT_FLOAT_EQ(Value(thirds, 1), 0.333f);
  EXPECT_FLOAT_EQ(Value(thirds, 2), 0.667f);
  EXPECT_EQ(Text(thirds, 1), "0.333");
  EXPECT_EQ(Text(thirds, 2), "0.667");
}

TEST_F(KindsTest, SquareAndTwoRange) {
  CSquareParameter sq("a", "a", "", 0, 100, 10, &plug, 0, "%.0f", 0);
  EXPECT_EQ(Value(sq, 5), 25.0f);
  EXPECT_EQ(Step(sq, 25), 5);
  EXPECT_EQ(Step(sq, 26), 5);
  CTwoRangeParameter two("a", "a", "", 0, 10, 100, 50, 100, &plug, 0, "%.0f", 0);
  EXPECT_EQ(Value(two, 50), 10.0f);
  EXPECT_EQ(Value(two, 75), 55.0f);
  EXPECT_EQ(Step(two, 55), 75);
  EXPECT_EQ(Step(two, 9.95f), 50);
}

TEST_F(KindsTest, BipolarCurve) {
  CBipolarCurveParameter p("a", "a", "", 1, 10, 2, 126, false, false, &plug, 0, "%.2f", 0);
  struct Case {
    std::int32_t step;
    float value;
  };
  for (const Case c : {Case{63, 0}, Case{64, 1}, Case{126, 10}, Case{62, -1}, Case{0, -10}})
    EXPECT_FLOAT_EQ(Value(p, c.step), c.value) << c.step;
  for (const Case c : {Case{62, -1}, Case{64, 1}, Case{63, 0.5f}, Case{126, 20}, Case{0, -20}})
    EXPECT_EQ(Step(p, c.value), c.step) << c.value;
  CBipolarCurveParameter off("a", "a", "", 1, 10, 3, 126, true, true, &plug, 0, "%.2f", 0);
  EXPECT_EQ(Text(off, 63), "Off");
  EXPECT_FLOAT_EQ(Value(off, 126), 1.0f);
  EXPECT_FLOAT_EQ(Value(off, 64), 10.0f);
  EXPECT_FLOAT_EQ(Value(off, 0), -1.0f);
  EXPECT_FLOAT_EQ(Value(off, 62), -10.0f);
}

TEST_F(KindsTest, MidiController) {
  CMidiControllerParameter p("Ctrl", "Ctl", false, 0x3 | 0x200 | 0x400, &plug, 0, 1);
  EXPECT_EQ(p.GetMaxStep(), 3);
  EXPECT_EQ(Text(p, 0), "- Learn -");
  EXPECT_EQ(Text(p, 1), "Off");
  EXPECT_EQ(Text(p, 2), "0 Bank Select");
  EXPECT_EQ(Text(p, 3), "1 Mod Wheel");
  EXPECT_EQ(Step(p, 131), 0);
  std::int32_t s = 0;
  EXPECT_EQ(p.StepForValue(7, &s), 0);
  EXPECT_EQ(p.GetReferenceValue(), -1.0f);
  EXPECT_STREQ(p.StepShortName(0), "-Learn-");

  CMidiControllerParameter all("Ctrl", "Ctl", true, 0x7FFFF, &plug, 0, 0);
  EXPECT_EQ(all.GetMaxStep(), 5 + 128 - 1);
  const std::int32_t vol = Step(all, 7);
  EXPECT_FALSE(all.IsValidStep(vol));
  all.SetStep(vol - 1, 3, nullptr);
  all.SetStep(vol, 3, nullptr);  // disabled: moves on to controller 8
  EXPECT_EQ(Value(all, all.GetStep()), 8.0f);
  EXPECT_EQ(Text(all, Step(all, 20)), "20");
  EXPECT_EQ(all.SetControllerEnabled(7, 1), 1);
  EXPECT_TRUE(all.IsValidStep(vol));
  EXPECT_EQ(all.SetControllerEnabled(500, 1), 0);
}

}  // namespace
}  // namespace pdx::plugins
