#include "korvath/dot_api.h"

#include <atomic>

#include "vdsp/f32x4.h"

namespace pdx::korvath {

namespace {
std::atomic<bool> g_forceScalar{false};
}

std::int32_t CDotAPI::ID() {
  return g_forceScalar.load(std::memory_order_relaxed) ? kScalar : vdsp::kVectorKind;
}

void CDotAPI::ForceScalar(bool on) { g_forceScalar.store(on, std::memory_order_relaxed); }

}  // namespace pdx::korvath
