// Editing audio configurations: putting, replacing and removing records
// with their counts, offset tables and the audio objects that follow them,
// copying between driver types and the passes over all configurations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_config_fixture.h"

namespace pdx::testing {
namespace {

using namespace conf_kind;

class AudioConfigEditingTest : public ReadConfigFixture {
 protected:
  // The configuration's invariants after an edit.
  void ExpectNormal(std::int32_t type = 1) {
    SAUCONFNODE* top = Top(type);
    std::uint32_t sum = 0;
    std::int32_t channels = 0;
    WalkConfigRecords(top, [&](SAUCONFHEADER* r) {
      sum += r->Size();
      if (IsConfChannelKind(r->Kind())) {
        ++channels;
        auto* c = static_cast<SAUCONFNODE*>(r);
        std::int32_t t = 0;
        for (int k = 0; k < 16; ++k) {
          EXPECT_EQ(c->Count(k), top->U8(SAUCONFNODE::kPositionCounts + k));
          t += c->Count(k);
        }
        EXPECT_EQ(c->TotalCount(), t);
        EXPECT_EQ(c->Size(), 132u + 4u * static_cast<std::uint32_t>(t));
      }
      return true;
    });
    EXPECT_EQ(sum, top->TotalLength());
    EXPECT_EQ(AlertCount(), 0u) << AlertMessages().front();
    (void)channels;
  }
};

TEST_F(AudioConfigEditingTest, PuttingASendRaisesEveryChannelsSendPositions) {
  AddChannels(64, 2);
  ASSERT_NE(Put(Channel(64, 0), kSend, 1), nullptr);
  EXPECT_EQ(Top()->U8(SAUCONFNODE::kPositionCounts), 2);
  ASSERT_NE(Put(Channel(64, 1), kSend, 3), nullptr);
  EXPECT_EQ(Top()->U8(SAUCONFNODE::kPositionCounts), 4);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Channel(64, i)->Count(kSend), 4);
  EXPECT_NE(GetConfigSend(Channel(64, 0), 1), nullptr);
  EXPECT_NE(GetConfigSend(Channel(64, 1), 3), nullptr);
  ExpectNormal();
  // With sends from the driver: one position more while the driver allows.
  Top()->SetFlags(Top()->Flags() | conf_cap::kSendsFromDriver);
  Top()->SetU8(SAUCONFNODE::kPositionCounts, 8);
  NormalizeAudioConfiguration(Top());
  EXPECT_EQ(Top()->U8(SAUCONFNODE::kPositionCounts), 5);
  ExpectNormal();
}

TEST_F(AudioConfigEditingTest, RemovingAChannelRenumbersTheObjectsBehindIt) {
  AddChannels(64, 4);
  Top()->SetS8(SAUCONFNODE::kComplete, 1);
  std::vector<std::int32_t> objects;
  for (int i = 0; i < 4; ++i) objects.push_back(ObjectOn(64, i));
  // The third record of the configuration, the last Audio channel's.
  SAUCONFNODE* third = Channel(64, 3);
  ASSERT_EQ(GetConfigRecordPosition(Top(), third), 3);
  EXPECT_EQ(RemoveConfigRecord(Top(), Top(), third), Top());
  EXPECT_EQ(Top()->TotalCount(), 3);
  EXPECT_EQ(NumberOf(objects[0]), 1);
  EXPECT_EQ(NumberOf(objects[2]), 3);
  EXPECT_EQ(NumberOf(objects[3]), 3) << "the object of the removed channel moves down too";
  ExpectNormal();
  // A record that is not the container's record of its kind and index.
  std::uint8_t stray[132];
  InitConfigRecord(Top(), stray, 64, 0);
  EXPECT_EQ(RemoveConfigRecord(Top(), Top(), reinterpret_cast<SAUCONFHEADER*>(stray)), Top());
  EXPECT_EQ(Top()->TotalCount(), 3);
}

TEST_F(AudioConfigEditingTest, InsertedChannelsMoveTheObjectsBehindThem) {
  AddChannels(64, 2);
  AddChannels(65, 2);
  Top()->SetS8(SAUCONFNODE::kComplete, 1);
  const std::int32_t on_input = ObjectOn(65, 1);
  const std::int32_t on_audio = ObjectOn(64, 1);
  ASSERT_EQ(NumberOf(on_input), 4);
  ASSERT_NE(Put(Top(), 64, 2), nullptr);
  EXPECT_EQ(NumberOf(on_input), 5);
  EXPECT_EQ(NumberOf(on_audio), 2);
  EXPECT_EQ(GetAudioObjectConfigRecord(on_input, nullptr), Channel(65, 1));
  // While the configuration is not complete, nothing moves.
  Top()->SetS8(SAUCONFNODE::kComplete, 0);
  ASSERT_NE(Put(Top(), 64, 3), nullptr);
  EXPECT_EQ(NumberOf(on_input), 5);
  ExpectNormal();
}

TEST_F(AudioConfigEditingTest, ReplacingAPlugInSlot) {
  AddChannels(64, 2);
  ASSERT_NE(Put(Channel(64, 0), kPlugin, 0), nullptr);
  ASSERT_NE(Put(Channel(64, 0), kSend, 0), nullptr);
  ASSERT_NE(Put(Channel(64, 1), kPlugin, 0), nullptr);
  const std::uint8_t* where = GetConfigPluginSlot(Channel(64, 0), kPlugin, 0)->Bytes();
  // Same size: overwritten in place.
  std::vector<std::uint8_t> same(172);
  InitConfigRecord(nullptr, same.data(), kPlugin, 0);
  base::StoreBE32(same.data() + SAUCONFPLUGIN::kProduct, 77);
  SAUCONFHEADER* put =
      PutConfigRecord(Top(), Channel(64, 0), reinterpret_cast<SAUCONFHEADER*>(same.data()));
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(put->Bytes(), where);
  EXPECT_EQ(static_cast<SAUCONFPLUGIN*>(put)->Product(), 77u);
  // Another size: removed and appended after the channel's last sub-record.
  SAUCONFHEADER* bigger = Put(Channel(64, 0), kPlugin, 0, 24);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->Size(), 196u);
  const SAUCONFSEND* send = GetConfigSend(Channel(64, 0), 0);
  ASSERT_NE(send, nullptr);
  EXPECT_GT(bigger->Bytes(), send->Bytes());
  EXPECT_EQ(bigger->Bytes() + bigger->Size(), Channel(64, 1)->Bytes());
  ExpectNormal();
}

TEST_F(AudioConfigEditingTest, PutRefusals) {
  AddChannels(64, 1);
  std::uint8_t channel[132];
  InitConfigRecord(Top(), channel, 65, 0);
  EXPECT_EQ(PutConfigRecord(Top(), Channel(64, 0), reinterpret_cast<SAUCONFHEADER*>(channel)),
            nullptr)
      << "a channel record under a channel";
  ASSERT_NE(Put(Channel(64, 0), kSend, 0), nullptr);
  std::uint8_t send[44];
  InitConfigRecord(nullptr, send, kSend, 0);
  EXPECT_EQ(PutConfigRecord(Top(),
                            static_cast<SAUCONFNODE*>(GetConfigSubRecord(Channel(64, 0), kSend, 0)),
                            reinterpret_cast<SAUCONFHEADER*>(send)),
            nullptr)
      << "a record under a record that is no container";
  ExpectNormal();
}

TEST_F(AudioConfigEditingTest, SlotValueRangesAreSetByTheRebuild) {
  AddChannels(64, 1);
  for (int i : {0, 2, 3}) ASSERT_NE(Put(Channel(64, 0), kPlugin, i), nullptr);
  struct Case {
    int slot, low, high;
  };
  for (Case c : {Case{0, 64, 95}, Case{2, 96, 111}, Case{3, 112, 127}}) {
    const SAUCONFPLUGIN* s = GetConfigPluginSlot(Channel(64, 0), kPlugin, c.slot);
    EXPECT_EQ(s->U8(SAUCONFPLUGIN::kRangeLow), c.low) << c.slot;
    EXPECT_EQ(s->U8(SAUCONFPLUGIN::kRangeHigh), c.high) << c.slot;
  }
}

TEST_F(AudioConfigEditingTest, InsertedChannelsShiftRoutingNumbers) {
  AddChannels(64, 2);
  AddChannels(65, 3);
  AddChannels(68, 2);
  AddChannels(69, 1);
  Channel(64, 0)->SetS16(SAUCONFNODE::kInput, 1);
  Channel(64, 1)->SetS16(SAUCONFNODE::kInput, 0);
  auto* send = static_cast<SAUCONFSEND*>(Put(Channel(64, 0), kSend, 0));
  send->SetDestination(2);  // the Bus: Outputs 0 and 1 come first
  ShiftChannelReferences(Top(), 65, 1);
  EXPECT_EQ(Channel(64, 0)->Input(), 2);
  EXPECT_EQ(Channel(64, 1)->Input(), 0);
  ShiftChannelReferences(Top(), 68, 1);
  EXPECT_EQ(GetConfigSend(Channel(64, 0), 0)->Destination(), 3);
  ShiftChannelReferences(Top(), 69, 2);
  EXPECT_EQ(GetConfigSend(Channel(64, 0), 0)->Destination(), 3) << "below the inserted Bus";
}

class ConfigCopyTest : public AudioConfigEditingTest {
 protected:
  void SetUp() override {
    AudioConfigEditingTest::SetUp();
    ASSERT_NE(ReadAudioConfiguration(0, 1), nullptr);
  }
};

TEST_F(ConfigCopyTest, LevelsPanAndOutputsFollowTheMask) {
  AddChannels(64, 2, 0);
  AddChannels(76, 2, 0);
  AddChannels(64, 2, 1);
  AddChannels(76, 1, 1);
  for (int i = 0; i < 2; ++i) {
    SAUCONFNODE* s = Channel(64, i, 0);
    s->SetU8(SAUCONFNODE::kVolume, 33);
    s->SetU8(SAUCONFNODE::kPan, 11);
    s->SetFlags(conf_cap::kHasOutput);
    s->SetS16(SAUCONFNODE::kOutput, static_cast<std::int16_t>(i));
    Channel(64, i)->SetFlags(conf_cap::kCopyLevels | conf_cap::kHasOutput);
  }
  EXPECT_EQ(CopyConfigBetweenDrivers(1, 0, &song(), 0), 0);
  EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kVolume), 90);
  EXPECT_EQ(CopyConfigBetweenDrivers(1, 0, &song(), 0x1 | 0x8), 1);
  EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kVolume), 33);
  EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kPan), 64) << "pan needs 0x2 and 0x8000";
  // Output 1 of a configuration with two stereo outputs has no place in
  // one with a single output.
  EXPECT_EQ(Channel(64, 0)->Output(), 0);
  EXPECT_EQ(Channel(64, 1)->Output(), -1);
  EXPECT_EQ(AlertCount(), 0u);
}

TEST_F(ConfigCopyTest, SendsAreRenumberedForTheDestination) {
  AddChannels(64, 1, 0);
  AddChannels(69, 2, 0);
  AddChannels(64, 1, 1);
  AddChannels(68, 2, 1);
  AddChannels(69, 2, 1);
  Channel(64, 0)->SetFlags(conf_cap::kHasSends);
  auto* send = static_cast<SAUCONFSEND*>(Put(Channel(64, 0, 0), kSend, 0));
  send->SetDestination(1);                       // Bus 2 in a configuration without Outputs
  Top()->SetS8(SAUCONFNODE::kMaxSubRecords, 2);  // two sends a channel
  ASSERT_EQ(CopyConfigBetweenDrivers(1, 0, &song(), 0x4), 1);
  const SAUCONFSEND* copy = GetConfigSend(Channel(64, 0), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Destination(), 3) << "two Outputs come first in the destination";
}

TEST_F(AudioConfigEditingTest, PassesOverAllConfigurations) {
  AddChannels(65, 2);
  AddChannels(73, 1);
  Channel(65, 1)->SetS8(SAUCONFNODE::kInUse, 1);
  for (int i = 0; i < 2; ++i) {
    Channel(65, i)->SetS16(SAUCONFNODE::kOutput, 4);
    Channel(65, i)->SetU8(SAUCONFNODE::kPanGroup + 2, 3);
  }
  Channel(73, 0)->SetS16(SAUCONFNODE::kOutput, 4);
  DetachUnusedInputs();
  EXPECT_EQ(Channel(65, 0)->Output(), -1);
  EXPECT_EQ(Channel(65, 1)->Output(), 4);
  EXPECT_EQ(Channel(73, 0)->Output(), -1);
  ResetPanGroupByte();
  EXPECT_EQ(Channel(65, 0)->U8(SAUCONFNODE::kPanGroup + 2), 127);
  MarkConfigObject(Top());
  Channel(65, 0)->SetWorkMark(1);
  ClearConfigWorkMarks();
  EXPECT_EQ(Top()->WorkMark(), 0);
  EXPECT_EQ(Channel(65, 0)->WorkMark(), 0);
}

TEST_F(AudioConfigEditingTest, ObjectCallbacks) {
  AddChannels(64, 3);
  const std::int32_t a = ObjectOn(64, 0);
  const std::int32_t b = ObjectOn(64, 0);
  const std::int32_t c = ObjectOn(64, 2);
  NotifyChannelChange(a, Top(), Channel(64, 0), audio_change::kVolume);
  EXPECT_EQ(Obj(a)->U32(audio_object::kPendingFlags), 0u);
  EXPECT_EQ(Obj(b)->U32(audio_object::kPendingFlags), audio_change::kVolume);
  NotifyChannelChange(0, Top(), Channel(64, 2), audio_change::kPan);
  EXPECT_EQ(Obj(c)->U32(audio_object::kPendingFlags), audio_change::kPan);
  std::int32_t counters[13] = {};
  Obj(a)->SetS8(env_offset::kState, 1);
  EXPECT_EQ(ForEachEnvObject(&CountObjectsPerDriver, counters), 1);
  EXPECT_EQ(counters[1], 1);
  ReplaceChannelContext replace{1, 3, 1, 0};
  ForEachEnvObject(&ReplaceChannelNumber, &replace);
  EXPECT_EQ(replace.counter, 2);
  EXPECT_EQ(NumberOf(b), 3);
  EXPECT_EQ(FindRightChannelObject(a, 0), 0) << "not a stereo track object";
  EXPECT_EQ(FindRightChannelObject(Make(kEnvInstrument), 0), -1);
}

TEST_F(AudioConfigEditingTest, RightChannelsOfStereoTracks) {
  // A driver that records the halves of a pair into separate files.
  InstallDriver({}, conf_cap::kHasSends, 0x0F00);
  AddChannels(64, 4);
  AddChannels(72, 2);
  Channel(72, 0)->SetS8(SAUCONFNODE::kInUse, 1);
  const std::int32_t left = ObjectOn(64, 0);
  const std::int32_t pair = ObjectOn(72, 0);
  Obj(left)->SetS8(env_offset::kState, 1);
  // "Yes": the pair is deleted too.
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Yes"));
  EXPECT_EQ(ConfirmRemoveRightChannels(), 0);
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_EQ(Obj(pair)->State(), 1);
  // "No": the mono object is left out; "Cancel": -1.
  Obj(pair)->SetS8(env_offset::kState, 0);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("No"));
  EXPECT_EQ(ConfirmRemoveRightChannels(), 0);
  EXPECT_EQ(Obj(left)->State(), 0);
  Obj(left)->SetS8(env_offset::kState, 1);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Cancel"));
  EXPECT_EQ(ConfirmRemoveRightChannels(), -1);
  // The right half's object of the stereo track.
  const std::int32_t right = ObjectOn(64, 1);
  EXPECT_EQ(FindRightChannelObject(pair, 0), right);
  EXPECT_EQ(FindRightChannelObject(pair, right), 0);
}

}  // namespace
}  // namespace pdx::testing
