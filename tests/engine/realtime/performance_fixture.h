// A song with a performance object and a few recording destinations, for
// the performance object's tests. Destinations are objects of type 27,
// whose handler the fixture replaces by a recorder; the activity callbacks
// are recorded too. Time is a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/engine_state.h"
#include "engine/environment/env_fixture.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "realtime/performance_object.h"
#include "realtime/performance_state.h"
#include "realtime/realtime_state.h"
#include "realtime/sequencer_state.h"

namespace pdx::testing {

struct Delivery {
  std::int32_t destination;
  std::uint8_t status, data1, data2;
  bool operator==(const Delivery&) const = default;
};

struct OutputReport {
  std::int32_t port;
  std::uint8_t status, data1, data2;
  std::int32_t copy, destination, part;
  std::int64_t refcon;
};

struct MappingReport {
  std::int32_t port;
  std::uint8_t in_status, in_data1, in_data2, status, data1, data2;
  std::int32_t gindex, part, copy;
  std::int64_t refcon;
};

// Part fields with the defaults of an open part (any port and channel, the
// whole keyboard and velocity range, no transposition).
struct PartSpec {
  std::int32_t destination = 0;
  std::int32_t port = 0, channel = 0, filter = 0, depth = 0;
  std::int32_t low = 0, high = 127, low_smart = 0, high_smart = 0;
  std::int32_t low_velocity = 0, high_velocity = 127;
  std::int32_t transposition = 0, velocity_offset = 0, velocity_scaling = 64;
  std::int32_t reference = 0;
};

struct MappingSpec {
  std::int32_t reference = 0, second_reference = 0;
  std::int32_t output_part = -1, port = 0, channel = 0;
  std::int32_t input_status = 0xB0, input_data = 1;
  std::int32_t output_status = 0xB0, output_slot = 0, output_index = 1;
  std::int32_t minimum = 0, maximum = 0x7F000000;
  std::int32_t mode = 0, flags = 0, current = 0;
};

class PerformanceFixture : public EnvFixture {
 protected:
  static constexpr int kRecordingType = kEnvType27;

  void SetUp() override {
    EnvFixture::SetUp();
    clock_scope_.emplace(clock_);
    InitSequencerEngine();
    InstallPerformanceObjectHandler();
    Engine().PlayingSong = song_.get();
    Env().DispatchBudget = 400;
    deliveries_ = &deliveries;
    outputs_ = &outputs;
    mappings_ = &mapping_reports;
    inputs_ = &inputs;
    programs_ = &programs;
    ObjectHandlers()[kRecordingType] = &Record;
    PerformanceHostHooks& h = PerformanceCallbacks();
    h.InputActivity = &OnInput;
    h.OutputActivity = &OnOutput;
    h.MappingActivity = &OnMapping;
    h.ProgramChange = &OnProgram;
    perf = Make(kEnvPerformance);
    ASSERT_GT(perf, 0);
    for (auto& d : dest) {
      d = Make(kRecordingType);
      ASSERT_GT(d, 0);
    }
    SetLoad(0);
  }
  void TearDown() override {
    Engine().PlayingSong = nullptr;
    deliveries_ = nullptr;
    outputs_ = nullptr;
    mappings_ = nullptr;
    inputs_ = nullptr;
    programs_ = nullptr;
    EnvFixture::TearDown();
    clock_scope_.reset();
  }

  // --- set-up ---
  void Part(int n, const PartSpec& p) {
    PerformanceObjectSetPart(perf, n, 0, p.reference, p.destination, p.depth, p.port, p.channel,
                             p.filter, p.low, p.high, p.low_smart, p.high_smart, p.low_velocity,
                             p.high_velocity, 0, 0, p.transposition, p.velocity_offset,
                             p.velocity_scaling);
  }
  void Mapping(int n, const MappingSpec& m) {
    PerformanceObjectSetMapping(perf, n, m.reference, m.second_reference, m.output_part, m.port,
                                m.channel, m.input_status, m.input_data, m.output_status,
                                m.output_slot, m.output_index, m.minimum, m.maximum, m.mode,
                                m.flags, m.current);
  }
  // Reset, the parts given (to dest[0], dest[1], ... unless set), activate.
  void Patch(std::vector<PartSpec> parts, std::vector<MappingSpec> maps = {}) {
    PerformanceObjectReset(perf, 0);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].destination == 0) parts[i].destination = dest[i];
      Part(static_cast<int>(i), parts[i]);
    }
    for (std::size_t i = 0; i < maps.size(); ++i) Mapping(static_cast<int>(i), maps[i]);
    PerformanceObjectActivate(perf);
  }

  // --- events ---
  struct Event {
    std::array<CEv, 3> parts{};
    CEv* get() { return parts.data(); }
  };
  static Event Ev(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    Event e;
    e.parts[0].Init(1);
    e.parts[0].SetStatus(status);
    e.parts[0].bytes[11] = d1;
    e.parts[0].bytes[12] = d2;
    e.parts[1].InitEndMarker();
    e.parts[2].InitEndMarker();
    return e;
  }
  // A one-data-byte message (program change, channel pressure) as the MIDI
  // input stores it: the value in byte 12.
  static Event Ev1(std::uint8_t status, std::uint8_t value) { return Ev(status, 0, value); }
  void Send(Event e, std::int32_t port = 0) {
    Seq().PortBeingProcessed = static_cast<std::uint16_t>(port);
    Env().DispatchBudget = 400;
    const CEv before = e.parts[0];
    PerformanceObjectProcessEvent(e.get(), Obj(perf));
    Seq().PortBeingProcessed = 0;
    // The caller's event is always given back as it came.
    EXPECT_EQ(0, std::memcmp(before.bytes, e.parts[0].bytes, 16));
  }
  void NoteOn(int note, int velocity = 100, int channel = 0, int port = 0) {
    Send(Ev(static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)),
         port);
  }
  void NoteOff(int note, int channel = 0, int port = 0) {
    Send(Ev(static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 64), port);
  }
  void Controller(int number, int value, int channel = 0, int port = 0) {
    Send(Ev(static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
            static_cast<std::uint8_t>(value)),
         port);
  }

  // The engine load the next measurement sees (percent, at least 5).
  void SetLoad(std::int32_t percent) {
    RealtimeEngineState& g = RealtimeGlobals();
    g.LoadRecords[static_cast<std::size_t>(g.PeakLoadRecordIndex.load())].worst.store(
        std::max(0, percent - 5) * 10);
  }
  void AdvanceMs(std::uint64_t ms) { clock_.AdvanceMilliseconds(ms); }
  std::vector<Delivery> TakeDeliveries() {
    std::vector<Delivery> d;
    d.swap(deliveries);
    return d;
  }
  std::uint8_t EffLow(int part) {
    return PerformanceSetupOf()->parts[static_cast<std::size_t>(part)].EffLow();
  }
  std::uint8_t EffHigh(int part) {
    return PerformanceSetupOf()->parts[static_cast<std::size_t>(part)].EffHigh();
  }
  PerformanceSetup* PerformanceSetupOf() {
    return FindLiveSetupByRef(PerformanceState(), song_.get(), perf);
  }
  std::uint8_t* PartBytes(int n) {
    return Obj(perf)->At(perf_offset::kParts + n * kPerformancePartSize);
  }
  std::uint8_t* MappingBytes(int n) {
    return Obj(perf)->At(perf_offset::kMappings + n * kPerformanceMappingSize);
  }

  std::int32_t perf = 0;
  std::array<std::int32_t, 4> dest{};
  std::vector<Delivery> deliveries;
  std::vector<OutputReport> outputs;
  std::vector<MappingReport> mapping_reports;
  std::vector<std::array<std::uint8_t, 3>> inputs;
  std::vector<std::int32_t> programs;

 private:
  static inline std::vector<Delivery>* deliveries_ = nullptr;
  static inline std::vector<OutputReport>* outputs_ = nullptr;
  static inline std::vector<MappingReport>* mappings_ = nullptr;
  static inline std::vector<std::array<std::uint8_t, 3>>* inputs_ = nullptr;
  static inline std::vector<std::int32_t>* programs_ = nullptr;

  static void Record(CEv* e, CInstCommon*) {
    if (deliveries_)
      deliveries_->push_back(
          {PerformanceCurrentObjectIndex(), e->bytes[7], e->bytes[11], e->bytes[12]});
  }
  static void OnInput(std::int32_t, std::uint8_t a, std::uint8_t b, std::uint8_t c, CInstCommon*,
                      std::int64_t) {
    if (inputs_) inputs_->push_back({a, b, c});
  }
  static void OnOutput(std::int32_t port, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t s,
                       std::uint8_t d1, std::uint8_t d2, CInstCommon*, std::int32_t,
                       std::int32_t destination, std::int32_t part, std::int32_t copy,
                       std::int64_t refcon) {
    if (outputs_) outputs_->push_back({port, s, d1, d2, copy, destination, part, refcon});
  }
  static void OnMapping(std::int32_t port, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                        std::uint8_t s, std::uint8_t d1, std::uint8_t d2, CInstCommon*,
                        std::int32_t gindex, std::int32_t part, std::int32_t copy,
                        std::int64_t refcon) {
    if (mappings_) mappings_->push_back({port, a, b, c, s, d1, d2, gindex, part, copy, refcon});
  }
  static void OnProgram(std::int32_t program) {
    if (programs_) programs_->push_back(program);
  }

  base::ManualClock clock_{base::MillisecondsToHostTime(5000)};
  std::optional<base::ScopedClock> clock_scope_;
};

}  // namespace pdx::testing
