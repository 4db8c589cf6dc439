#include "hostapi/undo_calls.h"

#include "hostapi/host_state.h"

namespace pdx {

HostUndoHooks& HostUndoServices() { return HostGlobals().UndoHooks; }

std::int16_t HostRedrawFlag() { return HostGlobals().RedrawFlag; }

void PerformHostUndo(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  HostInterfaceState& g = HostGlobals();
  if (g.UndoHooks.PerformUndo) g.UndoHooks.PerformUndo(0);
  if (g.UndoHooks.UpdateEnvironment) g.UndoHooks.UpdateEnvironment(1);
  g.RedrawFlag = 1;
  if (g.UndoHooks.ReconfigureAllDrivers) g.UndoHooks.ReconfigureAllDrivers();
  if (g.UndoHooks.UpdateTempoMap) g.UndoHooks.UpdateTempoMap();
}

void PerformHostRedo(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  HostInterfaceState& g = HostGlobals();
  if (g.UndoHooks.PerformRedo) g.UndoHooks.PerformRedo(0);
  if (g.UndoHooks.UpdateEnvironment) g.UndoHooks.UpdateEnvironment(1);
  g.RedrawFlag = 1;
}

}  // namespace pdx
