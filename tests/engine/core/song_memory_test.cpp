// The memory primitive, its wrappers and the edit bracket: room and address
// checks, what moves along with an insertion or removal, the edit mark, and
// attaching, measuring, moving and tearing down song areas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/event_refs.h"
#include "song/play_cursor.h"
#include "song/song_engine_state.h"
#include "song/song_object_table.h"
#include "song/song_objects.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;
using base::StoreBE32;
using base::StoreBES16;

class SongMemoryTest : public SongFixture {
 protected:
  std::uint8_t* Used() { return song().UsedEnd(); }
  std::uint32_t UsedWord() { return song().Word(song_header::kUsedEnd); }
};

TEST_F(SongMemoryTest, ZeroCountDoesNothing) {
  const std::int8_t mark = song().EditMark();
  base::SystemLogCapture log;
  EXPECT_EQ(ins(song().Area(), 0), 0) << "not even the address is checked";
  EXPECT_EQ(ins(Used(), 0), 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(song().EditMark(), mark);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
}

TEST_F(SongMemoryTest, RoomCheckEdges) {
  const std::uint32_t used = UsedWord();
  const auto room = static_cast<std::int32_t>(Room());
  // One byte more than the room: refused with both alerts, nothing moved.
  EXPECT_EQ(SongMemInsert(Used(), room + 1), -1);
  EXPECT_EQ(AlertMessages(), (std::vector<std::string>{"Out of Memory!", "Out of memory!"}));
  EXPECT_EQ(responder_.panels()[1].informative_text, "Couldn\u2019t insert or delete data");
  EXPECT_EQ(Engine().SongMemError, 1);
  EXPECT_EQ(UsedWord(), used);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0) << "no bracket left open";
  // Exactly the room: accepted, and the used end carries its 32 bytes along.
  Engine().SongMemError = 0;
  std::uint8_t end_event[32];
  std::memcpy(end_event, Used(), 32);
  EXPECT_EQ(SongMemInsert(Used(), room), 0);
  EXPECT_EQ(UsedWord(), used + static_cast<std::uint32_t>(room));
  EXPECT_EQ(std::memcmp(Used(), end_event, 32), 0);
  EXPECT_EQ(Room(), 0u);
  EXPECT_EQ(Engine().SongMemError, 0);
  EXPECT_EQ(SongHasRoom(0), 0);
}

TEST_F(SongMemoryTest, AddressChecks) {
  struct Case {
    std::int64_t offset;  // from the area start; -1: the used end; -2: one above it
    std::int32_t count;
    std::int32_t result;
  };
  const Case cases[] = {
      {-1, 16, 0},  {-2, 16, -1},  {3856, 4, -1}, {3860, 4, 0},
      {-1, -16, 0}, {-1, -33, -1}, {-1, -32, 0},
  };
  for (const Case& c : cases) {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    responder_scope_.reset();
    responder_scope_.emplace(responder_);
    AttachSongMemory(&song(), kTestSongSize);
    song().Init(0, 1);
    std::uint8_t* at = c.offset == -1   ? Used()
                       : c.offset == -2 ? Used() + 1
                                        : song().Area() + c.offset;
    base::SystemLogCapture log;
    SongEditScope edit;
    EXPECT_EQ(ins(at, c.count), c.result) << c.offset << " " << c.count;
    EXPECT_EQ(log.Count("Damaged project! (ins: illegal adress)"), c.result == 0 ? 0 : 1);
    EXPECT_EQ(Engine().SongMemError, c.result == 0 ? 0 : 1);
  }
  std::uint8_t outside[16];
  EXPECT_EQ(ins(outside, 4), -1);
}

TEST_F(SongMemoryTest, EmptyTablesAtTheAddressMoveAndTheTableEndingThereGrows) {
  ASSERT_EQ(song().MakeSlot(3, 4), 0);  // table 3: two slots
  const std::uint32_t start = kAreaBase + kFirstSlotOffset;
  ASSERT_EQ(song().BoundaryWord(4), start + 8);
  const std::uint32_t sentinel = song().SentinelWord();
  SongEditScope edit;
  ASSERT_EQ(ins(song().Boundary(4), 4), 0);
  EXPECT_EQ(song().BoundaryWord(3), start) << "below the address";
  EXPECT_EQ(song().BoundaryWord(4), start + 12) << "table 3 grows by the gap";
  EXPECT_EQ(song().BoundaryWord(5), start + 12) << "the empty table 4 moves along";
  EXPECT_EQ(song().SentinelWord(), sentinel + 4);
  // The existing slots held the sentinel and moved with it.
  EXPECT_EQ(LoadBE32(song().SlotAt(3, 0)), sentinel + 4);
  EXPECT_EQ(LoadBE32(song().SlotAt(3, 4)), sentinel + 4);
}

TEST_F(SongMemoryTest, ParkedPointersAndReferencesMove) {
  MakeSequence(4);
  ASSERT_NE(
      AppendEvents(song(), 4, {ShortEvent(1, 0xB0), ShortEvent(2, 0xB0), ShortEvent(3, 0xB0)}),
      nullptr);
  CEv* first = GetSeqEvents(song().GetSeq(4));
  auto& parked = Engine().ParkedSongPointers;
  parked[0] = first[0].bytes;
  parked[1] = first[1].bytes;
  parked[2] = song().CapacityEnd();
  parked[3] = song().CapacityEnd() + 1;
  std::uint8_t elsewhere[4];
  parked[4] = elsewhere;
  CEv* ref = &first[2];
  CEvRef hold(&ref);
  ASSERT_EQ(SongMemInsert(first[1].bytes, 16), 0);
  EXPECT_EQ(parked[0], first[0].bytes);
  EXPECT_EQ(parked[1], first[2].bytes);
  EXPECT_EQ(parked[2], song().CapacityEnd() + 16) << "the capacity end is inside the range";
  EXPECT_EQ(parked[3], song().CapacityEnd() + 1);
  EXPECT_EQ(parked[4], elsewhere);
  EXPECT_EQ(ref, &first[3]);
  EXPECT_EQ(ref->GetPosition(), MakeClock(3, 0));
}

TEST_F(SongMemoryTest, PlayCursorsFollowAndLoseRemovedEvents) {
  MakeSequence(4);
  ASSERT_NE(
      AppendEvents(song(), 4, {ShortEvent(1, 0xB0), ShortEvent(2, 0xB0), ShortEvent(3, 0xB0)}),
      nullptr);
  CEv* first = GetSeqEvents(song().GetSeq(4));
  auto handler = [](PlayCursor*) {};
  PlayCursor removed, behind, inactive, not_reading, below;
  PlayCursor* cursors[] = {&below, &removed, &behind, &inactive, &not_reading};
  CEv* events[] = {&first[0], &first[1], &first[2], &first[2], &first[2]};
  for (int i = 0; i < 5; ++i) {
    cursors[i]->next = i < 4 ? cursors[i + 1] : PlayCursorEnd();
    cursors[i]->flags = kPlayCursorActive;
    cursors[i]->image.bytes[5] = kPlayCursorReadsSong;
    cursors[i]->handler = handler;
    cursors[i]->event = events[i];
  }
  inactive.flags = 0;
  not_reading.image.bytes[5] = 0;
  SongEngine().PlayCursorHead = &below;
  Engine().PlayingSong = &song();
  song().SetEditMark(1);
  std::vector<int> commands;
  Engine().Hooks.SendSequencerCommand = [&](std::int32_t code) { commands.push_back(code); };

  ASSERT_EQ(SongMemRemove(first[1].bytes, 16), 0);
  EXPECT_EQ(removed.handler, &EmptyPlayCursorHandler) << "its next event is gone";
  EXPECT_EQ(removed.event, &first[0]);
  EXPECT_EQ(behind.event, &first[1]) << "moved back by the removed size";
  EXPECT_EQ(behind.handler, handler);
  EXPECT_EQ(below.event, &first[0]);
  EXPECT_EQ(inactive.event, &first[2]);
  EXPECT_EQ(not_reading.event, &first[2]);
  EXPECT_EQ(commands, (std::vector<int>{1, 4}));
  EXPECT_EQ(song().EditMark(), 0) << "the closing level leaves 0";

  // A removal below the cursor's event moves it back without disabling it.
  commands.clear();
  removed.flags = 0;
  below.flags = 0;
  ASSERT_EQ(SongMemRemove(first[0].bytes, 16), 0);
  EXPECT_EQ(behind.event, &first[0]);
  EXPECT_EQ(behind.handler, handler);
  EXPECT_TRUE(commands.empty());
}

TEST_F(SongMemoryTest, InsertWrappers) {
  MakeSequence(4);
  CEv* first = GetSeqEvents(song().GetSeq(4));
  // Zeroed: the gap is cleared.
  {
    SongEditScope edit;
    ASSERT_EQ(SongMemInsertZeroed(first->bytes, 32), 0);
  }
  for (int i = 0; i < 32; ++i) EXPECT_EQ(first->bytes[i], 0) << i;
  EXPECT_TRUE(first[2].IsEnd());
  // Events: cleared main parts.
  ASSERT_EQ(InsertEvents(first->bytes, 2), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(first[i].IsExt());
    EXPECT_EQ(first[i].GetClockWord(), 0);
  }
  // Raw: the gap keeps what the move left there.
  const CEv copy = first[4];
  ASSERT_EQ(InsertRawEvents(first[4].bytes, 1), 0);
  EXPECT_TRUE(first[5].IsEnd());
  EXPECT_EQ(std::memcmp(&first[4], &copy, 16), 0);
  EXPECT_EQ(SongMemRemove(first->bytes, 16 * 5), 0);
  EXPECT_TRUE(first->IsEnd());
}

TEST_F(SongMemoryTest, InsertOutsideAnEditIsCorrected) {
  base::SystemLogCapture log;
  const std::uint32_t used = UsedWord();
  EXPECT_EQ(ins(Used(), 16), 0);
  EXPECT_EQ(log.Count("Internal Correction ('dirty()')"), 1);
  EXPECT_EQ(UsedWord(), used + 16);
  EXPECT_EQ(ins(Used() - 16, -16), 0);
  EXPECT_EQ(log.Lines().size(), 1u) << "removals are not reported";
}

TEST_F(SongMemoryTest, EditMarkAndNesting) {
  int wakes = 0;
  Engine().Hooks.WakeSequencerTask = [&] { ++wakes; };
  BeginSongEdit();
  EXPECT_EQ(song().EditMark(), -1);
  BeginSongEdit();
  EXPECT_EQ(Engine().SongEditNesting.load(), 2);
  EndSongEdit();
  EXPECT_EQ(song().EditMark(), -1);
  EXPECT_EQ(wakes, 0);
  Engine().HoverFieldStale = 0;
  EndSongEdit();
  EXPECT_EQ(song().EditMark(), 0) << "edited: the sequencer must re-synchronise";
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(Engine().HoverFieldStale, 1);
  EXPECT_EQ(SongEngine().EventCaches.EventPointers[0], NeutralEventRecord());

  MarkSongEditOpen(&song());
  MarkSongEditClosed(&song());
  EXPECT_EQ(song().EditMark(), 1) << "settled";
  {
    SongEditMarkScope scope(&song());
    EXPECT_EQ(song().EditMark(), -1);
  }
  EXPECT_EQ(song().EditMark(), 1);
  // An unbalanced close leaves the count at 0.
  EndSongEdit();
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
}

TEST_F(SongMemoryTest, TablePointersAreCachedWhenTheLastLevelCloses) {
  song().GetOrCreateEntry(kTableEnvObjects, 0, 200);
  song().GetOrCreateEntry(kTableEnvObjects, 4, 200);
  MakeSequence(4);
  Engine().CurrentObjectRef = 4;
  { SongEditScope edit; }
  EXPECT_EQ(song().Word(22), song().BoundaryWord(20));
  EXPECT_EQ(song().Word(26), song().BoundaryWord(23));
  EXPECT_EQ(song().Word(122), LoadBE32(song().SlotAt(kTableEnvObjects, 4)));
  Engine().CurrentObjectRef = 40;  // missing: entry 0
  CacheSongTablePointers(&song());
  EXPECT_EQ(song().Word(122), LoadBE32(song().SlotAt(kTableEnvObjects, 0)));
}

TEST_F(SongMemoryTest, RefreshSongPointersOnlyWithoutAnOpenEdit) {
  song().SetEditMark(1);
  BeginSongEdit();
  RefreshSongPointers();
  EXPECT_EQ(song().EditMark(), -1);
  EndSongEdit();
  song().SetEditMark(1);
  SongEngine().EventCaches.EventPointers.fill(nullptr);
  RefreshSongPointers();
  EXPECT_EQ(song().EditMark(), 0);
  EXPECT_EQ(SongEngine().EventCaches.EventPointers[2], NeutralEventRecord());
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
}

TEST_F(SongMemoryTest, AttachSetsTheCapacityAndEmptiesTheRecordingVector) {
  ASSERT_EQ(InsertEvents(Used(), 2), 0);
  AttachSongMemory(&song(), 64 * 1024);
  EXPECT_EQ(song().Word(song_header::kCapacityEnd), kAreaBase + 64 * 1024 - 64);
  EXPECT_EQ(CurrentSong(), &song());
  EXPECT_TRUE(GetSeqEvents(song().RecVec())->IsEnd());
  EXPECT_EQ(Used(), GetSeqEvents(song().RecVec())->bytes);
}

TEST_F(SongMemoryTest, RoomQueries) {
  const auto room = static_cast<std::int32_t>(Room());
  EXPECT_EQ(SongHasRoom(room - 1), 1);
  EXPECT_EQ(SongHasRoom(room), 0);
  EXPECT_EQ(TopSongLowOnMemory(), 0) << "no top song";
  Engine().TopSong = &song();
  EXPECT_EQ(TopSongLowOnMemory(), 0);
  ASSERT_EQ(SongMemInsert(Used(), room - 6000), 0);
  EXPECT_EQ(TopSongLowOnMemory(), 1);
  SetCurrentSong(nullptr);
  EXPECT_EQ(SongHasRoom(0), 0);
}

TEST_F(SongMemoryTest, BlockMeasures) {
  MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {ShortEvent(1, 0xB0), ShortEvent(2, 0xB0)}), nullptr);
  song().GetOrCreateEntry(kTableConfig, 0, 100);
  song().GetOrCreateEntry(kTableConfig, 4, 40000);
  song().GetOrCreateEntry(kTableConfig, 8, 100);
  song().GetOrCreateEntry(kTableConfig, kConfigRef248, 100);
  song().GetOrCreateEntry(kTableAudioFiles, 0, 1106 + 712);
  std::uint8_t* seq = song().GetEntryRaw(kTableSequences, 4);
  EXPECT_EQ(GetBlockSize(&song(), kTableSequences, seq), 830u + 32) << "through the end event";
  EXPECT_EQ(GetStoredBlockSize(&song(), seq), 830u + 32);
  EXPECT_EQ(GetBlockSize(&song(), kTableConfig, song().GetEntryRaw(kTableConfig, 4)), 40000u);
  // Small size values.
  std::uint8_t* marked = song().GetEntryRaw(kTableConfig, 8);
  StoreBES16(marked, 0);
  base::StoreBE16(marked + 10, 4660);
  StoreBE32(marked + 16, 50);
  EXPECT_EQ(GetBlockSize(&song(), kTableConfig, marked), 64u);
  std::uint8_t* r248 = song().GetEntryRaw(kTableConfig, kConfigRef248);
  StoreBES16(r248, 1);
  StoreBE32(r248 + 32, 77);
  EXPECT_EQ(GetBlockSize(&song(), kTableConfig, r248), 77u);
  std::uint8_t* plain = song().GetEntryRaw(kTableConfig, 0);
  StoreBES16(plain, 2);
  EXPECT_EQ(GetBlockSize(&song(), kTableConfig, plain), 100u) << "the distance to the next block";
  std::uint8_t* audio = song().GetEntryRaw(kTableAudioFiles, 0);
  StoreBES16(audio, -32768);
  base::StoreBES32(audio + 1036, 1);
  EXPECT_EQ(GetBlockSize(&song(), kTableAudioFiles, audio), 1106u + 712);

  EXPECT_EQ(FindTableEntry(&song(), kTableConfig, plain), 0);
  EXPECT_EQ(FindTableEntry(&song(), kTableConfig, marked), 8);
  EXPECT_EQ(FindTableEntry(&song(), kTableConfig, seq), -1);
  EXPECT_EQ(GetTableByteSize(&song(), kTableConfig), song().SlotCount(kTableConfig) * 4);
  EXPECT_EQ(FindContainingBlock(&song(), plain + 50), plain);
  EXPECT_EQ(FindContainingBlock(&song(), plain), seq) << "strictly below";
}

TEST_F(SongMemoryTest, MoveBlockToEnd) {
  for (std::int32_t ref : {0, 4, 8}) {
    MakeSequence(ref);
    ASSERT_NE(AppendEvents(song(), ref, {ShortEvent(ref, 0xB0, static_cast<std::uint8_t>(ref))}),
              nullptr);
  }
  const std::uint32_t used = UsedWord();
  EXPECT_EQ(MoveBlockToEnd(kTableSequences, 0, false), 0);
  EXPECT_EQ(UsedWord(), used);
  // Sequence 0 now lies last, right before the recording vector.
  EXPECT_EQ(Addr(song().GetSeq(0)) + 846, song().BoundaryWord(35));
  EXPECT_EQ(Addr(song().GetSeq(4)), Addr(song().Sentinel()) + 830);
  EXPECT_EQ(GetSeqEvents(song().GetSeq(0))->GetData1(), 0);
  EXPECT_EQ(GetSeqEvents(song().GetSeq(8))->GetData1(), 8);
  EXPECT_EQ(MoveBlockToEnd(kTableSequences, 0, false), 0) << "already in place";
  // Behind the sentinel.
  EXPECT_EQ(MoveBlockToEnd(kTableSequences, 0, true), 0);
  EXPECT_EQ(Addr(song().GetSeq(0)), Addr(song().Sentinel()) + 830);
  EXPECT_EQ(Addr(song().GetSeq(4)), Addr(song().GetSeq(0)) + 846);
  EXPECT_EQ(GetSeqEvents(song().GetSeq(4))->GetData1(), 4);
  EXPECT_EQ(MoveBlockToEnd(kTableSequences, 12, false), 1) << "no such block";
}

TEST_F(SongMemoryTest, ClearEventList) {
  MakeSequence(4);
  ASSERT_NE(AppendEvents(song(), 4, {Note(1), LengthPart(240), ShortEvent(2, 0xB0)}), nullptr);
  const std::uint32_t used = UsedWord();
  EXPECT_EQ(ClearEventList(song().GetEntryRaw(kTableSequences, 4)), 0);
  EXPECT_TRUE(GetSeqEvents(song().GetSeq(4))->IsEnd());
  EXPECT_EQ(UsedWord(), used - 48);
  EXPECT_EQ(ClearEventList(song().GetEntryRaw(kTableSequences, 4)), 0);
}

TEST_F(SongMemoryTest, UnbuildMemory) {
  song().SetSongObjects(NewSongObjects());
  std::vector<std::string> calls;
  EngineHooks& h = Engine().Hooks;
  h.ReleaseSongPerformance = [&](CSong*) { calls.push_back("performance"); };
  h.ReleaseSongScoreState = [&] { calls.push_back("score"); };
  h.ReleaseSongAudioBinState = [&] { calls.push_back("audio bin"); };
  h.PreviewEventInCurrentWindow = [&](CEv* ev, std::int32_t) {
    calls.push_back(ev ? "preview?" : "preview");
  };
  h.StopTransport = [&](std::int32_t, std::int32_t) { calls.push_back("stop"); };
  // A pending message about the song is retired with it.
  UMESSAGE* pending = PostUMessage4(300, 0, &song(), 0);
  unbuild_memory();
  EXPECT_EQ(calls, (std::vector<std::string>{"performance", "score", "audio bin", "preview"}));
  EXPECT_EQ(pending->code, kUMsgDead);
  EXPECT_EQ(song().Ident(), kSongIdentTornDown);
  EXPECT_EQ(song().SongObjects(), nullptr);
  EXPECT_EQ(CurrentSong(), nullptr);

  // A torn-down area is only forgotten.
  calls.clear();
  SetCurrentSong(&song());
  base::SystemLogCapture log;
  unbuild_memory();
  EXPECT_EQ(log.Count("Didn't unbuild_memory"), 1);
  EXPECT_EQ(calls, std::vector<std::string>{"performance"});
  EXPECT_EQ(CurrentSong(), nullptr);
}

TEST_F(SongMemoryTest, UnbuildTheTopSong) {
  EngineState& e = Engine();
  e.TopSong = &song();
  e.PlayingSong = &song();
  std::vector<std::string> calls;
  e.Hooks.StopTransport = [&](std::int32_t mode, std::int32_t flag) {
    calls.push_back("stop " + std::to_string(mode) + std::to_string(flag));
  };
  e.Hooks.WaitForSequencerDefault = [&] {
    calls.push_back("wait");
    return 0;
  };
  e.Hooks.ReleasePluginObjectsForSong = [&] {
    calls.push_back("plug-ins " + std::to_string(song().EditMark()));
  };
  unbuild_memory();
  EXPECT_EQ(calls, (std::vector<std::string>{"stop 00", "wait", "plug-ins -1"}));
  // Message 175 carries the song in its word 16 (so it outlives the retiring).
  const UMESSAGE* posted = UMessageQueue().UMsgWriteBuffer->First();
  EXPECT_EQ(posted->code, 175u);
  EXPECT_EQ(posted->Word(8) + posted->Word(12), 0u);
  EXPECT_EQ(posted->Pointer<CSong>(16), &song());
  EXPECT_EQ(e.TopSong, nullptr);
  EXPECT_EQ(e.PlayingSong, nullptr);
}

TEST_F(SongMemoryTest, GrowingTheMappingKeepsTheAreaInPlace) {
  std::uint8_t* area = song().Area();
  ASSERT_TRUE(song().Resize(kTestSongSize * 4));
  AttachSongMemory(&song(), kTestSongSize * 4);
  EXPECT_EQ(song().Area(), area);
  EXPECT_EQ(SongMemInsert(Used(), static_cast<std::int32_t>(kTestSongSize * 2)), 0);
  EXPECT_FALSE(song().Resize(song().ReservedSize() + 4096));
  EXPECT_FALSE(song().Resize(1024)) << "below the smallest song";
}

}  // namespace
}  // namespace pdx::testing
