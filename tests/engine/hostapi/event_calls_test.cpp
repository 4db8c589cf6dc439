// Single events through references: fields, the value's top byte, ends
// and the 240-tick floor of lengths that would turn negative.
#include <gtest/gtest.h>

#include "hostapi/event_calls.h"
#include "song/clock.h"

namespace pdx {
namespace {

struct Note {
  CEv parts[3]{};
  HostEventRef plain, range;
  Note() {
    parts[0].Init(1);
    parts[0].SetPosition(MakeClock(40000, 0));
    parts[0].SetStatus(0x93);
    parts[0].bytes[11] = 60;
    parts[0].SetMB2(0xF0u << 24);
    parts[1].InitExtPart(136);
    parts[1].StoreLengthField(MakeClock(480, 0));
    parts[2].InitEndMarker();
    plain.words[0] = reinterpret_cast<std::uintptr_t>(parts);
    range.words[2] = reinterpret_cast<std::uintptr_t>(parts);
  }
};

TEST(EventCalls, FieldsOfTheEvent) {
  Note n;
  EXPECT_EQ(EventGetStatus(&n.range), 0x93);
  EXPECT_EQ(EventGetStatusKind(&n.range), 0x90);
  EXPECT_EQ(EventGetChannel(&n.range), 3);
  EXPECT_EQ(EventGetDataByte1(&n.range), 60);
  EXPECT_EQ(EventGetDataByte2(&n.range), 0xF0);
  EXPECT_EQ(EventGetDataByte2Signed(&n.range), -16);
  EXPECT_EQ(EventGetEnd(&n.range), MakeClock(40480, 0));
  EventSetBytes(&n.range, 0x80, 61, 64);
  std::uint8_t s = 0, d1 = 0, d2 = 0;
  EXPECT_EQ(EventGetBytes(&n.range, &s, &d1, &d2), 64);
  EXPECT_EQ(s, 0x80);
  EXPECT_EQ(d1, 61);
  EXPECT_EQ(EventMatchesKey(n.parts, 0x80, 61, 64), 1);
  EXPECT_EQ(EventMatchesKey(n.parts, 0x80, 62, 64), 0);
  EXPECT_EQ(EventGetStatus(nullptr), 0);
}

TEST(EventCalls, EndsBeforeTheStartGive240Ticks) {
  Note n;
  EventSetEnd(&n.plain, MakeClock(41000, 0), 0);
  EXPECT_EQ(EventRefGetLength(&n.plain), MakeClock(1000, 0));
  EventSetEnd(&n.plain, MakeClock(39000, 0), 0);
  EXPECT_EQ(EventRefGetLength(&n.plain), MakeClock(240, 0));
  EventSetStartAndEnd(&n.plain, MakeClock(50000, 0), MakeClock(-5, 0), 0);
  EXPECT_EQ(EventRefGetPosition(&n.plain), MakeClock(50000, 0));
  EXPECT_EQ(EventRefGetLength(&n.plain), MakeClock(240, 0));
  EventSetEnd(&n.plain, MakeClock(51000, 0), 0);
  EventMoveKeepEnd(&n.plain, MakeClock(50500, 0), 0);
  EXPECT_EQ(EventRefGetLength(&n.plain), MakeClock(500, 0));
  EventMoveKeepEnd(&n.plain, MakeClock(52000, 0), 0);
  EXPECT_EQ(EventRefGetLength(&n.plain), MakeClock(240, 0));
  EventMoveBy(&n.plain, MakeClock(-2000, 0), 0);
  EXPECT_EQ(EventRefGetPosition(&n.plain), MakeClock(50000, 0));
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

TEST(TakeFolders, KindsAndTakes) {
  CSeq folder{};
  folder.SetKindFlags(CSeq::kKindFolder | CSeq::kKindMidiTakeFolder);
  folder.SetTrackBytes(3 * CSeq::kTrackEntrySize);
  EXPECT_EQ(TakeFolderIsFirstKind(&folder), 1);
  EXPECT_EQ(TakeFolderKind(&folder), 1);
  EXPECT_EQ(TakeFolderCountTakes(&folder), 3);
  folder.SetKindFlags(CSeq::kKindFolder | CSeq::kKindAudioTakeFolder);
  EXPECT_EQ(TakeFolderKind(&folder), 2);
  folder.SetKindFlags(CSeq::kKindMidiTakeFolder);  // not a folder
  EXPECT_EQ(TakeFolderKind(&folder), -1);
  EXPECT_EQ(TakeFolderKind(nullptr), -1);
  EXPECT_EQ(TakeFolderCountTakes(nullptr), -1);
  EXPECT_EQ(RegionIsTakeFolder(nullptr), 0);
  EXPECT_EQ(RegionGetLength(nullptr), 0);
}

}  // namespace
}  // namespace pdx
