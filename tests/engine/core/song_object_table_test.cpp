// Song objects: creation in free slots, deletion, copying and duplicating
// blocks, and the sequence references reserved for recording.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/event_copy.h"
#include "song/song_object_table.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::StoreBES16;

class SongObjectTableTest : public SongFixture {};

TEST_F(SongObjectTableTest, CreateInTheFirstFreeSlotOrAppendFifty) {
  std::uint8_t* slot = CreateSongObject(24, 100);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(song().SlotCount(24), 50) << "no free slot: 50 slots appended";
  EXPECT_EQ(song().CheckEntry(24, 0), 1);
  EXPECT_EQ(LoadBES16(song().GetEntryRaw(24, 0)), 100);
  // The next object takes the next free slot.
  CreateSongObject(24, 10);
  EXPECT_EQ(song().CheckEntry(24, 4), 1);
  EXPECT_EQ(LoadBES16(song().GetEntryRaw(24, 4)), 10);
  EXPECT_EQ(seqdelete(24, 0), 0);
  CreateSongObject(24, 20);
  EXPECT_EQ(LoadBES16(song().GetEntryRaw(24, 0)), 20) << "a freed slot is used again";
  EXPECT_EQ(song().SlotCount(24), 50);

  const std::int32_t ref = CreateSequenceRef();
  EXPECT_EQ(ref, 0);
  EXPECT_STREQ(song().GetSeq(ref)->GetNamePtr(), "MIDI Region");
  const std::int32_t folder = CreateNamedFolder("Drums");
  EXPECT_EQ(folder, 4);
  EXPECT_TRUE(song().GetSeq(folder)->IsFolder());
  EXPECT_STREQ(reinterpret_cast<const char*>(song().GetSeq(folder)->bytes + 556), " Drums");
}

TEST_F(SongObjectTableTest, CreationFailureAlerts) {
  ASSERT_EQ(song().MakeSlot(24, 0), 0);
  EXPECT_EQ(CreateSongObject(24, static_cast<std::int32_t>(Room()) + 2), nullptr);
  EXPECT_EQ(AlertMessages(), (std::vector<std::string>{"Couldn\u2019t create Region",
                                                       "Not enough memory to create object"}));
  EXPECT_TRUE(song().SlotIsEmpty(song().SlotAt(24, 0))) << "nothing half-made stays in a slot";
}

TEST_F(SongObjectTableTest, SeqdeleteOfABadReference) {
  EXPECT_EQ(seqdelete(kTableSequences, 6), 3);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_EQ(responder_.panels()[0].message_text, "Illegal Region number 6");
  EXPECT_EQ(seqdelete(kTableSequences, -4), 3);
  EXPECT_EQ(seqdelete(kTableSequences, 40), 3) << "no slot";
  MakeSequence(4);
  EXPECT_EQ(seqdelete(kTableSequences, 0), 2) << "an empty slot";
}

TEST_F(SongObjectTableTest, SeqdeleteRemovesTheBlock) {
  MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {ShortEvent(1, 0xB0)}), nullptr);
  MakeSequence(8);
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  EXPECT_EQ(DeleteSequence(4), 0);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used - 846);
  EXPECT_TRUE(song().SlotIsEmpty(song().SlotAt(kTableSequences, 4)));
  EXPECT_NE(song().GetSeqOrNull(8), nullptr);
  EXPECT_EQ(Addr(song().GetSeq(8)), Addr(song().Sentinel()) + 830) << "the next block moved down";
  EXPECT_EQ(CheckSequenceRef(4), 2);

  // Environment objects leave entry 0's object in the slot.
  song().GetOrCreateEntry(kTableEnvObjects, 0, 200);
  song().GetOrCreateEntry(kTableEnvObjects, 4, 200);
  EXPECT_EQ(seqdelete(kTableEnvObjects, 4), 0);
  EXPECT_EQ(LoadBE32(song().SlotAt(kTableEnvObjects, 4)),
            LoadBE32(song().SlotAt(kTableEnvObjects, 0)));

  // A damaged size value: logged, the slot is emptied, nothing removed.
  song().GetOrCreateEntry(24, 0, 100);
  StoreBES16(song().GetEntryRaw(24, 0), 0);
  const std::uint32_t used2 = song().Word(song_header::kUsedEnd);
  base::SystemLogCapture log;
  EXPECT_EQ(seqdelete(24, 0), 0);
  EXPECT_EQ(log.Count("Error in seqdelete. Negative or zero size"), 1);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used2);
  EXPECT_TRUE(song().SlotIsEmpty(song().SlotAt(24, 0)));
}

// An audio configuration block begins with its top node's 32-bit size, so
// its 16-bit size value reads 0: deleting or replacing it frees exactly
// its bytes all the same.
TEST_F(SongObjectTableTest, AConfigurationBlockIsFreedWhole) {
  // A configuration of `length` bytes (top node and channel records) and
  // its 14-byte end record, in the empty slot of driver type 1.
  auto make_config = [&](std::uint32_t length) -> std::uint8_t* {
    std::uint8_t* block =
        song().GetOrCreateEntry(kTableConfig, 36, static_cast<std::int32_t>(length + 14));
    if (block == nullptr || block == song().Sentinel()) return nullptr;
    base::StoreBE32(block, 132);
    base::StoreBE16(block + 4, 192);
    base::StoreBE16(block + 10, kConfigRecordMagic);
    base::StoreBE32(block + 16, length);
    base::StoreBE32(block + length, 14);
    base::StoreBE16(block + length + 4, 0xFFFF);
    base::StoreBE16(block + length + 10, kConfigRecordMagic);
    return block;
  };
  auto used = [&] { return song().Word(song_header::kUsedEnd); };
  // The slots first (a table only grows).
  ASSERT_EQ(song().MakeSlot(kTableConfig, 36), 0);
  ASSERT_EQ(song().MakeSlot(kTableSequences, 8), 0);
  for (const std::uint32_t length : {132u, 132u + 4 * 132u}) {
    SCOPED_TRACE(length);
    base::SystemLogCapture log;
    const std::uint32_t used_before = used();
    std::uint8_t* block = make_config(length);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(LoadBES16(block), 0);
    ASSERT_EQ(GetBlockSize(&song(), kTableConfig, block), length + 14);
    MakeSequence(8);  // a block above the configuration
    const std::uint32_t used_with = used();

    // Replaced by a 40-byte block: the configuration goes whole.
    ASSERT_NE(song().ReplaceConfigObject(36, 40), nullptr);
    EXPECT_EQ(used(), used_with - (length + 14) + 40);
    EXPECT_EQ(song().CheckEntry(kTableSequences, 8), 1) << "the block above is intact";
    EXPECT_STREQ(song().GetSeq(8)->GetNamePtr(), "MIDI Region");
    EXPECT_EQ(seqdelete(kTableConfig, 36), 0);
    EXPECT_EQ(DeleteSequence(8), 0);
    EXPECT_EQ(used(), used_before);

    // Deleted: its bytes go and the slot is empty.
    ASSERT_NE(make_config(length), nullptr);
    EXPECT_EQ(seqdelete(kTableConfig, 36), 0);
    EXPECT_TRUE(song().SlotIsEmpty(song().SlotAt(kTableConfig, 36)));
    EXPECT_EQ(used(), used_before);
    EXPECT_EQ(log.Count("Error in seqdelete. Negative or zero size"), 0);
  }
}

TEST_F(SongObjectTableTest, SwapSlots) {
  MakeSequence(4);
  MakeSequence(8);
  CSeq* a = song().GetSeq(4);
  CSeq* b = song().GetSeq(8);
  EXPECT_EQ(SwapTableSlots(kTableSequences, 4, 8), 0);
  EXPECT_EQ(song().GetSeq(4), b);
  EXPECT_EQ(song().GetSeq(8), a);
  EXPECT_EQ(SwapTableSlots(kTableSequences, 4, 0), 1);
}

TEST_F(SongObjectTableTest, CopySongBlockResizesTheDestination) {
  // Plain blocks: the whole block.
  song().GetOrCreateEntry(24, 0, 100);
  song().GetOrCreateEntry(24, 4, 40);
  std::memset(song().GetEntryRaw(24, 0) + 2, 0x5A, 98);
  EXPECT_EQ(CopySongBlock(nullptr, 24, 0, 24, 4), 0);
  EXPECT_EQ(LoadBES16(song().GetEntryRaw(24, 4)), 100);
  EXPECT_EQ(song().GetEntryRaw(24, 4)[99], 0x5A);
  EXPECT_EQ(GetStoredBlockSize(&song(), song().GetEntryRaw(24, 0)), 100u);
  // Shrinking.
  song().GetOrCreateEntry(24, 8, 20);
  EXPECT_EQ(CopySongBlock(nullptr, 24, 8, 24, 4), 0);
  EXPECT_EQ(GetStoredBlockSize(&song(), song().GetEntryRaw(24, 4)), 20u);
  // Unaligned or missing: nothing.
  EXPECT_EQ(CopySongBlock(nullptr, 24, 2, 24, 4), 0);
  EXPECT_EQ(CopySongBlock(nullptr, 24, 0, 24, 40), 0);

  // Sequences: the fixed part only, events stay; references fixed up.
  MakeSequence(4);
  MakeSequence(8);
  ASSERT_EQ(InsertTrackRecord(4, -1, 0), 1);
  ASSERT_NE(AppendEvents(song(), 8, {ShortEvent(1, 0xB0, 9)}), nullptr);
  int fixups = 0;
  Engine().Hooks.FixCopiedSequenceRefs = [&](CSong*, const CSeq*, CSeq*) { ++fixups; };
  EXPECT_EQ(CopySongBlock(nullptr, kTableSequences, 4, kTableSequences, 8), 0);
  CSeq* copy = song().GetSeq(8);
  EXPECT_EQ(copy->GetHeaderSize(), 874u);
  EXPECT_EQ(copy->CountTracks(0), 1);
  EXPECT_EQ(GetSeqEvents(copy)->GetData1(), 9);
  EXPECT_EQ(fixups, 1);
}

TEST_F(SongObjectTableTest, CopyAcrossSongs) {
  auto other = CSong::Allocate(kTestSongSize);
  ASSERT_NE(other, nullptr);
  {
    CurrentSongScope scope(other.get());
    AttachSongMemory(other.get(), kTestSongSize);
    other->Init(0, 1);
    ASSERT_NE(other->GetOrCreateEntry(kTableSequences, 4, 0), nullptr);
    other->GetSeq(4)->SetName("Elsewhere");
    ASSERT_NE(AppendEvents(*other, 4, {ShortEvent(1, 0xB0, 3), ShortEvent(2, 0xB0, 4)}), nullptr);
  }
  SetCurrentSong(&song());
  const std::int32_t copy =
      DuplicateObject(other.get(), kTableSequences, 4, kTableSequences, -1, 1);
  ASSERT_GE(copy, 0);
  CSeq* seq = song().GetSeq(copy);
  EXPECT_STREQ(seq->GetNamePtr(), "Elsewhere");
  CEv* first = GetSeqEvents(seq);
  EXPECT_EQ(first[0].GetData1(), 3);
  EXPECT_EQ(first[1].GetData1(), 4);
  EXPECT_TRUE(first[2].IsEnd());
}

TEST_F(SongObjectTableTest, DuplicateASequenceWithItsEvents) {
  Engine().CopyMarkOption = true;
  MakeSequence(4);
  song().GetSeq(4)->SetNameWithUnicode(" Piano", 32);
  ASSERT_NE(AppendEvents(song(), 4, {Note(38400), LengthPart(480), ShortEvent(38500, 0xB0, 7, 90)}),
            nullptr);
  const std::int32_t copy = DuplicateObject(nullptr, kTableSequences, 4, kTableSequences, -1, 1);
  ASSERT_EQ(copy, 0) << "the first free slot";
  CSeq* seq = song().GetSeq(copy);
  EXPECT_STREQ(reinterpret_cast<const char*>(seq->bytes + 556), " Piano *copied");
  EXPECT_EQ(seq->GetUnicodeName(), u" Piano *copied");
  CEv* first = GetSeqEvents(seq);
  EXPECT_TRUE(first->IsNote());
  EXPECT_EQ(first->GetLength(), MakeClock(480, 0));
  EXPECT_EQ(first[2].GetData2(), 90);
  EXPECT_TRUE(first[3].IsEnd());
  // The source is unchanged.
  EXPECT_STREQ(reinterpret_cast<const char*>(song().GetSeq(4)->bytes + 556), " Piano");
  EXPECT_EQ(GetSeqEvents(song().GetSeq(4))[2].GetData2(), 90);

  // Without bit 0x1 only the fixed part of an event list is copied.
  const std::int32_t header_only =
      DuplicateObject(nullptr, kTableSequences, 4, kTableSequences, 40, 0);
  EXPECT_EQ(header_only, 40);
  EXPECT_TRUE(GetSeqEvents(song().GetSeq(40))->IsEnd());
  EXPECT_STREQ(reinterpret_cast<const char*>(song().GetSeq(40)->bytes + 556), " Piano");
}

TEST_F(SongObjectTableTest, DuplicatePlainBlocks) {
  song().GetOrCreateEntry(kTableTextStyles, 0, 60);
  std::memset(song().GetEntryRaw(kTableTextStyles, 0) + 2, 0x33, 58);
  // An existing style entry without events is overwritten in place.
  song().GetOrCreateEntry(kTableTextStyles, 4, 30);
  EXPECT_EQ(DuplicateObject(nullptr, kTableTextStyles, 0, kTableTextStyles, 4, 0), 4);
  EXPECT_EQ(LoadBES16(song().GetEntryRaw(kTableTextStyles, 4)), 60);
  EXPECT_EQ(song().GetEntryRaw(kTableTextStyles, 4)[59], 0x33);
  // In other tables an occupied destination gives a new slot.
  song().GetOrCreateEntry(24, 0, 60);
  song().GetOrCreateEntry(24, 4, 60);
  EXPECT_EQ(DuplicateObject(nullptr, 24, 0, 24, 4, 0), 8);
  EXPECT_EQ(DuplicateObject(nullptr, 24, 12, 24, -1, 0), -1) << "no source";
}

TEST_F(SongObjectTableTest, DuplicateFailureAlerts) {
  MakeSequence(4);
  ASSERT_EQ(song().MakeSlot(24, 0), 0);
  song().GetOrCreateEntry(24, 0, static_cast<std::int32_t>(Room()) - 1000);
  EXPECT_EQ(DuplicateObject(nullptr, 24, 0, 24, -1, 0), -1);
  EXPECT_EQ(AlertMessages().back(), "Couldn\u2019t create Region");
}

TEST_F(SongObjectTableTest, CopyEventsOptions) {
  MakeSequence(4);
  MakeSequence(8);
  ASSERT_NE(
      AppendEvents(song(), 4,
                   {ShortEvent(100, 0xB0, 1), ShortEvent(200, 0xB0, 2), ShortEvent(300, 0xB0, 3)}),
      nullptr);
  ASSERT_NE(AppendEvents(song(), 8, {ShortEvent(150, 0x90, 5), ShortEvent(1000, 0x90, 6)}),
            nullptr);
  EXPECT_EQ(CopyEvents(nullptr, kTableSequences, 4, kTableSequences, 8, 0, 0, 0), -2)
      << "nothing selected";
  EXPECT_EQ(CopyEvents(nullptr, kTableSequences, 4, kTableSequences, 8, 0, 0, kCopyEvenWhenEmpty),
            8);
  GetSeqEvents(song().GetSeq(4))[1].SetSelected(true);
  EXPECT_EQ(CopyEvents(nullptr, kTableSequences, 4, kTableSequences, 8, 10, 0, 0), 8);
  CEv* ev = GetSeqEvents(song().GetSeq(8));
  EXPECT_EQ(ev[0].GetData1(), 5);
  EXPECT_EQ(ev[1].GetData1(), 2);
  EXPECT_EQ(ev[1].GetPosition(), MakeClock(210, 0)) << "moved by the offset, kept in time order";
  EXPECT_EQ(ev[2].GetData1(), 6);
  // All events into a new entry.
  const std::int32_t made =
      CopyEvents(nullptr, kTableSequences, 4, kTableSequences, -1, 0, 0, kCopyAllEvents);
  ASSERT_GE(made, 0);
  CEv* copy = GetSeqEvents(song().GetSeq(made));
  EXPECT_EQ(copy[2].GetData1(), 3);
  EXPECT_TRUE(copy[3].IsEnd());
}

// --- reserved sequences ---

class ReservedSeqTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    Engine().TopSong = &song();
  }
};

TEST_F(ReservedSeqTest, TwentyFreeSlotsReserveTheFirstSixteen) {
  ASSERT_NE(song().GrowTableTo(kTableSequences, 19 * 4), nullptr);
  ASSERT_EQ(song().SlotCount(kTableSequences), 20);
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  ReserveSequences();
  EXPECT_EQ(song().SlotCount(kTableSequences), 20) << "nothing inserted";
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used);
  const auto& list = Engine().ReservedSeqList;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], -4 * i);
  EXPECT_EQ(list[16], -1);
  EXPECT_EQ(Engine().ReservedSeqSong, &song());
}

TEST_F(ReservedSeqTest, TooFewFreeSlotsAddThirtyTwo) {
  MakeSequence(4);
  ReserveSequences();
  EXPECT_EQ(song().SlotCount(kTableSequences), 34);
  const auto& list = Engine().ReservedSeqList;
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], -8) << "slot 1 is taken";
  EXPECT_EQ(list[15], -64);
  // Tables in front keep their boundaries.
  EXPECT_EQ(song().BoundaryWord(0), kAreaBase + kFirstSlotOffset);
  EXPECT_EQ(song().BoundaryWord(kTableSequences), kAreaBase + kFirstSlotOffset);
}

TEST_F(ReservedSeqTest, ReservedSlotsArePassedOver) {
  MakeSequence(4);  // slots 0 and 1; slot 0 free
  Engine().ReservedSeqList = {0, -1};
  Engine().ReservedSeqSong = &song();
  std::uint8_t* slot = CreateSequence();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(FindTableEntry(&song(), kTableSequences, song().SlotBlock(slot)), 8)
      << "appended instead";
  EXPECT_TRUE(song().SlotIsEmpty(song().SlotAt(kTableSequences, 0)));
}

TEST_F(ReservedSeqTest, HandingOutFilledReservations) {
  ClearReservedSeqs();
  EXPECT_EQ(ReservedSeqsWithin(16), 0) << "empty list";
  auto& e = Engine();
  e.ReservedSeqSong = &song();
  e.ReservedSeqList = {-4, 8, -12, 16, -2, -1};
  e.ReservedSeqValues[1] = 11;
  e.ReservedSeqValues[3] = 33;
  EXPECT_EQ(ReservedSeqsWithin(2), 1);
  EXPECT_EQ(ReservedSeqsWithin(1), 0);
  std::int32_t index = -1;
  EXPECT_EQ(NextFilledReservedSeq(&index), 8);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(NextFilledReservedSeq(&index), 16);
  EXPECT_EQ(NextFilledReservedSeq(&index), -1);
  std::int16_t value = 0;
  EXPECT_EQ(TakeFilledReservedSeq(&value), 8);
  EXPECT_EQ(value, 11);
  EXPECT_EQ(e.ReservedSeqList[1], -2);
  EXPECT_EQ(TakeFilledReservedSeq(nullptr), 16);
  EXPECT_EQ(TakeFilledReservedSeq(&value), -1);
  // A list of another song gives nothing.
  e.ReservedSeqList = {8, -1};
  e.ReservedSeqSong = nullptr;
  index = -1;
  EXPECT_EQ(NextFilledReservedSeq(&index), -1);
  EXPECT_EQ(TakeFilledReservedSeq(&value), -1);
}

TEST_F(ReservedSeqTest, RecordingVectorShownAsASequence) {
  MakeSequence(0);
  MakeSequence(4);
  ASSERT_EQ(song().MakeSlot(kTableSequences, 8), 0);
  song().SetWord(song_header::kCurrentFolder, 4);
  Engine().CurrentObjectRef = 12;
  ShowRecordingAsSequence();
  ASSERT_EQ(Engine().RecVecSeqRef, 8) << "the first free reference";
  EXPECT_EQ(song().GetSeq(8), song().RecVec());
  EXPECT_EQ(LoadBE32(song().RecVec()->bytes + 752), 4u);
  EXPECT_EQ(base::LoadBES16(song().RecVec()->bytes + 740), 12);
  HideRecordingSequence();
  EXPECT_TRUE(song().SlotIsEmpty(song().SlotAt(kTableSequences, 8)));
  // Only for the top song.
  Engine().TopSong = nullptr;
  Engine().RecVecSeqRef = 0;
  ShowRecordingAsSequence();
  EXPECT_EQ(Engine().RecVecSeqRef, 0);
}

}  // namespace
}  // namespace pdx::testing
