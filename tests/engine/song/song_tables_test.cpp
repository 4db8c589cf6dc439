// The song record's tables: lookups that never fail on a bad reference,
// the entry check and its repair, relocation, and the derived lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/song_object_table.h"
#include "song/song_objects.h"
#include "song/track_handle.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::StoreBE32;
using base::StoreBES16;

class SongTablesTest : public SongFixture {
 protected:
  // Appends a plain (non event-list) block of `size` bytes at a reference.
  std::uint8_t* Block(std::int32_t table, std::int32_t ref, std::int32_t size) {
    std::uint8_t* b = song().GetOrCreateEntry(table, ref, size);
    EXPECT_NE(b, nullptr);
    return b;
  }
};

TEST_F(SongTablesTest, LookupsNeverFailOnBadReferences) {
  MakeSequence(4);
  // An empty slot.
  ASSERT_EQ(song().SlotCount(kTableSequences), 2);
  EXPECT_EQ(song().GetEntryRaw(kTableSequences, 0), nullptr);
  EXPECT_EQ(song().GetEntryOrSentinel(kTableSequences, 0), song().Sentinel());
  EXPECT_EQ(song().CheckEntry(kTableSequences, 0), 2);

  struct Case {
    std::int32_t ref;
    bool present;
  };
  // Raw lookups give null, sentinel lookups the sentinel.
  for (const Case& c : {Case{4, true}, Case{8, false}, Case{-4, false}, Case{0x8004, false},
                        Case{0x7FFFFFFC, false}}) {
    EXPECT_EQ(song().GetSeqOrNull(c.ref) != nullptr, c.present) << c.ref;
    EXPECT_EQ(song().GetSeq(c.ref) != song().SentinelSeq(), c.present) << c.ref;
  }
  EXPECT_EQ(song().GetSeq(6), song().SentinelSeq()) << "bits outside 0x7FFC";
  EXPECT_EQ(song().GetEntryRaw(-1, 4), nullptr) << "no such table";
  EXPECT_EQ(song().GetEntryRaw(34, 0), nullptr);
  EXPECT_EQ(song().CheckEntry(kTableSequences, 8), 3);
  EXPECT_EQ(song().CheckEntry(kTableSequences, -4), 3);
  EXPECT_EQ(song().GetAudioFile(4), nullptr);
  EXPECT_EQ(song().GetTextRecord(4), nullptr);
  EXPECT_EQ(song().GetSignatureList(0), song().SentinelSeq());
}

TEST_F(SongTablesTest, SequenceReferenceIsMaskedEvenInALargeTable) {
  // 8193 slots: reference 0x8000 exists but is out of the masked range.
  ASSERT_NE(song().GrowTableTo(kTableSequences, 0x8000), nullptr);
  ASSERT_NE(MakeSequence(0x8000), nullptr);
  EXPECT_NE(song().GetSeqOrNull(0x8000), nullptr);
  EXPECT_EQ(song().GetSeq(0x8000), song().SentinelSeq());
}

TEST_F(SongTablesTest, EnvironmentObjectLookupFallsBackToEntryZero) {
  EXPECT_EQ(song().GetEnvObject(0), nullptr) << "an empty table has no entry 0";
  Block(kTableEnvObjects, 0, 200);
  std::uint8_t* second = Block(kTableEnvObjects, 4, 200);
  // Creating a block moves the blocks above its slot: look the first up again.
  std::uint8_t* first = song().GetEntryRaw(kTableEnvObjects, 0);
  EXPECT_EQ(EnvObjectBytes(song().GetEnvObject(4)), second);
  for (std::int32_t ref : {6, -4, 8, 0x7FFFFFFC}) {
    EXPECT_EQ(EnvObjectBytes(song().GetEnvObject(ref)), first) << ref;
  }
}

TEST_F(SongTablesTest, EntryCheckResults) {
  CSeq* seq = MakeSequence(4);
  EXPECT_EQ(song().CheckEntry(kTableSequences, 4), 1) << "only the end event";
  ASSERT_NE(AppendEvents(song(), 4, {ShortEvent(38400, 0xB0, 1, 1)}), nullptr);
  EXPECT_EQ(song().CheckEntry(kTableSequences, 4), 0);
  (void)seq;
  // A plain block is present without events.
  Block(kTableTextStyles, 0, 100);
  EXPECT_EQ(song().CheckEntry(kTableTextStyles, 0), 1);
  // Large and special size values.
  std::uint8_t* big = Block(kTableConfig, 0, 40000);
  EXPECT_EQ(LoadBES16(big), -4711);
  EXPECT_EQ(song().CheckEntry(kTableConfig, 0), 1);
}

TEST_F(SongTablesTest, DamagedSizeValueIsRepairedFromTheSpan) {
  Block(kTableTextStyles, 0, 100);
  Block(kTableTextStyles, 4, 100);
  std::uint8_t* damaged = song().GetEntryRaw(kTableTextStyles, 0);
  StoreBES16(damaged, -5);
  EXPECT_EQ(song().CheckEntry(kTableTextStyles, 0), 1);
  EXPECT_EQ(LoadBES16(damaged), 100);
  // Audio-file records and entry 52 of table 14 keep their values.
  std::uint8_t* audio = Block(kTableAudioFiles, 0, 2000);
  StoreBES16(audio, -32768);
  EXPECT_EQ(song().CheckEntry(kTableAudioFiles, 0), 1);
  EXPECT_EQ(LoadBES16(audio), -32768);
  std::uint8_t* special = Block(kTableConfig, kSpecialConfigRef, 20);
  StoreBES16(special, -2);
  EXPECT_EQ(song().CheckEntry(kTableConfig, kSpecialConfigRef), 1);
  EXPECT_EQ(LoadBES16(special), -2);
}

TEST_F(SongTablesTest, EventListTables) {
  std::uint8_t* plain = Block(kTableConfig, 0, 100);
  std::uint8_t* list = Block(kTableConfig, 16, 0);
  EXPECT_FALSE(song().IsEventTable(kTableConfig, plain));
  EXPECT_TRUE(song().IsEventTable(kTableConfig, list));
  std::uint8_t* object = Block(kTableEnvObjects, 0, 200);
  EXPECT_FALSE(song().IsEventTable(kTableEnvObjects, object));
  object[154] = 0x40;
  EXPECT_TRUE(song().IsEventTable(kTableEnvObjects, object));
  for (std::int32_t t : {1, 3, 16, 17, 22, 23, 25}) EXPECT_TRUE(song().IsEventTable(t, plain)) << t;
  for (std::int32_t t : {0, 2, 4, 11, 28, 32}) EXPECT_FALSE(song().IsEventTable(t, plain)) << t;
}

TEST_F(SongTablesTest, BlockSizeValues) {
  Block(kTableTextStyles, 0, 100);
  std::uint8_t* big = Block(kTableTextStyles, 4, 40000);
  std::uint8_t* small = song().GetEntryRaw(kTableTextStyles, 0);
  EXPECT_EQ(song().BlockSpan(small), 100u);
  EXPECT_EQ(song().GetBlockSizeValue(kTableTextStyles, small), 100u);
  StoreBES16(small, 3);
  EXPECT_EQ(song().GetBlockSizeValue(kTableTextStyles, small), 2u);
  EXPECT_EQ(song().GetBlockSizeValue(kTableTextStyles, big), 40000u);
  std::uint8_t* audio = Block(kTableAudioFiles, 0, 1106 + 2 * 712);
  StoreBES16(audio, -32768);
  base::StoreBES32(audio + 1036, 2);
  EXPECT_EQ(song().GetBlockSizeValue(kTableAudioFiles, audio), 1106u + 2 * 712);
}

TEST_F(SongTablesTest, TableForWindowOrder) {
  struct Case {
    WindowTableKey key;
    std::int32_t table;
  };
  const Case cases[] = {
      {{34, 0x30, 1, 0}, kTableSignatures}, {{1, 0x30, 1, 0}, kTableMarkers},
      {{1, 0x10, 1, 0}, kTableTempo},       {{1, 0x10, 0, 0}, kTableEnvObjects},
      {{1, 0, 0, 0}, kTableSequences},
  };
  for (const Case& c : cases) EXPECT_EQ(CSong::TableForWindow(c.key), c.table);
  MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {ShortEvent(38400, 0xB0, 1, 1)}), nullptr);
  EXPECT_EQ(song().GetWindowEvents({1, 0, 0, 4})->GetStatus(), 0xB0);
  EXPECT_TRUE(song().GetWindowEvents({34, 0, 0, 4})->IsEnd());
}

TEST_F(SongTablesTest, RelocationMovesBoundariesAndSlots) {
  MakeSequence(4);
  Block(kTableTextStyles, 4, 100);
  std::vector<std::uint32_t> before;
  for (int off = kFirstBoundaryOffset; off < static_cast<int>(song().SentinelWord() - kAreaBase);
       off += 4) {
    before.push_back(song().Word(off));
  }
  // Same base: nothing changes.
  song().SetWord(song_header::kRelocationScratch, 77);
  song().Relocate();
  EXPECT_EQ(song().Word(song_header::kRelocationScratch), 0u);
  EXPECT_EQ(song().BoundaryWord(23), before[23]);

  // A stream written at another base: every boundary and non-zero slot moves.
  const std::uint32_t old_base = 0x0A000000;
  const std::uint32_t delta = kAreaBase - old_base;
  song().SetWord(song_header::kRelocationBase, old_base);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != 0)
      song().SetWord(kFirstBoundaryOffset + 4 * static_cast<int>(i), before[i] - delta);
  }
  song().Relocate();
  EXPECT_EQ(song().Word(song_header::kRelocationBase), kAreaBase);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(song().Word(kFirstBoundaryOffset + 4 * static_cast<int>(i)), before[i])
        << "word " << i;
  }
  EXPECT_NE(song().GetSeqOrNull(4), nullptr);
}

TEST_F(SongTablesTest, RelocationBaseZeroAndWrongBoundaryCount) {
  const std::uint32_t b23 = song().BoundaryWord(23);
  song().SetWord(song_header::kRelocationBase, 0);
  song().Relocate();
  EXPECT_EQ(song().Word(song_header::kRelocationBase), kAreaBase) << "only the base is set";
  EXPECT_EQ(song().BoundaryWord(23), b23);

  song().SetWord(song_header::kRelocationBase, 0x0A000000);
  song().SetHalf(song_header::kBoundaryCountField, 35);
  song().Relocate();
  ASSERT_EQ(AlertMessages(), std::vector<std::string>{"Wrong Version!"});
  EXPECT_EQ(song().Word(song_header::kRelocationBase), 0x0A000000u) << "left as loaded";
  EXPECT_EQ(song().BoundaryWord(23), b23);
}

TEST_F(SongTablesTest, AudioRegionOfLaunch) {
  std::uint8_t* file = Block(kTableAudioFiles, 4, 1106 + 3 * 712);
  base::StoreBES32(file + 1036, 3);
  CEv launch[5];
  launch[0].MakeShortEvent(kSongStartClock, 0x24, 0, 0, 1);
  for (int i = 1; i < 5; ++i) launch[i].InitExtPart(Type_PrivateExtEv);
  base::StoreBES32(launch[2].bytes + 8, 4);
  struct Case {
    std::int32_t index;
    bool found;
  };
  for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{-1, false}}) {
    base::StoreBES32(launch[2].bytes + 12, c.index);
    std::uint8_t* region = song().GetAudioRegionOfLaunch(launch);
    if (c.found) {
      EXPECT_EQ(region, file + 1106 + c.index * 712);
      EXPECT_EQ(Engine().CurrentAudioFileBlock, file);
    } else {
      EXPECT_EQ(region, nullptr);
      EXPECT_EQ(Engine().CurrentAudioFileBlock, nullptr);
    }
  }
  launch[0].SetStatus(0x20);
  base::StoreBES32(launch[2].bytes + 12, 0);
  EXPECT_EQ(song().GetAudioRegionOfLaunch(launch), nullptr) << "not an audio launch";
}

TEST_F(SongTablesTest, ConfigBlobs) {
  std::uint32_t size = 99;
  EXPECT_EQ(GetConfigBlob(40, &size), nullptr);
  EXPECT_EQ(size, 0u);
  const char data[] = "settings of a panel";
  SetConfigBlob(40, data, sizeof data);
  std::uint8_t* blob = GetConfigBlob(40, &size);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(size, (sizeof data + 16 + 1) / 2 * 2 - 16);
  EXPECT_STREQ(reinterpret_cast<const char*>(blob), data);
  // Replacing deletes the old block.
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  SetConfigBlob(40, "x", 2);
  EXPECT_EQ(song().Word(song_header::kUsedEnd),
            used - static_cast<std::uint32_t>(sizeof data + 16 + 1) / 2 * 2 + 18);
  EXPECT_STREQ(reinterpret_cast<const char*>(GetConfigBlob(40, &size)), "x");

  std::uint32_t object_size = 0;
  std::uint8_t* replaced = song().ReplaceConfigObject(40, 31);
  EXPECT_EQ(song().GetConfigObject(40, &object_size), replaced);
  EXPECT_EQ(object_size, 32u);
}

TEST_F(SongTablesTest, TrackObjectsRepairAndSeqLength) {
  ASSERT_EQ(InsertTrackRecord(4, -1, 0), 1);
  ASSERT_EQ(InsertTrackRecord(4, -1, 0), 2);
  song().GetSeqTrack(4, 1)->SetEnvObject(-8);
  song().GetSeqTrack(4, 2)->SetEnvObject(6);
  EXPECT_EQ(song().GetSeqTrackObject(4, 1), -8);
  song().RepairTrackObjectRefs();
  EXPECT_EQ(song().GetSeqTrackObject(4, 1), 0);
  EXPECT_EQ(song().GetSeqTrackObject(4, 2), 0);
  EXPECT_EQ(song().GetSeqTrackObject(4, 3), -1);
  EXPECT_EQ(song().GetSeqTrackObject(4, 0), -1);
  EXPECT_EQ(song().GetSeqTrackObject(8, 1), -1);
  EXPECT_EQ(song().GetSeqTrackByIndex(4, 1), song().GetSeqTrack(4, 2));

  CSeq* seq = song().GetSeq(4);
  base::StoreBES64(seq->bytes + 756, MakeClock(960, 0x0000FFFF));
  EXPECT_EQ(song().GetSeqLength(4), MakeClock(960, 0));
  EXPECT_EQ(base::LoadBES64(seq->bytes + 756), MakeClock(960, 0)) << "stored back in length form";
}

TEST_F(SongTablesTest, CurrentTrackReference) {
  song().SetWord(song_header::kCurrentFolder, 4);
  song().SetWord(song_header::kSecondCurrentTrack, 3);
  _VrTrack h;
  song().CurrentTrackRef(&h);
  EXPECT_EQ(h.folder, 4);
  EXPECT_EQ(h.index, 2) << "byte 298 when byte 294 is 0";
  song().SetWord(song_header::kCurrentTrack, 5);
  song().CurrentTrackRef(&h);
  EXPECT_EQ(h.index, 4);

  std::vector<std::int32_t> selected;
  Engine().Hooks.SetCurrentTrack = [&](std::int16_t track, std::int32_t folder, std::int32_t) {
    selected = {track, folder};
  };
  song().SelectRootTrack(2);
  EXPECT_EQ(selected, (std::vector<std::int32_t>{3, kRootFolderRef}));
}

class RootLaunchTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    MakeSequence(kRootFolderRef);
  }
  // Appends a launch: status, position, region length in ticks, launched
  // sequence or audio file, third word.
  CEv* AddLaunch(std::uint8_t status, std::int32_t tick, std::int32_t length, std::int32_t target,
                 std::int32_t third = -1) {
    CEv l[5];
    l[0].MakeShortEvent(MakeClock(tick, 0), status, 0, 0, 1);
    l[1].InitExtPart(Type_LengthExtEv);
    l[1].StoreLengthField(MakeClock(length, 0));
    l[2].InitExtPart(status == 0x24 ? Type_AudioLaunch : Type_PrivateExtEv);
    if (status == 0x24) {
      base::StoreBES32(l[2].bytes + 8, target);
    } else {
      base::StoreBES32(l[2].bytes + 4, target);
    }
    base::StoreBES32(l[2].bytes + 12, third);
    l[3].InitExtPart(Type_RealsExtEv);
    l[4].InitExtPart(status == 0x24 ? Type_LengthExtEv : Type_PrivateExtEv);
    return AppendEvents(song(), kRootFolderRef, std::vector<CEv>(l, l + 5));
  }
};

TEST_F(RootLaunchTest, FindsLaunchesByTargetAndSelection) {
  AddLaunch(0x20, 38400, 960, 12);
  AddLaunch(0x24, 39360, 480, 8, 2);
  EXPECT_EQ(song().GetRootFirstLaunch()->GetLaunchSeq(), 12);
  CEv* audio = song().FindRootLaunchByTarget(kLaunchKindAudio, 0, -1, 8, 2);
  ASSERT_TRUE(audio->IsAudioLaunch());
  EXPECT_TRUE(song().FindRootLaunchByTarget(kLaunchKindAudio, 0, -1, 8, 1)->IsEnd());
  EXPECT_TRUE(song().FindRootLaunchByTarget(kLaunchKindMidi, 0, 12, -1, -1)->IsMidiLaunch());
  EXPECT_TRUE(song().FindRootLaunchByTarget(kLaunchKindAudio, 0, 12, -1, -1)->IsEnd());

  EXPECT_EQ(song().FindSelectedRootLaunch(), EmptyEventList());
  audio->SetSelected(true);
  EXPECT_EQ(song().FindSelectedRootLaunch(), audio);
  EXPECT_EQ(song().FindSelectedRootLaunchOfKind(kLaunchKindAudio), audio);
  EXPECT_EQ(song().FindSelectedRootLaunchOfKind(kLaunchKindMidi), EmptyEventList());
}

TEST_F(RootLaunchTest, RegionBounds) {
  AddLaunch(0x20, 38400, 960, 12);
  AddLaunch(0x20, 40000, 480, 16);
  // The extent of a region reaches back 100 ticks before its position.
  Engine().Hooks.RegionExtent = [](CEv* l, std::int32_t, CSong*, std::int64_t* a, std::int64_t* b) {
    *a = ClockSub(l->GetPosition(), MakeClock(100, 0));
    *b = ClockAdd(l->GetPosition(), l->GetRegionLength());
  };
  std::int64_t earliest = 0;
  std::int64_t latest = 0;
  EXPECT_EQ(song().RootRegionBoundsB(&earliest, &latest), 1);
  EXPECT_EQ(earliest, MakeClock(-100, 0));
  EXPECT_EQ(latest, MakeClock(480, 0));
  Engine().Hooks.LaunchStartOffset = [](CEv*) { return MakeClock(50, 0); };
  EXPECT_EQ(song().RootRegionBounds(&earliest, &latest), 1);
  EXPECT_EQ(earliest, MakeClock(-50, 0));
  EXPECT_EQ(latest, MakeClock(530, 0));
}

TEST_F(RootLaunchTest, RepairLaunchParts) {
  CEv* good = AddLaunch(0x24, 38400, 960, 8);
  CEv* bad = AddLaunch(0x24, 39000, 960, 8);
  bad[2].SetExtType(Type_PrivateExtEv);
  bad[4].SetExtType(Type_Color);
  std::vector<CEv*> repaired;
  Engine().Hooks.RepairLaunch = [&](CEv* l) { repaired.push_back(l); };
  song().RepairLaunchParts();
  EXPECT_EQ(repaired, std::vector<CEv*>{bad});
  EXPECT_EQ(bad[2].GetExtType(), Type_AudioLaunch);
  EXPECT_EQ(bad[3].GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(bad[4].GetExtType(), Type_LengthExtEv);
  EXPECT_EQ(good[2].GetExtType(), Type_AudioLaunch);
}

TEST_F(SongTablesTest, PodcastAuxTrackIsRemoved) {
  for (int i = 0; i < 3; ++i) ASSERT_GE(InsertTrackRecord(kRootFolderRef, -1, 0), 1);
  song().GetSeqTrack(kRootFolderRef, 1)->SetEnvObject(4);
  // Object 0: an audio object named " Podcast Track" on an aux channel.
  Block(kTableEnvObjects, 0, 200);
  Block(kTableEnvObjects, 4, 200);
  std::uint8_t* object = song().GetEntryRaw(kTableEnvObjects, 0);
  object[81] = 17;
  std::strcpy(reinterpret_cast<char*>(object + 116), " Podcast Track");
  std::uint8_t record[80]{};
  base::StoreBES32(record + 4, 66);
  std::strcpy(reinterpret_cast<char*>(record + 60), " Aux 1");
  // Blocks move when the track list shrinks: the hook recognises the object by its type.
  Engine().Hooks.GetAudioObjectConfigRecordOf = [&](const std::uint8_t* o) {
    return o != nullptr && o[81] == 17 ? record : nullptr;
  };
  std::vector<std::int32_t> deleted;
  Engine().Hooks.DeleteTrack = [&](std::int32_t folder, std::int32_t track, std::int32_t notify) {
    deleted.push_back(track);
    EXPECT_EQ(folder, kRootFolderRef);
    EXPECT_EQ(notify, 1);
    return DeleteTrackEntry(folder, track, true);
  };
  EXPECT_EQ(GetTrackName(song().GetSeqTrack(kRootFolderRef, 2)), "Podcast Track");
  song().RemovePodcastAuxTrack();
  EXPECT_EQ(deleted, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(song().GetSeq(kRootFolderRef)->CountTracks(0), 1);
  EXPECT_EQ(song().GetSeqTrackObject(kRootFolderRef, 1), 4);
}

TEST_F(SongTablesTest, TrackNamesFromTextRecords) {
  ASSERT_EQ(InsertTrackRecord(4, -1, 0), 1);
  std::uint8_t* text = Block(kTableTextRecords, 8, 120);
  StoreBE32(text + 16, 100);
  StoreBE32(text + 20, 105);
  std::memcpy(text + 100, "Vocal", 5);
  CTrackEntry* entry = song().GetSeqTrack(4, 1);
  entry->SetNameRef(8);
  EXPECT_EQ(GetTrackName(entry), "Vocal");
  StoreBE32(text + 20, 500);
  EXPECT_EQ(GetTrackName(entry), "") << "offsets outside the record";
}

}  // namespace
}  // namespace pdx::testing
