#include "hostapi/host_state.h"

#include "base/engine_state.h"

namespace pdx {

HostInterfaceState& HostGlobals() {
  EngineState& e = Engine();
  if (!e.HostInterface) e.HostInterface = std::make_shared<HostInterfaceState>();
  return *e.HostInterface;
}

}  // namespace pdx
