#include <gtest/gtest.h>

#include "engine/environment/env_fixture.h"
#include "realtime/song_access.h"
#include "song/event_range_deletion.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/static_data.h"

namespace pdx::testing {
namespace {

using SongAccess = EnvFixture;

TEST_F(SongAccess, BadReferencesGiveTheNeutralAnswers) {
  MakeSequence(8);
  MakeSequence(20);
  // Unaligned, negative and missing sequences: the empty list and no cache.
  for (std::int32_t ref : {2, -4, 12, 0x8000}) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(FirstEventOfSequence(ref), EmptyEventList());
    EXPECT_EQ(SongEngine().EventCaches.SeqRef, 0xFFFF);
    EXPECT_EQ(SongEngine().EventCaches.SeqBlock, nullptr);
  }
  EXPECT_NE(FirstEventOfSequence(8), EmptyEventList());
  EXPECT_EQ(SongEngine().EventCaches.SeqRef, 8);
  EXPECT_EQ(GetSequenceBlock(0x8000), reinterpret_cast<CSeq*>(song_->Sentinel()));
  EXPECT_EQ(GetSequenceBlockOrNull(0x8000), nullptr);
  // The environment answers with its null object; without a song, null.
  Make(kEnvInstrument);
  for (std::int32_t ref : {-4, 6, Slots() * 4}) EXPECT_EQ(GetEnvObject(ref), Obj(0)) << ref;
  {
    CurrentSongScope none(nullptr);
    EXPECT_EQ(GetEnvObject(0), nullptr);
    EXPECT_EQ(IsFolderSequence(4), 0);
    EXPECT_EQ(IsCurrentSongValid(), 0);
  }
  // An empty entry: 0 from the raw accessor, the sentinel from the other.
  ASSERT_EQ(CheckSongEntry(kTableSequences, 12), 2);
  EXPECT_EQ(GetSongTableEntry(kTableSequences, 12), nullptr);
  EXPECT_EQ(GetSongTableEntryOrSentinel(kTableSequences, 12), song_->Sentinel());
  EXPECT_EQ(GetSongTableSlot(song_.get(), kTableSequences, -4), nullptr);
  EXPECT_NE(GetSongTableSlot(song_.get(), kTableSequences, 8), nullptr);
}

TEST_F(SongAccess, RemovingEvents) {
  CSeq* seq = MakeSequence(8);
  ASSERT_NE(seq, nullptr);
  AppendEvents(*song_, 8, {Note(100), LengthPart(10), ExtPart(Type_PrivateExtEv), Note(200)});
  CEv* first = FirstEventOfSequence(8);
  const std::uint32_t used = song_->Word(song_header::kUsedEnd);
  RemoveEvent(first, 8);
  EXPECT_EQ(used - song_->Word(song_header::kUsedEnd), 48u);
  first = FirstEventOfSequence(8);
  EXPECT_EQ(first->GetPosition() >> 32, 200);
  // The end marker is never removed.
  CEv* end = song_->FindEndEvent(first);
  const std::uint32_t before = song_->Word(song_header::kUsedEnd);
  RemoveEvent(end, 8);
  EXPECT_EQ(song_->Word(song_header::kUsedEnd), before);
}

TEST_F(SongAccess, SmallQuestions) {
  WindowTableKey window;
  window.windowKind = 34;
  window.displayFlags = 0x20;
  EXPECT_EQ(GetFensterTable(window), kTableSignatures);
  window.windowKind = 0;
  EXPECT_EQ(GetFensterTable(window), kTableMarkers);
  EXPECT_FALSE(CheckStructureDepth(40));
  EXPECT_TRUE(AlertMessages().empty());
  EXPECT_TRUE(CheckStructureDepth(41));
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Too deep Structure!"});
  const std::int32_t inst = Make(kEnvInstrument);
  const std::int32_t multi = Make(kEnvMultiInstrument);
  const std::int32_t perf = Make(kEnvPerformance);
  EXPECT_EQ(IsInstrumentObject(Obj(inst)), 1);
  EXPECT_EQ(IsInstrumentObject(Obj(multi)), 1);
  EXPECT_EQ(IsInstrumentObject(Obj(perf)), 0);
  std::uint8_t block[830] = {};
  InitMidiRegionBlock(block);
  const CEv* marker = reinterpret_cast<const CEv*>(block + 814);
  EXPECT_TRUE(marker->IsEnd());
  EXPECT_EQ(marker->GetStatus(), 0xF1);
}

}  // namespace
}  // namespace pdx::testing
