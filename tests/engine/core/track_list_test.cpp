// Track lists of folder sequences: inserting, copying and deleting tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;

class TrackListTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(InsertTrackRecord(kFolder, -1, 0), i);
      Track(i)->SetEnvObject(100 * i);
      Track(i)->bytes[40] = static_cast<std::uint8_t>(i);  // each track's own identity
    }
    ASSERT_NE(AppendEvents(song(), kFolder, {ShortEvent(38400, 0xB0, 1)}), nullptr);
  }
  static constexpr std::int32_t kFolder = 8;
  CTrackEntry* Track(std::int32_t n) { return song().GetSeqTrack(kFolder, n); }
  CSeq* Folder() { return song().GetSeq(kFolder); }
  std::vector<std::int32_t> Objects() {
    std::vector<std::int32_t> out;
    for (std::int32_t n = 1; n <= Folder()->CountTracks(0); ++n)
      out.push_back(Track(n)->GetEnvObject());
    return out;
  }
};

TEST_F(TrackListTest, FirstTrackOfAnEmptyFolderIsInitialised) {
  ASSERT_EQ(InsertTrackRecord(12, -1, 44), 1);
  const CTrackEntry* e = song().GetSeqTrack(12, 1);
  EXPECT_EQ(e->bytes[0], 1);
  EXPECT_EQ(e->bytes[2], 16);
  EXPECT_EQ(e->GetEnvObject(), 44);
  EXPECT_EQ(song().GetSeq(12)->GetHeaderSize(), 874u);
  EXPECT_EQ(song().GetSeq(12)->GetTrackBytes(), 60u);
  EXPECT_TRUE(GetSeqEvents(song().GetSeq(12))->IsEnd());
}

TEST_F(TrackListTest, InsertingCopiesTheNeighbourWithItsStateCleared) {
  Track(2)->SetMuteBit(true);
  Track(2)->SetFlag3Bit3(true);
  Track(2)->SetContinuation(true);
  Track(2)->bytes[2] |= 0x20 | 0x04;
  Track(2)->bytes[3] |= 0x04 | 0x02;
  Track(2)->SetNameRef(36);
  EXPECT_EQ(InsertTrackRecord(kFolder, 2, 0), 2);
  EXPECT_EQ(Objects(), (std::vector<std::int32_t>{100, 200, 200, 300}));
  const CTrackEntry* e = Track(2);
  EXPECT_FALSE(e->IsMute());
  EXPECT_FALSE(e->IsFlag3Bit3());
  EXPECT_FALSE(e->IsContinuation());
  EXPECT_EQ(e->bytes[2] & 0x24, 0x04);
  EXPECT_EQ(e->bytes[3], 0x02) << "the second switch stays";
  EXPECT_EQ(e->GetNameRef(), 0);
  EXPECT_TRUE(Track(3)->IsMute()) << "the neighbour keeps its state";
  EXPECT_EQ(GetSeqEvents(Folder())->GetData1(), 1) << "events behind the tracks";
  // Position 0 (or beyond the count) appends.
  EXPECT_EQ(InsertTrackRecord(kFolder, 0, 0), 5);
  EXPECT_EQ(InsertTrackRecord(kFolder, 9, 0), 6);
  EXPECT_EQ(Folder()->CountTracks(0), 6);
}

TEST_F(TrackListTest, InsertForAnObjectShiftsLaunchesAndTheCurrentTrack) {
  song().SetWord(song_header::kCurrentFolder, kFolder);
  song().SetWord(song_header::kCurrentTrack, 2);
  std::vector<std::pair<int, int>> shifts;
  Engine().Hooks.ShiftTrackLaunches = [&](std::int32_t folder, std::int32_t from, std::int32_t to,
                                          std::int32_t) {
    EXPECT_EQ(folder, kFolder);
    shifts.emplace_back(from, to);
  };
  std::vector<int> current;
  Engine().Hooks.SetCurrentTrack = [&](std::int16_t track, std::int32_t, std::int32_t) {
    current.push_back(track);
  };
  EXPECT_EQ(InsertTrackForObject(kFolder, 1, 77), 1);
  EXPECT_EQ(Objects(), (std::vector<std::int32_t>{77, 100, 200, 300}));
  EXPECT_EQ(Track(1)->bytes[0], 0);
  EXPECT_EQ(shifts, (std::vector<std::pair<int, int>>{{3, 4}, {2, 3}, {1, 2}}))
      << "from the old last one down";
  EXPECT_EQ(current, std::vector<int>{3});
  EXPECT_EQ(Engine().SongStateWord & 1, 1);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
  // Behind the current track: it stays.
  current.clear();
  EXPECT_EQ(InsertTrackForObject(kFolder, -1, 88), 5);
  EXPECT_TRUE(current.empty());
}

TEST_F(TrackListTest, DeleteTracks) {
  EXPECT_EQ(DeleteTrackEntry(kFolder, 2, false), 2);
  EXPECT_EQ(Objects(), (std::vector<std::int32_t>{100, 300}));
  EXPECT_EQ(Folder()->GetHeaderSize(), 814u + 120);
  EXPECT_EQ(GetSeqEvents(Folder())->GetData1(), 1);
  EXPECT_EQ(DeleteTrackEntry(kFolder, -1, false), 2) << "negative: the last track";
  EXPECT_EQ(DeleteTrackEntry(kFolder, 7, false), 1) << "beyond the count: the last track";
  EXPECT_EQ(DeleteTrackEntry(kFolder, 1, true), -1) << "quiet on an empty folder";
  EXPECT_TRUE(responder_.panels().empty());
  EXPECT_EQ(DeleteTrackEntry(kFolder, 1, false), -1);
  ASSERT_EQ(AlertMessages(), std::vector<std::string>{"Nothing to delete."});
}

TEST_F(TrackListTest, DeletingATrackWithRegionsAsksTheRegionCommands) {
  std::vector<std::string> calls;
  Engine().Hooks.SelectEventsInClockRange = [&](std::int32_t folder, std::int32_t track,
                                                std::int64_t from, std::int64_t to) {
    calls.push_back("select " + std::to_string(folder) + "/" + std::to_string(track));
    EXPECT_EQ(from, kSongStartClock);
    EXPECT_EQ(to, kEndClock);
    return 2;
  };
  // Processing the message queue dispatches to the engine consumers.
  Engine().Hooks.RecordingMessageConsumer = [&] { calls.push_back("messages"); };
  int refuse = 0;
  Engine().Hooks.ProcessSelectedLaunches = [&](std::int32_t, std::int32_t) {
    calls.push_back("launches");
    return refuse;
  };
  Engine().Hooks.UpdateSeqFromLaunches = [&](std::int32_t, std::int32_t) {
    calls.push_back("update");
  };
  Engine().Hooks.RemoveTrackLaunches = [&](std::int32_t track, std::int32_t) {
    calls.push_back("remove " + std::to_string(track));
  };
  refuse = 1;
  EXPECT_EQ(DeleteTrackEntry(kFolder, 3, false), -1) << "the region commands refused";
  EXPECT_EQ(Folder()->CountTracks(0), 3);
  refuse = 0;
  calls.clear();
  EXPECT_EQ(DeleteTrackEntry(kFolder, 3, false), 3);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"select 8/3", "messages", "launches", "update", "remove 3"}));
  // Continuation entries skip the region step.
  Track(2)->SetContinuation(true);
  calls.clear();
  EXPECT_EQ(DeleteTrackEntry(kFolder, 2, false), 2);
  EXPECT_EQ(calls, std::vector<std::string>{"remove 2"});
}

TEST_F(TrackListTest, DeleteFindsTheTrackByItsIdentity) {
  // The track list changed while the regions were handled: the entry is
  // found again by its identifying part.
  Engine().Hooks.SelectEventsInClockRange = [](std::int32_t, std::int32_t, std::int64_t,
                                               std::int64_t) { return 1; };
  Engine().Hooks.ProcessSelectedLaunches = [&](std::int32_t, std::int32_t) {
    std::uint8_t saved[60];
    std::memcpy(saved, Track(1)->bytes, 60);
    std::memcpy(Track(1)->bytes, Track(3)->bytes, 60);
    std::memcpy(Track(3)->bytes, saved, 60);
    return 0;
  };
  EXPECT_EQ(DeleteTrackEntry(kFolder, 3, false), 1);
  EXPECT_EQ(Objects(), (std::vector<std::int32_t>{200, 100}));
}

TEST_F(TrackListTest, CopyTracksAndLists) {
  Track(1)->SetNameRef(36);
  Track(1)->bytes[2] |= 0x10;
  CopyTrackEntry(kFolder, 1, kFolder, 3);
  EXPECT_EQ(Objects(), (std::vector<std::int32_t>{100, 200, 100}));
  EXPECT_EQ(Track(3)->GetNameRef(), 0);
  EXPECT_EQ(Track(3)->bytes[2] & 0x10, 0);
  EXPECT_EQ(Track(1)->GetNameRef(), 36);

  MakeSequence(12)->SetKindFlags(CSeq::kKindFolder);
  ASSERT_NE(AppendEvents(song(), 12, {ShortEvent(1, 0xB0, 12)}), nullptr);
  EXPECT_EQ(CopyTrackList(kFolder, 12), 0);
  CSeq* copy = song().GetSeq(12);
  EXPECT_EQ(copy->CountTracks(0), 3);
  EXPECT_EQ(copy->GetHeaderSize(), 814u + 180);
  EXPECT_EQ(song().GetSeqTrackObject(12, 2), 200);
  EXPECT_EQ(GetSeqEvents(copy)->GetData1(), 12);

  RemoveAllTracks(12);
  copy = song().GetSeq(12);
  EXPECT_EQ(copy->CountTracks(0), 0);
  EXPECT_EQ(copy->GetHeaderSize(), 814u);
  EXPECT_EQ(GetSeqEvents(copy)->GetData1(), 12);
  // Not a folder: nothing happens.
  MakeSequence(16);
  EXPECT_EQ(CopyTrackList(kFolder, 16), -1);
  EXPECT_EQ(song().GetSeq(16)->CountTracks(0), 0);
}

TEST_F(TrackListTest, TrackLookups) {
  EXPECT_EQ(GetTrackRec(kFolder, 2), Track(2));
  EXPECT_EQ(GetTrackRec(kFolder, 4), nullptr);
  EXPECT_EQ(GetTrackRecPlaying(kFolder, 2), nullptr) << "no playing song";
  Engine().PlayingSong = &song();
  EXPECT_EQ(GetTrackRecPlaying(kFolder, 2), Track(2));
  EXPECT_EQ(GetTrackObjectIDPacked(kFolder << 16 | 3), 300);
  EXPECT_EQ(GetTrackObjectIDPacked(kFolder << 16 | 9), 0);
  EXPECT_EQ(GetTrackObjectByIndex(Folder(), 0), 100);
  EXPECT_EQ(GetTrackObjectByIndex(Folder(), 3), 0);
}

TEST_F(TrackListTest, EscapedTrackCountsGrowAndShrink) {
  // 546 tracks take 32760 bytes; the next one switches to the 32-bit count.
  for (std::int32_t n = 4; n <= 546; ++n) ASSERT_EQ(InsertTrackRecord(kFolder, -1, 0), n);
  EXPECT_EQ(base::LoadBES16(Folder()->bytes + 546), 32760);
  ASSERT_EQ(InsertTrackRecord(kFolder, -1, 0), 547);
  EXPECT_EQ(base::LoadBES16(Folder()->bytes + 546), -4711);
  EXPECT_EQ(LoadBE32(Folder()->bytes + 12), 32820u);
  EXPECT_EQ(Folder()->GetHeaderSize(), 814u + 32820);
  EXPECT_EQ(GetSeqEvents(Folder())->GetData1(), 1);
  EXPECT_EQ(DeleteTrackEntry(kFolder, -1, true), 547);
  EXPECT_EQ(base::LoadBES16(Folder()->bytes + 546), 32760);
  EXPECT_EQ(LoadBE32(Folder()->bytes + 12), 0u);
  EXPECT_EQ(Folder()->GetHeaderSize(), 814u + 32760) << "the header size stays escaped";
  EXPECT_EQ(GetSeqEvents(Folder())->GetData1(), 1);
}

}  // namespace
}  // namespace pdx::testing
