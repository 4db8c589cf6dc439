#include "base/quiet_alerts.h"

#include "base/alerts.h"
#include "base/engine_state.h"

namespace pdx {

std::int16_t AlertUnlessQuiet(std::int16_t default_button, std::string_view specification) {
  if (Engine().QuietAlertCount > 0) return default_button;
  return DoAlert(default_button, specification);
}

QuietAlertScope::QuietAlertScope() {
  ++Engine().QuietAlertCount;
}
QuietAlertScope::~QuietAlertScope() {
  --Engine().QuietAlertCount;
}

}  // namespace pdx
