// The clock calls the engine's code uses by name, over the process clock.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace pdx {

// A 64-bit value split into two 32-bit halves, high half first.
struct UnsignedWide {
  std::uint32_t hi;
  std::uint32_t lo;
};
// Host time in host-time units (nanoseconds here).
using AbsoluteTime = std::uint64_t;
// Durations: positive values are milliseconds, negative ones microseconds.
using Duration = std::int32_t;
constexpr Duration durationMillisecond = 1;
constexpr Duration durationMicrosecond = -1;

inline void Microseconds(UnsignedWide* out) {
  const std::uint64_t us = base::MicrosecondsNow();
  out->hi = static_cast<std::uint32_t>(us >> 32);
  out->lo = static_cast<std::uint32_t>(us);
}
inline std::uint64_t MicrosecondsValue() { return base::MicrosecondsNow(); }
inline AbsoluteTime UpTime() { return base::HostTimeNow(); }
inline std::uint32_t TickCount() { return base::TicksNow(); }

inline std::uint64_t AbsoluteToNanoseconds(AbsoluteTime t) { return base::HostTimeToNanoseconds(t); }
inline AbsoluteTime NanosecondsToAbsolute(std::uint64_t ns) { return base::NanosecondsToHostTime(ns); }
inline AbsoluteTime DurationToAbsolute(Duration d) { return base::DelayCountToHostTime(d); }
// Host time of the audio layer and its conversions.
inline std::uint64_t AudioGetCurrentHostTime() { return base::HostTimeNow(); }
inline std::uint64_t AudioConvertHostTimeToNanos(std::uint64_t t) { return t; }
inline std::uint64_t AudioConvertNanosToHostTime(std::uint64_t ns) { return ns; }
inline double AudioGetHostClockFrequency() { return base::kHostTimeFrequency; }

}  // namespace pdx
