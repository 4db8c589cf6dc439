// The framework's clocks, over the platform's process clock (so tests step
// them with the manual clock). The millisecond tick that timers, image ages
// and input events use is GGetMillisecondsSinceStart: unsigned 32-bit,
// wrapping; compare ticks by their signed 32-bit difference.
#pragma once

#include <cstdint>

namespace pdx::guikit {

// The platform's microsecond counter.
std::uint64_t GGetMicroseconds();
// High word x 4294967 + low word / 1000, wrapping at 32 bits.
std::uint32_t GGetMilliseconds();
// Since the first call of each.
std::int64_t GGetMicrosecondsSinceStart();
std::uint32_t GGetMillisecondsSinceStart();
// Busy-waits until the since-start tick passes its entry value plus
// `milliseconds` (signed comparison); returns the last reading.
std::uint32_t GDelay(std::uint32_t milliseconds);

// Test seam: the next call of each since-start clock takes a new start.
void GResetTimeBaseForTesting();

}  // namespace pdx::guikit
