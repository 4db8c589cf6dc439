// The engine plug-in object and channel formats; timed parameter changes
// through the automation pool.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "channel_strip_fixture.h"
#include "realtime/automation_pool.h"
#include "realtime/channel_formats.h"

namespace pdx {
namespace {

using testing::ChannelStripTest;
using testing::EngineTest;
using testing::TestGain;

class EnginePluginTest : public EngineTest {};

TEST_F(EnginePluginTest, ChannelFormatsKnowTheirCountsSpeakersAndNames) {
  EXPECT_EQ(CopyChannelFormatName(7, 1), "7.1");
  EXPECT_EQ(CopyChannelFormatName(7, 0), "7.1 (3/4.1)");
  EXPECT_EQ(CopyChannelFormatName(8, 1), "7.1");
  EXPECT_EQ(CopyChannelFormatName(2, 0), "Stereo");
  for (std::int32_t flag : {0, 1}) EXPECT_EQ(CopyChannelFormatName(9, flag), "Unknown");
  EXPECT_EQ(GetChannelCount(9), 0);
  EXPECT_STREQ(GetSpeakerName(11), "");
  EXPECT_STREQ(GetSpeakerName(-1), "");
  EXPECT_STREQ(GetSpeakerName(8), "LFE");
  EXPECT_EQ(GetChannelSpeaker(4, 3), kSpeakerCs);
  EXPECT_EQ(GetChannelSpeaker(3, 3), kSpeakerRs);
  for (std::int32_t f = 0; f <= 9; ++f)
    EXPECT_EQ(std::popcount(GetSpeakerMask(f)), GetChannelCount(f)) << "format " << f;
  // The driver's plane masks are the speaker masks.
  for (std::int32_t f = 0; f <= 8; ++f) EXPECT_EQ(kChannelFormatMasks[f], GetSpeakerMask(f));
}

TEST_F(EnginePluginTest, TheBaseObjectAnswersNeutrallyAndOwnsTheBypassParameter) {
  TestGain g(2, 2);
  char text[32];
  EXPECT_EQ(g.GetParameterValueText(0, 32, text, 1), 0);
  EXPECT_STREQ(text, "bypassed");
  g.GetParameterValueText(0, 32, text, 0);
  EXPECT_STREQ(text, "enabled");
  EXPECT_EQ(g.GetParameterUnitText(3, 32, text), 0);
  EXPECT_STREQ(text, "U3");
  EXPECT_EQ(g.GetProperty(513), MakerCode("Plug"));
  EXPECT_EQ(g.GetProperty(514), MakerCode("Base"));
  EXPECT_EQ(g.GetProperty(515), 2);
  EXPECT_EQ(g.GetProperty(556), -1);
  // Leaving bypass with reset-on-resume resets once and clears the flag.
  g.resetOnResume = 1;
  EXPECT_EQ(g.SetParameterStep(0, 1), 0);
  EXPECT_EQ(g.GetProperty(557) & kPluginBypassed, kPluginBypassed);
  g.SetParameterStep(0, 0);
  EXPECT_EQ(g.log.resets, 1);
  EXPECT_EQ(g.resetOnResume, 0);
  EXPECT_EQ(g.resetFlag, 1);
  g.SetParameterStep(0, 0);
  EXPECT_EQ(g.log.resets, 1);
  // A configuration below 0: one bus each way of the given counts.
  g.SetChannelConfiguration(1, 2, -1);
  EXPECT_EQ(g.inputBusFormats[0], kFormatMono);
  EXPECT_EQ(g.outputBusFormats[0], kFormatStereo);
  EXPECT_EQ(g.inputBusFormats[1], kFormatStereo);
  EXPECT_EQ(g.outputChannels, 2);
  char number[16];
  FormatFixedPoint(number, -1234, 2);
  EXPECT_STREQ(number, "-12.34");
  FormatFixedPoint(number, 7, 0);
  EXPECT_STREQ(number, "7");
}

TEST_F(EnginePluginTest, AttachingPastTheEndAppendsAndDetachingTwiceFails) {
  TestGain a(1, 1), b(1, 1), c(1, 1);
  std::atomic<CPLUGIN*> head{nullptr};
  ASSERT_EQ(AttachToChain(&a, nullptr, &head, 0), 0);
  ASSERT_EQ(AttachToChain(&b, nullptr, &head, 1), 0);
  ASSERT_EQ(AttachToChain(&c, nullptr, &head, 5), 0);
  EXPECT_EQ(head.load(), &a);
  EXPECT_EQ(a.next.load(), &b);
  EXPECT_EQ(b.next.load(), &c);
  EXPECT_EQ(c.log.resets, 1);
  EXPECT_EQ(c.resetFlag, 1);
  EXPECT_EQ(DetachFromChain(&b, &head), 0);
  EXPECT_EQ(a.next.load(), &c);
  EXPECT_EQ(DetachFromChain(&b, &head), -1);
}

TEST_F(EnginePluginTest, TheGainLawMakesFaderNinetyUnity) {
  EXPECT_FLOAT_EQ(AutomationGain(90), 1.0f);
  EXPECT_NEAR(AutomationGain(64), 0.5057f, 1e-4);
  EXPECT_FLOAT_EQ(AutomationGain(0x5A000000), 1.0f);
  EXPECT_NEAR(AutomationGain(127), 1.9912f, 1e-4);
  EXPECT_FLOAT_EQ(AutomationGain(0), 0.0f);
}

TEST_F(ChannelStripTest, AParameterMessageLandsOnItsThirtyTwoFrameGridInQueueOrder) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(1);
  const std::uint32_t base = static_cast<std::uint32_t>(time);
  // Posted for sample base + 95: stored for base + 64.
  ASSERT_EQ(insert()->PostParameterMessage(1, 500, static_cast<std::int32_t>(base + 95)), 0);
  AutomationNode* n = insert()->pending.Peek();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(n->time), base + 64);
  // Two changes for one position: applied in queue order before the piece.
  ASSERT_EQ(insert()->PostParameterMessage(1, 250, static_cast<std::int32_t>(base + 64)), 0);
  insert()->log.change_count = 0;
  Cycles(3);
  ASSERT_EQ(insert()->log.change_count, 2);
  EXPECT_EQ(insert()->log.changes[0].value, 500);
  EXPECT_EQ(insert()->log.changes[1].value, 250);
  EXPECT_EQ(static_cast<std::uint32_t>(insert()->log.changes[0].position), base + 64);
  EXPECT_EQ(static_cast<std::uint32_t>(insert()->log.changes[1].position), base + 64);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.125f);
  // Refused without owner or for a negative time.
  TestGain lone(1, 1);
  EXPECT_EQ(lone.PostParameterMessage(1, 1, 0), -1);
  EXPECT_EQ(insert()->PostParameterMessage(1, 1, -5), -1);
}

TEST_F(ChannelStripTest, WithEveryNodeInUseATimedVolumeChangeAppliesAtOnce) {
  BuildStrip();
  Start();
  EXPECT_EQ(CountFreeAutomationNodes(d.get()), kAutomationNodes - kAutomationLists);
  // Take every node the pool gives.
  int taken = 0;
  while (AllocAutomationNode(d.get())) ++taken;
  EXPECT_EQ(taken, 1991);
  RealtimeGlobals().DispatchTime.store(1 << 20);  // a sequenced change far ahead
  d->SetChannelVolume(kStreamInstrument, 0, 64, 64);
  EXPECT_NEAR(strip()->gains[0].target[0].load(), 0.5057f, 1e-4);
  EXPECT_EQ(strip()->gains[0].queue.Peek(), nullptr);
  RealtimeGlobals().DispatchTime.store(-1);
  // Send 16 and above change nothing.
  d->SetChannelSendLevel(kStreamInstrument, 0, 16, 90, 90);
  EXPECT_EQ(strip()->gains[16].target[0].load(), 0.0f);
  EXPECT_EQ(strip()->gains[16].raw_left, 0);
}

TEST_F(ChannelStripTest, BypassAndPropertyChangesMarkTheOwnersPlan) {
  BuildStrip();
  Start();
  ASSERT_EQ(d->plan_changed.load(), 0);
  insert()->SetParameterStep(0, 1);  // option bit 1 clear: no plan change
  EXPECT_EQ(d->plan_changed.load(), 0);
  insert()->optionFlags |= kPluginBypassChangesPlan;
  insert()->SetParameterStep(0, 0);
  EXPECT_EQ(d->plan_changed.load(), 1);
  EXPECT_EQ(d->plugin_changed.load(), 1);
  d->Idle(0);
  ASSERT_EQ(d->plan_changed.load(), 0);
  OnPluginPropertyChanged(insert(), 524);  // any other selector: nothing
  EXPECT_EQ(d->plan_changed.load(), 0);
  // The gain answers 0 for 525: nothing either.
  OnPluginPropertyChanged(insert(), 525);
  EXPECT_EQ(d->plan_changed.load(), 0);
  // Removing a plug-in that is not in the chain fails and changes nothing.
  TestGain stray(1, 1);
  EXPECT_EQ(d->RemovePlugIn(kStreamInstrument, 0, &stray), -1);
}

TEST_F(ChannelStripTest, StartingPlaybackAppliesEveryQueuedChangeAtOnce) {
  BuildStrip();
  Start();
  RealtimeGlobals().DispatchTime.store(1 << 24);
  d->SetChannelVolume(kStreamInstrument, 0, 64, 64);
  d->SetChannelSendLevel(kStreamInstrument, 0, 0, 90, 90);
  RealtimeGlobals().DispatchTime.store(-1);
  ASSERT_EQ(insert()->PostParameterMessage(1, 300, 1 << 24), 0);
  ASSERT_NE(strip()->gains[0].queue.Peek(), nullptr);
  const int free_before = CountFreeAutomationNodes(d.get());
  d->StartPlayback(0);
  EXPECT_EQ(strip()->gains[0].queue.Peek(), nullptr);
  EXPECT_NEAR(strip()->gains[0].current[0], 0.5057f, 1e-4);
  EXPECT_FLOAT_EQ(strip()->gains[1].current[1], 1.0f);
  EXPECT_FLOAT_EQ(insert()->gain(), 0.3f);
  // Each queue keeps its last node as its head; the others are free again.
  EXPECT_EQ(CountFreeAutomationNodes(d.get()), free_before);
}

TEST_F(ChannelStripTest, ATimedVolumeChangeWaitsForItsSample) {
  BuildStrip();
  Start();
  d->ramp_length = 0;
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(2);
  const std::int32_t at = static_cast<std::int32_t>(time) + 64 + 20;  // inside the next-but-one block
  RealtimeGlobals().DispatchTime.store(at);
  d->SetChannelVolume(kStreamInstrument, 0, 0, 0);
  RealtimeGlobals().DispatchTime.store(-1);
  EXPECT_NE(strip()->gains[0].queue.Peek(), nullptr);
  Cycles(1);
  EXPECT_FLOAT_EQ(out[0].output[63], 0.5f);
  Cycles(1);
  EXPECT_FLOAT_EQ(out[0].output[19], 0.5f);
  EXPECT_FLOAT_EQ(out[0].output[20], 0.0f);
}

}  // namespace
}  // namespace pdx
