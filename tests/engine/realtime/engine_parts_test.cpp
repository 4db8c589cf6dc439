// The engine's parts (environment, sequencer, performance, real-time words,
// driver records, audio configuration) are made by the start or reset of
// the engine state, on the main thread, before any engine thread can ask
// for them: none is made later by whichever thread uses it first.
#include <gtest/gtest.h>

#include <thread>

#include "base/system_log.h"
#include "base/engine_state.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"
#include "realtime/performance_state.h"

namespace pdx::testing {
namespace {

TEST(EnginePartsThreads, EveryPartExistsBeforeAnyEngineThread) {
  base::SystemLogCapture log;
  ResetEngineState();
  const EngineState& e = Engine();
  EXPECT_NE(e.Environment, nullptr);
  EXPECT_NE(e.Sequencer, nullptr);
  EXPECT_NE(e.Performance, nullptr);
  EXPECT_NE(e.Realtime, nullptr);
  EXPECT_NE(e.AudioDrivers, nullptr);
  EXPECT_NE(e.AudioConfig, nullptr);
  ASSERT_NE(e.AudioDrivers, nullptr);
  EXPECT_NE(e.AudioDrivers->hooks, nullptr);

  // A routing thread finds the performance state made, and two threads
  // asking at once get the one state.
  PerformanceEngineState* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = PerformanceStateIfMade(); });
  std::thread b([&] { seen[1] = &PerformanceState(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], e.Performance.get());
  EXPECT_EQ(seen[1], e.Performance.get());
  EXPECT_FALSE(log.Contains(kEngineStateUsedBeforeStartLog));
  ResetEngineState();
}

}  // namespace
}  // namespace pdx::testing
