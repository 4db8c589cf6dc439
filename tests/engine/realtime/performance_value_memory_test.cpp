// The mapping value memory: remembered values across patch changes, the
// controller memory taking over a knob's position, and its records per song.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "engine/realtime/performance_fixture.h"
#include "realtime/performance_internal.h"
#include "song/sequence.h"
#include "song/song_memory.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

constexpr std::int32_t V(std::int32_t seven_bit) {
  return seven_bit << 24;
}

// Plug-in parameters of the destinations: what they report and what the
// events delivered to them set.
using ParamKey = std::tuple<std::int32_t, std::uint8_t, std::int32_t>;  // object, status, index
std::map<ParamKey, std::int32_t>* g_params = nullptr;
std::vector<Delivery>* g_delivered = nullptr;

void PluginLike(CEv* e, CInstCommon*) {
  const std::int32_t object = PerformanceCurrentObjectIndex();
  if (g_delivered) g_delivered->push_back({object, e->bytes[7], e->bytes[11], e->bytes[12]});
  if (g_params) (*g_params)[{object, e->bytes[7], e->GetMB1()}] = GetEventScaledValue(e);
}

std::int32_t QueryParam(CSong*, std::int32_t object, const CEv* e) {
  auto it = g_params->find({object, e->bytes[7], e->GetMB1()});
  return it == g_params->end() ? kUnknownValue : it->second;
}

class PerformanceValueMemoryTest : public PerformanceFixture {
 protected:
  void SetUp() override {
    PerformanceFixture::SetUp();
    g_params = &params;
    g_delivered = &delivered;
    ObjectHandlers()[kRecordingType] = &PluginLike;
    PerformanceServices().QueryObjectEventValue = &QueryParam;
    Engine().Hooks.SendSequencerCommand = [this](std::int32_t code) { commands.push_back(code); };
    Engine().Hooks.WaitForSequencerDefault = [] { return 0; };
  }
  void TearDown() override {
    g_params = nullptr;
    g_delivered = nullptr;
    PerformanceFixture::TearDown();
  }
  // Mapping value records in use.
  int Records() {
    int n = 0;
    for (const MappingValueRecord& r : PerformanceState().Values) {
      const std::int32_t d = r.destination.load();
      if (d == 0) break;
      if (d > 0) ++n;
    }
    return n;
  }
  // The sequencer running command 25.
  void RunReport() {
    delivered.clear();
    RunMappingValueReport();
  }
  // The bypass of plug-in slot 1 (parameter 5) of part 0's destination,
  // toggled by controller 20 and remembered (value-table mode 2).
  static MappingSpec BypassToggle() {
    return MappingSpec{.second_reference = 31,
                       .output_part = 0,
                       .input_data = 20,
                       .output_status = 0x50,
                       .output_slot = 1,
                       .output_index = 5,
                       .maximum = V(1),
                       .mode = 2,
                       .flags = 2 << 5};
  }
  // Controller 21 on parameter 6 between 20 and 60, taking the knob's
  // position (value-table mode 3).
  static MappingSpec Knob() {
    return MappingSpec{.output_part = 0,
                       .input_data = 21,
                       .output_status = 0x50,
                       .output_slot = 1,
                       .output_index = 6,
                       .minimum = V(20),
                       .maximum = V(60),
                       .flags = 3 << 5};
  }
  void OtherPatch() { Patch({PartSpec{.destination = dest[3]}}); }

  std::map<ParamKey, std::int32_t> params;
  std::vector<Delivery> delivered;
  std::vector<std::int32_t> commands;
};

TEST_F(PerformanceValueMemoryTest, ToggleIsRestoredWhenThePatchIsEnteredAgain) {
  params[{dest[0], 0x51, 5}] = 0;
  Patch({PartSpec{}}, {BypassToggle()});
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(commands, std::vector<std::int32_t>{kMappingValueReportCommand});
  RunReport();
  EXPECT_TRUE(delivered.empty());  // the parameter holds the remembered value
  Controller(20, 127);
  EXPECT_EQ(params[(ParamKey{dest[0], 0x51, 5})], V(1));
  OtherPatch();
  Patch({PartSpec{}}, {BypassToggle()});
  mapping_reports.clear();
  RunReport();
  EXPECT_EQ(delivered, (std::vector<Delivery>{{dest[0], 0x51, 5, 0}}));
  EXPECT_EQ(params[(ParamKey{dest[0], 0x51, 5})], 0);
  ASSERT_EQ(mapping_reports.size(), 1u);
  EXPECT_EQ(mapping_reports[0].gindex, dest[0]);
  EXPECT_EQ(mapping_reports[0].refcon, 31);
  EXPECT_EQ(mapping_reports[0].status, 0x51);
  // Entered with the reset flag, the toggle takes no value.
  Controller(20, 127);
  PerformanceObjectReset(perf, 1);
  Part(0, PartSpec{.destination = dest[0]});
  Mapping(0, BypassToggle());
  PerformanceObjectActivate(perf);
  RunReport();
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PerformanceValueMemoryTest, KnobTakesOverThePhysicalPosition) {
  params[{dest[0], 0x51, 6}] = V(30);
  Patch({PartSpec{}}, {Knob()});
  RunReport();
  EXPECT_TRUE(delivered.empty());  // never moved: nothing to take over
  OtherPatch();
  Controller(21, 127);  // moved while another patch plays
  Patch({PartSpec{}}, {Knob()});
  RunReport();
  EXPECT_EQ(delivered, (std::vector<Delivery>{{dest[0], 0x51, 6, 60}}));
  EXPECT_EQ(PerformanceSetupOf()->mappings[0].Current(), V(127));
}

TEST_F(PerformanceValueMemoryTest, PatchesMappingTheSameParameterShareARecord) {
  params[{dest[0], 0x51, 5}] = 0;
  Patch({PartSpec{}}, {BypassToggle()});
  MappingSpec other = BypassToggle();
  other.input_data = 30;
  Patch({PartSpec{}}, {other});
  EXPECT_EQ(Records(), 1);
  other.output_index = 7;
  Patch({PartSpec{}}, {other});
  EXPECT_EQ(Records(), 2);
  // Outputs that are no parameter (negative slots) get no record.
  MappingSpec button = BypassToggle();
  button.output_slot = -1;
  button.output_index = 9;
  Patch({PartSpec{}}, {button});
  EXPECT_EQ(Records(), 2);
}

TEST_F(PerformanceValueMemoryTest, DestinationsOfALayerMapping) {
  PartSpec a, b, c;
  a.channel = 2;
  b.channel = 2;
  c.channel = 3;
  MappingSpec layer = BypassToggle();
  layer.flags |= 0x08;  // into the output part's layer
  Patch({a, b, c}, {layer});
  std::array<std::int32_t, kMaxMappingDestinations + 1> out{};
  PerformanceSetup& s = *PerformanceSetupOf();
  ASSERT_EQ(GetMappingDestinations(s, s.mappings[0], out), 2);
  EXPECT_EQ(out[0], dest[0]);
  EXPECT_EQ(out[1], dest[1]);
  EXPECT_EQ(out[2], -1);
  EXPECT_EQ(Records(), 2);
}

TEST_F(PerformanceValueMemoryTest, ForgettingADestinationDropsItsRecords) {
  MappingSpec second = BypassToggle();
  second.output_part = 1;
  second.input_data = 22;
  Patch({PartSpec{}, PartSpec{}}, {BypassToggle(), second});
  ASSERT_EQ(Records(), 2);
  PerformanceObjectForgetDestination(perf, dest[0]);
  EXPECT_EQ(Records(), 1);
  PerformanceObjectForgetDestination(dest[2], dest[1]);  // not a performance object
  EXPECT_EQ(Records(), 1);
}

TEST_F(PerformanceValueMemoryTest, FullTableLeavesNewParametersUntracked) {
  PerformanceObjectReset(perf, 0);
  Part(0, PartSpec{.destination = dest[0]});
  MappingSpec m = BypassToggle();
  for (int i = 0; i < 1000; ++i) {
    m.output_index = static_cast<std::int32_t>(i);
    Mapping(0, m);
  }
  EXPECT_EQ(Records(), 999);
  EXPECT_EQ(PerformanceState().Values[999].destination.load(), 0);  // the end stays
  PerformanceObjectActivate(perf);
  Controller(20, 127);  // the untracked mapping still works
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(PerformanceValueMemoryTest, RecallButtonAppliesTheRememberedValues) {
  // The performance object is the current track's object.
  const auto folder = static_cast<std::int32_t>(song_->Word(song_header::kCurrentFolder));
  ASSERT_GE(InsertTrackRecord(folder, 0, perf), 1);
  song_->SetWord(song_header::kCurrentTrack, 1);
  ASSERT_EQ(CurrentTrackObjectRef(song_.get()), perf);

  params[{dest[0], 0x51, 5}] = 0;
  MappingSpec recall{.output_part = 0, .input_data = 90, .output_slot = -1, .output_index = 17};
  Patch({PartSpec{}}, {BypassToggle(), recall});
  Controller(20, 127);
  ASSERT_EQ(params[(ParamKey{dest[0], 0x51, 5})], V(1));
  delivered.clear();
  Controller(90, 127);
  EXPECT_EQ(delivered, (std::vector<Delivery>{{dest[0], 0x51, 5, 0}}));
}

TEST_F(PerformanceValueMemoryTest, SongSwitchRestoresTheRememberedValues) {
  params[{dest[0], 0x51, 5}] = 0;
  Patch({PartSpec{}}, {BypassToggle()});
  RunReport();
  Controller(20, 127);
  commands.clear();
  RefreshSongMappingValues(song_.get());  // leaving the song
  EXPECT_EQ(commands, std::vector<std::int32_t>{kMappingValueReportCommand});
  RunReport();
  EXPECT_EQ(delivered, (std::vector<Delivery>{{dest[0], 0x51, 5, 0}}));
  // Nothing differs any more: nothing is requested.
  commands.clear();
  RefreshSongMappingValues(song_.get());
  EXPECT_TRUE(commands.empty());
}

TEST_F(PerformanceValueMemoryTest, HandingOverTheSongDataTakesTheCurrentValues) {
  const auto folder = static_cast<std::int32_t>(song_->Word(song_header::kCurrentFolder));
  ASSERT_GE(InsertTrackRecord(folder, 0, perf), 1);
  song_->SetWord(song_header::kCurrentTrack, 1);
  params[{dest[0], 0x51, 5}] = 0;
  Patch({PartSpec{}}, {BypassToggle()});
  Controller(20, 127);
  ReloadMappingValues(song_.get());  // the toggled state becomes the remembered one
  RunReport();
  EXPECT_TRUE(delivered.empty());
  OtherPatch();
  params[{dest[0], 0x51, 5}] = 0;
  Patch({PartSpec{}}, {BypassToggle()});
  RunReport();
  EXPECT_EQ(delivered, (std::vector<Delivery>{{dest[0], 0x51, 5, 1}}));
}

TEST_F(PerformanceValueMemoryTest, ValuesTheDestinationCannotTellAreNeverApplied) {
  // No parameter value known: the record stays unknown, nothing is applied.
  Patch({PartSpec{}}, {BypassToggle()});
  OtherPatch();
  Patch({PartSpec{}}, {BypassToggle()});
  RunReport();
  EXPECT_TRUE(delivered.empty());
  // Expression (controller 11) comes from the host, slot switches from the
  // channel strip.
  static std::int32_t inquiries;
  inquiries = 0;
  PerformanceCallbacks().ParameterInquiry = [](std::int32_t, std::int32_t slot, std::int32_t p,
                                               std::int32_t* value) {
    ++inquiries;
    *value = slot == 0 && p == 11 ? 99 : 0;
    return true;
  };
  PerformanceServices().GetChannelStripSlotState = [](CSong*, std::int32_t, std::int32_t slot) {
    return slot == 2 ? 1 : -1;
  };
  MappingValueRecord r;
  r.destination = dest[0];
  r.output_status = 0xB0;
  r.output_index = 11;
  EXPECT_EQ(ReadDestinationValue(song_.get(), r), V(99));
  EXPECT_EQ(r.to_apply.load(), V(99));
  r.output_status = 0x50;
  r.output_index = 74;
  EXPECT_EQ(ReadDestinationValue(song_.get(), r), 1 << 24);
  r.output_index = 75;
  EXPECT_EQ(ReadDestinationValue(song_.get(), r), 0);
  r.output_index = 80;
  EXPECT_EQ(ReadDestinationValue(song_.get(), r), kUnknownValue);
  r.destination = -1;
  EXPECT_EQ(ReadDestinationValue(song_.get(), r), kUnknownValue);
  EXPECT_EQ(inquiries, 1);
}

TEST_F(PerformanceValueMemoryTest, RecordsBelongToTheirSong) {
  params[{dest[0], 0x51, 5}] = 0;
  Patch({PartSpec{}}, {BypassToggle()});
  ASSERT_EQ(Records(), 1);

  // A second song with its own performance object and destination.
  std::unique_ptr<CSong> other = CSong::Allocate(kTestSongSize);
  ASSERT_NE(other, nullptr);
  AttachSongMemory(other.get(), kTestSongSize);
  other->Init(0, 1);
  auto make = [&](std::int32_t type) {
    std::uint8_t* slot = CreateEnvObject(type, -1, -1, -1);
    return slot == nullptr ? -1
                           : static_cast<std::int32_t>(other->ToAreaAddress(slot) -
                                                       other->BoundaryWord(kEnvObjectTable));
  };
  const std::int32_t other_perf = make(kEnvPerformance);
  const std::int32_t other_dest = make(kRecordingType);
  ASSERT_GT(other_perf, 0);
  ASSERT_GT(other_dest, 0);
  params[{other_dest, 0x51, 5}] = V(1);
  PerformanceObjectReset(other_perf, 0);
  PerformanceObjectSetPart(other_perf, 0, 0, 0, other_dest, 0, 0, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0,
                           0, 0, 64);
  const MappingSpec m = BypassToggle();
  PerformanceObjectSetMapping(other_perf, 0, 0, 0, m.output_part, 0, 0, m.input_status,
                              m.input_data, m.output_status, m.output_slot, m.output_index,
                              m.minimum, m.maximum, m.mode, m.flags, 0);
  PerformanceObjectActivate(other_perf);
  EXPECT_EQ(Records(), 2);

  // A value of the other song waiting while this song plays is not applied
  // to this song's objects.
  params[{other_dest, 0x51, 5}] = 0;
  EXPECT_EQ(RefreshMappingValues(other.get()), 1);
  RunReport();
  EXPECT_TRUE(delivered.empty());

  // Closing it removes its records only.
  ForgetSongMappingValues(other.get());
  EXPECT_EQ(Records(), 1);
  AttachSongMemory(song_.get(), kTestSongSize);
}

}  // namespace
}  // namespace pdx::testing
