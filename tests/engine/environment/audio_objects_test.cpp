// Audio objects: lookups, the change-flag chain, free channels, creation,
// numbering and release, and the channel states switched through objects.
#include <gtest/gtest.h>

#include <vector>

#include "audio_config_fixture.h"
#include "base/engine_hooks.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

using namespace conf_kind;

class AudioObjectsTest : public ReadConfigFixture {
 protected:
  std::uint32_t Pending(std::int32_t ref) { return Obj(ref)->U32(audio_object::kPendingFlags); }
  std::uint32_t Current(std::int32_t ref) { return Obj(ref)->U32(audio_object::kCurrentFlags); }
  void SetPending(std::int32_t ref, std::uint32_t flags) {
    Obj(ref)->SetU32(audio_object::kPendingFlags, flags);
  }
};

TEST_F(AudioObjectsTest, FindingObjectsOfChannels) {
  AddChannels(64, 3);
  AddChannels(72, 1);
  const std::int32_t a = ObjectOn(64, 1);
  const std::int32_t b = ObjectOn(64, 1);
  const std::int32_t pair = ObjectOn(72, 0);
  EXPECT_EQ(FindObjectOfChannel(64, 1, 1), a);
  EXPECT_EQ(FindObjectOfChannel(64, 2, 1), 0);
  EXPECT_EQ(FindObjectOfChannel(64, 1, 0), 0);
  EXPECT_EQ(FindObjectOfRecord(Channel(64, 1)), a);
  EXPECT_EQ(FindObjectOfRecord(Channel(64, 0)), -1);
  EXPECT_EQ(FindObjectOfRecord(nullptr), -1);
  EXPECT_EQ(FindObjectOfEngineChannel(1, 1), a);
  EXPECT_EQ(FindObjectOfEngineChannel(1, 0), pair) << "a pair reaches element 2 x index";
  EXPECT_EQ(FindObjectOfEngineChannel(1, 2), 0);
  std::int32_t asked = -1;
  AudioConfigGlobals().Services.TrackOfObject = [&](std::int32_t r) {
    asked = r;
    return 5;
  };
  EXPECT_EQ(FindOtherObjectOnChannel(Obj(a)), 5);
  EXPECT_EQ(asked, b);
  EXPECT_EQ(FindOtherObjectOnChannel(Obj(pair)), -1);
}

TEST_F(AudioObjectsTest, ChangeFlagsAreCollectedAlongTheChain) {
  AddChannels(64, 2);
  const std::int32_t first = ObjectOn(64, 0);
  const std::int32_t second = ObjectOn(64, 1);
  SetPending(second, audio_change::kVolume);
  CollectAudioObjectChanges();  // builds the chain, collects nothing
  EXPECT_EQ(Current(second), 0u);
  EXPECT_EQ(Pending(second), audio_change::kVolume);
  CollectAudioObjectChanges();
  EXPECT_EQ(Current(second), audio_change::kVolume);
  EXPECT_EQ(Pending(second), 0u);
  EXPECT_EQ(AudioConfigGlobals().ChangeSummary, audio_change::kVolume);
  // The chain's first entry now holds another type of object.
  Obj(first)->SetU8(env_offset::kType, kEnvInstrument);
  SetPending(second, audio_change::kPan);
  CollectAudioObjectChanges();  // meets it: nothing collected, rebuild asked
  EXPECT_EQ(AudioConfigGlobals().ChainHead, -1);
  CollectAudioObjectChanges();  // rebuilds, collects nothing
  EXPECT_EQ(Current(second), audio_change::kVolume);
  CollectAudioObjectChanges();
  EXPECT_EQ(Current(second), audio_change::kPan) << "pending flags are never lost";
  // A song without audio objects: -2, and a new object joins later.
  Obj(second)->SetU8(env_offset::kType, kEnvInstrument);
  AudioConfigGlobals().ChainHead = -1;
  CollectAudioObjectChanges();
  EXPECT_EQ(AudioConfigGlobals().ChainHead, -2);
  const std::int32_t late = ObjectOn(64, 0);
  CollectAudioObjectChanges();
  EXPECT_EQ(AudioConfigGlobals().ChainHead, late);
}

TEST_F(AudioObjectsTest, PropagatedFlagsReachTheOtherObjectsOfTheChannel) {
  AddChannels(64, 2);
  const std::int32_t later = ObjectOn(64, 0);
  const std::int32_t earlier_on_other = ObjectOn(64, 1);
  const std::int32_t twin = ObjectOn(64, 0);
  CollectAudioObjectChanges();
  SetPending(twin, audio_change::kVolume | audio_change::kPropagate);
  CollectAudioObjectChanges();
  EXPECT_EQ(Current(twin), audio_change::kVolume);
  EXPECT_EQ(Pending(later), audio_change::kVolume) << "passed already: next time";
  EXPECT_EQ(Pending(earlier_on_other), 0u);
  CollectAudioObjectChanges();
  EXPECT_EQ(Current(later), audio_change::kVolume);
  EXPECT_EQ(ForEachAudioObject([](CInstCommon*) { return 1; }), 3);
}

TEST_F(AudioObjectsTest, FreeAudioChannelsKeepTheLastOnesBack) {
  AddChannels(64, 4);
  std::int32_t first = -2;
  EXPECT_EQ(PickFreeChannel(64, 1, 0, nullptr, 0, 0, &first), 3);
  EXPECT_EQ(first, 0);
  // A track that plays an object marks its channel.
  ASSERT_GE(InsertTrackRecord(kRootFolderRef, -1, ObjectOn(64, 0)), 1);
  EXPECT_EQ(PickFreeChannel(64, 1, 0, nullptr, 0, 0, &first), 2);
  EXPECT_EQ(first, 1);
  // With Audio pairs the last pair and its halves are kept back as well.
  AddChannels(72, 2);
  EXPECT_EQ(PickFreeChannel(64, 1, 0, nullptr, 0, 0, &first), 1);
  EXPECT_EQ(first, 1);
  // A used-list callback decides instead of the tracks and cables.
  auto list = [](std::int32_t, std::int32_t, std::int32_t i) -> std::int32_t {
    return i == 0 ? -1 : -1;
  };
  EXPECT_EQ(PickFreeChannel(64, 1, 0, list, 0, 0, &first), 4);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(PickFreeChannel(64, 3, 0, nullptr, 0, 0, &first), 0) << "no configuration";
  EXPECT_EQ(first, -1);
}

TEST_F(AudioObjectsTest, FreeAuxSkipsAuxWhosePairIsInUse) {
  AddChannels(66, 4);
  AddChannels(74, 2);
  Channel(74, 0)->SetS8(SAUCONFNODE::kInUse, 1);
  Channel(66, 2)->SetS8(SAUCONFNODE::kInUse, 1);
  Channel(66, 2)->SetS16(SAUCONFNODE::kInput, 0);
  std::int32_t first = -1;
  EXPECT_EQ(PickFreeChannel(66, 1, 0, nullptr, 0, 0, &first), 1);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(PickFreeChannel(74, 1, 0, nullptr, 0, 0, &first), 1)
      << "pair 1 has a mono half in use; pair 0 is in use without an input";
  EXPECT_EQ(first, 0);
  // Instruments of subtype 1 only.
  AddChannels(67, 3);
  Channel(67, 1)->SetU32(SAUCONFNODE::kSubtype, 0x10000);
  EXPECT_EQ(PickFreeChannel(67, 1, 1, nullptr, 0, 0, &first), 1);
  EXPECT_EQ(first, 1);
}

TEST_F(AudioObjectsTest, ObjectsForFreeChannelsAreFoundOrMade) {
  AddChannels(64, 4);
  const std::int32_t existing = ObjectOn(64, 0);
  std::int32_t created = -1;
  EXPECT_EQ(GetOrCreateAudioChannelObject(64, 1, &created, 0, nullptr, 0, 0), existing);
  EXPECT_EQ(created, 0);
  // Channel 0 is taken by a track: the next free one gets a new object.
  ASSERT_GE(InsertTrackRecord(kRootFolderRef, -1, existing), 1);
  const std::int32_t made = GetOrCreateAudioChannelObject(64, 1, &created, 0, nullptr, 0, 0);
  EXPECT_EQ(created, 1);
  ASSERT_GT(made, 0);
  EXPECT_EQ(GetAudioObjectConfigRecord(made, nullptr), Channel(64, 1));
  EXPECT_EQ(GetOrCreateAudioChannelObject(70, 1, &created, 0, nullptr, 0, 0), 0)
      << "no Master channel";
}

TEST_F(AudioObjectsTest, NewObjectsAreNumberedAfterTheirLayer) {
  AddChannels(64, 20);
  InstallDriver();
  ASSERT_GE(MakeAudioObject(1, 17), 0);
  const std::int32_t fresh = Make(kEnvChannelStrip);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(AudioObjectDriverType(Obj(fresh)), 1);
  EXPECT_EQ(NumberOf(fresh), 18);
  EXPECT_EQ(Obj(fresh)->S8(audio_object::kMidiChannel), 17 % 16);
  EXPECT_EQ(Obj(fresh)->U8(audio_object::kLevelA), 127);
  EXPECT_EQ(Obj(fresh)->U8(audio_object::kDisplayByte), 1);
  // Past the Audio channels: no channel.
  ASSERT_GE(MakeAudioObject(1, 20), 0);
  const std::int32_t beyond = Make(kEnvChannelStrip);
  EXPECT_EQ(NumberOf(beyond), 0);
}

TEST_F(AudioObjectsTest, ReleasingAnAudioObject) {
  AddChannels(64, 4);
  const std::int32_t object = ObjectOn(64, 1);
  Channel(64, 1)->SetU8(SAUCONFNODE::kVolume, 10);
  EXPECT_EQ(ReleaseAudioChannel(object), 0) << "the song does not delete strips with objects";
  song().SetByte(383, 0x20);
  ASSERT_GE(InsertTrackRecord(kRootFolderRef, -1, object), 1);
  EXPECT_EQ(ReleaseAudioChannel(object), 0) << "a track still uses the channel";
  const std::int32_t free_object = ObjectOn(64, 2);
  EXPECT_EQ(ReleaseAudioChannel(free_object), 1);
  EXPECT_EQ(Obj(free_object), song().GetEnvObject(0)) << "removed from the table";
  EXPECT_EQ(Channel(64, 2)->U8(SAUCONFNODE::kVolume), 90);
  EXPECT_EQ(Channel(64, 2)->U8(SAUCONFNODE::kPan), 64);
  EXPECT_EQ(AudioConfigGlobals().ConfigChangedMark, 1);
}

TEST_F(AudioObjectsTest, InstrumentMidiChannelsAndKind2Records) {
  AddChannels(67, 1);
  AddChannels(64, 1);
  const std::int32_t inst = ObjectOn(67, 0);
  const std::int32_t audio = ObjectOn(64, 0);
  Obj(inst)->SetS8(audio_object::kMidiChannel, 3);
  Obj(audio)->SetS8(audio_object::kMidiChannel, 3);
  ClearInstrumentMidiChannels();
  EXPECT_EQ(Obj(inst)->S8(audio_object::kMidiChannel), -1);
  EXPECT_EQ(Obj(audio)->S8(audio_object::kMidiChannel), 3);
  EXPECT_EQ(HasKind2Records(), 0);
  ASSERT_NE(Put(Channel(64, 0), kSmall, 0, 2), nullptr);
  EXPECT_EQ(HasKind2Records(), 1);
}

TEST_F(AudioObjectsTest, MuteSoloAndInputMonitoring) {
  AddChannels(64, 2);
  const std::int32_t a = ObjectOn(64, 0);
  const std::int32_t b = ObjectOn(64, 1);
  std::vector<std::pair<std::int32_t, std::int32_t>> sent;
  AudioConfigGlobals().Services.SendStripController = [&](std::int32_t ref, std::int32_t controller,
                                                          std::int32_t value, std::uint32_t) {
    sent.emplace_back(ref, controller * 100 + value);
  };
  EXPECT_EQ(GetMuteState(a), 0);
  Channel(64, 0)->SetU8(SAUCONFNODE::kMute, 0x02);
  EXPECT_EQ(GetMuteState(a), 2) << "muted by solo only";
  EXPECT_EQ(SetMuteState(a, 1), 1);
  EXPECT_EQ(Pending(a) & audio_change::kMute, audio_change::kMute);
  EXPECT_EQ(SetMuteState(a, 1), 1);
  ASSERT_EQ(sent.size(), 1u) << "no change, nothing sent";
  EXPECT_EQ(sent[0], std::make_pair(a, 901));
  EXPECT_EQ(UnmuteAll(0x200), 1);
  EXPECT_EQ(GetMuteState(a), 1) << "0x200 only counts";
  EXPECT_EQ(UnmuteAll(0), 1);
  EXPECT_EQ(GetMuteState(a), 2) << "still muted by solo";
  EXPECT_EQ(UnmuteAll(0), 0);
  EXPECT_EQ(GetMuteState(Make(kEnvInstrument)), -1);
  // Solo: records not in use lose their solo when the state is rebuilt.
  Channel(64, 0)->SetS8(SAUCONFNODE::kInUse, 1);
  std::vector<std::int32_t> refreshes;
  AudioConfigGlobals().Services.RequestStripRefresh = [&](std::int32_t c) {
    refreshes.push_back(c);
  };
  EXPECT_EQ(SetSoloState(a, 1), 1);
  EXPECT_EQ(SetSoloState(b, 1), 0);
  EXPECT_EQ(refreshes, (std::vector<std::int32_t>{0x6000, 0x6000}));
  ClearAllSolos();
  EXPECT_EQ(GetSoloState(a), 0);
  // Input monitoring: Audio channels of Core Audio only.
  EXPECT_EQ(SetInputMonitor(a, 1), 1);
  EXPECT_EQ(GetInputMonitor(a), 1);
  ToggleInputMonitor(a);
  EXPECT_EQ(GetInputMonitor(a), 0);
  AddChannels(65, 1);
  EXPECT_EQ(GetInputMonitor(ObjectOn(65, 0)), -1);
}

TEST_F(AudioObjectsTest, FreezeAndRecordEnable) {
  InstallDriver({}, 0x2000000 | 0x8000000 | conf_cap::kRecordCapable);
  ASSERT_EQ(ReadAllAudioConfigurations(), 0);
  const std::int32_t track = ObjectOn(64, 1);
  EXPECT_EQ(AudioObjectFreezeState(track), 0);
  EXPECT_EQ(GetAudioRecordEnable(track), 0);
  EXPECT_EQ(SetAudioRecordEnable(track, 1), 1);
  EXPECT_EQ(GetAudioRecordEnable(track), 1);
  EXPECT_EQ(SetAudioRecordEnable(track, 1), 0);
  // Frozen: the stamp is negative and record enable is refused.
  AudioConfigGlobals().Services.CurrentDateTime = [] { return 0x1234u; };
  EXPECT_EQ(SetFreezeState(track, 1), 1) << "no freeze data, no freeze file";
  EXPECT_EQ(Channel(64, 1)->U32(SAUCONFNODE::kFreezeStamp), 0x80001234u);
  EXPECT_EQ(IsChannelFrozen(Channel(64, 1)), 1);
  EXPECT_EQ(SetAudioRecordEnable(track, 1), 0);
  EngineChannelLarge* channel = GetDriverChannel(1, 64, 1)->Large();
  channel->freeze_data = 1;
  EXPECT_EQ(pdx::GetFreezeState(track), 2) << "through the engine core's flat name";
  channel->freeze_data = 0;
  AudioConfigGlobals().Services.FreezeFileExists = [](EngineChannel*, std::int32_t stamp) {
    return stamp == static_cast<std::int32_t>(0x80001234u);
  };
  EXPECT_EQ(AudioObjectFreezeState(track), 2);
  EXPECT_EQ(SetFreezeState(track, 0), 0);
  // Not Core Audio: no freezing.
  ASSERT_NE(ReadAudioConfiguration(2, 1), nullptr);
  ASSERT_NE(Put(Top(2), 64, 0), nullptr);
  EXPECT_EQ(AudioObjectFreezeState(MakeAudioObject(2, 1)), -1);
  // Without a record, without an engine channel.
  EXPECT_EQ(GetAudioRecordEnable(MakeAudioObject(1, 0)), -2);
  EXPECT_EQ(DisableAllRecordChannels(), 0);
}

TEST_F(AudioObjectsTest, RecordButtonNeedsATrack) {
  InstallDriver({}, 0x2000000 | 0x8000000 | conf_cap::kRecordCapable);
  ASSERT_EQ(ReadAllAudioConfigurations(), 0);
  const std::int32_t track = ObjectOn(64, 0);
  std::strcpy(Obj(track)->NameField() + 1, "Vocals");
  ToggleRecordEnable(track);
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_EQ(AlertMessages().back(), "Please insert \u201CVocals\u201D in arrange window first.");
  EXPECT_EQ(GetAudioRecordEnable(track), 0);
  ASSERT_GE(InsertTrackRecord(kRootFolderRef, -1, track), 1);
  AudioConfigGlobals().Services.FindTrackInSeqs = [](std::int32_t) { return 1; };
  ToggleRecordEnable(track);
  EXPECT_EQ(GetAudioRecordEnable(track), 1);
  EXPECT_EQ(DisableAllRecordChannels(), 1);
  EXPECT_EQ(GetAudioRecordEnable(track), 0);
}

TEST_F(AudioObjectsTest, SignalFlowMarksWhatChannelsFeed) {
  AddChannels(64, 2);
  AddChannels(76, 1);
  AddChannels(69, 1);
  SAUCONFNODE* audio = Channel(64, 0);
  audio->SetFlags(conf_cap::kHasOutput | conf_cap::kHasSends);
  audio->SetS8(SAUCONFNODE::kInUse, 1);
  audio->SetS16(SAUCONFNODE::kOutput, 0);
  auto* send = static_cast<SAUCONFSEND*>(Put(Channel(64, 0), kSend, 0));
  send->SetDestination(0);  // the first Bus: no mono Outputs
  MarkSignalFlow(1);
  EXPECT_EQ(Channel(64, 0)->WorkMark(), 1);
  EXPECT_EQ(Channel(76, 0)->WorkMark(), 1);
  EXPECT_EQ(Channel(69, 0)->WorkMark(), 1);
  EXPECT_EQ(Channel(64, 1)->WorkMark(), 0);
}

TEST_F(AudioObjectsTest, ObjectsMoveToTheirNewDriverType) {
  ASSERT_NE(ReadAudioConfiguration(0, 1), nullptr);
  AddChannels(65, 2, 0);
  AddChannels(64, 1, 1);
  AddChannels(65, 2, 1);
  const std::int32_t object = MakeAudioObject(0, Position(65, 1, 0) + 1);
  Obj(object)->SetS8(env_offset::kState, 1);
  SetAudioObjectDriverType(Obj(object), 1);
  std::int32_t word = 1;
  ForEachEnvObject(&MoveObjectToCurrentDriver, &word);
  EXPECT_EQ(NumberOf(object), Position(65, 1) + 1);
  EXPECT_EQ(Obj(object)->S8(audio_object::kSavedDriverType), 1);
  EXPECT_EQ(Obj(object)->U8(audio_object::kChannelNibble), 1);
  // A second pass finds nothing to move.
  ForEachEnvObject(&MoveObjectToCurrentDriver, &word);
  EXPECT_EQ(NumberOf(object), Position(65, 1) + 1);
}

}  // namespace
}  // namespace pdx::testing

namespace pdx::testing {
namespace {

using namespace conf_kind;

class AudioObjectUseTest : public AudioConfigFixture {};

TEST_F(AudioObjectUseTest, FrozenChannelsAndWhatRegionsPlay) {
  InstallDriver();
  ASSERT_EQ(ReadAllAudioConfigurations(), 0);
  EngineChannelLarge* frozen = GetDriverChannel(1, 64, 0)->Large();
  EngineChannelLarge* plain = GetDriverChannel(1, 64, 1)->Large();
  frozen->freeze_data = 1;
  UpdateFrozenChannelUse();
  EXPECT_EQ(frozen->use_state, 0);
  EXPECT_EQ(plain->use_state, 3);
  EXPECT_EQ(plain->previous_use_state, 3);
  EXPECT_EQ(frozen->previous_use_state, 0) << "a changed state becomes the previous one";
}

TEST_F(AudioObjectUseTest, SlotNumbersCloseTheirGaps) {
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  ASSERT_NE(Put(Top(), 64, 0), nullptr);
  ASSERT_NE(Put(Top(), 67, 0), nullptr);
  for (int n : {0, 2, 5}) ASSERT_NE(Put(Channel(64, 0), kPlugin, n), nullptr);
  for (int n : {0, 3}) ASSERT_NE(Put(Channel(67, 0), kPlugin, n), nullptr);
  const std::int32_t object = ObjectOn(64, 0);
  std::vector<std::pair<std::int32_t, std::int32_t>> moved;
  AudioConfigGlobals().Services.MoveSlotAutomation =
      [&](std::int32_t, std::int32_t, std::int32_t from, std::int32_t, std::int32_t to) {
        moved.emplace_back(from, to);
        return 0;
      };
  RenumberPluginSlots(Top(), Channel(64, 0), object);
  EXPECT_EQ(moved, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 1}, {5, 2}}));
  for (int n : {0, 1, 2}) EXPECT_NE(GetConfigPluginSlot(Channel(64, 0), kPlugin, n), nullptr) << n;
  // An Inst channel numbers from 1: slot 0 is not among the numbers.
  RenumberPluginSlots(Top(), Channel(67, 0), 0);
  EXPECT_NE(GetConfigPluginSlot(Channel(67, 0), kPlugin, 0), nullptr);
  EXPECT_NE(GetConfigPluginSlot(Channel(67, 0), kPlugin, 1), nullptr);
  EXPECT_EQ(GetConfigPluginSlot(Channel(67, 0), kPlugin, 3), nullptr);
  EXPECT_EQ(AlertCount(), 0u);
}

TEST_F(AudioObjectUseTest, SettlingAudioRecording) {
  AudioConfigState& s = AudioConfigGlobals();
  int stopped = 0;
  int flushed = 0;
  s.Services.StopAudioDrivers = [&] { ++stopped; };
  s.Services.FlushUMessages = [&] { ++flushed; };
  EXPECT_EQ(SettleAudioRecording(), 0);
  s.AudioRecordingState = -1;
  s.RecordModeWord = 1;
  EXPECT_EQ(SettleAudioRecording(), -1);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(flushed, 1);
  s.Services.StopAudioDrivers = [&] {
    ++stopped;
    s.AudioRecordingState = 0;
  };
  EXPECT_EQ(SettleAudioRecording(), 0) << "the stop settled it: no flush";
  EXPECT_EQ(flushed, 1);
}

}  // namespace
}  // namespace pdx::testing
