// The device-layer driver (driver type 1): binds the engine to one output
// device and optionally one input device of the audio device layer,
// negotiates rate, format, buffer size and channels when it opens,
// registers the device callbacks that drive the audio cycle, and records
// the hardware's changes for the driver's periodic servicing.
//
// The callbacks run on the devices' I/O threads: they refuse re-entry,
// store the buffer lists, advance the sample counters and call the cycle
// handler; they take no lock and allocate nothing. The sample counters are
// 32-bit positions that wrap (see processing_slots.h); each output cycle
// publishes its counter and host time as one stamp for the position query.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/compat/audio_hardware.h"
#include "base/seqlock.h"
#include "realtime/audio_driver.h"

namespace pdx {

class CCoreAudioDriver;

// What the driver stores as the cookie of device channel `index`.
struct ChannelCookie {
  CCoreAudioDriver* driver = nullptr;
  std::int32_t index = 0;
};

// Device changes recorded by the device listener for the servicing.
struct DeviceNotificationRing {
  struct Slot {
    AudioDeviceID device = 0;
    std::uint32_t channel = 0;
    std::uint8_t is_input = 0;
    AudioDevicePropertyID property = 0;
  };
  std::atomic<std::int32_t> read{0};
  std::atomic<std::int32_t> write{0};
  std::array<Slot, 16> slots{};
};

class CCoreAudioDriver : public CAudioDriver {
 public:
  CCoreAudioDriver();
  ~CCoreAudioDriver() override;

  std::int32_t Open(std::int32_t argument) override;
  std::int32_t Close() override;
  std::int32_t SetSampleRate(std::int32_t hz) override;
  void StartPlayback(std::int32_t reset_timings) override;
  std::int32_t StartTransport() override;
  std::int32_t StopTransport(std::int32_t flag) override;
  void SetDeviceRunning(std::int32_t on) override;
  std::int32_t GetDevicePosition() override;

  // --- device callbacks (the context is the driver) ---
  static OSStatus DuplexIOProc(AudioDeviceID device, const AudioTimeStamp* now,
                               const AudioBufferList* input, const AudioTimeStamp* input_time,
                               AudioBufferList* output, const AudioTimeStamp* output_time,
                               void* context);
  static OSStatus InputIOProc(AudioDeviceID device, const AudioTimeStamp* now,
                              const AudioBufferList* input, const AudioTimeStamp* input_time,
                              AudioBufferList* output, const AudioTimeStamp* output_time,
                              void* context);
  static OSStatus OutputIOProc(AudioDeviceID device, const AudioTimeStamp* now,
                               const AudioBufferList* input, const AudioTimeStamp* input_time,
                               AudioBufferList* output, const AudioTimeStamp* output_time,
                               void* context);
  static OSStatus HardwarePropertyListener(AudioHardwarePropertyID property, void* context);
  static OSStatus DevicePropertyListener(AudioDeviceID device, std::uint32_t channel,
                                         std::uint8_t is_input, AudioDevicePropertyID property,
                                         void* context);

  // --- the stream transfer functions ---
  static void ReadInputChannel(float* destination, void* cookie, std::uint32_t frames,
                               std::uint32_t unused);
  static void WriteOutputChannel(void* cookie, const float* source, std::uint32_t frames,
                                 std::uint32_t unused);
  static void ClearOutputChannel(void* cookie, std::uint32_t bytes);

  // Sets both sample counters to where the run starts.
  void ResetSampleCounters();
  OSStatus StartIOProcs();
  OSStatus StopIOProcs();
  OSStatus StartDeviceHardware();
  OSStatus StopDeviceHardware();
  void UpdateDeviceLatencies();
  bool SameDevice() const { return input_device != 0 && input_device == output_device; }

  // --- members ---
  AudioDeviceID output_device = 0;
  AudioDeviceID input_device = 0;
  std::atomic<std::int32_t> duplex_entries{0};
  std::atomic<std::int32_t> input_entries{0};
  std::int32_t output_model = 0;
  std::int32_t input_model = 0;
  bool output_follows_default = false;
  bool input_follows_default = false;
  std::atomic<bool> stop_flag{false};
  AudioCycleRecord duplex_record;
  AudioCycleRecord input_record;
  AudioCycleRecord output_record;
  std::atomic<std::uint32_t> input_counter{0};
  std::atomic<std::uint32_t> output_counter{0};
  const AudioBufferList* current_input = nullptr;
  AudioBufferList* current_output = nullptr;
  std::array<ChannelCookie, 128> cookies{};
  char output_device_name[32] = {};
  char input_device_name[32] = {};
  std::uint32_t buffer_frame_size = 0;
  std::uint32_t input_latency = 0;
  std::uint32_t output_latency = 0;
  std::uint32_t input_safety_offset = 0;
  std::uint32_t output_safety_offset = 0;
  AudioValueRange frame_size_range{0, 0};
  // The output counter after the last output cycle and the host time
  // (microseconds) at which that cycle began, always read as a pair. Only
  // the output callbacks write it (one at a time: they share an entry
  // count), each time just before it moves the output counter.
  struct PositionStamp {
    std::uint32_t counter = 0;
    std::uint64_t host_us = 0;
  };
  base::SeqLock<PositionStamp> position_stamp;
  std::atomic<std::uint32_t> pending_hardware_change{0};
  DeviceNotificationRing notifications;
  // The input channel count summed from the device before it was capped.
  std::int32_t device_input_channels = 0;

 private:
  bool open_ = false;
};

// Makes a device-layer driver (the engine's driver set-up owns it).
CCoreAudioDriver* NewCoreAudioDriver();

// Adds a rate to the driver's list of supported rates (at most 32).
void AddSupportedSampleRate(CAudioDriver* driver, std::int32_t rate);

}  // namespace pdx
