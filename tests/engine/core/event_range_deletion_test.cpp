// Deleting the events of a position range through folders and regions.
#include <gtest/gtest.h>

#include "engine/song/launch_fixture.h"
#include "song/event_range_deletion.h"
#include "song/song_engine_state.h"

namespace pdx::testing {
namespace {

class EventRangeDeletionTest : public LaunchFixture {
 protected:
  std::vector<std::int32_t> Ticks(std::int32_t ref) {
    std::vector<std::int32_t> out;
    for (CEv* p : Mains(ref)) out.push_back(p->IsDeleted() ? -1 : ClockHigh(p->GetPosition()));
    return out;
  }
  // Song start plus ticks.
  std::int32_t At(std::int32_t ticks) { return ClockHigh(song().SongStart()) + ticks; }
};

TEST_F(EventRangeDeletionTest, DeletesFromTheStartToTheEndOfTheSequence) {
  Engine().PurgeDeletionsAtOnce = false;
  MakeSequence(8);
  AppendEvents(song(), 8,
               {ShortEvent(1000, 0x90), LengthPart(10), ShortEvent(2000, 0xB0),
                ShortEvent(3000, 0x90), LengthPart(10)});
  DeleteEventsInRange(kTableSequences, 8, MakeClock(1500, 0), MakeClock(0x7FFFFFFF, 0), 0, 0);
  EXPECT_EQ(Ticks(8), (std::vector<std::int32_t>{1000, -1, -1}));
  EXPECT_TRUE(SongEngine().RangeDeletion.DeletionMark);

  Engine().PurgeDeletionsAtOnce = true;
  DeleteEventsInRange(kTableSequences, 8, 0, MakeClock(1000, 0), 0, 1);
  EXPECT_FALSE(SongEngine().RangeDeletion.DeletionMark) << "nothing before 1000";
  EXPECT_EQ(Ticks(8), (std::vector<std::int32_t>{1000})) << "the purge removed the deleted events";
  DeleteEventsInRange(kTableSequences, 8, 0, MakeClock(1001, 0), 0, 1);
  EXPECT_TRUE(Mains(8).empty());
}

TEST_F(EventRangeDeletionTest, TooDeepStructure) {
  MakeSequence(8);
  AppendEvents(song(), 8, {ShortEvent(1000, 0x90)});
  DeleteEventsInRange(kTableSequences, 8, 0, kEndClock, 41, 0);
  EXPECT_EQ(AlertMessages(), (std::vector<std::string>{"Too deep Structure!"}));
  EXPECT_EQ(Ticks(8), (std::vector<std::int32_t>{1000})) << "nothing is done";

  // A folder whose region plays the folder itself stops at the limit.
  MakeFolder(12, 1);
  auto loop = MidiLaunch(At(0), 12, 1);
  loop[0].SetSelected(true);
  AppendEvents(song(), 12, Cat({loop, {ShortEvent(At(100), 0x90)}}));
  DeleteEventsInRange(kTableSequences, 12, 0, kEndClock, 0, 0);
  EXPECT_EQ(AlertMessages().size(), 2u);
  EXPECT_TRUE(Mains(12)[0]->IsMidiLaunch()) << "launches themselves are not deleted";
  EXPECT_EQ(Mains(12).size(), 1u);
}

TEST_F(EventRangeDeletionTest, RegionsAtTheTopLevelOnlyWhenSelected) {
  MakeSequence(12);
  AppendEvents(song(), 12, {ShortEvent(At(100), 0x90), ShortEvent(At(2000), 0x90)});
  MakeSequence(16);
  AppendEvents(song(), 16, {ShortEvent(At(100), 0x90), ShortEvent(At(2000), 0x90)});
  MakeFolder(8, 2);
  auto selected = MidiLaunch(At(3840), 12, 1);
  selected[0].SetSelected(true);
  AppendEvents(song(), 8, Cat({selected, MidiLaunch(At(3840), 16, 2)}));

  // Song range from 3840 + 1000 on: inside region 12 from 1000 on.
  DeleteEventsInRange(kTableSequences, 8, MakeClock(At(3840 + 1000), 0), kEndClock, 0, 0);
  EXPECT_EQ(Ticks(12), (std::vector<std::int32_t>{At(100)}));
  EXPECT_EQ(Ticks(16), (std::vector<std::int32_t>{At(100), At(2000)})) << "unselected: untouched";
  EXPECT_EQ(Mains(8).size(), 2u);
}

TEST_F(EventRangeDeletionTest, SignatureEventsGoByPosition) {
  std::uint8_t* block = song().GetOrCreateEntry(kTableSignatures, 0, 0);
  ASSERT_NE(block, nullptr);
  CEv* end = song().FindEndEvent(song().GetEntryEvents(kTableSignatures, 0));
  ASSERT_EQ(InsertRawEvents(end->bytes, 7), 0);
  auto* first = reinterpret_cast<CEv*>(end);
  first[0] = ShortEvent(1000, 0x30);
  first[1] = ExtPart(Type_PrivateExtEv);
  const auto launch_like = MidiLaunch(2000, 12, 1);
  std::copy(launch_like.begin(), launch_like.end(), first + 2);
  DeleteEventsInRange(kTableSignatures, 0, MakeClock(1500, 0), kEndClock, 0, 0);
  const auto mains = MainEvents(song().GetEntryEvents(kTableSignatures, 0));
  ASSERT_EQ(mains.size(), 1u);
  EXPECT_EQ(mains[0]->GetStatus(), 0x30) << "the launch-like event went by its position";
}

TEST_F(EventRangeDeletionTest, EmptyingAFolderKeepsWhatItsRegionsShow) {
  MakeSequence(12);
  AppendEvents(
      song(), 12,
      {ShortEvent(1000, 0x90), ShortEvent(At(100), 0x90), ShortEvent(At(38400 + 10), 0x90)});
  MakeSequence(16);  // a short region: it keeps the smallest region span
  AppendEvents(song(), 16, {ShortEvent(At(5000), 0x90), ShortEvent(At(37440 + 1), 0x90)});
  MakeSequence(20);  // not selected: untouched
  AppendEvents(song(), 20, {ShortEvent(1000, 0x90)});
  MakeFolder(8, 1);
  auto a = MidiLaunch(At(0), 12, 1, 38400);
  auto b = MidiLaunch(At(0), 16, 1, 3840);
  a[0].SetSelected(true);
  b[0].SetSelected(true);
  AppendEvents(song(), 8, Cat({a, b, MidiLaunch(At(0), 20, 1), {ShortEvent(At(500), 0xB0)}}));
  DeleteFolderEventsFrom(8);
  EXPECT_EQ(Ticks(12), (std::vector<std::int32_t>{At(100)}));
  EXPECT_EQ(Ticks(16), (std::vector<std::int32_t>{At(5000)}));
  EXPECT_EQ(Ticks(20), (std::vector<std::int32_t>{1000}));
  EXPECT_EQ(Mains(8).size(), 3u) << "the folder's own events go, its launches stay";
  EXPECT_FALSE(SongEngine().RangeDeletion.FolderMode);
  EXPECT_EQ(song().Word(song_header::kCurrentFolder), 8u);

  std::vector<std::pair<std::int32_t, std::int32_t>> prepared;
  Engine().Hooks.PrepareFolder = [&](std::int32_t ref, std::int32_t mode) {
    prepared.emplace_back(ref, mode);
  };
  DeleteFolderEventsFrom(20);
  EXPECT_EQ(prepared, (std::vector<std::pair<std::int32_t, std::int32_t>>{{20, 3}}));
}

}  // namespace
}  // namespace pdx::testing
