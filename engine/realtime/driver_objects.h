// The driver objects in the engine's driver records: installing, swapping
// and resetting them, making the channel arrays of a type at the driver's
// rate, and the driver masks that ask the driver objects themselves. The
// records (environment/driver_records.h) hold the objects; only this
// library knows what a driver object is, so it also takes down the objects
// still installed when the records go.
#pragma once

#include <cstdint>

#include "environment/driver_records.h"

namespace pdx {

void InstallAudioDriverObject(std::int32_t type, CAudioDriver* driver);
void SwapAudioDriverObjects(std::int32_t also_second);
void ResetDriverEngineRec(std::int32_t type);
void CreateEngineChannelArrays(std::int32_t type, std::int32_t create);

// --- driver masks that ask the drivers ------------------------------------

std::uint32_t GetDriversWithCapability(std::int32_t type);
std::uint32_t GetPlayingDrivers();
// -1 when no driver is active.
std::int32_t GetDriversAcceptingVolume(std::int16_t volume);
bool DriverAcceptsVolume(std::int32_t type, std::int16_t volume);

// Removes the track objects and streaming states of every record's channels
// through their driver, then closes and destroys the installed and parked
// drivers (the records' release hook).
void ReleaseDriverObjects(DriverRecordState& state);

}  // namespace pdx
