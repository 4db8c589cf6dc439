// The registry of event-pointer variables and its holders, and how the
// memory primitive moves what they hold.
#include <gtest/gtest.h>

#include <list>

#include "engine/song/song_fixture.h"
#include "song/event_refs.h"

namespace pdx::testing {
namespace {

class EventRefsTest : public SongFixture {};

TEST_F(EventRefsTest, RegisteringTwiceKeepsOneEntry) {
  CEv* variable = nullptr;
  CEvRef::Register(&variable);
  CEvRef::Register(&variable);
  EXPECT_EQ(CEvRef::Count(), 1u);
  CEvRef::Unregister(&variable);
  EXPECT_FALSE(CEvRef::IsRegistered(&variable));
  CEvRef::Unregister(&variable);  // absent: ignored
  EXPECT_EQ(CEvRef::Count(), 0u);
}

TEST_F(EventRefsTest, ListUnregistersItsOwnOnly) {
  CEv* a = nullptr;
  CEv* b = nullptr;
  CEv* c = nullptr;
  CEv* other = nullptr;
  CEvRef keep(&other);
  {
    CEvRefList list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(CEvRef::Count(), 4u);
  }
  EXPECT_EQ(CEvRef::Count(), 1u);
  EXPECT_TRUE(CEvRef::IsRegistered(&other));
}

TEST_F(EventRefsTest, RecordCopiesRegisterTheirOwnPointer) {
  CEv event{};
  auto source = std::make_unique<CEvRefRecord>(1, 2, 3, 4, &event);
  std::list<CEvRefRecord> nodes;
  nodes.push_back(*source);  // a node built by copying
  const CEvRefRecord& copy = nodes.back();
  EXPECT_TRUE(CEvRef::IsRegistered(&copy.event));
  EXPECT_EQ(copy.words, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(copy.event, &event);
  source.reset();
  EXPECT_TRUE(CEvRef::IsRegistered(&copy.event)) << "destroying the source leaves the copy";
  EXPECT_EQ(CEvRef::Count(), 1u);
  CEvRefRecord::Copy(nullptr, copy);  // does nothing
  EXPECT_EQ(CEvRef::Count(), 1u);
}

TEST_F(EventRefsTest, ClockSlot) {
  CEvClockRef slot;
  slot.Init();
  EXPECT_EQ(slot.clock, kEndClock);
  EXPECT_EQ(slot.event, nullptr);
  slot.Reset(false);  // a null pointer unregisters nothing
  EXPECT_EQ(CEvRef::Count(), 0u);
  CEv event{};
  slot.Set(MakeClock(960, 0), 7, &event);
  EXPECT_TRUE(CEvRef::IsRegistered(&slot.event));
  slot.Reset(false);
  EXPECT_FALSE(CEvRef::IsRegistered(&slot.event));
  EXPECT_EQ(slot.value, 0);
}

TEST_F(EventRefsTest, RegisteredPointersFollowInsertionsAndRemovals) {
  MakeSequence(4);
  ASSERT_NE(
      AppendEvents(song(), 4,
                   {ShortEvent(100, 0xB0, 1), ShortEvent(200, 0xB0, 2), ShortEvent(300, 0xB0, 3)}),
      nullptr);
  CEv* first = GetSeqEvents(song().GetSeq(4));
  CEv* below = first;
  CEv* at = first + 1;
  CEv* above = first + 2;
  CEvRef r1(&below);
  CEvRef r2(&at);
  CEvRef r3(&above);
  ASSERT_EQ(SongMemInsert(at->bytes, 32), 0);
  EXPECT_EQ(below, first);
  EXPECT_EQ(at, first + 3) << "an event at the insertion address moves with it";
  EXPECT_EQ(at->GetData1(), 2);
  EXPECT_EQ(above->GetData1(), 3);
  ASSERT_EQ(SongMemRemove((first + 1)->bytes, 32), 0);
  EXPECT_EQ(at, first + 1);
  EXPECT_EQ(at->GetData1(), 2);
  EXPECT_EQ(above->GetData1(), 3);
  EXPECT_EQ(below->GetData1(), 1);
}

}  // namespace
}  // namespace pdx::testing
