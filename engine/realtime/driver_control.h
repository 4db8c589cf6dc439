// Starting, stopping, suspending and resuming the audio drivers. A driver
// runs (its device works for the engine) and, while running, may play (the
// transport moves). Any operation that changes drivers, channels or the
// files registered with them suspends the drivers, keeps the mask and
// resumes with it, which returns exactly to the previous level: playback is
// restarted only when it had been stopped. Nested suspensions answer 0, so
// only the outermost resume restarts.
//
// Also here: the sample rate and sync settings re-applied at every start,
// varispeed, the driver positions and the driver monitoring switch.
//
// Threads: the main thread or the sequencer's command context; nesting
// bytes keep callbacks that run during a stop or start from re-entering.
#pragma once

#include <cstdint>

#include "environment/driver_records.h"

namespace pdx {

inline constexpr const char* kSampleRateNotAllowedAlert =
    "[1][%@:|Sample Rate %ld not allowed.][OK]";

// Mask pair: high half the drivers whose playback was stopped, low half
// the drivers that were stopped.
std::uint32_t StopDriverPlayback();
std::uint32_t StopAudioDrivers();
std::uint32_t SuspendAudioDrivers();
void ResumeAudioDrivers(std::uint32_t mask);
std::uint32_t StartAudioDrivers();
std::uint32_t StartAudioDriversKeepPosition();
void StartDriverPlayback();
std::int32_t PrimeDrivers(std::uint32_t mask);

// Suspends the drivers for a scope and resumes exactly what it stopped on
// every way out. Scopes nest: an inner one holds 0 and resumes nothing.
class ScopedDriverSuspension {
 public:
  ScopedDriverSuspension() : mask_(SuspendAudioDrivers()) {}
  ~ScopedDriverSuspension() { ResumeAudioDrivers(mask_); }
  ScopedDriverSuspension(const ScopedDriverSuspension&) = delete;
  ScopedDriverSuspension& operator=(const ScopedDriverSuspension&) = delete;
  std::uint32_t mask() const { return mask_; }
  // Gives up the resume (the caller takes the mask over).
  std::uint32_t Release() {
    const std::uint32_t m = mask_;
    mask_ = 0;
    return m;
  }

 private:
  std::uint32_t mask_;
};

// --- positions ---
std::int32_t SetDriverPositions(std::int32_t sample_position);
std::int32_t GetDriverPosition(std::int32_t type);
std::int32_t GetSecondDriverPosition(std::int32_t type);

// --- sample rate, sync and varispeed ---
std::int32_t GetCommonSampleRate();
std::int32_t GetLowestCommonSampleRate();
std::int32_t GetDriverSampleRateAt(std::int32_t index);
std::uint32_t SetSampleRate(std::int32_t rate);
void ApplySyncAndRate();
std::int32_t SetDriverRateDeviation(AudioDriverTypeInfo* rec, std::int32_t rate);
// ratio: 2^30 = 1.0. The mask of the drivers set, -1 after a driver error.
std::int32_t SetVarispeed(std::int64_t ratio);
std::int64_t GetVarispeed();
std::int32_t SetExternalSync(std::int32_t type, std::int32_t side, std::int32_t audio_channel,
                             std::int32_t on);
std::int32_t GetSupportedSyncMode(AudioDriverTypeInfo* rec);

// --- monitoring ---
// Hook 1 of the device-layer record.
std::int32_t SetMonitorMode(AudioDriverTypeInfo* rec, std::int32_t punch_active);
void UpdateDriverMonitoring(std::int32_t type);

// --- odds ---
void RestartDriversIfNeeded();
std::int32_t GetMaxDriverQuery37();
void LocateForPrime();
// Drops the engine's pending notification before playback stops.
void FlushEngineNotification();

}  // namespace pdx
