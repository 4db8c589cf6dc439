#include "base/host_application.h"

#include "base/engine_state.h"

namespace pdx {

HostApplication& HostApp() {
  return Engine().HostApp;
}

}  // namespace pdx
