// Live routing through the performance object: notes to parts, releases to
// where their press went, controllers to the parts of their port and
// channel, program changes to the host, voice limitation under load.
#include <gtest/gtest.h>

#include <set>

#include "engine/realtime/performance_fixture.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"

namespace pdx::testing {
namespace {

using PerformanceRoutingTest = PerformanceFixture;

std::set<std::int32_t> Destinations(const std::vector<Delivery>& d) {
  std::set<std::int32_t> out;
  for (const Delivery& x : d) out.insert(x.destination);
  return out;
}

TEST_F(PerformanceRoutingTest, NotesReachThePartsTheyMatch) {
  PartSpec lower, upper, channel2, port3;
  lower.high = 59;
  upper.low = 60;
  upper.low_velocity = 64;  // soft notes stay out of the upper part
  channel2.channel = 2;
  channel2.low = 50;
  channel2.high = 70;
  port3.port = 3;
  port3.low = 60;
  port3.high = 60;
  Patch({lower, upper, channel2, port3});
  struct Case {
    int note, velocity, channel, port;
    std::set<std::int32_t> reached;
  };
  const Case cases[] = {
      {40, 100, 0, 0, {dest[0]}},
      {60, 100, 0, 0, {dest[1]}},
      {60, 30, 0, 0, {}},                   // below the upper part's velocity range
      {55, 100, 1, 0, {dest[0], dest[2]}},  // MIDI channel 2
      {60, 100, 0, 3, {dest[1], dest[3]}},  // port 3
      {61, 100, 0, 3, {dest[1]}},
  };
  for (const Case& c : cases) {
    NoteOn(c.note, c.velocity, c.channel, c.port);
    EXPECT_EQ(Destinations(TakeDeliveries()), c.reached) << c.note << "/" << c.channel;
    NoteOff(c.note, c.channel, c.port);
    TakeDeliveries();
  }
}

TEST_F(PerformanceRoutingTest, TranspositionStaysOnTheKeyboard) {
  const std::array<std::array<int, 3>, 5> cases = {{
      {24, 120, 120},
      {-24, 10, 10},
      {12, 60, 72},
      {-1, 0, 11},
      {7, 127, 122},
  }};
  for (auto [transposition, note, played] : cases) {
    PartSpec p;
    p.transposition = transposition;
    Patch({p});
    NoteOn(note);
    auto d = TakeDeliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].data1, played) << transposition << " " << note;
    NoteOff(note);
    d = TakeDeliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].data1, played) << "the release is transposed the same way";
  }
}

TEST_F(PerformanceRoutingTest, VelocityIsOffsetScaledAndLimited) {
  struct Case {
    int velocity, offset, scaling, played;
  };
  const Case cases[] = {{10, -20, 64, 1}, {100, 50, 64, 127}, {60, 0, 74, 70}, {60, 5, 54, 55}};
  for (const Case& c : cases) {
    PartSpec p;
    p.velocity_offset = c.offset;
    p.velocity_scaling = c.scaling;
    Patch({p});
    NoteOn(60, c.velocity);
    auto d = TakeDeliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].data2, c.played) << c.velocity << " " << c.offset << " " << c.scaling;
    NoteOff(60);
    TakeDeliveries();
  }
}

TEST_F(PerformanceRoutingTest, NoteOffFollowsItsNoteOnAfterThePartsChanged) {
  PartSpec a, b;
  a.transposition = 12;
  b.transposition = -5;
  b.channel = 0;
  Patch({a, b});
  NoteOn(60, 100, 3);
  TakeDeliveries();
  // The next patch routes elsewhere.
  PartSpec c;
  c.destination = dest[3];
  PerformanceObjectReset(perf, 0);
  Part(0, c);
  PerformanceObjectActivate(perf);
  outputs.clear();
  NoteOff(60, 3);
  EXPECT_EQ(TakeDeliveries(),
            (std::vector<Delivery>{{dest[0], 0x83, 72, 64}, {dest[1], 0x83, 55, 64}}));
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].copy, 0);
  EXPECT_EQ(outputs[1].copy, 1);
  EXPECT_EQ(outputs[1].part, -1);
  EXPECT_EQ(outputs[1].refcon, 0);
  // A second note-off reaches nobody and is reported once.
  outputs.clear();
  NoteOff(60, 3);
  EXPECT_TRUE(TakeDeliveries().empty());
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].destination, 0);
  // A note-on with velocity 0 is a release too.
  NoteOn(64, 100, 0);
  TakeDeliveries();
  NoteOn(64, 0, 0);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[3], 0x90, 64, 0}}));
}

TEST_F(PerformanceRoutingTest, OutputActivityCarriesPartAndReference) {
  PartSpec a, b;
  a.reference = 77;
  b.reference = -2;
  Patch({a, b});
  NoteOn(60);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].part, 0);
  EXPECT_EQ(outputs[0].refcon, 77);
  EXPECT_EQ(outputs[0].destination, dest[0]);
  EXPECT_EQ(outputs[1].copy, 1);
  EXPECT_EQ(outputs[1].refcon, -2);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0], (std::array<std::uint8_t, 3>{0x90, 60, 100}));
}

TEST_F(PerformanceRoutingTest, ANoteReachesAtMostSixteenParts) {
  std::vector<PartSpec> parts(20);
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i].destination = dest[i % 4];
  Patch(parts);
  NoteOn(60);
  EXPECT_EQ(TakeDeliveries().size(), 16u);
  NoteOff(60);
  EXPECT_EQ(TakeDeliveries().size(), 16u);
}

TEST_F(PerformanceRoutingTest, ControllersGoToThePartsOfTheirPortAndChannel) {
  PartSpec ch1, ch2, deep;
  ch1.channel = 1;
  ch2.channel = 2;
  deep.depth = 1;  // not in the routing of non-note events
  Patch({ch1, ch2, deep});
  Controller(74, 10, 1);  // channel 2
  EXPECT_EQ(Destinations(TakeDeliveries()), (std::set<std::int32_t>{dest[1]}));
  Controller(74, 10, 5);  // channel 6: nobody listens, so every part takes it
  EXPECT_EQ(Destinations(TakeDeliveries()), (std::set<std::int32_t>{dest[0], dest[1], dest[2]}));
  Controller(7, 100, 1);  // volume and pan that no mapping takes go nowhere
  Controller(10, 100, 1);
  EXPECT_TRUE(TakeDeliveries().empty());
  Send(Ev(0xE1, 0, 0x50));  // pitch bend
  EXPECT_EQ(Destinations(TakeDeliveries()), (std::set<std::int32_t>{dest[1]}));
}

TEST_F(PerformanceRoutingTest, ExpressionTableAndInputFilter) {
  std::array<std::uint8_t, 128> table{};
  for (int i = 0; i < 128; ++i)
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(127 - i);
  Patch({PartSpec{}});
  PerformanceObjectSetExpression(perf, 0, 11, 2, table.data());
  Controller(11, 27);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0xB0, 2, 100}}));

  struct Filter {
    std::int32_t bit;
    Event event;
  };
  const Filter filters[] = {
      {0x01, Ev(0xE0, 0, 64)}, {0x02, Ev(0xB0, 64, 127)}, {0x04, Ev(0xB0, 1, 5)},
      {0x08, Ev1(0xD0, 5)},    {0x10, Ev(0xB0, 11, 5)},
  };
  for (const Filter& f : filters) {
    PartSpec p;
    p.filter = f.bit;
    Patch({p});
    Send(f.event);
    EXPECT_TRUE(TakeDeliveries().empty()) << f.bit;
    p.filter = 0x3F & ~f.bit;  // every other filter leaves it through
    Patch({p});
    Send(f.event);
    EXPECT_EQ(TakeDeliveries().size(), 1u) << f.bit;
  }
  PartSpec notes;
  notes.filter = 0x20;
  Patch({notes});
  NoteOn(60);
  EXPECT_TRUE(TakeDeliveries().empty());
}

TEST_F(PerformanceRoutingTest, SustainReleaseGoesWherePressWentAndOnToTheParts) {
  Patch({PartSpec{}});
  Controller(64, 127);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0xB0, 64, 127}}));
  PartSpec other;
  other.destination = dest[2];
  Patch({other});
  Controller(64, 0);
  EXPECT_EQ(TakeDeliveries(),
            (std::vector<Delivery>{{dest[0], 0xB0, 64, 0}, {dest[2], 0xB0, 64, 0}}));
}

TEST_F(PerformanceRoutingTest, ProgramChangeGoesToTheHost) {
  Patch({PartSpec{}});
  Send(Ev1(0xC4, 17));
  EXPECT_EQ(programs, (std::vector<std::int32_t>{17}));
  EXPECT_TRUE(TakeDeliveries().empty());
}

TEST_F(PerformanceRoutingTest, SystemEventsAreOnlyReported) {
  Patch({PartSpec{}});
  Send(Ev(0xF8, 0, 0));
  EXPECT_TRUE(TakeDeliveries().empty());
  EXPECT_EQ(inputs.size(), 1u);
}

TEST_F(PerformanceRoutingTest, APartLeadingBackIntoTheObjectEndsLikeACableLoop) {
  PartSpec loop;
  loop.destination = perf;
  Patch({loop});
  NoteOn(60);
  NoteOff(60);
  Controller(74, 1);
  EXPECT_TRUE(TakeDeliveries().empty());
}

TEST_F(PerformanceRoutingTest, VoiceLimitationUnderLoad) {
  static std::int32_t voices = 0;
  PerformanceServices().GetInstrumentVoiceCount = [](CSong*, std::int32_t) { return voices; };
  struct Case {
    std::int32_t threshold, load, voices;
    std::int32_t reduction;  // -1: none
    bool delivered;
    std::int32_t hold_ms;
  };
  const Case cases[] = {
      {60, 95, 10, 6, false, 35},                            // above 93: V - 4, the note is dropped
      {60, 95, 3, 3, false, 35},                             // four voices or fewer: all of them
      {60, 91, 10, 6, true, 15},                             // 90 to 93: 6
      {60, 91, 20, 10, true, 15},                            // ... or half of more than 12
      {60, 87, 10, 3, true, 15},                             // 81 to 89: 3, a hold above 85
      {60, 83, 10, 3, true, 0},   {60, 65, 12, 1, true, 0},  // 80 or less: 1 close to the threshold
      {60, 75, 10, 2, true, 0},                              // ... else 2
      {60, 50, 10, -1, true, 0},                             // below the threshold nothing happens
      {60, 70, 0, -1, true, 0},  // spare voices left (15 - 10 = 5 >= 0 voices)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.load << "% " << c.voices << " voices");
    Patch({PartSpec{}});
    PerformanceState().VoiceLimitThreshold = static_cast<std::int8_t>(c.threshold);
    PerformanceState().InputHoldTime = 0;
    voices = c.voices;
    SetLoad(c.load);
    NoteOn(60);
    std::vector<Delivery> d = TakeDeliveries();
    std::vector<Delivery> expected;
    if (c.reduction >= 0)
      expected.push_back({dest[0], 0x00, 126, static_cast<std::uint8_t>(c.reduction)});
    if (c.delivered) expected.push_back({dest[0], 0x90, 60, 100});
    EXPECT_EQ(d, expected);
    const std::int32_t hold = PerformanceState().InputHoldTime;
    if (c.hold_ms == 0) {
      EXPECT_EQ(hold, 0);
    } else {
      EXPECT_EQ(hold, PerformanceMilliClock() + c.hold_ms);
    }
    SetLoad(0);
    NoteOff(60);
    TakeDeliveries();
  }
}

TEST_F(PerformanceRoutingTest, InputHoldKeepsTheDrainWaiting) {
  EXPECT_FALSE(PerformanceInputHoldActive());
  PerformanceState().InputHoldTime = PerformanceMilliClock() + 35;
  for (int call = 1; call <= 10; ++call) EXPECT_TRUE(PerformanceInputHoldActive()) << call;
  EXPECT_FALSE(PerformanceInputHoldActive());  // the eleventh call reads
  EXPECT_EQ(PerformanceState().InputHoldTime, 0);
  PerformanceState().InputHoldTime = PerformanceMilliClock() + 35;
  EXPECT_TRUE(PerformanceInputHoldActive());
  AdvanceMs(35);
  EXPECT_FALSE(PerformanceInputHoldActive());
}

TEST_F(PerformanceRoutingTest, VoiceLimitPreference) {
  const std::array<std::pair<std::int64_t, std::int32_t>, 7> cases = {{
      {0, 60},
      {-5, 60},
      {20, 30},
      {75, 75},
      {120, 100},
      {0x164, 100},
      {300, 44},
  }};
  auto& defaults = foundation::UserDefaults::Standard();
  PerformanceObjectReset(perf, 0);  // the first reset loads it and starts observing
  for (auto [value, threshold] : cases) {
    defaults.SetInteger("cpuPercentForVoiceLimitation", value);
    foundation::NotificationCenter::Default().Post("NSUserDefaultsDidChangeNotification");
    EXPECT_EQ(PerformanceState().VoiceLimitThreshold, threshold) << value;
  }
  defaults.RemoveObject("cpuPercentForVoiceLimitation");
}

}  // namespace
}  // namespace pdx::testing
