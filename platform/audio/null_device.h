// The null device: the embedded default for machines without audio and for
// tests. Input is silence (or what an input source writes), output goes
// nowhere (or to an output tap).
//
// Clocked, it runs an I/O thread (real-time role kAudioIO) that sleeps to
// absolute deadlines on the process clock and reports an overload when a
// cycle ends more than one buffer after its deadline. Manual, it has no
// thread: a test runs cycles on its own thread with RunCycles(n), and each
// cycle's host time is the start's host time plus the elapsed frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/device.h"
#include "base/clock.h"
#include "base/realtime.h"

namespace pdx::audio {

enum class NullClocking { kClocked, kManual };

struct NullDeviceConfig {
  std::string name = "Null Audio Device";
  std::string uid = "pdx.null";
  std::string manufacturer = "Pendralux";
  // Built in, so that lookups of the built-in device find it where nothing
  // else is there.
  std::uint32_t transport_type = transport::kBuiltIn;
  std::uint32_t input_channels = 2;
  std::uint32_t output_channels = 2;
  bool non_interleaved = false;
  std::vector<double> sample_rates{44100, 48000, 88200, 96000};
  double sample_rate = 44100;
  std::uint32_t min_frames = 16;
  std::uint32_t max_frames = 4096;
  std::uint32_t frames = 512;
  std::uint32_t input_latency = 0;
  std::uint32_t output_latency = 0;
  std::uint32_t input_safety_offset = 0;
  std::uint32_t output_safety_offset = 0;
  NullClocking clocking = NullClocking::kClocked;
  int default_priority = 0;
};

class NullDevice : public Device {
 public:
  // Called on the I/O thread before each cycle to fill the device's input
  // channels, and after it with the output channels. Neither may allocate,
  // lock or block. Install them while the device is stopped.
  using InputSource = void (*)(float* const* channels, std::uint32_t count, std::uint32_t frames,
                               std::int64_t sample_time, void* context);
  using OutputTap = void (*)(const float* const* channels, std::uint32_t count,
                             std::uint32_t frames, std::int64_t sample_time, void* context);

  explicit NullDevice(const NullDeviceConfig& config);
  ~NullDevice() override;

  static DeviceInfo MakeInfo(const NullDeviceConfig& config);
  NullClocking clocking() const { return clocking_; }

  // Manual clocking: runs up to n cycles on the calling thread and answers
  // how many ran (0 when the device is not running or is clocked).
  int RunCycles(int n);

  void SetInputSource(InputSource source, void* context);
  void SetOutputTap(OutputTap tap, void* context);

 protected:
  NullDevice(DeviceInfo info, NullClocking clocking);
  Status StartEngine() override;
  void StopEngine() override;
  bool CycleAllowed() const noexcept override { return run_.load(); }

 private:
  void RunOneCycle(base::HostTime host_time) noexcept;
  void ThreadLoop();

  const NullClocking clocking_;
  std::atomic<bool> run_{false};
  base::RealtimeThread thread_;
  base::WaitPoint wake_;
  base::HostTime start_host_ = 0;

  std::atomic<InputSource> input_source_{nullptr};
  std::atomic<void*> input_context_{nullptr};
  std::atomic<OutputTap> output_tap_{nullptr};
  std::atomic<void*> output_context_{nullptr};
};

}  // namespace pdx::audio
