// The performance object's set-up through the host interface: what the
// calls store, the clamps and conversions they apply, the smart-split
// inquiry, and that a set-up reaches the sequencer only at activation.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

#include "environment/cables.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "host_fixture.h"
#include "hostapi/performance_calls.h"
#include "realtime/performance_object.h"
#include "realtime/performance_state.h"

namespace pdx {
namespace {

class PerformanceCalls : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    h = NewSongHandle();
    MakeDocumentCurrent();
    Env();
    perf = Make(kEnvPerformance);
    other = Make(27);
    ASSERT_GT(perf, 0);
    ASSERT_GT(other, 0);
  }
  void MakeDocumentCurrent() { CSongContextGuard guard(h); }
  CSong* Song() { return h->engineDocument->songMemory->get(); }
  std::int32_t Make(std::int32_t type) {
    std::uint8_t* slot = CreateEnvObject(type, -1, -1, -1);
    if (slot == nullptr) return -1;
    return static_cast<std::int32_t>(Song()->ToAreaAddress(slot) -
                                     Song()->BoundaryWord(kEnvObjectTable));
  }
  CInstCommon* Obj(std::int32_t ref) { return Song()->GetEnvObject(ref); }
  static int PartAt(int n, int field) {
    return perf_offset::kParts + n * kPerformancePartSize + field;
  }
  static int MappingAt(int n, int field) {
    return perf_offset::kMappings + n * kPerformanceMappingSize + field;
  }
  void Part(std::int32_t id, int n, std::int32_t destination, std::int8_t low, std::int8_t high,
            std::int8_t scaling = 64, std::uint32_t refcon_low = 0) {
    SetPendraluxObjectPart(h, id, n, 0xDEAD, refcon_low, destination, 0, 0, 0, 0, low, high, 0,
                           0, 0, 127, 0, 0, 0, 0, scaling);
  }
  void Mapping(std::int32_t id, int n, std::int32_t byte0, std::int32_t out_byte0,
               std::int32_t maximum, std::int32_t flags) {
    SetPendraluxMapping(h, id, n, 0x12345678, 0x9ABCDEF0, 5, 1, 2, byte0, 7, out_byte0, 3, 9, 0,
                        maximum, 0, flags, 0);
  }

  VRDOCUMENT* h = nullptr;
  std::int32_t perf = 0;
  std::int32_t other = 0;
};

TEST_F(PerformanceCalls, PartAndMappingNumbersAreClampedAndValuesConverted) {
  ResetPendraluxObject(h, perf, 1);
  CInstCommon* o = Obj(perf);
  Part(perf, 40, other, 36, 60, 64, 0x55);
  EXPECT_EQ(o->S32(PartAt(31, perf_part::kDestination)), other);
  EXPECT_EQ(o->S8(PartAt(31, perf_part::kVelocityScaling)), 0);
  EXPECT_EQ(o->S32(PartAt(31, perf_part::kReference)), 0x55);  // the low word only
  EXPECT_EQ(o->S8(PartAt(31, perf_part::kEffectiveLowNote)), 36);
  EXPECT_EQ(o->S8(PartAt(31, perf_part::kEffectiveHighNote)), 60);
  Part(perf, 1, other, 0, 127, 0);
  EXPECT_EQ(o->S8(PartAt(1, perf_part::kVelocityScaling)), -64);

  Mapping(perf, -3, 0x85, 0xB3, -1, 0);
  EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(0, perf_mapping::kInputStatus))), 0x90);
  EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(0, perf_mapping::kOutputStatus))), 0xB0);
  EXPECT_EQ(o->S32(MappingAt(0, perf_mapping::kMaximum)), 0x7F000000);
  EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(0, perf_mapping::kOutputPart))), 5);
  // Pass-through with no output status: the input's status and data byte,
  // every matching part.
  Mapping(perf, 120, 0xB0, 0, 0x40000000, kMappingPassThrough);
  EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(99, perf_mapping::kOutputStatus))), 0xB0);
  EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(99, perf_mapping::kOutputIndex))), 7);
  EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(99, perf_mapping::kOutputPart))), -2);
  EXPECT_EQ(o->S32(MappingAt(99, perf_mapping::kMaximum)), 0x40000000);
}

TEST_F(PerformanceCalls, ResetGivesIdentityExpressionTablesAndUnusedMappings) {
  std::array<std::uint8_t, 128> table{};
  table.fill(9);
  SetPendraluxExpression(h, perf, 3, 1, 74, table.data());
  Mapping(perf, 4, 0xB0, 0xB0, 0, 0);
  CInstCommon* o = Obj(perf);
  EXPECT_EQ(o->U16(PartAt(3, perf_part::kExpressionInput)), 1);
  EXPECT_EQ(o->U8(PartAt(3, perf_part::kExpressionTable) + 64), 9);

  ResetPendraluxObject(h, perf, 0);
  for (int n = 0; n <= kPerformancePartCount; ++n) {
    EXPECT_EQ(o->U16(PartAt(n, perf_part::kExpressionInput)), 11) << n;
    EXPECT_EQ(o->U16(PartAt(n, perf_part::kExpressionOutput)), 11) << n;
    for (int v = 0; v < 128; ++v) {
      ASSERT_EQ(o->U8(PartAt(n, perf_part::kExpressionTable) + v), v) << n;
    }
  }
  for (int n = 0; n <= kPerformanceMappingCount; ++n) {
    EXPECT_EQ(static_cast<std::int16_t>(o->U16(MappingAt(n, perf_mapping::kInputStatus))), -1);
  }
}

TEST_F(PerformanceCalls, NegativeDestinationTakesTheObjectsOwnOutput) {
  ResetPendraluxObject(h, perf, 0);
  Part(perf, 2, -1, 0, 127);
  EXPECT_EQ(Obj(perf)->S32(PartAt(2, perf_part::kDestination)), 0);  // no output 2
  AppendCables(Obj(perf), 3, 0);
  SetCableDestination(Obj(perf)->Cable(2), other);
  Part(perf, 2, -1, 0, 127);
  EXPECT_EQ(Obj(perf)->S32(PartAt(2, perf_part::kDestination)), other);
}

TEST_F(PerformanceCalls, SmartSplitsAnswerOnceAfterActivation) {
  ResetPendraluxObject(h, perf, 0);
  Part(perf, 0, other, 10, 20);
  Part(perf, 1, other, 30, 40);
  ActivatePendraluxObject(h, perf);
  std::array<_VRSMARTPAIR, kSmartPairCount> pairs{};
  for (auto& p : pairs) p = {-5, -5};
  ASSERT_EQ(InquireSmartSplits(h, perf, pairs.data()), 1);
  EXPECT_EQ(pairs[0].low, 10);
  EXPECT_EQ(pairs[0].high, 20);
  EXPECT_EQ(pairs[1].low, 30);
  EXPECT_EQ(pairs[1].high, 40);
  EXPECT_EQ(pairs[2].low, 0);  // the host's buffer past the active parts
  pairs[0] = {-5, -5};
  EXPECT_EQ(InquireSmartSplits(h, perf, pairs.data()), 0);
  EXPECT_EQ(pairs[0].low, -5);  // untouched
}

TEST_F(PerformanceCalls, ASetUpIsPublishedWholeAtActivation) {
  ResetPendraluxObject(h, perf, 0);
  Part(perf, 0, other, 10, 20);
  ActivatePendraluxObject(h, perf);
  PerformanceEngineState& s = PerformanceState();
  auto live_destination = [&](int n) {
    PerformanceReadSection section(s);
    PerformanceSetup* setup = FindLiveSetupByRef(s, Song(), perf);
    return setup == nullptr ? -99 : setup->parts[static_cast<std::size_t>(n)].destination;
  };
  EXPECT_EQ(live_destination(0), other);
  ResetPendraluxObject(h, perf, 1);
  Part(perf, 0, other + 1, 10, 20);
  EXPECT_EQ(live_destination(0), other);  // the sequencer keeps the old patch
  ActivatePendraluxObject(h, perf);
  EXPECT_EQ(live_destination(0), other + 1);
}

TEST_F(PerformanceCalls, NoSongOrAnObjectOfAnotherTypeIsLeftAlone) {
  CInstCommon* o = Obj(other);
  const std::vector<std::uint8_t> before(o->Bytes(), o->Bytes() + 200);
  ResetPendraluxObject(h, other, 0);
  Part(other, 0, perf, 1, 2);
  Mapping(other, 0, 0xB0, 0xB0, 0, 0);
  ActivatePendraluxObject(h, other);
  std::array<_VRSMARTPAIR, kSmartPairCount> pairs{};
  EXPECT_EQ(InquireSmartSplits(h, other, pairs.data()), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(o->Bytes(), o->Bytes() + 200), before);
  EXPECT_EQ(InquireSmartSplits(h, 4000, pairs.data()), 0);

  // A handle whose song has not been read: no current song.
  VRDOCUMENT* empty = NewHandle();
  EXPECT_EQ(GetPendraluxObjectGInstID(empty), -1);
  ResetPendraluxObject(empty, perf, 0);
  EXPECT_EQ(InquireSmartSplits(empty, perf, pairs.data()), 0);
  // A new song's current track has no performance object.
  EXPECT_EQ(GetPendraluxObjectGInstID(h), -1);
}

TEST_F(PerformanceCalls, MappingExtraChangesNothing) {
  ResetPendraluxObject(h, perf, 0);
  CInstCommon* o = Obj(perf);
  const std::vector<std::uint8_t> before(o->Bytes(), o->Bytes() + perf_offset::kEnd);
  SetPendraluxMappingExtra(h, perf, 0, 1, 2, 0xB0, 3, 4, 5, 6);
  EXPECT_EQ(std::vector<std::uint8_t>(o->Bytes(), o->Bytes() + perf_offset::kEnd), before);
}

}  // namespace
}  // namespace pdx
