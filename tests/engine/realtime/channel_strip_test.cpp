// Sound through channel strips: an instrument plug-in played live renders
// through its insert, its fader, a send and a bus to the outputs.
#include <gtest/gtest.h>

#include <cmath>

#include "channel_strip_fixture.h"
#include "realtime/stream_processing.h"

namespace pdx {
namespace {

using testing::ChannelStripTest;

TEST_F(ChannelStripTest, ADcVoiceReachesBothOutputsAtTheFaderGain) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(4);
  ASSERT_EQ(out[0].output.size(), kFrames);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1].output[kFrames - 1], 0.5f);

  // Fader value 64 on both sides: 0.5 x (64 / 90)^2, after the ramp.
  d->ramp_length = 0;
  d->SetChannelVolume(kStreamInstrument, 0, 64, 64);
  Cycles(2);
  const float g64 = static_cast<float>((64.0 / 90.0) * (64.0 / 90.0));
  EXPECT_NEAR(g64, 0.5057f, 1e-4);
  EXPECT_FLOAT_EQ(out[0].output[5], 0.5f * g64);
  EXPECT_FLOAT_EQ(out[1].output[5], 0.5f * g64);

  // The send to the aux adds the pre-fader signal at its level.
  d->SetChannelSendLevel(kStreamInstrument, 0, 0, 90, 90);
  Cycles(2);
  EXPECT_FLOAT_EQ(out[0].output[5], 0.5f * g64 + 0.5f);

  // Note off: silence.
  Live(0x80, 60, 0);
  Cycles(2);
  EXPECT_FLOAT_EQ(out[0].output[5], 0.0f);
}

TEST_F(ChannelStripTest, AMonoAuxiliaryOutputReachesBothChannelsAtMinusThreeDecibels) {
  ASSERT_EQ(d->PreparePlugIn(&instrument_plugin, 14, 0, 2, -1), 0);
  CPLUGIN* multi = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&multi, 18, 2, 2, 0), 0);
  ASSERT_EQ(multi->outputBusCount, 2);
  multi->SetParameterStep(1, 0);  // main outputs silent: only the aux sounds
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, instrument_plugin, 0), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, multi, 1), 0);
  d->SetStreamActiveFlag(kStreamInstrument, 0, 1);
  d->SetChannelParameter(kStreamInstrument, 0, 270, 0);
  d->SetStreamOutput(kStreamInstrument, 0, kBus0, kBus0);
  d->SetStreamActiveFlag(kStreamBus, 0, 1);
  d->SetStreamOutput(kStreamBus, 0, 0, 1);
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(3);
  EXPECT_FLOAT_EQ(out[0].output[3], 0.5f * kMonoToStereoGain);
  EXPECT_FLOAT_EQ(out[1].output[3], 0.5f * kMonoToStereoGain);
  EXPECT_FLOAT_EQ(kMonoToStereoGain, 0.70794582f);
}

TEST_F(ChannelStripTest, AVolumeRampIsLinearAndEndsAtItsTargetAcrossMeterSteps) {
  BuildStrip();
  d->meter_step = 128;
  Start();
  d->ramp_length = 440;
  d->SetChannelVolume(kStreamInstrument, 0, 0, 0);
  // The fader starts at 0 without a ramp.
  strip()->gains[0].SetGainsNow(0.0f, 0.0f);
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(1);  // the note sounds, at gain 0
  EXPECT_FLOAT_EQ(out[0].output[10], 0.0f);
  d->SetChannelVolume(kStreamInstrument, 0, 90, 90);
  std::vector<float> heard;
  for (int i = 0; i < 8; ++i) {
    Cycles(1);
    heard.insert(heard.end(), out[0].output.begin(), out[0].output.end());
  }
  for (std::size_t i = 0; i < 440; ++i)
    ASSERT_NEAR(heard[i], 0.5f * static_cast<float>(i + 1) / 440.0f, 1e-5) << "sample " << i;
  EXPECT_FLOAT_EQ(heard[439], 0.5f);  // gain 1.0 at sample 440
  for (std::size_t i = 440; i < heard.size(); ++i) ASSERT_FLOAT_EQ(heard[i], 0.5f);
  // Without a ramp length the gain jumps.
  d->ramp_length = 0;
  d->SetChannelVolume(kStreamInstrument, 0, 0, 0);
  Cycles(1);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.0f);
}

TEST_F(ChannelStripTest, AMonoInsertInAStereoChainHearsTheAverageAndFeedsTheRestAsMono) {
  ASSERT_EQ(d->PreparePlugIn(&instrument_plugin, 14, 0, 2, -1), 0);
  CPLUGIN* mono = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&mono, 16, 1, 1, -1), 0);
  ASSERT_EQ(mono->inputChannels, 1);
  CPLUGIN* stereo = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&stereo, 17, 2, 2, -1), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, instrument_plugin, 0), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, mono, 1), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, stereo, 2), 0);
  d->SetStreamActiveFlag(kStreamInstrument, 0, 1);
  d->SetChannelParameter(kStreamInstrument, 0, 270, 0);
  d->SetStreamOutput(kStreamInstrument, 0, 0, 1);
  Start();
  Live(0x90, 60, 100);
  Live(0x90, 64, 100);  // two DC voices: 1.0 on both channels
  d->Idle(0);
  Cycles(2);
  // (L + R) / 2 through the mono insert, spread to both outputs.
  EXPECT_FLOAT_EQ(out[0].output[7], 1.0f);
  EXPECT_FLOAT_EQ(out[1].output[7], 1.0f);
  EXPECT_EQ(strip()->format_channels, 2);  // the stereo insert widened it again
  // A bypassed plug-in renders nothing but still takes its queued changes.
  mono->SetParameterStep(0, 1);
  ASSERT_EQ(mono->PostParameterMessage(1, 250, static_cast<std::int32_t>(time) + 64), 0);
  Cycles(4);
  EXPECT_EQ(mono->pending.Peek(), nullptr);
  EXPECT_FLOAT_EQ(static_cast<testing::TestGain*>(mono)->gain(), 0.25f);
  EXPECT_FLOAT_EQ(out[0].output[7], 1.0f);
}

TEST_F(ChannelStripTest, TheScalarAndVectorPathsSoundAlike) {
  for (std::uint8_t vector : {1, 0}) {
    RealtimeGlobals().VectorUnitFlag.store(vector);
    std::vector<float> a(64), b(64, 1.0f);
    for (int i = 0; i < 64; ++i) a[static_cast<std::size_t>(i)] = static_cast<float>(i % 7) - 3.0f;
    EXPECT_FLOAT_EQ(PeakOfBlock(a.data(), 63, 0.0f), 3.0f);
    EXPECT_FLOAT_EQ(MixAddWithPeak(b.data(), a.data(), 64, 0.5f, 0.0f), 3.0f);
    EXPECT_FLOAT_EQ(b[3], 1.0f + 0.5f * 0.0f);
    EXPECT_FLOAT_EQ(b[6], 1.0f + 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(ScaleWithPeak(a.data(), 61, 2.0f, 0.0f), 3.0f);
    EXPECT_FLOAT_EQ(a[6], 6.0f);
    EXPECT_FLOAT_EQ(a[62], static_cast<float>(62 % 7) - 3.0f);  // beyond n: untouched
    // A gain of 0 adds nothing but still reports the peak.
    EXPECT_FLOAT_EQ(MixAddWithPeak(b.data(), a.data(), 4, 0.0f, 0.0f), 6.0f);
    EXPECT_FLOAT_EQ(b[0], 1.0f + 0.5f * -3.0f);
  }
}

}  // namespace
}  // namespace pdx
