// A new song: header words, boundaries, sentinel block, recording vector,
// song objects, save flags and the repair of a damaged recording vector.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "engine/song/song_fixture.h"
#include "song/song_objects.h"
#include "song/static_data.h"

namespace pdx::testing {
namespace {

using base::LoadBE16;
using base::LoadBE32;
using base::LoadBES16;

constexpr std::uint32_t kSlots = kAreaBase + kFirstSlotOffset;

class NewSongTest : public SongFixture {};

TEST_F(NewSongTest, EmptySongHasBoundariesSentinelAndRecordingVector) {
  for (int k = 0; k <= 34; ++k) EXPECT_EQ(song().BoundaryWord(k), kSlots) << "boundary " << k;
  EXPECT_EQ(song().BoundaryWord(35), kSlots + 830);
  EXPECT_EQ(song().Half(song_header::kBoundaryCountField), 36);
  for (std::int32_t t = 0; t < kTableCount; ++t)
    EXPECT_EQ(song().CheckEntry(t, 0), 3) << "table " << t;

  // The sentinel: an empty default sequence named " *recording".
  CSeq* sentinel = song().SentinelSeq();
  EXPECT_EQ(Addr(sentinel), kSlots);
  EXPECT_EQ(sentinel->GetHeaderSize(), 814u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sentinel->bytes + 556), " *recording");
  EXPECT_TRUE(GetSeqEvents(sentinel)->IsEnd());
  // The recording vector's first event is the used end: the song data of
  // an empty song runs to byte 5504 plus the end event.
  CSeq* rec = song().RecVec();
  EXPECT_EQ(Addr(song().UsedEnd()), Addr(rec) + 814);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), kAreaBase + 3860 + 830 + 814);
  EXPECT_EQ(GetSeqEvents(rec)->GetClockWord(), MakeClock(0x3FFFFFFF, 0xFFFF0000));
}

TEST_F(NewSongTest, HeaderWordsAtCreation) {
  struct Field {
    int offset;
    int width;
    std::int64_t value;
  };
  const Field fields[] = {
      {0, 4, 0xABC04713}, {4, 2, 1424},       {6, 2, 21},  {8, 2, 0},
      {10, 2, 36},        {12, 4, kAreaBase}, {16, 4, 4},  {302, 2, 784},
      {374, 2, 0xFFFF},   {1086, 2, 784},     {170, 4, 0},
  };
  for (const Field& f : fields) {
    const std::int64_t got =
        f.width == 4 ? LoadBE32(song().Area() + f.offset) : LoadBE16(song().Area() + f.offset);
    EXPECT_EQ(got, f.value) << "header byte " << f.offset;
  }
  EXPECT_EQ(song().Byte(song_header::kSaveFlags) & 0x48, 0x48);
  // The capacity end survives the clearing of the header.
  EXPECT_EQ(song().Word(song_header::kCapacityEnd), kAreaBase + kTestSongSize - 64);
}

TEST_F(NewSongTest, SongObjectsAndTable25EntryUnlessSuppressed) {
  song().Init(0, 0);
  ASSERT_NE(song().SongObjects(), nullptr);
  EXPECT_EQ(song().Word(song_header::kSongObjects), 0u) << "no host pointer in stored bytes";
  // Read at once, with the native flag set when the first argument is 0.
  EXPECT_EQ(song().SongObjects()->serialize_calls(), 1);
  EXPECT_EQ(song().SongObjects()->last_mode(), ePS_Read);
  EXPECT_TRUE(song().SongObjects()->last_native());

  for (int k = 0; k <= 25; ++k) EXPECT_EQ(song().BoundaryWord(k), kSlots) << k;
  for (int k = 26; k <= 34; ++k) EXPECT_EQ(song().BoundaryWord(k), kSlots + 4) << k;
  std::uint8_t* entry = song().GetTable25Entry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(LoadBES16(entry), 814);
  EXPECT_STREQ(reinterpret_cast<const char*>(entry + 556), " MIDI Region");
  // In front of the recording vector, behind the sentinel.
  EXPECT_EQ(Addr(entry), Addr(song().Sentinel()) + 830);
  EXPECT_EQ(Addr(song().RecVec()), Addr(entry) + 830);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), kAreaBase + 3864 + 830 + 830 + 814);
}

TEST_F(NewSongTest, WriteSongObjectsRequest) {
  song().Init(1, 0);
  EXPECT_FALSE(song().SongObjects()->last_native()) << "a non-zero first argument gives flag 0";
  song().WriteSongObjects();
  EXPECT_EQ(song().SongObjects()->last_mode(), ePS_Write);
  EXPECT_TRUE(song().SongObjects()->last_native()) << "always written in the stored order";
}

// Size value, word 2 and whether the vector passes the check.
struct RecVecCase {
  std::int16_t size;
  std::uint16_t word2;
  bool valid;
  const char* log;
};
// Test names stay readable in the test listing.
void PrintTo(const RecVecCase& c, std::ostream* os) { *os << "size " << c.size; }

class RecVecCheckTest : public SongFixture, public ::testing::WithParamInterface<RecVecCase> {};

TEST_P(RecVecCheckTest, ValidatesTheRecordingVector) {
  const RecVecCase& c = GetParam();
  CSeq* rec = song().RecVec();
  base::StoreBES16(rec->bytes, c.size);
  base::StoreBE16(rec->bytes + 2, c.word2);
  base::SystemLogCapture log;
  CEv* first = song().ClearRecVec(false);
  ASSERT_NE(first, nullptr);
  if (c.valid) {
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Addr(first), Addr(rec) + static_cast<std::uint32_t>(c.size));
  } else {
    EXPECT_EQ(log.Count(c.log), 1);
    // Rebuilt as a default sequence behind the highest block.
    EXPECT_EQ(LoadBES16(song().RecVec()->bytes), 814);
  }
  EXPECT_TRUE(first->IsEnd());
  EXPECT_EQ(Addr(song().UsedEnd()), Addr(first));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecVecCheckTest,
    ::testing::Values(
        RecVecCase{814, 0, true, ""}, RecVecCase{200, 0, true, ""},
        RecVecCase{200, 0x40, false, "Damaged project! (CSong::ClearRecVec: sevstart < MSEQ)"},
        RecVecCase{147, 0, false, "Damaged project! (CSong::ClearRecVec: sevstart < MSEQ)"},
        RecVecCase{-4711, 0, false, "Damaged project! (CSong::ClearRecVec: sevstart < MSEQ)"},
        RecVecCase{815, 0, false, "Damaged project! (CSong::ClearRecVec: odd wSize)"}));

TEST_F(NewSongTest, ClearRecVecKeepLeavesEventsAndClearsUsedEnd) {
  CSeq* rec = song().RecVec();
  CEv* first = GetSeqEvents(rec);
  // Two recorded parts in front of the end event.
  ASSERT_EQ(InsertEvents(first->bytes, 2), 0);
  first[0].SetPositionAndStatus(MakeClock(38400, 0), 0x90);
  CEv* end = song().ClearRecVec(true);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), 0u);
  EXPECT_EQ(first[0].GetStatus(), 0x90);
  EXPECT_EQ(end, first + 2);
  // The next clear empties the vector again.
  song().SetUsedEnd(end->bytes);
  EXPECT_EQ(song().ClearRecVec(false), first);
  EXPECT_TRUE(first->IsEnd());
}

TEST_F(NewSongTest, SaveFlags) {
  song().SetByte(song_header::kSaveFlags, 0x01);
  SetSongSaveFlags(&song(), false);
  EXPECT_EQ(song().Byte(song_header::kSaveFlags), 0x49);
  EXPECT_TRUE(responder_.panels().empty());

  // Command, option and control held: the user is asked for the format.
  Engine().Hooks.GetEngineModifiers = [] { return 44; };
  responder_.Queue(ScriptedAlertResponder::Answer::PressAt(2));
  SetSongSaveFlags(&song(), true);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_EQ(song().Byte(song_header::kSaveFlags), 0x89);

  // Not while the engine is saving (activity 2), nor with other modifiers.
  Engine().EngineActivity = 2;
  SetSongSaveFlags(&song(), true);
  Engine().EngineActivity = 0;
  Engine().Hooks.GetEngineModifiers = [] { return 40; };
  SetSongSaveFlags(&song(), true);
  EXPECT_EQ(responder_.panels().size(), 1u);
}

TEST(StaticDataTest, DefaultSequenceHeader) {
  const std::uint8_t* h = DefaultSeqHeader();
  EXPECT_EQ(LoadBES16(h), 814);
  EXPECT_EQ(LoadBE16(h + 16), 11) << "Unicode name length";
  EXPECT_EQ(LoadBE16(h + 18), ' ');
  EXPECT_STREQ(reinterpret_cast<const char*>(h + 556), " *recording");
  EXPECT_EQ(h[587], 0);
  EXPECT_EQ(LoadBE16(h + 550), 60);
  EXPECT_EQ(base::LoadBES64(h + 592), MakeClock(7680000, 0));
  // The parameter block's Type_RealsExtEv part.
  const auto* reals = reinterpret_cast<const CEv*>(h + 656 + 36);
  EXPECT_EQ(reals->GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(reals->bytes[1], 6);
  EXPECT_EQ(reals->bytes[6], 0x86);
  const auto* end = reinterpret_cast<const CEv*>(h + 814);
  EXPECT_EQ(end->GetClockWord(), MakeClock(0x3FFFFFFF, 0xFFFF0000));
  for (int i = 528; i < 544; ++i) EXPECT_EQ(h[i], 0) << i;
}

}  // namespace
}  // namespace pdx::testing
