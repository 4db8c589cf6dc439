#include "base/engine_state.h"

#include <array>
#include <cstdlib>
#include <string>

#include "base/system_log.h"

namespace pdx {

namespace {

std::unique_ptr<EngineState> g_engine;

// Filled at static initialisation (single-threaded, before main), read at
// start-up; constant-initialised, so registration order never depends on
// when this file's own initialisers run.
constinit std::array<EngineStatePartMaker, kMaxEngineStateParts> g_part_makers{};
constinit int g_part_count = 0;
// True while StartEngineState or ResetEngineState makes the parts.
bool g_starting = false;

#ifdef NDEBUG
constexpr bool kFailOnUseBeforeStart = false;
#else
constexpr bool kFailOnUseBeforeStart = true;
#endif

void UsedBeforeStart(const char* what) {
  base::SystemLog(std::string(kEngineStateUsedBeforeStartLog) + what);
  if (kFailOnUseBeforeStart) std::abort();
}

void MakeParts() {
  g_starting = true;
  for (int i = 0; i < g_part_count; ++i) g_part_makers[static_cast<std::size_t>(i)]();
  g_starting = false;
}

}  // namespace

EngineState& Engine() {
  if (!g_engine) [[unlikely]] {
    UsedBeforeStart("engine state");
    g_engine = std::make_unique<EngineState>();
  }
  return *g_engine;
}

void StartEngineState() {
  if (!g_engine) g_engine = std::make_unique<EngineState>();
  MakeParts();
}

void ResetEngineState() {
  // The old state is destroyed after the new one is in place: destroying
  // its parts may still reach Engine().
  g_engine = std::make_unique<EngineState>();
  MakeParts();
}

void DiscardEngineState() {
  // As a reset, then the empty new state goes too.
  g_engine = std::make_unique<EngineState>();
  g_engine.reset();
}

bool EngineStateMade() noexcept {
  return g_engine != nullptr;
}

bool RegisterEngineStatePart(EngineStatePartMaker make) noexcept {
  if (make == nullptr || g_part_count >= kMaxEngineStateParts) return false;
  for (int i = 0; i < g_part_count; ++i)
    if (g_part_makers[static_cast<std::size_t>(i)] == make) return true;
  g_part_makers[static_cast<std::size_t>(g_part_count++)] = make;
  return true;
}

void CheckEngineStatePartUse(const char* part) {
  if (!g_starting) UsedBeforeStart(part);
}

}  // namespace pdx
