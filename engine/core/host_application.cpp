#include "core/host_application.h"

#include "core/engine_state.h"

namespace pdx {

HostApplication& HostApp() {
  return Engine().HostApp;
}

}  // namespace pdx
