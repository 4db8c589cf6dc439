// The engine records of the audio driver types: fresh state, access by
// type, kind and index, the active list, installation and swapping, the
// channel arrays and the driver masks.
#include "environment/driver_records.h"

#include <gtest/gtest.h>

#include "driver_test_support.h"
#include "realtime/channel_control.h"
#include "realtime/driver_objects.h"
#include "realtime/engine_neighbours.h"

namespace pdx {
namespace {

using testing::DriverRecordsTest;
using testing::FakeDriver;

TEST_F(DriverRecordsTest, FreshRecordsExistForEveryTypeAndAnswerNothingBeyondTwelve) {
  for (int t = 0; t < kAudioDriverTypeCount; ++t) {
    AudioDriverTypeInfo* r = GetDriverEngineRec(t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, t);
    EXPECT_EQ(r->driver_bit, 1u << t);
    EXPECT_EQ(r->CountOf(kChannelAudio), 4);
    EXPECT_EQ(r->driver, nullptr);
    EXPECT_EQ(r->speaker_hook(r, nullptr, 0), 0);
    EXPECT_EQ(r->monitor_hook(r, 1), 0);
  }
  for (std::int32_t bad : {13, -1, 0x7FFF, 0x10000 + 13}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(GetDriverEngineRec(bad), nullptr);
    EXPECT_EQ(GetAudioDriverObject(bad), nullptr);
    EXPECT_EQ(GetDriverChannel(bad, kChannelAudio, 0), nullptr);
    EXPECT_EQ(GetAudioChannelOfType(bad, 0), nullptr);
  }
  // Only the low 16 bits of a type count.
  EXPECT_EQ(GetDriverEngineRec(0x10001), GetDriverEngineRec(1));
  EXPECT_TRUE(IsCoreAudioDriver(1));
  EXPECT_TRUE(IsCoreAudioDriver(0x10001));
  EXPECT_FALSE(IsCoreAudioDriver(0));
  // With no active driver the device-layer record stands in.
  EXPECT_EQ(GetActiveDriverEngineRec(), GetDriverEngineRec(1));
  EXPECT_EQ(RebuildActiveDriverList(), -1);
}

TEST_F(DriverRecordsTest, ChannelsByKindAndIndexIncludingStereoPairs) {
  Install({.audio = 8});
  AudioDriverTypeInfo* r = Rec();
  EngineChannel* audio6 = ChannelArrayElement(r, 0, 6);
  struct Case {
    std::int32_t kind, index;
    EngineChannel* expected;
  };
  const Case cases[] = {
      {kChannelAudio, 0, ChannelArrayElement(r, 0, 0)},
      {kChannelAudio, 7, ChannelArrayElement(r, 0, 7)},
      {kChannelAudio, 8, nullptr},
      {kChannelAudio, -1, nullptr},
      {72, 3, audio6},  // pair 3 of Audio is element 6
      {72, 4, nullptr},
      {73, 0, ChannelArrayElement(r, 1, 0)},
      {73, 1, nullptr},
      {kChannelMaster, 0, ChannelArrayElement(r, 6, 0)},
      {kChannelMaster, 1, nullptr},
      {71, 0, nullptr},  // no stereo Master
      {78, 0, nullptr},
      {63, 0, nullptr},
      {72, 0x8000, nullptr},  // a pair index whose double does not fit 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << "/" << c.index);
    EXPECT_EQ(GetDriverChannelOfRec(r, c.kind, c.index), c.expected);
  }
  EXPECT_EQ(GetDriverChannelOfRec(nullptr, kChannelAudio, 0), nullptr);
  // An Audio count of 6 leaves pair 3 (elements 6 and 7) out.
  r->channel_counts[0] = 6;
  EXPECT_EQ(GetDriverChannelOfRec(r, 72, 3), nullptr);
  // The Audio accessor takes its index as an unsigned 16-bit value.
  EXPECT_EQ(GetAudioChannelOfType(1, 5), ChannelArrayElement(r, 0, 5));
  EXPECT_EQ(GetAudioChannelOfType(1, -1), nullptr);
  EXPECT_EQ(GetAudioChannelOfType(1, 6), nullptr);
}

TEST_F(DriverRecordsTest, ChannelGroupsAreSixteenWideOnTypeZeroOnly) {
  EXPECT_EQ(ChannelGroupStart(0, 37), 32);
  EXPECT_EQ(ChannelGroupStart(0, 15), 0);
  EXPECT_EQ(ChannelGroupStart(1, 37), 0);
  EXPECT_EQ(ChannelGroupStart(12, 37), 0);
}

TEST_F(DriverRecordsTest, NewChannelsTakeTheirPerKindDefaults) {
  Install({.audio = 4, .input = 2}, 0x15100);
  AudioDriverTypeInfo* r = Rec();
  // Elements link in index order and carry owner, kind, index and flags.
  int n = 0;
  ForEachChannelOfKind(r, kChannelAudio, [&](EngineChannel* c) {
    EXPECT_EQ(c->index, n++);
    EXPECT_EQ(c->owner, r);
    EXPECT_EQ(c->kind, kChannelAudio);
    EXPECT_EQ(c->driver_type, 1);
    EXPECT_EQ(c->flags, 0x15100u);
    EXPECT_EQ(c->output, -4);
    EXPECT_EQ(c->pair_link, -1);
    EXPECT_EQ(c->last_volume, -1);
    EXPECT_EQ(c->last_pan, -1);
    EngineChannelLarge* l = c->Large();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->stereo_mode, -1);
    EXPECT_EQ(l->playback_start_tick, 38400u);
    EXPECT_EQ(l->previous_use_state, -1);
    ASSERT_NE(l->end_position, nullptr);
    EXPECT_EQ(l->end_position->tick, 0x3FFFFFFFu);
    EXPECT_EQ(l->end_position->fraction, 0xFFFF0000u);
    for (const ChannelSend& s : c->sends) EXPECT_EQ(s.owner, c);
  });
  EXPECT_EQ(n, 4);
  // Audio channels below the Input count take their own number as input.
  EXPECT_EQ(GetDriverChannel(1, kChannelAudio, 1)->input, 1);
  EXPECT_EQ(GetDriverChannel(1, kChannelAudio, 2)->input, -3);
  EXPECT_EQ(GetDriverChannel(1, kChannelInput, 1)->input, 1);
  // Aux and Inst start unknown; the stereo copies of Aux and Bus too.
  EXPECT_EQ(GetDriverChannel(1, kChannelAux, 0)->active, -1);
  EXPECT_EQ(GetDriverChannel(1, kChannelInst, 0)->active, -1);
  EXPECT_EQ(GetDriverChannel(1, kChannelOutput, 0)->active, 0);
  EXPECT_EQ(GetDriverChannel(1, kChannelAux, 0)->aux_stereo_mode, -1);
  EXPECT_EQ(GetDriverChannel(1, kChannelBus, 0)->bus_stereo_mode, -1);
  EXPECT_EQ(GetDriverChannel(1, kChannelBus, 0)->aux_stereo_mode, 0);
  EXPECT_EQ(GetDriverChannel(1, kChannelInput, 0)->Large(), nullptr);
  // The rate block carries the common rate.
  ASSERT_NE(r->rate_block, nullptr);
  EXPECT_EQ(r->rate_block->words[0], 44100u);
  EXPECT_EQ(r->rate_block->words[2], 44100u);
}

TEST_F(DriverRecordsTest, ArraysThatCannotBeMadeLeaveTheKindEmpty) {
  Install();
  AudioDriverTypeInfo* r = Rec();
  // A refused allocation and a size that does not fit the kind.
  DriverRecords().channel_array_byte_limit = sizeof(EngineChannel);
  AllocEngineChannelArray(r->channel_arrays[2], 2, sizeof(EngineChannel), r, kChannelAux);
  EXPECT_EQ(r->channel_arrays[2], nullptr);
  EXPECT_EQ(GetDriverChannel(1, kChannelAux, 0), nullptr);
  DriverRecords().channel_array_byte_limit = 0;
  AllocEngineChannelArray(r->channel_arrays[0], 2, sizeof(EngineChannel), r, kChannelAudio);
  EXPECT_EQ(r->channel_arrays[0], nullptr);
  AllocEngineChannelArray(r->channel_arrays[0], 2, sizeof(EngineChannelLarge), r, kChannelAudio);
  EXPECT_NE(r->channel_arrays[0], nullptr);
  // Creating without the flag frees every array and the rate block.
  CreateEngineChannelArrays(1, 0);
  for (EngineChannel* a : r->channel_arrays) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(r->rate_block, nullptr);
  EXPECT_TRUE(DriverRecords().rate_blocks.empty());
}

TEST_F(DriverRecordsTest, InstallingUninstallingAndSwappingKeepTheActiveList) {
  auto* d = new FakeDriver;
  InstallAudioDriverObject(1, d);
  AudioDriverTypeInfo* r = Rec();
  EXPECT_EQ(r->driver, d);
  EXPECT_EQ(r->second_driver, d);
  EXPECT_EQ(DriverRecords().active_head, r);
  EXPECT_EQ(DriverRecords().active_count, 1);
  EXPECT_EQ(DriverRecords().first_active_type, 1);
  EXPECT_EQ(DriverRecords().active_core_audio_count, 1);
  EXPECT_EQ(GetCurrentDriverType(), 1);
  EXPECT_EQ(GetActiveDriverEngineRec(), r);
  // A record of a type outside the list order is never linked.
  GetDriverEngineRec(3)->driver = d;
  EXPECT_EQ(RebuildActiveDriverList(), 1);
  EXPECT_EQ(r->next, nullptr);
  GetDriverEngineRec(3)->driver = nullptr;
  // The swap parks the driver; swapping back with the second flag restores.
  SwapAudioDriverObjects(0);
  EXPECT_EQ(r->driver, nullptr);
  EXPECT_EQ(r->parked_driver, d);
  EXPECT_EQ(DriverRecords().active_head, nullptr);
  SwapAudioDriverObjects(1);
  EXPECT_EQ(r->driver, d);
  EXPECT_EQ(r->second_driver, d);
  EXPECT_EQ(DriverRecords().active_head, r);
  // Uninstalling empties the list (the object is the caller's again).
  InstallAudioDriverObject(1, nullptr);
  EXPECT_EQ(DriverRecords().active_head, nullptr);
  EXPECT_EQ(DriverRecords().first_active_type, -1);
  delete d;
}

TEST_F(DriverRecordsTest, ResetReturnsTheRecordToFreshButKeepsTheOpenArgument) {
  bool destroyed = false;
  FakeDriver* d = Install();
  d->destroyed = &destroyed;
  AudioDriverTypeInfo* r = Rec();
  r->open_argument = 3;
  r->channel_counts[7] = r->channel_counts[14] = r->channel_counts[15] = 9;
  r->capability = 0x1234;
  ResetDriverEngineRec(1);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(r->driver, nullptr);
  EXPECT_EQ(r->open_argument, 3u);
  EXPECT_EQ(r->capability, 0u);
  EXPECT_EQ(r->CountOf(kChannelAudio), 4);
  for (int slot : {7, 14, 15}) EXPECT_EQ(r->channel_counts[static_cast<std::size_t>(slot)], 0);
  for (EngineChannel* a : r->channel_arrays) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(r->type, 1);
  EXPECT_EQ(r->driver_bit, 2u);
  EXPECT_EQ(DriverRecords().active_head, nullptr);
}

TEST_F(DriverRecordsTest, DriverMasksOverTheActiveList) {
  // Without a driver the volume mask is -1: no driver refuses.
  EXPECT_EQ(GetDriversAcceptingVolume(-1), -1);
  EXPECT_TRUE(DriverAcceptsVolume(1, -1));
  EXPECT_FALSE(DriverAcceptsVolume(13, -1));
  FakeDriver* d = Install({}, 0, 0);
  std::uint32_t with = 0xFF;
  EXPECT_EQ(GetDriverMasksByFeature4(&with), 2u);
  EXPECT_EQ(with, 0u);
  Rec()->features = driver_feature::kMultiChannelFiles;
  EXPECT_EQ(GetDriverMasksByFeature4(&with), 0u);
  EXPECT_EQ(with, 2u);
  EXPECT_EQ(GetDriversAcceptingVolume(-1), 2);
  EXPECT_TRUE(DriverAcceptsVolume(1, -1));
  d->accepts_volume = false;
  EXPECT_EQ(GetDriversAcceptingVolume(-1), 0);
  EXPECT_EQ(GetDriversWithCapability(-1), 0u);
  d->answers[16] = 1;
  EXPECT_EQ(GetDriversWithCapability(-1), 2u);
  EXPECT_EQ(GetDriversWithCapability(0), 0u);
  EXPECT_EQ(GetPlayingDrivers(), 0u);
  d->playing = true;
  EXPECT_EQ(GetPlayingDrivers(), 2u);
  EXPECT_EQ(DriverRecords().playing_mask, 2u);
  EXPECT_EQ(GetRecordingDrivers(), 0u);
  GetAudioChannelOfType(1, 2)->record_enable = 1;
  EXPECT_EQ(GetRecordingDrivers(), 2u);
  EXPECT_EQ(GetActiveChannelDrivers(), 0u);
  Rec()->active_channel_mask = 0x80000000u;
  EXPECT_EQ(GetActiveChannelDrivers(), 2u);
}

TEST_F(DriverRecordsTest, TheEventPoolIsMadeOnceAndTakesTheChannelsNodesBack) {
  DriverRecords().fail_event_pool = true;
  EXPECT_EQ(AllocEventPool(), -108);
  DriverRecords().fail_event_pool = false;
  ASSERT_EQ(AllocEventPool(), 0);
  EngineEventNode* first = DriverRecords().event_free_list;
  int free_nodes = 0;
  for (EngineEventNode* n = first; n; n = n->next) ++free_nodes;
  EXPECT_EQ(free_nodes, kEventPoolNodes);
  EXPECT_EQ(AllocEventPool(), 0);
  EXPECT_EQ(DriverRecords().event_free_list, first);
  // Two nodes pending on an Inst channel go back to the free list.
  Install();
  DriverRecordState& s = DriverRecords();
  EngineChannel* inst = GetDriverChannel(1, kChannelInst, 1);
  EngineEventNode* a = s.event_free_list;
  EngineEventNode* b = a->next;
  s.event_free_list = b->next;
  b->next = nullptr;
  inst->pending_nodes = a;
  s.pending_counters[0] = 2;
  ReturnChannelNodesToPool();
  EXPECT_EQ(inst->pending_nodes, nullptr);
  EXPECT_EQ(s.pending_counters[0], 0);
  free_nodes = 0;
  for (EngineEventNode* n = s.event_free_list; n; n = n->next) ++free_nodes;
  EXPECT_EQ(free_nodes, kEventPoolNodes);
}

}  // namespace
}  // namespace pdx
