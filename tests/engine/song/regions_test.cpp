// Region launches: their parts and initialisers, launched sequences, names
// and aliases, takes, key following and time windows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/song/launch_fixture.h"
#include "song/event_refs.h"
#include "song/song_object_table.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::LoadBES32;
using base::StoreBE32;
using base::StoreBES16;
using base::StoreBES32;

std::vector<bool> SelectedFlagsOf(const std::vector<CEv*>& events) {
  std::vector<bool> out;
  for (const CEv* p : events) out.push_back(p->IsSelected());
  return out;
}

class RegionsTest : public LaunchFixture {
 protected:
  // Text objects of table 32 made the way the marker layer makes them:
  // a block with the data between the offsets at bytes 16 and 20.
  void InstallTextObjects() {
    Engine().Hooks.NewMarkerText = [this](std::int32_t, const char* name) {
      ++text_objects_made_;
      for (;;) {
        std::uint8_t* slot = CreateSongObject(kTableTextRecords, 128);
        if (slot == nullptr) return -1;
        const auto ref = static_cast<std::int32_t>(slot - song().Boundary(kTableTextRecords));
        std::uint8_t* record = song().GetEntryRaw(kTableTextRecords, ref);
        StoreBE32(record + 16, 24);
        StoreBE32(record + 20, 24);
        names_[ref] = name;
        if (ref != 0) return ref;  // offset 0 is reserved
      }
    };
    Engine().Hooks.SetMarkerTextBytes = [this](std::int32_t ref, const void* data,
                                               std::int32_t length) {
      std::uint8_t* record = song().GetTextRecord(ref);
      ASSERT_NE(record, nullptr);
      ASSERT_LE(length, 100);
      std::memcpy(record + 24, data, static_cast<std::size_t>(length));
      StoreBE32(record + 20, 24 + static_cast<std::uint32_t>(length));
    };
    Engine().Hooks.UnshareTrackObject = [this](std::int32_t ref) {
      ++unshared_;
      return ref;
    };
  }
  // An audio-file record with one region record, at a reference of table 11.
  std::int32_t MakeAudioFile() {
    std::uint8_t* slot =
        CreateSongObject(kTableAudioFiles, kAudioFileFirstRegion + kAudioRegionSize);
    EXPECT_NE(slot, nullptr);
    const auto ref = static_cast<std::int32_t>(slot - song().Boundary(kTableAudioFiles));
    StoreBES32(AudioFile(ref) + kAudioFileRegionCount, 1);
    return ref;
  }
  std::uint8_t* AudioFile(std::int32_t ref) { return song().GetAudioFile(ref); }
  std::uint8_t* Region(std::int32_t ref) { return AudioFile(ref) + kAudioFileFirstRegion; }
  // An audio launch of that file's region 0.
  std::vector<CEv> AudioRegionLaunch(std::int32_t tick, std::int32_t file_ref) {
    auto parts = AudioLaunch(tick, 1);
    StoreBES32(parts[2].bytes + 8, file_ref);
    StoreBES32(parts[2].bytes + 12, 0);
    return parts;
  }

  int text_objects_made_ = 0;
  int unshared_ = 0;
  std::map<std::int32_t, std::string> names_;
};

TEST_F(RegionsTest, MidiAndAudioLaunchInitialisers) {
  CEv midi[5];
  std::memset(midi, 0xAB, sizeof midi);
  midi[0].InitMidiLaunch();
  EXPECT_EQ(midi[0].GetStatus(), 0x20);
  EXPECT_EQ(midi[0].GetPosition(), 0);
  EXPECT_EQ(midi[0].GetRegionLength(), MakeClock(240, 0));
  EXPECT_EQ(LoadBES16(midi[1].bytes + 2), 0) << "track field";
  EXPECT_EQ(midi[0].GetLaunchObject(), -1);
  EXPECT_EQ(LoadBES32(midi[0].bytes + 12), -1) << "launch word";
  EXPECT_EQ(midi[0].GetLaunchSeq(), 0) << "the third part is cleared";
  const std::int32_t midi_types[] = {Type_PrivateExtEv, Type_PrivateExtEv, Type_RealsExtEv,
                                     Type_PrivateExtEv};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(midi[i].GetExtType(), midi_types[i - 1]) << i;

  CEv audio[5];
  audio[0].InitAudioLaunch();
  EXPECT_EQ(audio[0].GetStatus(), 0x24);
  EXPECT_EQ(audio[0].GetLaunchSeq(), -1);
  EXPECT_EQ(audio[0].GetLaunchFileRef(), -1);
  EXPECT_EQ(audio[0].GetLaunchThirdWord(), -1);
  const std::int32_t audio_types[] = {Type_PrivateExtEv, Type_AudioLaunch, Type_RealsExtEv,
                                      Type_LengthExtEv};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(audio[i].GetExtType(), audio_types[i - 1]) << i;

  CEv full[5];
  full[0].InitLaunch(MakeClock(40000, 0), 0x20, 3, 4, MakeClock(10, 0), 77, 2, 12, 8);
  EXPECT_EQ(full[0].GetPosition(), MakeClock(40000, 0));
  EXPECT_EQ(full[0].GetData1(), 3);
  EXPECT_EQ(LoadBES32(full[0].bytes + 12), 77) << "the launch word replaces MB2";
  EXPECT_EQ(full[0].GetRegionLength(), MakeClock(240, 0)) << "at least 240 ticks";
  EXPECT_EQ(LoadBES16(full[1].bytes + 2), -2) << "the track is stored negated";
  EXPECT_EQ(full[0].GetLaunchSeq(), 12);
  EXPECT_EQ(full[0].GetLaunchObject(), 8);
}

TEST_F(RegionsTest, ThirdKindLaunchHasNoLaunchedSequence) {
  CEv third[5];
  std::memset(third, 0x11, sizeof third);
  third[0].InitLaunch(MakeClock(40000, 0), 0x28, 0, 0, MakeClock(960, 0), -1, 1, 12, 5);
  EXPECT_EQ(third[0].GetLaunchKind(), kLaunchKind28);
  EXPECT_EQ(third[0].GetRegionLength(), MakeClock(960, 0));
  EXPECT_EQ(third[0].GetLaunchObject(), 5);
  EXPECT_EQ(LoadBE32(third[2].bytes + 4), 0x11111111u) << "the sequence word is not written";
  EXPECT_EQ(third[0].GetLaunchSeq(), -1);
  EXPECT_EQ(third[0].GetLaunchedEvents(), GetSeqEvents(song().SentinelSeq()));
}

TEST_F(RegionsTest, ShortFormsAndTheRealsPart) {
  CEv reals;
  reals.InitRealsExt(6, 1, 2, 3, 4, 5, 0);
  CEv with[5];
  with[0].InitMidiLaunchWith(MakeClock(500, 0), 0x20, 0, 0, MakeClock(960, 0), -1, 1, 16, -1,
                             reals);
  EXPECT_TRUE(with[3].SameExtPayload(reals));
  EXPECT_EQ(with[3].GetExtType(), Type_RealsExtEv);

  CEv shortm[5];
  std::memset(shortm, 0xFF, sizeof shortm);
  shortm[0].InitMidiLaunchShort();
  EXPECT_EQ(shortm[0].GetStatus(), 0x20);
  EXPECT_EQ(shortm[0].GetPosition(), 0);
  EXPECT_EQ(shortm[1].GetExtType(), Type_LengthExtEv);
  EXPECT_EQ(shortm[2].GetExtType(), Type_PrivateExtEv);
  CEv shorta[5];
  shorta[0].InitAudioLaunchShort();
  EXPECT_EQ(shorta[0].GetStatus(), 0x24);
  EXPECT_EQ(shorta[1].GetExtType(), Type_LengthExtEv);
  EXPECT_EQ(shorta[2].GetExtType(), Type_AudioLaunch);
  EXPECT_EQ(shorta[4].GetExtType(), Type_LengthExtEv);
}

TEST_F(RegionsTest, KindsAndLaunchedSequenceWords) {
  CEv note[2];
  note[0].InitNoteEvent();
  EXPECT_EQ(note[0].GetLaunchSeq(), -1);
  EXPECT_EQ(note[0].GetLaunchKind(), kLaunchKindNone);

  CEv third[5];
  third[0].InitMidiLaunch();
  third[0].SetStatus(0x28);
  StoreBES32(third[2].bytes + 4, 99);
  EXPECT_EQ(third[0].SetLaunchSeq(12), kLaunchKind28);
  EXPECT_EQ(LoadBES32(third[2].bytes + 4), 99) << "nothing stored for the third kind";

  struct Case {
    std::uint8_t status;
    std::uint32_t bits;
  };
  for (const Case c : {Case{0x20, kLaunchInfoMidi}, Case{0x24, kLaunchInfoAudio},
                       Case{0x28, kLaunchInfo28}, Case{0x90, 1}}) {
    CEv ev[5];
    ev[0].InitMidiLaunch();
    ev[0].SetPosition(MakeClock(40000, 0x10000));
    ev[0].SetStatus(c.status);
    LaunchInfo info;
    ev[0].GetLaunchInfo(&info);
    EXPECT_EQ(info.kindBits, c.bits) << std::hex << int{c.status};
    if (c.bits == 1) {
      EXPECT_EQ(info.seqRef, -1);
      EXPECT_EQ(info.positionHigh, -1);
    } else {
      EXPECT_EQ(info.positionHigh, 40000);
      EXPECT_EQ(static_cast<std::uint32_t>(info.positionLow), 0x10000u);
    }
  }

  CEv launch[5];
  launch[0].InitMidiLaunch();
  launch[0].SetTrackIndex(4);
  EXPECT_EQ(LoadBES16(launch[1].bytes + 2), 5);
  EXPECT_EQ(launch[0].GetTrackIndex(), 4);
  StoreBES16(launch[1].bytes + 2, 0x1203);
  EXPECT_EQ(launch[0].GetTrackHighByte(), 0x12);
  StoreBES16(launch[1].bytes + 2, 0);
  EXPECT_EQ(launch[0].GetTrackIndex(), -1) << "no track";
}

TEST_F(RegionsTest, FollowingALaunchIntoItsSequence) {
  MakeSequence(12);
  AppendEvents(song(), 12, {ShortEvent(100, 0xB0), ShortEvent(200, 0x90), LengthPart(10)});
  MakeFolder(8, 2);
  AppendEvents(song(), 8, Cat({MidiLaunch(38400, 12, 2), AudioLaunch(38400, 1)}));
  CEv* midi = Mains(8)[0];
  CEv* audio = Mains(8)[1];
  EXPECT_EQ(midi->GetLaunchedSeq(), song().GetSeq(12));
  EXPECT_EQ(midi->GetMidiLaunchedSeq(), song().GetSeq(12));
  EXPECT_EQ(audio->GetMidiLaunchedSeq(), song().SentinelSeq());
  EXPECT_EQ(audio->GetMidiLaunchedEvents(), EmptyEventList());
  EXPECT_EQ(midi->GetLaunchedEvents(), Events(12));
  EXPECT_EQ(midi->FirstNoteInLaunched(), Mains(12)[1]);
  EXPECT_EQ(midi->FirstNoteInLaunchedB(), Mains(12)[1]);
  EXPECT_TRUE(midi->FirstLaunchInLaunched()->IsEnd());
  EXPECT_EQ(midi->GetLaunchTrackEntry(&song(), 8), song().GetSeq(8)->GetTrackEntry(1));
  EXPECT_EQ(song().GetSeq(8)->GetFirstLaunch(), midi);
  EXPECT_EQ(song().GetSeq(8)->FindLaunchByTarget(1, 0, 12, 0, 0), midi);
  EXPECT_EQ(song().GetSeq(8)->FindLaunchByTarget(2, 0, 0, 5, 5), EmptyEventList());

  midi->SetRegionName("Verse");
  EXPECT_STREQ(midi->GetRegionName(), "Verse");
  EXPECT_STREQ(song().GetSeq(12)->GetNamePtr(), "Verse");
  const std::string sentinel_name = song().SentinelSeq()->GetNamePtr();
  audio->SetRegionName("ignored");  // not a MIDI launch: the sentinel stays as it is
  EXPECT_EQ(song().SentinelSeq()->GetNamePtr(), sentinel_name);

  midi->SetSeqParam14(-3);
  EXPECT_EQ(midi->GetSeqParam14(), -3);
  EXPECT_EQ(LoadBES16(song().GetSeq(12)->bytes + 622), -3);
}

TEST_F(RegionsTest, AudioRegionNamesKeepThirtyBytes) {
  const std::int32_t file = MakeAudioFile();
  MakeFolder(8, 1);
  AppendEvents(song(), 8, AudioRegionLaunch(38400, file));
  CEv* launch = Mains(8)[0];
  launch->SetAudioRegionName(&song(), "A region name that is longer than thirty");
  EXPECT_EQ(launch->GetAudioRegionName(&song()), "A region name that is longer t");
  EXPECT_EQ(Region(file)[kAudioRegionName], 30);
  CEv other[5];
  other[0].InitAudioLaunch();  // no audio file: nothing
  other[0].SetAudioRegionName(&song(), "x");
  EXPECT_EQ(other[0].GetAudioRegionName(&song()), "");
}

TEST_F(RegionsTest, StoringARegionNamePadsOddLengthsAndFollowsTheLaunch) {
  InstallTextObjects();
  MakeSequence(12);
  MakeFolder(8, 1);
  AppendEvents(song(), 8, MidiLaunch(38400, 12, 1));
  CEv* launch = Mains(8)[0];
  const std::uint8_t* before = launch->bytes;

  const std::int32_t id = launch->StoreRegionName("Intro", 5);
  ASSERT_GE(id, 1);
  EXPECT_EQ(names_[id], "*Region Name");
  launch = Mains(8)[0];
  EXPECT_NE(launch->bytes, before) << "the new text object moved the blocks (test premise)";
  EXPECT_EQ(LoadBES32(song().GetSeq(12)->bytes + kSeqRegionNameField), id);
  EXPECT_EQ(launch->GetRegionNameObject(&song()), id);
  ASSERT_EQ(launch->GetRegionNameLength(&song()), 6);
  EXPECT_EQ(std::memcmp(launch->GetRegionNameData(&song()), "Intro\0", 6), 0);

  // A second store reuses the object (made private first).
  EXPECT_EQ(launch->StoreRegionName("Outro!", 6), id);
  EXPECT_EQ(text_objects_made_, 1);
  EXPECT_EQ(unshared_, 1);
  EXPECT_EQ(launch->GetRegionNameLength(&song()), 6);
  EXPECT_EQ(Engine().RegionNameLaunch, nullptr);
  EXPECT_FALSE(CEvRef::IsRegistered(&Engine().RegionNameLaunch));

  EXPECT_EQ(launch->StoreRegionName("x", 0), -1);
  EXPECT_EQ(launch->StoreRegionNameData(nullptr), -1);
  const std::vector<std::uint8_t> data{'A', 'B'};
  EXPECT_EQ(launch->StoreRegionNameData(&data), id);
  CEv third[5];
  third[0].InitMidiLaunch();
  third[0].SetStatus(0x28);
  EXPECT_EQ(third[0].StoreRegionName("x", 1), -1);
}

TEST_F(RegionsTest, StaleRegionNameIsClearedAndAudioRegionsUseTheirRecord) {
  InstallTextObjects();
  MakeSequence(12);
  MakeFolder(8, 1);
  StoreBES32(song().GetSeq(12)->bytes + kSeqRegionNameField, 4000);
  AppendEvents(song(), 8, MidiLaunch(38400, 12, 1));
  EXPECT_EQ(Mains(8)[0]->GetRegionNameObject(&song()), 0);
  EXPECT_EQ(LoadBES32(song().GetSeq(12)->bytes + kSeqRegionNameField), 0) << "repaired";
  EXPECT_EQ(Mains(8)[0]->GetRegionNameLength(&song()), 0);
  EXPECT_EQ(Mains(8)[0]->GetRegionNameData(&song()), nullptr);

  const std::int32_t file = MakeAudioFile();
  AppendEvents(song(), 8, AudioRegionLaunch(40000, file));
  const std::int32_t id = Mains(8)[1]->StoreRegionName("Take", 4);
  ASSERT_GE(id, 1);
  EXPECT_EQ(LoadBES32(Region(file) + kAudioRegionNameId), id);
  CEv no_record[5];
  no_record[0].InitAudioLaunch();
  EXPECT_EQ(no_record[0].StoreRegionName("x", 1), -1) << "an audio launch without a region record";
}

TEST_F(RegionsTest, AliasOfAnAliasNamesTheOriginal) {
  CSeq* original = MakeSequence(12);
  original->SetKindFlags(CSeq::kKindFolder);
  original->SetName("Drums");
  MakeSequence(16)->MakeAlias(12, 0);
  CSeq* alias = MakeSequence(20);
  alias->SetName("Drums");
  alias->SetKindFlags(0x100);
  alias->bytes[645] = 7;
  alias->bytes[647] = 7;
  song().GetSeq(20)->MakeAlias(16, 1);
  alias = song().GetSeq(20);
  EXPECT_EQ(alias->GetSourceRef(), 12) << "not the intermediate alias";
  EXPECT_EQ(alias->GetKindFlags(), 0x100 | CSeq::kKindFolder) << "the folder bit is copied";
  EXPECT_EQ(alias->bytes[645], 0);
  EXPECT_EQ(alias->bytes[647], 0);
  EXPECT_STREQ(alias->GetNamePtr(), "Drums Alias");

  Engine().NoNameSuffixes = true;
  CSeq* quiet = MakeSequence(24);
  quiet->SetName("Bass");
  song().GetSeq(24)->MakeAlias(12, 1);
  EXPECT_STREQ(song().GetSeq(24)->GetNamePtr(), "Bass");

  MakeFolder(8, 1);
  AppendEvents(song(), 8, Cat({MidiLaunch(38400, 20, 1), MidiLaunch(40000, 12, 1)}));
  EXPECT_EQ(Mains(8)[0]->GetAliasSource(), 12);
  EXPECT_TRUE(Mains(8)[0]->IsAlias());
  EXPECT_FALSE(Mains(8)[1]->IsAlias());
}

TEST_F(RegionsTest, KeyFollowing) {
  CEv launch[5];
  launch[0].InitMidiLaunch();
  std::int32_t region_key = 0;
  const CEv* asked = nullptr;
  Engine().Hooks.GetRegionKey = [&](const CEv* third, CSong*) {
    asked = third;
    return region_key;
  };
  struct Case {
    std::uint8_t song_key;
    std::int32_t region_key;
    std::int32_t want;
  };
  const Case cases[] = {{0, 7, 5},  {0, 6, -6}, {0, 0, 0},  {11, 0, -1},
                        {0, 11, 1}, {5, 0, 5},  {0, 12, 0}, {3, -1, 0}};
  for (const Case& c : cases) {
    song().SetByte(kSongKeyByte, c.song_key);
    region_key = c.region_key;
    EXPECT_EQ(launch[0].GetKeyFollowTranspose(&song()), c.want)
        << int{c.song_key} << " " << c.region_key;
  }
  EXPECT_EQ(asked, &launch[2]) << "the key is read from the third part";

  // An object with byte 152 set does not follow keys.
  std::uint8_t* slot = CreateSongObject(kTableEnvObjects, 256);
  ASSERT_NE(slot, nullptr);
  const auto object_ref = static_cast<std::int32_t>(slot - song().Boundary(kTableEnvObjects));
  StoreBES32(launch[1].bytes + 4, object_ref);
  song().SetByte(kSongKeyByte, 0);
  region_key = 7;
  EXPECT_EQ(launch[0].GetKeyFollowTranspose(&song()), 5);
  EnvObjectBytes(song().GetEnvObject(object_ref))[152] = 1;
  EXPECT_EQ(launch[0].GetKeyFollowTranspose(&song()), 0);
  EXPECT_EQ(launch[0].RegionFlagStub(&song()), 0);
}

TEST_F(RegionsTest, TakeLaunchesOfMidiAndAudioTakeFolders) {
  // A MIDI take folder with three lanes; lane 1 is muted (bit 1 of byte 3),
  // so lane 2 is the first plain take.
  MakeFolder(12, 3, CSeq::kKindMidiTakeFolder);
  song().GetSeq(12)->GetTrackEntry(0)->bytes[3] |= 0x02;
  AppendEvents(song(), 12,
               Cat({MidiLaunch(38400, 20, 1), MidiLaunch(38400, 24, 2), MidiLaunch(38400, 28, 3)}));
  CSeq* midi_takes = song().GetSeq(12);
  const auto m = Mains(12);
  EXPECT_EQ(midi_takes->FindPlainTakeLaunch(), m[1]);
  EXPECT_EQ(midi_takes->FindMidiTakeLaunch(3), m[2]);
  EXPECT_EQ(midi_takes->FindMidiTakeLaunch(4), nullptr) << "beyond the lanes";
  EXPECT_EQ(midi_takes->FindMidiTakeLaunch(0), nullptr);
  EXPECT_EQ(midi_takes->FindAudioTakeLaunch(1), nullptr) << "not an audio take folder";
  std::vector<CEv*> list{m[0]};
  midi_takes->CollectTakeLaunches(2, &list);
  EXPECT_EQ(list, (std::vector<CEv*>{m[1]}));
  midi_takes->CollectTakeLaunches(9, &list);
  EXPECT_EQ(list, (std::vector<CEv*>{nullptr})) << "the MIDI result, null included";

  MakeFolder(16, 2, CSeq::kKindAudioTakeFolder);
  AppendEvents(song(), 16,
               Cat({AudioLaunch(38400, 1), AudioLaunch(38400, 2), AudioLaunch(42240, 2)}));
  CSeq* audio_takes = song().GetSeq(16);
  const auto a = Mains(16);
  EXPECT_EQ(audio_takes->FindAudioTakeLaunch(2), a[1]);
  audio_takes->CollectTakeLaunches(2, &list);
  EXPECT_EQ(list, (std::vector<CEv*>{a[1], a[2]}));
  EXPECT_EQ(audio_takes->FindPlainTakeLaunch(), nullptr);

  MakeFolder(8, 1);
  AppendEvents(song(), 8, MidiLaunch(38400, 12, 1));
  EXPECT_EQ(Mains(8)[0]->FirstPlainTakeLaunch(), Mains(12)[1]);
  TrackIndex plain;
  Mains(8)[0]->FirstPlainTake(&plain);
  EXPECT_EQ(plain.index, 1);
}

TEST_F(RegionsTest, TakeCoveringARegionAllowsSomeSamplesOfSlack) {
  MakeFolder(16, 1, CSeq::kKindAudioTakeFolder);
  AppendEvents(song(), 16, Cat({AudioLaunch(38400, 1, 1920), AudioLaunch(42240, 1, 3840)}));
  MakeFolder(8, 1);
  // At 120 beats a minute and 44100 Hz, 256 samples are about 11 ticks.
  AppendEvents(
      song(), 8,
      Cat({AudioLaunch(42235, 1, 3845), AudioLaunch(42200, 1, 100), AudioLaunch(38400, 1, 3840)}));
  CSeq* takes = song().GetSeq(16);
  const auto t = Mains(16);
  const auto r = Mains(8);
  EXPECT_EQ(takes->FindTakeLaunchCovering(1, r[0], 0), t[1]) << "5 ticks early is inside";
  EXPECT_EQ(takes->FindTakeLaunchCovering(1, r[1], 0), nullptr) << "40 ticks early is not";
  EXPECT_EQ(takes->FindTakeLaunchCovering(1, r[2], 0), nullptr) << "longer than any take";
}

TEST_F(RegionsTest, TakeWindowOfTheSelectedTakes) {
  MakeFolder(12, 2, CSeq::kKindMidiTakeFolder);
  song().GetSeq(12)->SetFlagWord544(0x20);
  AppendEvents(song(), 12,
               Cat({MidiLaunch(40000, 20, 1, 1000), MidiLaunch(39000, 24, 2, 500),
                    MidiLaunch(45000, 28, 1, 2000)}));
  std::int64_t start = 1;
  std::int64_t end = 1;
  song().GetSeq(12)->GetTakeWindow(&start, &end);
  EXPECT_EQ(start, kEndClock) << "no selected take";
  EXPECT_EQ(end, 0);
  Mains(12)[0]->SetSelected(true);
  Mains(12)[1]->SetSelected(true);
  song().GetSeq(12)->GetTakeWindow(&start, &end);
  EXPECT_EQ(start, MakeClock(39000 - 38400, 0));
  EXPECT_EQ(end, MakeClock(41000 - 38400, 0));
  song().GetSeq(12)->SetFlagWord544(0);
  song().GetSeq(12)->GetTakeWindow(&start, &end);
  EXPECT_EQ(start, kEndClock) << "flag word bit 5 required";
}

TEST_F(RegionsTest, SelectingATakeAtAPosition) {
  MakeFolder(12, 2, CSeq::kKindMidiTakeFolder);
  MakeSequence(20);
  MakeSequence(24);
  MakeSequence(28);
  AppendEvents(song(), 12,
               Cat({MidiLaunch(38400, 20, 1, 3840), MidiLaunch(39000, 24, 2, 3840),
                    MidiLaunch(40000, 28, 1, 3840)}));
  const auto m = Mains(12);
  song().SetWord(song_header::kCurrentTrack, 1);  // the current take lane
  m[1]->SetSelected(true);
  // Lane 1, later start wins.
  EXPECT_EQ(CEv::SelectTakeAt(12, MakeClock(41000, 0), false, true, true), 28);
  EXPECT_EQ(SelectedFlagsOf(m), (std::vector<bool>{false, false, true}));
  // Nothing on the lane at the position: the selected takes decide.
  m[2]->SetSelected(false);
  m[1]->SetSelected(true);
  EXPECT_EQ(CEv::SelectTakeAt(12, MakeClock(38000, 0), false, true, true), 0);
  EXPECT_EQ(CEv::SelectTakeAt(12, MakeClock(60000, 0), false, true, true), 24);
  EXPECT_TRUE(m[1]->IsSelected());

  MakeFolder(16, 1, CSeq::kKindAudioTakeFolder);
  EXPECT_EQ(CEv::SelectTakeAt(16, MakeClock(41000, 0), false, true, true), -1);
}

TEST_F(RegionsTest, RegionTimeWindows) {
  MakeSequence(12);
  AppendEvents(song(), 12, {ShortEvent(38400 + 960, 0x90)});
  StoreBES32(song().GetSeq(12)->bytes + CSeq::kLength756, 3840);  // ticks in the high word
  StoreBES32(song().GetSeq(12)->bytes + CSeq::kLength756 + 4, 0);
  MakeFolder(8, 1);
  AppendEvents(song(), 8, MidiLaunch(40000, 12, 1));
  std::int64_t o[4];
  const CEv* launch = Mains(8)[0];
  launch->GetRegionTimesMidi(12, nullptr, &o[0], &o[1], &o[2], &o[3]);
  for (std::int64_t v : o) EXPECT_EQ(v, MakeClock(40000, 0)) << "without a song";
  launch->GetRegionTimesMidi(12, &song(), &o[0], &o[1], &o[2], &o[3]);
  EXPECT_EQ(o[2], MakeClock(40000 + 3840, 0));
  EXPECT_EQ(o[1], MakeClock(40000 + 3840 + 38400 + 960, 0));
  EXPECT_EQ(o[3], kEndClock);

  // Audio: 44100 samples at 120 beats a minute are 1920 ticks.
  const std::int32_t file = MakeAudioFile();
  StoreBES32(Region(file) + kAudioRegionStart, 44100);
  StoreBES32(Region(file) + kAudioRegionLength, 88200);
  StoreBES32(AudioFile(file) + kAudioFileLength, 4 * 44100);
  AppendEvents(song(), 8, AudioRegionLaunch(48000, file));
  const CEv* audio = Mains(8)[1];
  audio->GetRegionTimesAudio(8, &song(), &o[0], &o[1], &o[2], &o[3]);
  EXPECT_EQ(o[2], MakeClock(48000, 0));
  EXPECT_EQ(o[0], MakeClock(48000 - 1920, 0));
  EXPECT_EQ(o[1], MakeClock(48000 + 3840, 0));
  EXPECT_EQ(o[3], MakeClock(48000 + 3 * 1920, 0));
  StoreBES32(Region(file) + kAudioRegionAnchor, 22050);
  audio->GetRegionTimesAudio(8, &song(), &o[0], &o[1], &o[2], &o[3]);
  EXPECT_EQ(o[2], MakeClock(48000 - 960, 0)) << "the anchor moves the base";
  CEv lone[5];
  lone[0].InitAudioLaunch();
  lone[0].SetPosition(MakeClock(500, 0));
  lone[0].GetRegionTimesAudio(8, &song(), &o[0], &o[1], &o[2], &o[3]);
  for (std::int64_t v : o) EXPECT_EQ(v, MakeClock(500, 0)) << "no audio file";
}

TEST_F(RegionsTest, AudioFileRecordTests) {
  const std::int32_t file = MakeAudioFile();
  MakeFolder(8, 1);
  AppendEvents(song(), 8, AudioRegionLaunch(38400, file));
  CEv* launch = Mains(8)[0];
  std::uint8_t* record = AudioFile(file);
  StoreBES16(record + kAudioFileValue1008, -5);
  EXPECT_EQ(launch->GetAudioFileValue1008(&song()), -5);
  EXPECT_FALSE(launch->AudioFileIsActive(&song()));
  EXPECT_FALSE(launch->AudioFileCount1090(&song()));
  StoreBES32(record + kAudioFileCount, 1);
  EXPECT_TRUE(launch->AudioFileIsActive(&song()));
  EXPECT_TRUE(launch->AudioFileCount1090(&song()));
  EXPECT_FALSE(launch->AudioFileIsActiveFlag(&song())) << "needs bit 4 of byte 927 as well";
  record[kAudioFileFlags927] = 0x10;
  EXPECT_TRUE(launch->AudioFileIsActiveFlag(&song()));
  StoreBES32(record + kAudioFileCount, 0);
  StoreBE32(record + kAudioFileGain, 0x3F800000);  // 1.0f
  EXPECT_TRUE(launch->AudioFileIsActive(&song()));
  EXPECT_TRUE(AudioFileRecordIsActive(record));

  StoreBES32(record + kAudioFileLink, 44);
  std::int32_t looked_up = 0;
  Engine().Hooks.LookupAudioObject = [&](std::int32_t ref) -> void* {
    looked_up = ref;
    return ref == 40 ? &looked_up : nullptr;
  };
  EXPECT_TRUE(launch->AudioFileHasLink());
  EXPECT_EQ(looked_up, 40) << "the stored reference less 4";

  CEv midi[5];
  midi[0].InitMidiLaunch();
  EXPECT_EQ(midi[0].GetAudioFileValue1008(&song()), 0);
  EXPECT_FALSE(midi[0].AudioFileIsActive(&song()));
}

TEST_F(RegionsTest, InsertingATrackIntoTheLaunchedFolder) {
  MakeFolder(12, 2);
  MakeFolder(8, 1);
  AppendEvents(song(), 8, MidiLaunch(38400, 12, 1));
  std::int64_t index = 0;
  InsertTrackInRegion(&index, Mains(8)[0], 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(song().GetSeq(12)->CountTracks(0), 3);
  InsertTrackInRegion(&index, Mains(8)[0], 5);
  EXPECT_EQ(index, 3) << "past the end: appended";
}

}  // namespace
}  // namespace pdx::testing
