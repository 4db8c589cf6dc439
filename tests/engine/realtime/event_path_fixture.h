// A song that the sequencer plays, with the real-time engine's handlers in
// the environment, for the event-processing tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/engine_state.h"
#include "engine/environment/env_fixture.h"
#include "environment/event_handlers.h"
#include "realtime/environment_processing.h"
#include "realtime/sequencer_state.h"

namespace pdx::testing {

class EventPathFixture : public EnvFixture {
 protected:
  void SetUp() override {
    EnvFixture::SetUp();
    InitSequencerEngine();
    Engine().PlayingSong = song_.get();
    Env().DispatchBudget = 400;
  }
  void TearDown() override {
    Engine().PlayingSong = nullptr;
    EnvFixture::TearDown();
  }
  // A channel event (one part and an end marker).
  struct Event {
    CEv parts[2];
    CEv* get() { return parts; }
  };
  static Event Channel(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    Event e;
    e.parts[0].Init(1);
    e.parts[0].SetStatus(status);
    e.parts[0].bytes[11] = d1;
    e.parts[0].bytes[12] = d2;
    e.parts[1].InitEndMarker();
    return e;
  }
  // The events a Monitor has taken, oldest first.
  std::vector<CEv> Monitored(std::int32_t monitor) {
    std::vector<CEv> out;
    CInstCommon* m = Obj(monitor);
    const int newest = m->S8(env_data::kMonitorIndex);
    for (int k = 1; k <= env_data::kMonitorSlotCount; ++k) {
      const int i = (newest + k) % env_data::kMonitorSlotCount;
      const CEv& e = *reinterpret_cast<const CEv*>(m->At(env_data::kMonitorSlots + 16 * i));
      if (e.GetStatus() != 0) out.push_back(e);
    }
    return out;
  }
};

}  // namespace pdx::testing
