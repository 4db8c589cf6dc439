// The audio device calls: the engine-wide device lists and preferences,
// the sample rate, the latency and safety buffer, the input gain of the
// device-layer driver's channels. They take no handle and open no guard.
// Directions: 0 output, non-zero input. Main thread; selecting a device and
// setting the sample rate stop and restart audio processing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pdx {

// The request codes of the driver's channel properties.
inline constexpr std::int32_t kInputGainRequest = 266;  // 1/10000 units
inline constexpr std::int32_t kHasInputGainRequest = 267;
inline constexpr std::int32_t kDriverRequest39 = 39;
// The driver's list of supported rates.
inline constexpr std::int32_t kDriverOptionList = 14;
inline constexpr std::int32_t kDefaultSampleRate = 44100;

// 0; the number of devices of the direction.
std::int32_t GetAudioDeviceCount(std::int16_t* count, std::int32_t direction);
// 0; copies the device's name (at most max_length bytes, never cutting a
// character, the rest of max_length zero-filled; an index out of range
// gives an empty name) and, when asked, its info byte.
std::int32_t GetAudioDeviceNameAndInfo(std::int32_t index, std::int32_t direction,
                                       std::int32_t max_length, char* name, std::int32_t* info);
// (IsAudioDeviceHidden is the device list's, realtime/device_list.h.)
// The display name; nothing out of range or when the device has none.
std::optional<std::string> GetAudioDeviceDisplayName(std::int32_t index, std::int32_t direction);
// The device word (its device of that direction); 0 out of range.
std::uint32_t GetAudioDeviceWord(std::int32_t index, std::int32_t direction);
// 0; the index of the preference's device (remembered; a failed lookup
// gives its negative value) and whether the preference is exactly
// "System Default".
std::int32_t GetSelectedAudioDevice(std::int16_t* index, std::int32_t direction,
                                    std::uint8_t* is_default);
// Sets the preference of the direction (-1: "System Default") and restarts
// the audio engine. 0, 1 out of memory, 3 another failure.
std::int32_t SelectAudioDevice(std::int32_t index, std::int32_t direction);
// The name of the device "System Default" finds, and its info byte.
std::string GetDefaultAudioDeviceName(std::int32_t direction, std::int32_t* info);
// 0; the index "System Default" finds (0 when none) and its info byte.
std::int32_t GetDefaultAudioDevice(std::int32_t direction, std::int16_t* index, std::int32_t* info);
// 0; the input / output channels of the running device-layer driver.
std::int32_t GetNumAudioInputs(std::int16_t* count);
std::int32_t GetNumAudioOutputs(std::int16_t* count);
// Stores the latency choice; a non-zero switch sets, zero clears the
// safety-buffer flag (bit 0 of the audio settings' flag byte).
void SetAudioLatencyAndSafetyBuffer(std::int32_t latency, std::int32_t safety_buffer);
// The rate the running drivers report (44100 when none does).
float GetSampleRate();
// Hands the rate (truncated) to the audio engine unless it is in force;
// the rate now in force.
float SetSampleRate(double rate);
// The entry of the drivers' option list 14 (the last driver that has it
// wins); 0 when none has that many.
float GetDriverOptionValue(std::int32_t index);
// The device-layer driver's input gain of a channel.
std::int32_t HasInputGain(std::int32_t channel);
std::int32_t SetInputGain(std::int32_t channel, double gain);
std::int32_t GetInputGain(std::int32_t channel, float* gain);
std::int32_t GetDriverProperty39();
// 1 without a driver record or object, or when the record is idle.
std::int32_t IsDriverIdle();
std::int32_t RescanAudioUnits();
std::int32_t HasInterfaceControlPanel();
std::int32_t OpenInterfaceControlPanel();

// Keeps the first active driver's device running even when no channel
// needs it (the engine's force-start byte), or lets it stop again when no
// channel needs it. For a host that runs the engine without a concert (the
// headless program), so that the device cycles from the start.
void SetAudioDeviceAlwaysRunning(bool on);

// What the audio engine runs on now (for status displays and the
// headless program's report).
struct AudioEngineStatus {
  bool running = false;
  std::string outputDevice;
  std::string inputDevice;
  std::int32_t sampleRate = 0;
  std::uint32_t bufferFrames = 0;
  std::uint64_t cycles = 0;
};
AudioEngineStatus GetAudioEngineStatus();

}  // namespace pdx
