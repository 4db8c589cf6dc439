// Bringing the audio side of the engine up and down. InitAudioEngine runs
// once during the sequencer's start-up and opens the drivers the
// preferences enable; InitAudioDriver creates and opens one driver, asks it
// for its channel counts and capabilities, fills its engine record, creates
// the channel arrays and installs the channel handlers; RestartAudioDriver
// re-opens a driver after the device or its settings changed;
// CloseAudioDriver and ShutdownAudioEngine take drivers down and release
// everything they made (the driver's threads are joined by its close).
//
// The device the driver opens comes from the engine preference record
// (RealtimeGlobals().Preferences): "System Default" follows the device
// layer's default, which is the null device where nothing else exists.
//
// Threads: the main thread, with the drivers stopped.
#pragma once

#include <cstdint>
#include <functional>

namespace pdx {

class CAudioDriver;

inline constexpr const char* kInitializingDriverStatus = "Initializing %@";
inline constexpr const char* kScanningSamplerStatus = "Scanning Quillex24 Instruments";

// --- the entry points of the engine start and stop ---
// 0, the first driver error, or -108 when the event pool cannot be made.
std::int32_t InitAudioEngine();
// The result of the audio-file layer's shut-down.
std::int32_t ShutdownAudioEngine();

// --- one driver ---
// 0 or an error: -1 above type 12; -108 for a type other than 1 or when the
// driver object cannot be made; else the driver's open result.
std::int32_t InitAudioDriver(std::int32_t type);
std::int32_t RestartAudioDriver(std::int32_t type);
void CloseAudioDriver(std::int32_t type);
// True for type 1 while the song's alternate device-layer mode (audio
// option 0x40) is on.
bool IsCoreAudioAltMode(std::int32_t type);

// Makes the driver object of type 1 (NewCoreAudioDriver unless a test or
// the host installs another maker; null counts as failure). Kept in the
// engine state.
using AudioDriverFactory = std::function<CAudioDriver*()>;
void SetAudioDriverFactory(AudioDriverFactory factory);

// Installs InitAudioEngine and ShutdownAudioEngine as the sequencer
// start-up's audio steps (the ScanSamplerInstruments and StopAudioEngine
// hooks of the engine), the driver monitor as the real-time idle step, and
// the driver services the audio configuration asks for (driver available,
// stop the drivers, the record-enable switch).
void InstallAudioEngineHooks();

}  // namespace pdx
