// Driver errors and the driver monitor. Every result of a driver operation
// goes to DriverErrorAlert, which decides whether the user sees it and in
// which words. The monitor runs from the engine's idle processing: it
// polls each active driver's status (the codes the real-time side queued in
// the driver's error ring), turns overload codes into the "Part of the
// project was not played" alerts, forwards the tempo, switches pre-fader
// metering and starts the deferred loading of audio files into memory.
//
// Threads: the main thread.
#pragma once

#include <cstdint>

namespace pdx {

inline constexpr const char* kDriverErrorWithTextAlert = "[1][%@:|%@|(%ld)][Continue]";
inline constexpr const char* kDriverErrorCodeAlert =
    "[1][Error code %ld was returned by the %@ driver.][Continue]";
inline constexpr const char* kTooManyFilesOpenText = "Too many files open.";
inline constexpr const char* kDriverNotAvailableAlert = "[1][%@ is not available.][OK]";
inline constexpr const char* kPreFaderMeteringAlert =
    "[1][Please note: Pre-Fader Metering is not available with %@.][OK]";
inline constexpr const char* kSystemOverloadAlert =
    "[2][Part of the project was not played|This project has too many tracks, effects, or notes "
    "to be played in real-time.|To optimize performance, see the 'Optimizing Bramwick "
    "performance' page in Bramwick Help.][Continue]";
inline constexpr const char* kInstrumentOverloadAlert =
    "[1][Part of the project was not played|This project has too many real instrument tracks to "
    "be played in real-time.|To optimize performance, see the 'Optimizing Bramwick performance' "
    "page in Bramwick Help.][Continue]";

// Ticks (1/60 s) between status polls, and the delay of the memory load.
inline constexpr std::uint32_t kMonitorPollTicks = 15;
inline constexpr std::uint32_t kMemoryLoadDelayTicks = 60;

// Reports one driver result; returns the code (0 and -128 show nothing).
std::int32_t DriverErrorAlert(std::int32_t type, std::int32_t code);
// 1 when the type has a driver, else the "not available" alert and 0.
std::int32_t IsAudioDriverAvailable(std::int32_t type);
void CheckPreFaderMetering();
// One monitor pass; the metering mask of this pass (0 with metering off).
std::uint32_t MonitorAudioDrivers();
// The progress callback of a driver preload: -128 when the user cancelled.
std::int32_t PreloadProgress(std::int32_t samples, std::int32_t count, void* progress);

}  // namespace pdx
