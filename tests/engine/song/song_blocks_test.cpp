// Sequence blocks and table growth: block creation and growth with the
// -4711 escape, placement, slots added to tables, entries made on demand,
// failures with their alerts, and the event-list views with their caches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/quiet_alerts.h"
#include "engine/song/song_fixture.h"
#include "song/song_engine_state.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::StoreBES16;

class SongBlocksTest : public SongFixture {
 protected:
  // A slot of table 24 at a reference (made empty first).
  std::uint8_t* EmptySlot(std::int32_t ref = 0) {
    EXPECT_EQ(song().MakeSlot(24, ref), 0);
    return song().SlotAt(24, ref);
  }
  bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] != 0) return false;
    }
    return true;
  }
};

TEST_F(SongBlocksTest, NewBlockSizes) {
  struct Case {
    std::int32_t size;
    std::int32_t flags;
    std::uint32_t bytes;  // what the block occupies
    std::int16_t value;   // its size value
    bool default_sequence;
  };
  const Case cases[] = {
      {0, 0, 830, 814, true},
      {1, 0, 830, 814, true},
      {830, 0, 830, 814, true},
      {830, 1, 830, 830, false},
      {7, 0, 8, 8, false},
      {100, 0, 100, 100, false},
      {32766, 0, 32766, 32766, false},
      {32767, 0, 32768, -4711, false},
      {40000, 0, 40000, -4711, false},
  };
  for (const Case& c : cases) {
    std::uint8_t* slot = EmptySlot();
    const std::uint32_t rec_before = song().BoundaryWord(35);
    ASSERT_EQ(song().CreateSeq(slot, c.size, c.flags), 1) << c.size;
    std::uint8_t* block = song().SlotBlock(slot);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(song().BoundaryWord(35), rec_before + c.bytes) << "the recording vector moves up";
    EXPECT_EQ(Addr(block), rec_before) << "placed in front of the recording vector";
    EXPECT_EQ(LoadBES16(block), c.value) << c.size;
    if (c.value == -4711) {
      EXPECT_EQ(LoadBE32(block + 4), c.bytes);
    }
    if (c.default_sequence) {
      EXPECT_STREQ(reinterpret_cast<const char*>(block + 557), "MIDI Region");
      const auto* end = reinterpret_cast<const CEv*>(block + 814);
      EXPECT_EQ(end->GetClockWord(), MakeClock(0x3FFFFFFF, 0xFFFF00F1));
    } else if (c.value != -4711) {
      EXPECT_TRUE(AllZero(block + 2, c.bytes - 2));
    }
    song().DeleteEntry(24, 0);
  }
}

TEST_F(SongBlocksTest, UndoStepBlocksGoToTheFront) {
  MakeSequence(4);
  std::uint8_t* undo = song().GetOrCreateEntry(kTableUndoSteps, 0, 64);
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(Addr(undo), Addr(song().Sentinel()) + 830) << "directly behind the sentinel block";
  std::uint8_t* seq = song().GetEntryRaw(kTableSequences, 4);
  EXPECT_EQ(Addr(seq), Addr(undo) + 64) << "the sequence moved up";
}

TEST_F(SongBlocksTest, GrowingExistingBlocks) {
  CSeq* seq = MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {ShortEvent(38400, 0xB0, 1, 2)}), nullptr);
  std::uint8_t* slot = song().SlotAt(kTableSequences, 4);
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  // A default request on an 814-byte header does nothing.
  EXPECT_EQ(song().CreateSeq(slot, 830, 0), 0);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used);
  // 900 grows the fixed part in front of the events.
  EXPECT_EQ(song().CreateSeq(slot, 900, 0), 0);
  seq = song().GetSeq(4);
  EXPECT_EQ(seq->GetHeaderSize(), 900u);
  EXPECT_TRUE(AllZero(seq->bytes + 814, 86));
  EXPECT_EQ(GetSeqEvents(seq)->GetStatus(), 0xB0);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used + 86);
  // Never shrinks.
  EXPECT_EQ(song().CreateSeq(slot, 100, 0), 0);
  EXPECT_EQ(seq->GetHeaderSize(), 900u);
  // Above 32767 the header switches to the escape.
  EXPECT_EQ(song().CreateSeq(slot, 33000, 0), 0);
  seq = song().GetSeq(4);
  EXPECT_EQ(LoadBES16(seq->bytes), -4711);
  EXPECT_EQ(seq->GetHeaderSize(), 33000u);
  EXPECT_EQ(GetSeqEvents(seq)->GetStatus(), 0xB0);
  EXPECT_EQ(song().CreateSeq(slot, 34000, 0), 0);
  EXPECT_EQ(song().GetSeq(4)->GetHeaderSize(), 34000u);
}

TEST_F(SongBlocksTest, IllegalSmallSizeValueBeforeTheEscape) {
  std::uint8_t* slot = EmptySlot();
  ASSERT_EQ(song().CreateSeq(slot, 100, 0), 1);
  StoreBES16(song().SlotBlock(slot), 2);
  EXPECT_EQ(song().CreateSeq(slot, 40000, 0), 0);
  ASSERT_EQ(AlertMessages(), std::vector<std::string>{"Error"});
  std::uint8_t* block = song().SlotBlock(slot);
  EXPECT_EQ(LoadBES16(block), -4711);
  EXPECT_EQ(LoadBE32(block + 4), 40000u) << "grown from 4";

  // Entry 52 of table 14 may carry such a value.
  ASSERT_EQ(song().MakeSlot(kTableConfig, kSpecialConfigRef), 0);
  std::uint8_t* special = song().SlotAt(kTableConfig, kSpecialConfigRef);
  ASSERT_EQ(song().CreateSeq(special, 100, 0), 1);
  StoreBES16(song().SlotBlock(special), 2);
  EXPECT_EQ(song().CreateSeq(special, 40000, 0), 0);
  EXPECT_EQ(AlertMessages().size(), 1u);
}

TEST_F(SongBlocksTest, GrowTableToAReference) {
  ASSERT_EQ(song().MakeSlot(24, 4), 0);
  ASSERT_EQ(song().SlotCount(24), 2);
  EXPECT_EQ(song().MakeSlot(24, 12), 0);
  EXPECT_EQ(song().SlotCount(24), 4) << "indexes 2 and 3 added";
  EXPECT_EQ(song().CheckEntry(24, 8), 2);
  EXPECT_EQ(song().CheckEntry(24, 12), 2);
  EXPECT_EQ(song().CheckEntry(24, 16), 3);
  // The next index: one slot.
  EXPECT_NE(song().GrowTableTo(24, 16), nullptr);
  EXPECT_EQ(song().SlotCount(24), 5);
  // The tables around keep their boundaries.
  EXPECT_EQ(song().BoundaryWord(24), kAreaBase + kFirstSlotOffset);
  EXPECT_EQ(song().BoundaryWord(25), kAreaBase + kFirstSlotOffset + 20);
  EXPECT_EQ(song().BoundaryWord(34), kAreaBase + kFirstSlotOffset + 20);
}

TEST_F(SongBlocksTest, AppendTableSlotsRestoresEmptyTablesInFront) {
  ASSERT_NE(song().AppendTableSlots(3, 0, false), nullptr);
  EXPECT_EQ(song().SlotCount(3), 50);
  for (int k = 0; k <= 3; ++k) EXPECT_EQ(song().BoundaryWord(k), kAreaBase + kFirstSlotOffset) << k;
  for (int k = 4; k <= 34; ++k)
    EXPECT_EQ(song().BoundaryWord(k), kAreaBase + kFirstSlotOffset + 200) << k;
  for (std::int32_t r = 0; r < 200; r += 4) EXPECT_EQ(song().CheckEntry(3, r), 2);
  // A table behind a filled one.
  std::uint8_t* first = song().AppendTableSlots(10, 64, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(song().SlotCount(10), 1);
  EXPECT_EQ(song().SlotCount(3), 50);
  EXPECT_EQ(song().BoundaryWord(9), song().BoundaryWord(10));
  EXPECT_EQ(song().CheckEntry(10, 0), 1) << "its first block was made";
  EXPECT_EQ(LoadBES16(song().GetEntryRaw(10, 0)), 64);
}

TEST_F(SongBlocksTest, ReferenceLimitsOfMakeSlot) {
  EXPECT_EQ(song().MakeSlot(24, 0x7FFFFF04), 1);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Running out of Regions"});
  EXPECT_EQ(song().MakeSlot(24, -4), 1);
  EXPECT_EQ(AlertMessages().size(), 1u);
  EXPECT_EQ(song().SlotCount(24), 0);
}

TEST_F(SongBlocksTest, CreationFailureIsReportedOnce) {
  std::uint8_t* slot = EmptySlot();
  const std::int32_t room = static_cast<std::int32_t>(Room());
  base::SystemLogCapture log;
  EXPECT_EQ(song().CreateSeq(slot, room + 2, 0), -1);
  // The insert's own alert stays silent; the allocator reports.
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Couldn\u2019t create Region"});
  EXPECT_TRUE(song().SlotIsEmpty(slot));
  EXPECT_EQ(Engine().SongMemError, 1);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
  // With the quiet count raised nothing is shown at all.
  {
    QuietAlertScope quiet;
    EXPECT_EQ(song().CreateSeq(slot, room + 2, 0), -1);
  }
  EXPECT_EQ(AlertMessages().size(), 1u);
  // Slots that cannot be added.
  EXPECT_EQ(song().MakeSlot(24, room + 400), 1);
  EXPECT_EQ(AlertMessages().back(), "Couldn\u2019t create Region.");
}

TEST_F(SongBlocksTest, AppendedSlotsWhoseFirstBlockFails) {
  const std::int32_t room = static_cast<std::int32_t>(Room());
  EXPECT_EQ(song().AppendTableSlots(24, room, true), nullptr);
  EXPECT_EQ(AlertMessages(), (std::vector<std::string>{"Couldn\u2019t create Region",
                                                       "Not enough memory to create object"}));
}

TEST_F(SongBlocksTest, GetOrCreateEntry) {
  std::uint8_t* made = song().GetOrCreateEntry(kTableMarkers, 4, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(song().CheckEntry(kTableMarkers, 4), 1);
  EXPECT_EQ(song().GetOrCreateEntry(kTableMarkers, 4, 0), made) << "an existing entry is returned";
  EXPECT_EQ(song().GetOrCreateEntry(kTableMarkers, 0x7FFFFF04, 0), nullptr);
  // A failed creation gives the sentinel.
  const std::int32_t room = static_cast<std::int32_t>(Room());
  std::uint8_t* failed = song().GetOrCreateEntry(24, 0, room);
  EXPECT_EQ(failed, song().Sentinel());
  // Environment objects present are returned as they are.
  std::uint8_t* object = song().GetOrCreateEntry(kTableEnvObjects, 0, 200);
  EXPECT_EQ(song().GetOrCreateEntry(kTableEnvObjects, 0, 400), object);
  EXPECT_EQ(LoadBES16(object), 200);
}

TEST_F(SongBlocksTest, PurgeRemovesDeletedEvents) {
  MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {Note(38400), LengthPart(240), Note(38500), LengthPart(240)}),
            nullptr);
  std::vector<std::pair<int, int>> posted;
  Engine().Hooks.PostWindowUMessage = [&](std::int32_t code, std::int32_t value) {
    posted.emplace_back(code, value);
  };
  EXPECT_EQ(song().PurgeSeqEvents(kTableSequences, 4, true), 0) << "nothing deleted";
  GetSeqEvents(song().GetSeq(4))->MarkDeleted();
  EXPECT_EQ(song().PurgeSeqEvents(kTableSequences, 4, true), 1);
  EXPECT_EQ(posted, (std::vector<std::pair<int, int>>{{521, 4}}));
  CEv* first = GetSeqEvents(song().GetSeq(4));
  EXPECT_EQ(first->GetPosition(), MakeClock(38500, 0));
  EXPECT_TRUE(first[2].IsEnd());
  for (std::int32_t ref : {-4, 8, 0x7FFFFF00})
    EXPECT_EQ(song().PurgeSeqEvents(kTableSequences, ref, true), 0);
}

TEST_F(SongBlocksTest, EventListViewsAndCaches) {
  MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {ExtPart(Type_Color), ShortEvent(38400, 0xB0, 7, 1)}), nullptr);
  SongEventCaches& caches = SongEngine().EventCaches;

  CEv* events = song().GetSeqEventsCached(4);
  EXPECT_EQ(events, GetSeqEvents(song().GetSeq(4)));
  EXPECT_EQ(caches.SeqRef, 4);
  EXPECT_EQ(caches.SeqBlock, song().GetSeq(4));
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(caches.TrackEntries), song().GetSeq(4)->bytes + 814);
  EXPECT_EQ(song().GetSeqFirstMainEvent(4)->GetStatus(), 0xB0);

  EXPECT_EQ(song().GetSeqEventsCached(6), EmptyEventList());
  EXPECT_EQ(caches.SeqRef, 65535);
  EXPECT_EQ(caches.SeqBlock, nullptr);
  EXPECT_EQ(song().GetSeqEventsCached(8), EmptyEventList());

  EXPECT_EQ(song().GetEntryEvents(kTableSequences, 4)->GetStatus(), 0xB0);
  EXPECT_EQ(caches.LastBlock, song().GetEntryRaw(kTableSequences, 4));
  EXPECT_EQ(song().GetEntryEvents(kTableSequences, 0), EmptyEventList());
  EXPECT_EQ(caches.LastBlock, nullptr);

  EXPECT_EQ(song().GetTempoListEvents(), EmptyEventList());
  song().GetOrCreateEntry(kTableMarkers, kMarkerListRef, 0);
  SongEventIterator it;
  song().GetMarkerIterator(&it);
  EXPECT_TRUE(it.event->IsEnd());
  EXPECT_NE(it.event, EmptyEventList());
  EXPECT_EQ(it.song, &song());
  EXPECT_EQ(song().GetMarkerEvents(), it.event);
}

TEST_F(SongBlocksTest, EnsureTable25Entry) {
  song().EnsureTable25Entry();
  EXPECT_EQ(song().CheckEntry(kTableEvents25, 0), 1);
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  song().EnsureTable25Entry();
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used) << "an existing entry stays";
}

}  // namespace
}  // namespace pdx::testing
