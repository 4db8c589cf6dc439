// The shared record helpers (event lengths, tempo events, pair codecs,
// beats, marks) and the small utility calls (object data blocks,
// FormatInt64).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "host_fixture.h"
#include "hostapi/inline_helpers.h"
#include "hostapi/utility_calls.h"
#include "song/tempo.h"

namespace pdx {
namespace {

class HelpersAndUtilities : public testing::HostFixture {};

TEST_F(HelpersAndUtilities, EventLengthsAreKeptInRange) {
  struct Case {
    std::int64_t given, stored;
  };
  for (const Case& c : {Case{0, MakeClock(1, 0)}, Case{MakeClock(-5, 0), MakeClock(1, 0)},
                        Case{MakeClock(0, 0xFFFF0000u), MakeClock(1, 0)},
                        Case{MakeClock(0x3FFFF0FF, 0x10000), kLongestEventLength},
                        Case{MakeClock(0x3FFFF0FF, 0), kLongestEventLength},
                        Case{MakeClock(480, 0x80000000u), MakeClock(480, 0x80000000u)}}) {
    CEv ev[2]{};
    ev[1].bytes[14] = 0xAB;
    SetEventLength(ev, c.given);
    EXPECT_EQ(ev[1].ReadPartLength(), c.stored) << std::hex << c.given;
    EXPECT_EQ(ev[1].bytes[14], 0xAB);
  }
}

TEST_F(HelpersAndUtilities, TempoEventsAreClamped) {
  struct Case {
    std::int32_t given, stored;
  };
  for (const Case& c : {Case{49999, 50000}, Case{50000, 50000}, Case{9900000, 9900000},
                        Case{9900001, 9900000}}) {
    CEv ev[2]{};
    MakeTempoEvent(ev, 0, kSongStartClock, 0, c.given, 0);
    EXPECT_EQ(TempoEventTempo(ev), c.stored) << c.given;
  }
}

TEST_F(HelpersAndUtilities, PairCodecsBeatsAndDenominators) {
  std::uint8_t r[16] = {};
  Store14BitPair(r, 300);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[3], 44);
  EXPECT_EQ(Get14BitPair(r), 300);
  Store14BitPair(r, 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[3], 128);
  EXPECT_EQ(Get14BitPair(r), 128);
  EXPECT_FALSE(IsAllOnesPair(r));
  std::memset(r + 8, 0xFF, 8);
  EXPECT_TRUE(IsAllOnesPair(r));

  CEv ev{};
  ev.bytes[12] = 0xFA;  // low three bits 2
  EXPECT_EQ(GetSignatureDenominator(&ev), 4);
  EXPECT_EQ(TicksPerBeat(4), MakeClock(960, 0));
  EXPECT_EQ(TicksPerBeat(3), MakeClock(1280, 0));
  EXPECT_EQ(TicksPerBeat(7), static_cast<std::int64_t>((std::uint64_t{3840} << 32) / 7));

  std::uint8_t header[8] = {0x13, 0x47, 0xC0, 0xAB, 0x12, 0x34, 0, 0};
  EXPECT_EQ(ReadSwappedHeaderWord(header), 0x3412);
  header[0] = 0xAB;
  EXPECT_EQ(ReadSwappedHeaderWord(header), 0x1234);
}

TEST_F(HelpersAndUtilities, FormatInt64GivesAFreshString) {
  const std::string a = FormatInt64(-1);
  const std::string b = FormatInt64(std::int64_t{1} << 40);
  EXPECT_EQ(a, "-1");  // not overwritten by the next call
  EXPECT_EQ(b, "1099511627776");
  EXPECT_EQ(GetValueRangeLow(), 20.0);
  EXPECT_EQ(GetValueRangeHigh(), 55.0);
}

TEST_F(HelpersAndUtilities, ObjectDataBlocks) {
  VRDOCUMENT* h = NewSongHandle();
  { CSongContextGuard guard(h); }
  Env();
  CSong* song = h->engineDocument->songMemory->get();
  std::uint8_t* slot = CreateEnvObject(27, -1, -1, -1);
  ASSERT_NE(slot, nullptr);
  const auto ref =
      static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(kEnvObjectTable));
  EXPECT_EQ(GetObjectDataLength(h, ref), 0);
  EXPECT_EQ(GetObjectDataPointer(h, ref), nullptr);
  foundation::Dictionary d;
  d["name"] = "Pad";
  const foundation::Value list(d);
  EXPECT_EQ(SetObjectPropertyList(h, ref, &list), 0);
  const std::int32_t length = GetObjectDataLength(h, ref);
  EXPECT_GT(length, 0);
  EXPECT_EQ(SetObjectPropertyList(h, ref, nullptr), -1);
  EXPECT_EQ(GetObjectDataLength(h, ref), length);  // left as it was
  foundation::Value back;
  ASSERT_TRUE(CopyObjectPropertyList(h, ref, &back));
  EXPECT_EQ(back, list);
  EXPECT_EQ(SetObjectData(h, 4000, "x", 1), 0);
  const std::uint8_t junk[3] = {0xFF, 0x00, 0x7B};
  EXPECT_EQ(SetObjectData(h, ref, junk, 3), 1);
  EXPECT_EQ(GetObjectDataLength(h, ref), 3);
  EXPECT_EQ(GetObjectDataPointer(h, ref)[2], 0x7B);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

TEST(EventHelpers, SlotRecordsOfTwoExtensionParts) {
  CEv e[3]{};
  EventInitSlotRecord(e);
  for (std::int32_t n = 0; n < kEventSlotCount; ++n) {
    EXPECT_EQ(EventGetSlotValue(e, n), -1) << n;
    EXPECT_EQ(EventGetSlotOption(e, n), 2) << n;
  }
  EXPECT_EQ(e[1].bytes[1], 0xFF);
  EventSetSlotValue(e, 3, 255);
  EXPECT_EQ(EventGetSlotValue(e, 3), -1);
  EventSetSlotValue(e, 8, -5);
  EXPECT_EQ(EventGetSlotValue(e, 8), 127);
  EXPECT_EQ(e[2].bytes[1], 127);  // slot 8: second following part, byte 1
  EventSetSlotValue(e, 40, 9);    // above 17: slot 17
  EXPECT_EQ(EventGetSlotValue(e, 17), 9);
  EventSetSlotOption(e, 5, 9);
  EXPECT_EQ(EventGetSlotOption(e, 5), 4);
  EXPECT_EQ(EventGetSlotOption(e, 4), 2);  // its neighbour in the same byte
  EventSetSlotOption(e, 9, -3);
  EXPECT_EQ(EventGetSlotOption(e, 9), 0);
}

TEST(EventHelpers, PredicatesAndParts) {
  CEv e[2]{};
  e[0].Init(1);
  e[0].SetStatus(0x90);
  e[0].bytes[12] = 0;
  EXPECT_TRUE(EventIsNoteOff(e));
  e[0].bytes[12] = 64;
  EXPECT_FALSE(EventIsNoteOff(e));
  e[0].SetStatus(0x32);
  EXPECT_TRUE(EventIsStatus32(e));
  EventSetChannel(e, 0x1F);
  EXPECT_EQ(e[0].GetStatus(), 0x3F);
  EventSetExtTopBits(e, 5);
  EXPECT_EQ(e[1].bytes[1] >> 5, 5);
  EventSetExtByte2(e, -3);
  EXPECT_EQ(EventGetExtByte2(e), -3);
  EventSetInterEv(e, true);
  EXPECT_EQ(base::LoadBE32(e[0].bytes + 8) & 0x40000000u, 0x40000000u);
  EventSetInterEv(e, false);
  EXPECT_EQ(base::LoadBE32(e[0].bytes + 8) & 0x40000000u, 0u);
  EventSetNibble(e, 13, 1, 0xA);
  EXPECT_EQ(e[0].bytes[13] >> 4, 0xA);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

TEST(SmallUtilities, ControllerMessagesAndRecordWords) {
  CEv e{};
  e.Init(1);
  e.SetStatus(0x93);
  EXPECT_EQ(SetControllerMessage(&e, 7), 1);
  EXPECT_EQ(e.GetStatus(), 0xB3);
  EXPECT_EQ(e.bytes[11], 7);
  EXPECT_EQ(SetControllerMessage(&e, 0), 0);  // the value menu's own kinds
  EXPECT_EQ(e.bytes[11], 7);
  std::uint8_t record[40] = {};
  record[36] = 0x01;
  record[39] = 0x02;
  EXPECT_EQ(GetRecordWord9(record), 0x01000002);
  EXPECT_EQ(GetRecordWord9(nullptr), 0);
  EXPECT_EQ(HasForeignTopFolder(nullptr), 0);
}

}  // namespace
}  // namespace pdx
