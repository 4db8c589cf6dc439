// The listing of empty seams across the engine's libraries.
#include "hostapi/empty_seams.h"

#include <algorithm>
#include <atomic>

#include "base/system_log.h"
#include "core/engine_hooks.h"
#include "core/engine_state.h"
#include "environment/audio_config_state.h"
#include "environment/env_state.h"
#include "realtime/driver_neighbours.h"
#include "realtime/sequencer_state.h"

namespace pdx {

namespace {

#ifdef NDEBUG
constexpr bool kListingByDefault = false;
#else
constexpr bool kListingByDefault = true;
#endif

// Set before the engine starts, read by the start-up (both main thread);
// atomic only so a test may flip it beside a running engine.
std::atomic<bool> g_listing{kListingByDefault};

}  // namespace

// The plain stand-ins of hostapi/host_neighbours.h with no counterpart on
// this platform yet.
void ForEachHostStandIn(const SeamVisitor& visit) {
  visit(seam_owner::kInterfacePanels, "InterfaceControlPanel", false);
  visit(seam_owner::kAudioUnitManager, "RunAudioUnitManager", false);
}

void ForEachEngineSeam(const SeamVisitor& visit) {
  const EngineHooks& hooks = Engine().Hooks;
  ForEachSeam(hooks, visit);
  ForEachSeam(hooks.Project, visit);
  ForEachSeam(DriverHooks(), visit);
  const SequencerEngineState& seq = Seq();
  ForEachSeam(seq, visit);
  ForEachSeam(seq.Neighbours, visit);
  const AudioConfigState& config = AudioConfigGlobals();
  ForEachSeam(config.Services, visit);
  ForEachSeam(config.Drawing, visit);
  const EnvironmentState& env = Env();
  ForEachSeam(env, visit);
  ForEachSeam(env.Interaction, visit);
  ForEachRealtimeStandIn(visit);
  ForEachHostStandIn(visit);
}

std::vector<EmptySeams> ListEmptySeams() {
  std::vector<EmptySeams> listing;
  ForEachEngineSeam([&listing](std::string_view owner, std::string_view name, bool installed) {
    if (installed) return;
    auto group = std::find_if(listing.begin(), listing.end(),
                              [owner](const EmptySeams& g) { return g.owner == owner; });
    if (group == listing.end()) group = listing.insert(listing.end(), {std::string(owner), {}});
    group->names.emplace_back(name);
  });
  return listing;
}

std::size_t EmptySeamCount(const std::vector<EmptySeams>& listing, std::string_view owner) {
  for (const EmptySeams& group : listing) {
    if (group.owner == owner) return group.names.size();
  }
  return 0;
}

std::vector<EmptySeams> LogEmptySeams() {
  std::vector<EmptySeams> listing = ListEmptySeams();
  for (const EmptySeams& group : listing) {
    std::string line = "Empty seams (" + group.owner + "):";
    for (std::size_t i = 0; i < group.names.size(); ++i) {
      line += i == 0 ? " " : ", ";
      line += group.names[i];
    }
    base::SystemLog(line);
  }
  return listing;
}

void SetEmptySeamListing(bool on) {
  g_listing.store(on, std::memory_order_relaxed);
}

bool EmptySeamListing() {
  return g_listing.load(std::memory_order_relaxed);
}

}  // namespace pdx
