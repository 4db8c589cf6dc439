#include "core/time_base.h"

#include <thread>

#include "base/compat/time.h"

namespace pdx::guikit {
namespace {

// Start values, fixed by the first call. Only the interface thread uses
// the framework, so a plain flag guards them.
bool g_have_ms_start = false;
std::uint32_t g_ms_start = 0;
bool g_have_us_start = false;
std::uint64_t g_us_start = 0;

}  // namespace

std::uint64_t GGetMicroseconds() {
  UnsignedWide us;
  Microseconds(&us);
  return (std::uint64_t{us.hi} << 32) | us.lo;
}

std::uint32_t GGetMilliseconds() {
  UnsignedWide us;
  Microseconds(&us);
  return us.hi * 4294967u + us.lo / 1000u;
}

std::int64_t GGetMicrosecondsSinceStart() {
  const std::uint64_t now = GGetMicroseconds();
  if (!g_have_us_start) {
    g_have_us_start = true;
    g_us_start = now;
  }
  return static_cast<std::int64_t>(now - g_us_start);
}

std::uint32_t GGetMillisecondsSinceStart() {
  const std::uint32_t now = GGetMilliseconds();
  if (!g_have_ms_start) {
    g_have_ms_start = true;
    g_ms_start = now;
  }
  return now - g_ms_start;
}

std::uint32_t GDelay(std::uint32_t milliseconds) {
  const std::uint32_t until = GGetMillisecondsSinceStart() + milliseconds;
  for (;;) {
    const std::uint32_t now = GGetMillisecondsSinceStart();
    if (static_cast<std::int32_t>(now - until) > 0) return now;
    std::this_thread::yield();
  }
}

void GResetTimeBaseForTesting() {
  g_have_ms_start = false;
  g_have_us_start = false;
}

}  // namespace pdx::guikit
