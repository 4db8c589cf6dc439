// The song tuning: per-key offsets of the fixed and the stretched user
// scale, and the engine's key table with its change flags.
#include "song/tuning.h"

#include <gtest/gtest.h>

#include "base/engine_state.h"

namespace pdx::testing {
namespace {

class TuningTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineState(); }
  void TearDown() override { ResetEngineState(); }
};

TEST_F(TuningTest, DefaultsGiveEqualTemperament) {
  CTuning t;
  EXPECT_EQ(t.mHermode.mHmtModus, 21);
  EXPECT_EQ(t.mHermode.mTuningPurenessInPercent, 100);
  t.UpdateKeyTable();
  for (int k = 0; k < 128; ++k) EXPECT_EQ(KeyTuningValue(k), 0.0f) << k;
}

TEST_F(TuningTest, FixedScaleAddsThePresetOffset) {
  CTuning t;
  t.mMode = 1;
  t.mSongTuning = 10.0f;
  t.mPresetCentOffset[60] = -14.0f;
  EXPECT_EQ(t.GetTuningValue(60), -4.0f);
  EXPECT_EQ(t.GetTuningValue(61), 10.0f);
  t.mMode = 7;  // any other mode: the song offset alone
  EXPECT_EQ(t.GetTuningValue(60), 10.0f);
}

TEST_F(TuningTest, StretchCurveAtFullWeight) {
  CTuning t;
  t.mMode = 2;
  t.mUserStretchLowerPercentage = 100.0f;
  t.mUserStretchHigherPercentage = 100.0f;
  const struct {
    int key;
    float cents;
  } cases[] = {{0, -41}, {34, -7},  {35, -6},  {60, -1},  {68, 0},
               {69, 0},  {100, 13}, {108, 30}, {127, 166}};
  for (const auto& c : cases) {
    EXPECT_EQ(t.GetStretchOffset(c.key), c.cents) << c.key;
    EXPECT_EQ(t.GetTuningValue(c.key), c.cents) << c.key;
  }
  t.mSongTuning = 2.5f;
  EXPECT_EQ(t.GetTuningValue(108), 32.5f) << "the song offset is added unrounded";
}

TEST_F(TuningTest, StretchWeightsAndUserOffsets) {
  CTuning t;
  t.mMode = 2;
  // Without stretch every key gets its pitch class's offset, rounded.
  t.mUserCentOffset = {0.5f, -0.5f, 3.4f, -3.6f, 0, 0, 0, 0, 0, 0, 0, 12.0f};
  const struct {
    int key;
    float cents;
  } plain[] = {{0, 1}, {12, 1}, {1, 0}, {2, 3}, {3, -4}, {11, 12}, {119, 12}, {127, 0}};
  for (const auto& c : plain) EXPECT_EQ(t.GetTuningValue(c.key), c.cents) << c.key;

  // Lower weight only: keys from 61 on keep just their user offsets.
  t.mUserCentOffset.fill(0.0f);
  t.mUserStretchLowerPercentage = 100.0f;
  EXPECT_EQ(t.GetTuningValue(0), -41.0f);
  EXPECT_EQ(t.GetTuningValue(60), -1.0f);
  EXPECT_EQ(t.GetTuningValue(61), 0.0f);
  EXPECT_EQ(t.GetTuningValue(127), 0.0f);
  // Half weight halves the curve before rounding.
  t.mUserStretchLowerPercentage = 50.0f;
  EXPECT_EQ(t.GetTuningValue(0), -20.0f);  // floor(-20.5 + 0.5)
}

TEST_F(TuningTest, RebuildsSetEveryReadersFlag) {
  CTuning t;
  for (int r = 0; r < 8; ++r) EXPECT_FALSE(TakeKeyTuningChanged(r));
  t.mMode = 1;
  t.mPresetCentOffset[5] = 7.0f;
  EXPECT_EQ(KeyTuningValue(5), 0.0f) << "changing the scale does not rebuild by itself";
  UpdateKeyTuning(t);
  EXPECT_EQ(KeyTuningValue(5), 7.0f);
  for (int r = 0; r < 8; ++r) EXPECT_TRUE(TakeKeyTuningChanged(r)) << r;
  EXPECT_FALSE(TakeKeyTuningChanged(3)) << "taking the flag clears it";

  // Clearing the user offsets rebuilds in mode 2 only.
  t.mMode = 0;
  t.ClearUserOffsets();
  EXPECT_FALSE(TakeKeyTuningChanged(0));
  t.mMode = 2;
  t.ClearUserOffsets();
  EXPECT_TRUE(TakeKeyTuningChanged(0));
  EXPECT_EQ(KeyTuningValue(5), 0.0f);
}

}  // namespace
}  // namespace pdx::testing
