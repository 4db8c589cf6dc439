#include "velkit/theme.h"

#include <atomic>

namespace pdx::velkit {

namespace {
std::atomic<NSVlkThemeLook> g_look{NSVlkThemeLook::NSVlkSystemLook};
}  // namespace

void NSVlkSetCurrentSystemThemeLook(NSVlkThemeLook look) {
  g_look.store(look, std::memory_order_release);
}

NSVlkThemeLook NSVlkCurrentSystemThemeLook() {
  return g_look.load(std::memory_order_acquire);
}

}  // namespace pdx::velkit
