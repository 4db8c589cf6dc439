// The contents of a new song (trash and root folders, default tracks, the
// first tempo event) and the helpers that hand events to objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/new_song_contents.h"
#include "engine/song/song_fixture.h"
#include "song/song_object_table.h"
#include "song/song_objects.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

using base::LoadBES16;
using base::StoreBES16;

class NewSongContentsTest : public SongFixture {
 protected:
  // Environment objects 0 .. n-1 of the given kinds (the rest kind 0).
  void MakeEnvObjects(int n, std::vector<std::pair<int, std::uint8_t>> kinds = {}) {
    for (int i = 0; i < n; ++i)
      ASSERT_NE(song().GetOrCreateEntry(kTableEnvObjects, 4 * i, 200), nullptr);
    for (const auto& [index, kind] : kinds)
      song().GetEntryRaw(kTableEnvObjects, 4 * index)[81] = kind;
  }
  std::vector<std::int32_t> Objects(std::int32_t folder) {
    std::vector<std::int32_t> out;
    for (std::int32_t n = 1; n <= song().GetSeq(folder)->CountTracks(0); ++n) {
      out.push_back(song().GetSeqTrackObject(folder, n));
    }
    return out;
  }
};

TEST_F(NewSongContentsTest, NewSongHasItsDefaultContents) {
  std::vector<std::string> calls;
  EngineHooks& h = Engine().Hooks;
  // The signature list is reset between the transport defaults and the
  // score styles.
  const auto has_signatures = [] { return CurrentSong()->CheckEntry(kTableSignatures, 0) < 2; };
  h.NewSongTransportDefaults = [&] {
    calls.push_back(has_signatures() ? "signatures too early" : "transport");
    CurrentSong()->SetWord(song_header::kFixedTempo, 1200000);
  };
  h.EnsureScoreStyles = [&] {
    if (has_signatures()) calls.push_back("signatures");
    calls.push_back("score styles");
  };
  h.EnsureEventDefinitions = [&] { calls.push_back("event definitions"); };
  h.ScoreLoadFixup = [&](std::int32_t flag) { calls.push_back("score " + std::to_string(flag)); };
  MakeNewSongContents(0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"transport", "signatures", "score styles",
                                             "event definitions", "score 0"}));
  EXPECT_TRUE(responder_.panels().empty());

  // Song objects and entry 0 of table 25.
  EXPECT_NE(song().SongObjects(), nullptr);
  EXPECT_EQ(song().CheckEntry(kTableEvents25, 0), 1);
  // The tempo list with its first tempo event at the song start.
  CEv* tempo = song().GetTempoListEvents();
  ASSERT_TRUE(tempo->HasTempoExt());
  EXPECT_EQ(tempo->GetPosition(), kSongStartClock);
  EXPECT_EQ(tempo->GetMB2(), 1200000u);
  EXPECT_FALSE(tempo->IsSelected());
  // The trash folder: sequence 0 with one track.
  CSeq* trash = song().GetSeq(0);
  EXPECT_TRUE(trash->IsFolder());
  EXPECT_EQ(trash->CountTracks(0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(trash->bytes + 556), " TRASH");
  // The root folder: sequence 1.
  CSeq* root = song().GetSeq(song().RootFolderRef());
  EXPECT_EQ(song().RootFolderRef(), 4);
  EXPECT_TRUE(root->IsFolder());
  EXPECT_STREQ(reinterpret_cast<const char*>(root->bytes + 556), " Root");
  EXPECT_EQ(song().Word(song_header::kCurrentTrack), 1u);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
  EXPECT_EQ(song().EditMark(), 0);
}

TEST_F(NewSongContentsTest, MissingFixedTempoMakesTheSmallestTempo) {
  MakeNewSongContents(0, 0);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Tempo too small"});
  EXPECT_EQ(song().GetTempoListEvents()->GetMB2(), static_cast<std::uint32_t>(kMinTempo));
}

TEST_F(NewSongContentsTest, UndoRootFolderWithItsDefaultTrack) {
  Engine().DefaultTrackObjectRef = 40;
  Engine().AudioTrackCount = 0;
  MakeNewSongContents(10, 0);
  CSeq* root = song().GetSeq(4);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->bytes + 556), " Undo");
  EXPECT_EQ(Objects(4), std::vector<std::int32_t>{36}) << "less 4 without audio tracks";
  EXPECT_EQ(MakeRootFolder(7), 7) << "other modes are returned as they are";
}

TEST_F(NewSongContentsTest, DefaultTracksStepOverMultiInstruments) {
  MakeEnvObjects(21, {{17, 18}, {0, 18}});
  MakeSequence(8)->SetKindFlags(CSeq::kKindFolder);
  Engine().DefaultTrackObjectRef = 20;
  AddDefaultTracks(8, 3, 1, 60);
  // Track 1 is inserted last; then 64, 72 (68 is a multi instrument), 76,
  // then the two extra tracks: 4 (0 is one) and 12.
  EXPECT_EQ(Objects(8), (std::vector<std::int32_t>{20, 64, 72, 76, 4, 12}));
  EXPECT_EQ(Engine().TrackObjectStart, 1);
}

TEST_F(NewSongContentsTest, DefaultInstrumentsOnTheRootFolder) {
  MakeEnvObjects(2);
  song().GetOrCreateEntry(kTableSequences, 4, 0);
  Engine().DefaultInstrumentRef = 200;
  AddDefaultTracks(4, 16, 0, 0);
  std::vector<std::int32_t> objects = Objects(4);
  ASSERT_EQ(objects.size(), 17u);
  // Tracks 1 to 16 take the instruments; the last default track keeps its object.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(objects[static_cast<std::size_t>(i)], 200 + 4 * i) << i;
  EXPECT_EQ(objects[16], 64);
  EXPECT_EQ(Engine().DefaultInstrumentRef, 0);
}

TEST_F(NewSongContentsTest, TempoEvents) {
  CEv* first = CreateTempoEvent(0, kSongStartClock, 0, 1200000, 0, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsSelected());
  EXPECT_EQ(Engine().TempoListRefWord, 0);
  CEv* second = CreateTempoEvent(0, kSongStartClock, 77, 499, 3, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Tempo too small"});
  EXPECT_EQ(static_cast<std::int32_t>(second->GetMB2()), kMinTempo)
      << "raised, then clamped as every tempo";
  EXPECT_EQ(base::LoadBE32(second[1].bytes + 12), 77u);
  EXPECT_EQ(second[1].bytes[1] >> 5, 3);
  CEv* list = song().GetTempoListEvents();
  EXPECT_EQ(second, list + 2) << "behind the event at the same position";
  EXPECT_FALSE(list->IsSelected()) << "the others are deselected";
  EXPECT_TRUE(second->IsSelected());

  // CheckTempoList only creates a missing list.
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  CheckTempoList();
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used);
}

TEST_F(NewSongContentsTest, ResetGuardsThePlayingSong) {
  Engine().PlayingSong = &song();
  std::uint8_t object[200]{};
  Engine().Hooks.FindEnvObjectOfKind = [&](std::int32_t kind) {
    return kind == 3 ? object : nullptr;
  };
  base::SystemLogCapture log;
  ResetSongForNewContents(0, 1);
  EXPECT_EQ(log.Count("Severe Error! Restart Program. (z==v)"), 1);
  EXPECT_EQ(Engine().PlayingSong, nullptr);
  EXPECT_EQ(object[80], 0x80);
  EXPECT_EQ(LoadBES16(object + 148), 307);
  EXPECT_EQ(song().SongObjects(), nullptr) << "converted: no song objects";

  Engine().PlayingSong = &song();
  SetCurrentSong(nullptr);
  ResetSongForNewContents(0, 1);
  EXPECT_EQ(log.Count("Severe Error! Restart Program. (z!=v)"), 1);
  EXPECT_EQ(Engine().PlayingSong, nullptr);
}

TEST_F(NewSongContentsTest, SendEventToObjectLocked) {
  std::vector<std::string> sent;
  std::uint8_t object[8]{};
  Engine().Hooks.DispatchEventToObject = [&](CEv* list, std::uint8_t* target) {
    EXPECT_EQ(target, object);
    EXPECT_TRUE(list[1].IsEnd());
    EXPECT_EQ(CurrentSong()->EditMark(), -1) << "the song is held while the object runs";
    sent.push_back(std::to_string(list->GetStatus()) + " " + std::to_string(list->GetMB1()) + " " +
                   std::to_string(list->GetData2()));
  };
  song().SetEditMark(1);
  SendEventToObjectLocked(object, 0xB0, 0x0107, 99);
  EXPECT_EQ(sent, std::vector<std::string>{"176 263 99"});
  EXPECT_EQ(song().EditMark(), 1) << "settled again";
  song().SetEditMark(0);
  SendEventToObjectLocked(object, 0x90, 60, 1);
  EXPECT_EQ(song().EditMark(), 0) << "closed as an edit";
  song().SetEditMark(-1);
  SendEventToObjectLocked(object, 0x90, 60, 1);
  EXPECT_EQ(sent.size(), 2u) << "hands off";
}

TEST_F(NewSongContentsTest, RaiseObjectMinimums) {
  MakeEnvObjects(4, {{0, 6}, {1, 6}, {2, 6}, {3, 5}});
  const std::int16_t values[] = {10, 46, 10, 10};
  for (int i = 0; i < 4; ++i)
    StoreBES16(song().GetEntryRaw(kTableEnvObjects, 4 * i) + 680, values[i]);
  song().GetEntryRaw(kTableEnvObjects, 8)[677] = 0x80;
  RaiseObjectMinimums();
  const std::int16_t expected[] = {48, 46, 10, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(LoadBES16(song().GetEntryRaw(kTableEnvObjects, 4 * i) + 680), expected[i]) << i;
  }
}

}  // namespace
}  // namespace pdx::testing
