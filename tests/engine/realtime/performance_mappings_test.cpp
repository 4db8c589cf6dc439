// Controller mappings: matching, change modes, scaling, output events and
// the controller memory.
#include <gtest/gtest.h>

#include "base/endian.h"
#include "engine/realtime/performance_fixture.h"
#include "realtime/performance_internal.h"

namespace pdx::testing {
namespace {

constexpr std::int32_t V(std::int32_t seven_bit) {
  return seven_bit << 24;
}

TEST(PerformanceMappingScale, RangesAndDirection) {
  struct Case {
    std::int32_t lo, hi, x, out;
  };
  const Case cases[] = {
      {0x20000000, 0x60000000, V(0), 0x20000000},
      {0x20000000, 0x60000000, V(127), 0x60000000},
      {0x20000000, 0x60000000, V(64), 0x40000000},
      {0x60000000, 0x20000000, V(0), 0x60000000},  // swapped: the direction inverts
      {0x60000000, 0x20000000, V(127), 0x20000000},
      {0, 0x7F000000, V(117), V(117)},  // the full range passes values through
      {0, 0x7F000000, V(1), V(1)},
      {V(10), V(10), V(90), V(10)},           // no span: the minimum
      {V(10), V(10) + 0x100, V(127), V(10)},  // less than one step: no division by zero
      {V(10), V(10) + 0x100, V(0), V(10)},
      {V(11), V(10), V(127), V(10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleMappingRange(c.x, c.lo, c.hi), c.out)
        << std::hex << c.lo << " " << c.hi << " " << c.x;
  }
}

TEST(PerformanceMappingScale, EventValues) {
  CEv e{};
  e.bytes[7] = 0xE0;
  SetEventScaledValue(&e, 0x2000 << 17);  // the bend centre
  EXPECT_EQ(e.bytes[11], 0);
  EXPECT_EQ(e.bytes[12], 64);
  EXPECT_EQ(GetEventScaledValue(&e), 0x2000 << 17);
  e.bytes[7] = 0xB0;
  SetEventScaledValue(&e, V(99));
  EXPECT_EQ(e.bytes[12], 99);
  EXPECT_EQ(GetEventScaledValue(&e), V(99));
}

class PerformanceMappingTest : public PerformanceFixture {
 protected:
  // A report-only mapping on controller 20 in a change mode; the outputs
  // are read from the mapping reports.
  void ReportMapping(std::int32_t mode, std::int32_t flags = 0, std::int32_t current = 0,
                     std::int32_t output_status = 0xB0) {
    Patch({PartSpec{}}, {MappingSpec{.output_part = -1,
                                     .input_data = 20,
                                     .output_status = output_status,
                                     .output_slot = 3,
                                     .output_index = 5,
                                     .mode = mode,
                                     .flags = flags | 0x100,
                                     .current = current}});
    mapping_reports.clear();
  }
  // The value byte of each report.
  std::vector<int> Outputs() {
    std::vector<int> out;
    for (const MappingReport& r : mapping_reports) out.push_back(r.data2);
    mapping_reports.clear();
    return out;
  }
};

TEST_F(PerformanceMappingTest, ChangeModes) {
  struct Case {
    const char* name;
    std::int32_t mode, flags, output_status;
    std::vector<int> outputs;  // for a press of 100, a release, a press, a release
  };
  const Case cases[] = {
      {"0 scales", 0, 0, 0xB0, {100, 0, 100, 0}},
      {"5 scales", 5, 0, 0xB0, {100, 0, 100, 0}},
      {"1 follows the button", 1, 0, 0xB0, {127, 0, 127, 0}},
      {"2 toggles on press and release", 2, 0, 0xB0, {127, 0, 127, 0}},
      {"3 toggles on the press", 3, 0, 0xB0, {127, 0}},
      {"3 with releases", 3, 0x04, 0xB0, {127, 0, 127, 0}},
      {"3 scaling presses", 3, 0x10, 0xB0, {100, 100}},
      {"4 follows the button", 4, 0, 0xB0, {127, 0, 127, 0}},
      {"4 with releases, scaling", 4, 0x14, 0xB0, {127, 0, 127, 0}},
      {"4 onto a note scales", 4, 0, 0x90, {100, 0, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportMapping(c.mode, c.flags, 0, c.output_status);
    for (int v : {100, 0, 100, 0}) Controller(20, v);
    EXPECT_EQ(Outputs(), c.outputs);
  }
  // Mode 2 counts every event: a button that sends 64 each time toggles.
  ReportMapping(2);
  for (int v : {64, 64, 64}) Controller(20, v);
  EXPECT_EQ(Outputs(), (std::vector<int>{127, 0, 127}));
}

TEST_F(PerformanceMappingTest, ScreenControlEventsToggleOrScale) {
  struct Case {
    std::int32_t mode, flags;
    std::vector<int> outputs;
  };
  const Case cases[] = {
      {1, 0, {127, 0}}, {3, 0, {127, 0}}, {3, 0x10, {100, 100}}, {6, 0, {100, 100}}};
  for (const Case& c : cases) {
    Patch({PartSpec{}}, {MappingSpec{.output_part = -1,
                                     .input_status = 0x50,
                                     .input_data = 20,
                                     .mode = c.mode,
                                     .flags = c.flags}});
    mapping_reports.clear();
    for (int k = 0; k < 2; ++k) {
      Event e = Ev(0x51, 20, 100);
      Send(e);
    }
    EXPECT_EQ(Outputs(), c.outputs) << c.mode;
  }
}

TEST_F(PerformanceMappingTest, RelativeModes) {
  struct Case {
    std::int32_t mode, start, sent, position;
  };
  const Case cases[] = {
      {6, 120, 10, 127},                      // two's complement: +10 stops at the top
      {6, 120, 125, 117},                     // -3
      {6, 2, 120, 0},                         // -8 stops at the bottom
      {7, 50, 69, 55},                        // offset 64: +5
      {7, 50, 60, 46},    {8, 50, 0x43, 47},  // sign and magnitude: -3
      {8, 50, 0x03, 53},
  };
  for (const Case& c : cases) {
    ReportMapping(c.mode, 0, V(c.start));
    Controller(20, c.sent);
    EXPECT_EQ(Outputs(), std::vector<int>{c.position}) << c.mode << " " << c.sent;
    EXPECT_EQ(PerformanceSetupOf()->mappings[0].Current(), V(c.position));
  }
}

TEST_F(PerformanceMappingTest, ScaledIntoThePluginParameterOfAPart) {
  Patch({PartSpec{}}, {MappingSpec{.reference = 5,
                                   .second_reference = 6,
                                   .output_part = 0,
                                   .input_data = 1,
                                   .output_status = 0xB0,  // becomes the parameter family
                                   .output_slot = 2,
                                   .output_index = 33,
                                   .minimum = 0x20000000,
                                   .maximum = 0x60000000}});
  Controller(1, 127);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0x52, 33, 0x60}}));
  EXPECT_EQ(PerformanceSetupOf()->mappings[0].OutputStatus(), 0x50);
  ASSERT_EQ(mapping_reports.size(), 1u);
  EXPECT_EQ(mapping_reports[0].gindex, dest[0]);
  EXPECT_EQ(mapping_reports[0].part, 0);
  EXPECT_EQ(mapping_reports[0].refcon, (std::int64_t{5} << 32) | 6);
}

TEST_F(PerformanceMappingTest, MidiOutputsOfAMapping) {
  std::array<std::uint8_t, 128> table{};
  table[100] = 7;
  // Slot 0: channel 1, through the part's expression table; slot below 0:
  // channel 16, nothing sent.
  Patch({PartSpec{}},
        {MappingSpec{.output_part = 0, .input_data = 2, .output_index = 11},
         MappingSpec{.output_part = 0, .input_data = 3, .output_slot = -1, .output_index = 12}});
  PerformanceObjectSetExpression(perf, 0, 11, 4, table.data());
  Controller(2, 100, 5);
  Controller(3, 100, 5);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0xB0, 4, 7}}));
  ASSERT_EQ(mapping_reports.size(), 2u);
  EXPECT_EQ(mapping_reports[1].status, 0xBF);
  EXPECT_EQ(mapping_reports[1].part, 12);  // the output index when the slot is negative
}

TEST_F(PerformanceMappingTest, EveryMatchingMappingSeesTheIncomingEvent) {
  Patch({PartSpec{}, PartSpec{}},
        {MappingSpec{.output_part = 0, .input_data = 1, .output_index = 7, .maximum = V(64)},
         MappingSpec{.output_part = 1, .input_data = 1, .output_index = 10}});
  Controller(1, 127);
  EXPECT_EQ(TakeDeliveries(),
            (std::vector<Delivery>{{dest[0], 0xB0, 7, 64}, {dest[1], 0xB0, 10, 127}}));
}

TEST_F(PerformanceMappingTest, MatchingRules) {
  Patch({PartSpec{}},
        {MappingSpec{
            .output_part = -1, .port = 2, .channel = 3, .input_status = 0xB0, .input_data = 20}});
  struct Case {
    Event event;
    std::int32_t port;
    bool matched;
  };
  const Case cases[] = {
      {Ev(0xB2, 20, 1), 2, true},  {Ev(0xB2, 21, 1), 2, false},  // data byte
      {Ev(0xB1, 20, 1), 2, false},                               // channel
      {Ev(0xB2, 20, 1), 1, false},                               // port
      {Ev(0xA2, 20, 1), 2, false},                               // status family
  };
  for (const Case& c : cases) {
    mapping_reports.clear();
    TakeDeliveries();
    Send(c.event, c.port);
    // A mapping's report carries its references (0 here); the routing to
    // the parts without a mapping reports all bits set.
    const bool mapped = std::any_of(mapping_reports.begin(), mapping_reports.end(),
                                    [](const MappingReport& r) { return r.refcon == 0; });
    EXPECT_EQ(mapped, c.matched) << std::hex << int(c.event.parts[0].bytes[7]);
  }
  // A note-on mapping also takes note-offs; pitch bend, program change and
  // pressure match whatever their first byte.
  Patch({PartSpec{}}, {MappingSpec{.input_status = 0x90, .input_data = 60},
                       MappingSpec{.input_status = 0xE0, .input_data = 99}});
  PerformanceSetup& setup = *PerformanceSetupOf();
  Event off = Ev(0x80, 60, 0);
  EXPECT_TRUE(PerformanceObjectMatchMappings(setup, Obj(perf), off.get(), 0));
  Event bend = Ev(0xE0, 3, 64);
  EXPECT_TRUE(PerformanceObjectMatchMappings(setup, Obj(perf), bend.get(), 0));
  Event other = Ev(0x90, 61, 1);
  EXPECT_FALSE(PerformanceObjectMatchMappings(setup, Obj(perf), other.get(), 0));
}

TEST_F(PerformanceMappingTest, ReportOnlyChangesNothing) {
  ReportMapping(0);
  Controller(20, 90);
  EXPECT_TRUE(TakeDeliveries().empty());
  ASSERT_EQ(mapping_reports.size(), 1u);
  EXPECT_EQ(mapping_reports[0].gindex, 3);  // the output slot
  EXPECT_EQ(mapping_reports[0].part, 5);    // the output index
}

TEST_F(PerformanceMappingTest, NoteOnMappingRemembersItsNoteForTheRelease) {
  // Note 48 plays note 36 in the part's instrument, transposed by the mapping.
  Patch({PartSpec{}}, {MappingSpec{.output_part = 0,
                                   .input_status = 0x90,
                                   .input_data = 48,
                                   .output_status = 0x90,
                                   .output_index = 36}});
  NoteOn(48, 90);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0x90, 36, 90}}));
  NoteOff(48);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0x80, 36, 64}}));
}

TEST_F(PerformanceMappingTest, PassThroughSustainIsRememberedForItsRelease) {
  PartSpec a, b;
  a.channel = 1;
  b.channel = 1;
  Patch({a, b}, {MappingSpec{.input_data = 64, .output_status = 0, .mode = 3, .flags = 2}});
  Controller(64, 100);
  EXPECT_EQ(TakeDeliveries(),
            (std::vector<Delivery>{{dest[0], 0xB0, 64, 100}, {dest[1], 0xB0, 64, 100}}));
  Patch({PartSpec{.destination = dest[3]}});
  Controller(64, 0);
  EXPECT_EQ(TakeDeliveries(),
            (std::vector<Delivery>{
                {dest[0], 0xB0, 64, 0}, {dest[1], 0xB0, 64, 0}, {dest[3], 0xB0, 64, 0}}));
}

TEST_F(PerformanceMappingTest, ScreenControlAutomationAppliesItsMapping) {
  Patch({PartSpec{}}, {MappingSpec{}, MappingSpec{.output_part = 0,
                                                  .input_status = 0x50,
                                                  .input_data = 99,
                                                  .output_slot = 1,
                                                  .output_index = 8}});
  Obj(perf)->SetS32(env_offset::kOwnRef, perf);
  Event e = Ev(0x51, 0, 0);
  e.parts[0].SetMB1(1);  // mapping 1
  base::StoreBES32(e.parts[0].bytes + 12, V(127));
  e.parts[1].InitExtPart(Type_MixDest);
  e.parts[2].InitEndMarker();
  PerformanceObjectProcessEvent(e.get(), Obj(perf));
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0x51, 8, 127}}));
  EXPECT_EQ(base::LoadBES32(e.parts[1].bytes + 12), perf);  // the object's identifier
}

TEST_F(PerformanceMappingTest, ControllerMemoryKeepsLastValuesPerPortAndChannel) {
  Patch({PartSpec{}});
  Controller(20, 99, 2, 33);  // port 33 is block 1
  Send(Ev(0xE2, 0x7F, 0x7F), 33);
  Send(Ev1(0xD2, 40), 33);
  PerformanceEngineState& s = PerformanceState();
  std::int32_t v = 0;
  struct Where {
    std::int32_t port, channel;
  };
  for (Where w : {Where{1, 3}, Where{33, 0}, Where{0, 3}, Where{0, 0}}) {
    ASSERT_TRUE(ReadControllerState(s, w.port, w.channel, 0xB0, 20, &v));
    EXPECT_EQ(v, V(99));
    ASSERT_TRUE(ReadControllerState(s, w.port, w.channel, 0xE0, 0, &v));
    EXPECT_EQ(v, 0x3FFF << 17);
    ASSERT_TRUE(ReadControllerState(s, w.port, w.channel, 0xD0, 0, &v));
    EXPECT_EQ(v, V(40));
  }
  EXPECT_FALSE(ReadControllerState(s, 1, 4, 0xB0, 20, &v));  // another channel
  EXPECT_FALSE(ReadControllerState(s, 2, 0, 0xB0, 20, &v));  // another port
  EXPECT_FALSE(ReadControllerState(s, 1, 3, 0xB0, 21, &v));  // never moved
  EXPECT_FALSE(ReadControllerState(s, 1, 3, 0x90, 20, &v));  // notes keep nothing
}

}  // namespace
}  // namespace pdx::testing
