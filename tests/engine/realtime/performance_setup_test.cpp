// Set-up of the performance object: the stored records, the clamping and
// conversions of the set-up calls, and the hand-over of a complete set-up
// to the routing.
#include <gtest/gtest.h>

#include "base/endian.h"
#include "engine/realtime/performance_fixture.h"
#include "realtime/performance_internal.h"

namespace pdx::testing {
namespace {

using base::LoadBES16;
using base::LoadBES32;
using PerformanceSetupTest = PerformanceFixture;
namespace pp = perf_part;
namespace pm = perf_mapping;

TEST_F(PerformanceSetupTest, SetPartStoresTheStoredLayout) {
  PerformanceObjectReset(perf, 0);
  PerformanceObjectSetPart(perf, 3, 999, /*reference*/ 0x01020304, dest[2], /*depth*/ 1,
                           /*port*/ 5, /*channel*/ 7, /*filter*/ 0x21, /*low*/ 36, /*high*/ 59,
                           /*smart*/ 2, 5, /*velocity*/ 10, 120, /*velocity smart*/ 3, 4,
                           /*transposition*/ -12, /*offset*/ 9, /*scaling*/ 70);
  const std::uint8_t* p = PartBytes(3);
  EXPECT_EQ(LoadBES32(p + pp::kDestination), dest[2]);
  EXPECT_EQ(LoadBES32(p + pp::kInputPort), 5);
  EXPECT_EQ(LoadBES32(p + pp::kInputChannel), 7);
  EXPECT_EQ(LoadBES32(p + pp::kInputFilter), 0x21);
  EXPECT_EQ(p[pp::kDepth], 1);
  EXPECT_EQ(p[pp::kLowNote], 36);
  EXPECT_EQ(p[pp::kHighNote], 59);
  EXPECT_EQ(p[pp::kEffectiveLowNote], 36);
  EXPECT_EQ(p[pp::kEffectiveHighNote], 59);
  EXPECT_EQ(p[pp::kLowNoteSmart], 2);
  EXPECT_EQ(p[pp::kHighNoteSmart], 5);
  EXPECT_EQ(p[pp::kLowVelocity], 10);
  EXPECT_EQ(p[pp::kHighVelocity], 120);
  EXPECT_EQ(p[pp::kLowVelocitySmart], 3);
  EXPECT_EQ(p[pp::kHighVelocitySmart], 4);
  EXPECT_EQ(static_cast<std::int8_t>(p[pp::kTransposition]), -12);
  EXPECT_EQ(p[pp::kVelocityOffset], 9);
  EXPECT_EQ(p[pp::kVelocityScaling], 6);  // the host's value less 64
  EXPECT_EQ(LoadBES32(p + pp::kReference), 0x01020304);
  EXPECT_EQ(Obj(perf)->U8(perf_offset::kPartsChanged), 1);
  EXPECT_EQ(LoadBES32(PartBytes(kPerformancePartCount) + pp::kDestination), 0);
}

TEST_F(PerformanceSetupTest, SetMappingStoresConvertedFields) {
  struct Case {
    const char* name;
    MappingSpec in;
    std::int16_t input_status, output_status, output_part, output_index;
    std::int32_t current, maximum;
    std::uint8_t table_mode;
  };
  const Case cases[] = {
      {"note-off family stored as note-on",
       {.input_status = 0x85, .output_status = 0x83},
       0x90,
       0x90,
       -1,
       1,
       0,
       0x7F000000,
       0},
      {"current value only with 0x100",
       {.flags = 0x100, .current = 0x11000000},
       0xB0,
       0xB0,
       -1,
       1,
       0x11000000,
       0x7F000000,
       0},
      {"current value ignored without it",
       {.flags = 0, .current = 0x11000000},
       0xB0,
       0xB0,
       -1,
       1,
       0,
       0x7F000000,
       0},
      {"negative maximum is full scale", {.maximum = -5}, 0xB0, 0xB0, -1, 1, 0, 0x7F000000, 0},
      {"value-table mode from bits 5-7", {.flags = 0x60}, 0xB0, 0xB0, -1, 1, 0, 0x7F000000, 3},
      {"pass-through mirrors its input",
       {.output_part = 4,
        .input_status = 0xB1,
        .input_data = 64,
        .output_status = 0,
        .output_index = 9,
        .flags = 2},
       0xB0,
       0xB0,
       -2,
       64,
       0,
       0x7F000000,
       0},
      {"pass-through keeps a given output",
       {.input_data = 64, .output_status = 0xE0, .output_index = 9, .flags = 2},
       0xB0,
       0xE0,
       -2,
       9,
       0,
       0x7F000000,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PerformanceObjectReset(perf, 0);
    Mapping(7, c.in);
    const std::uint8_t* m = MappingBytes(7);
    EXPECT_EQ(LoadBES16(m + pm::kInputStatus), c.input_status);
    EXPECT_EQ(LoadBES16(m + pm::kOutputStatus), c.output_status);
    EXPECT_EQ(LoadBES16(m + pm::kOutputPart), c.output_part);
    EXPECT_EQ(LoadBES16(m + pm::kOutputIndex), c.output_index);
    EXPECT_EQ(LoadBES32(m + pm::kCurrentValue), c.current);
    EXPECT_EQ(LoadBES32(m + pm::kMaximum), c.maximum);
    EXPECT_EQ(LoadBES32(m + pm::kFullScale), 0x7F000000);
    EXPECT_EQ(m[pm::kValueTableMode], c.table_mode);
    EXPECT_EQ(LoadBES16(MappingBytes(kPerformanceMappingCount) + pm::kInputStatus), -1);
  }
}

TEST_F(PerformanceSetupTest, PartAndMappingNumbersAreClamped) {
  const std::pair<int, int> parts[] = {{40, 31}, {-3, 0}, {31, 31}};
  for (auto [given, stored] : parts) {
    PerformanceObjectReset(perf, 0);
    PartSpec p;
    p.destination = dest[1];
    Part(given, p);
    EXPECT_EQ(LoadBES32(PartBytes(stored) + pp::kDestination), dest[1]) << given;
  }
  const std::pair<int, int> maps[] = {{120, 99}, {-1, 0}};
  for (auto [given, stored] : maps) {
    PerformanceObjectReset(perf, 0);
    Mapping(given, MappingSpec{.input_data = 21});
    EXPECT_EQ(LoadBES16(MappingBytes(stored) + pm::kInputData), 21) << given;
  }
}

TEST_F(PerformanceSetupTest, ResetClearsPartsAndMappingsButKeepsRangesAndDepth) {
  PartSpec p;
  p.depth = 1;
  p.low = 40;
  p.high = 50;
  p.transposition = 5;
  p.port = 3;
  Patch({p}, {MappingSpec{}});
  PerformanceObjectReset(perf, 1);
  const std::uint8_t* b = PartBytes(0);
  EXPECT_EQ(LoadBES32(b + pp::kDestination), 0);
  EXPECT_EQ(LoadBES32(b + pp::kInputPort), 0);
  EXPECT_EQ(b[pp::kTransposition], 0);
  EXPECT_EQ(LoadBES16(b + pp::kExpressionInput), 11);
  EXPECT_EQ(LoadBES16(b + pp::kExpressionOutput), 11);
  for (int n : {0, 64, 127}) EXPECT_EQ(b[pp::kExpressionTable + n], n);
  EXPECT_EQ(b[pp::kDepth], 1);
  EXPECT_EQ(b[pp::kLowNote], 40);
  EXPECT_EQ(b[pp::kHighNote], 50);
  EXPECT_EQ(LoadBES16(MappingBytes(0) + pm::kInputStatus), -1);
  EXPECT_EQ(Obj(perf)->U8(perf_offset::kResetFlag), 1);
  EXPECT_TRUE(PerformanceSequencerRefreshRequested());
  EXPECT_FALSE(PerformanceSequencerRefreshRequested());
  PerformanceObjectActivate(perf);
  EXPECT_EQ(Obj(perf)->U8(perf_offset::kResetFlag), 0);
}

TEST_F(PerformanceSetupTest, PartListEndsAtTheFirstPartWithoutDestination) {
  PerformanceObjectReset(perf, 0);
  PartSpec p;
  p.destination = dest[1];
  Part(1, p);
  PerformanceObjectActivate(perf);
  NoteOn(60);
  EXPECT_TRUE(TakeDeliveries().empty());
}

TEST_F(PerformanceSetupTest, NegativeDestinationIsTheObjectsOwnOutput) {
  Connect(perf, 2, dest[3]);
  PerformanceObjectReset(perf, 0);
  PartSpec p;
  p.destination = -1;
  Part(2, p);
  EXPECT_EQ(LoadBES32(PartBytes(2) + pp::kDestination), dest[3]);
  Part(9, p);  // beyond the object's cables
  EXPECT_EQ(LoadBES32(PartBytes(9) + pp::kDestination), 0);
}

TEST_F(PerformanceSetupTest, CallsOnOtherObjectsDoNothing) {
  PerformanceObjectReset(dest[0], 1);
  PartSpec p;
  p.destination = dest[1];
  PerformanceObjectSetPart(dest[0], 0, 0, 0, dest[1], 0, 0, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 0,
                           64);
  PerformanceObjectSetPart(4000, 0, 0, 0, dest[1], 0, 0, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 0,
                           64);
  PerformanceObjectActivate(dest[0]);
  EXPECT_EQ(Obj(dest[0])->Type(), kRecordingType);
  EXPECT_EQ(PerformanceObjectInquireSmartSplits(dest[0], nullptr), 0);
}

TEST_F(PerformanceSetupTest, SmartSplitInquiryReportsOnlyChanges) {
  PartSpec a, b;
  a.low = 36;
  a.high = 59;
  b.low = 60;
  b.high = 84;
  Patch({a, b});
  std::array<std::uint8_t, 64> out{};
  ASSERT_EQ(PerformanceObjectInquireSmartSplits(perf, out.data()), 1);
  EXPECT_EQ(out[0], 36);
  EXPECT_EQ(out[1], 59);
  EXPECT_EQ(out[2], 60);
  EXPECT_EQ(out[3], 84);
  EXPECT_EQ(out[4], 0);  // nothing written past the last part
  EXPECT_EQ(PerformanceObjectInquireSmartSplits(perf, out.data()), 0);
  NoteOn(40);
  EXPECT_EQ(PerformanceObjectInquireSmartSplits(perf, out.data()), 1);
}

TEST_F(PerformanceSetupTest, SetUpIsBuiltAsideUntilActivated) {
  Patch({PartSpec{}});
  PerformanceObjectReset(perf, 0);
  PartSpec p;
  p.destination = dest[1];
  Part(0, p);
  NoteOn(60);  // the previous set-up still plays
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0x90, 60, 100}}));
  PerformanceObjectActivate(perf);
  NoteOn(62);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[1], 0x90, 62, 100}}));
}

TEST_F(PerformanceSetupTest, CallOutsideABracketIsPublishedAtOnceAndKeepsRoutingState) {
  // A toggle whose state the routing changed survives a later part change.
  Patch({PartSpec{}}, {MappingSpec{.output_part = -1, .input_data = 20, .mode = 2}});
  Controller(20, 127);
  ASSERT_EQ(PerformanceSetupOf()->mappings[0].Current(), 0x7F000000);
  PartSpec p;
  p.destination = dest[2];
  Part(1, p);
  EXPECT_EQ(PerformanceSetupOf()->mappings[0].Current(), 0x7F000000);
  PartSpec open;
  open.low = 70;  // only part 1 takes note 60
  open.destination = dest[0];
  Part(0, open);
  NoteOn(60);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[2], 0x90, 60, 100}}));
}

TEST_F(PerformanceSetupTest, ReplacedSetUpsAreFreedOnlyWithoutRoutingInProgress) {
  Patch({PartSpec{}});
  Patch({PartSpec{}});
  PerformanceEngineState& s = PerformanceState();
  ASSERT_FALSE(s.Retired.empty());
  {
    PerformanceReadSection reading(s);
    PerformanceObjectIdle();
    EXPECT_FALSE(s.Retired.empty());
  }
  PerformanceObjectIdle();
  EXPECT_TRUE(s.Retired.empty());
}

TEST_F(PerformanceSetupTest, StoredObjectOfASongRoutesOnceTheSongIsPrepared) {
  Patch({PartSpec{}});
  // A fresh performance state (made in place, as a start makes it) stands
  // for a song loaded with its objects.
  Engine().Performance = std::make_shared<PerformanceEngineState>();
  InstallPerformanceObjectHandler();
  NoteOn(60);
  EXPECT_TRUE(TakeDeliveries().empty());
  PrepareSongMappingValues(song_.get());
  NoteOn(60);
  EXPECT_EQ(TakeDeliveries().size(), 1u);
}

TEST_F(PerformanceSetupTest, QueuedScreenControlEventsRouteOnTheSequencerPass) {
  Patch({PartSpec{}});
  Event e = Ev(0xB3, 74, 33);
  EXPECT_TRUE(PerformanceObjectQueueEvent(perf, e.get(), 1));
  EXPECT_TRUE(TakeDeliveries().empty());
  PerformanceRunQueuedEvents();
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0xB3, 74, 33}}));
  EXPECT_FALSE(PerformanceObjectQueueEvent(dest[0], e.get(), 1));
  for (std::uint32_t i = 0; i < kQueuedEventCapacity; ++i)
    ASSERT_TRUE(PerformanceObjectQueueEvent(perf, e.get(), 1));
  EXPECT_FALSE(PerformanceObjectQueueEvent(perf, e.get(), 1));
  PerformanceRunQueuedEvents();
  EXPECT_EQ(TakeDeliveries().size(), kQueuedEventCapacity);
}

}  // namespace
}  // namespace pdx::testing
