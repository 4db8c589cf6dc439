// The offline render device: cycles as fast as the I/O procs allow, under
// a virtual clock (each cycle's host time is the start's plus the frames
// rendered), and writes the output to a WAV file at the device's rate and
// channel count. It renders only while at least one proc is started. The
// file is opened when the device starts and completed (its sizes written)
// when it stops or reaches its frame limit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device.h"
#include "audio/wav_writer.h"
#include "base/clock.h"
#include "base/realtime.h"

namespace pdx::audio {

struct OfflineDeviceConfig {
  std::string name = "Offline Render";
  std::string uid = "pdx.offline";
  std::filesystem::path path;
  WavFormat format = WavFormat::kPCM24;
  std::uint32_t output_channels = 2;
  std::uint32_t input_channels = 0;  // silence
  std::vector<double> sample_rates{44100, 48000, 88200, 96000};
  double sample_rate = 44100;
  std::uint32_t min_frames = 16;
  std::uint32_t max_frames = 8192;
  std::uint32_t frames = 1024;
  // Frames to render before stopping by itself; 0 renders until stopped.
  std::uint64_t frame_limit = 0;
};

class OfflineDevice : public Device {
 public:
  explicit OfflineDevice(const OfflineDeviceConfig& config);
  ~OfflineDevice() override;

  // Take effect at the next start.
  void SetPath(const std::filesystem::path& path);
  void SetFormat(WavFormat format);
  void SetFrameLimit(std::uint64_t frames);

  // Blocks until the render has stopped by itself (frame limit) or was
  // stopped; false on timeout.
  bool WaitUntilFinished(std::chrono::milliseconds timeout);
  std::uint64_t FramesRendered() const { return frames_rendered_.load(); }
  // The outcome of the last render's file (open, write and close).
  Status LastStatus() const { return last_status_.load(); }

 protected:
  Status StartEngine() override;
  void StopEngine() override;
  void ProcsChanged() override { wake_.Wake(); }
  // The file being written has its rate in its header.
  Status CanApplyRate(double) override { return IsRunning() ? kIllegalOperationError : kNoError; }

 private:
  void ThreadLoop();

  mutable std::mutex settings_mutex_;
  std::filesystem::path path_;
  WavFormat format_;
  std::uint64_t frame_limit_;

  WavWriter writer_;  // the render thread's while it runs
  std::uint64_t limit_ = 0;
  base::HostTime start_host_ = 0;
  std::atomic<bool> run_{false};
  base::RealtimeThread thread_;
  base::WaitPoint wake_;
  std::atomic<std::uint64_t> frames_rendered_{0};
  std::atomic<Status> last_status_{kNoError};

  std::mutex finished_mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = true;
};

}  // namespace pdx::audio
