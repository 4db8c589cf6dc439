#include "hostapi/host_state.h"

#include "base/engine_state.h"

namespace pdx {

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kHostInterfacePart = RegisterEngineStatePart(+[] { HostGlobals(); });
}  // namespace

HostInterfaceState& HostGlobals() {
  EngineState& e = Engine();
  if (!e.HostInterface) {
    CheckEngineStatePartUse("host interface");
    e.HostInterface = std::make_shared<HostInterfaceState>();
  }
  return *e.HostInterface;
}

}  // namespace pdx
