#include "base/engine_state.h"

namespace pdx {

namespace {
std::unique_ptr<EngineState> g_engine;
}  // namespace

EngineState& Engine() {
  if (!g_engine) g_engine = std::make_unique<EngineState>();
  return *g_engine;
}

void ResetEngineState() { g_engine = std::make_unique<EngineState>(); }

}  // namespace pdx
