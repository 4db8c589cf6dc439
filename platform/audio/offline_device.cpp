#include "audio/offline_device.h"

#include <algorithm>
#include <cmath>

namespace pdx::audio {

namespace {

DeviceInfo MakeOfflineInfo(const OfflineDeviceConfig& c) {
  DeviceInfo s;
  s.name = c.name;
  s.uid = c.uid;
  s.manufacturer = "Pendralux";
  s.transport_type = transport::kVirtual;
  s.default_priority = -1;
  if (c.output_channels > 0) s.output.streams.push_back({c.output_channels, {}, false, c.name});
  if (c.input_channels > 0) s.input.streams.push_back({c.input_channels, {}, false, c.name});
  // A render target is chosen by name, never made the default.
  s.output.can_be_default = false;
  s.input.can_be_default = false;
  s.output.AddChannelNames("Output", c.output_channels);
  s.sample_rates.clear();
  for (double r : c.sample_rates) s.sample_rates.push_back({r, r});
  s.nominal_rate = c.sample_rate;
  s.frame_size_range = {static_cast<double>(c.min_frames), static_cast<double>(c.max_frames)};
  s.frame_size = c.frames;
  return s;
}

}  // namespace

OfflineDevice::OfflineDevice(const OfflineDeviceConfig& config)
    : Device(MakeOfflineInfo(config)),
      path_(config.path),
      format_(config.format),
      frame_limit_(config.frame_limit) {}

OfflineDevice::~OfflineDevice() {
  Shutdown();
}

void OfflineDevice::SetPath(const std::filesystem::path& path) {
  std::lock_guard lock(settings_mutex_);
  path_ = path;
}

void OfflineDevice::SetFormat(WavFormat format) {
  std::lock_guard lock(settings_mutex_);
  format_ = format;
}

void OfflineDevice::SetFrameLimit(std::uint64_t frames) {
  std::lock_guard lock(settings_mutex_);
  frame_limit_ = frames;
}

Status OfflineDevice::StartEngine() {
  std::filesystem::path path;
  WavFormat format;
  {
    std::lock_guard lock(settings_mutex_);
    path = path_;
    format = format_;
    limit_ = frame_limit_;
  }
  const DeviceInfo info = Info();
  const std::uint32_t channels = info.output.TotalChannels();
  if (path.empty() || channels == 0) return kIllegalOperationError;
  // Big enough for a few cycles, so the file is written in large pieces.
  const std::size_t buffer =
      std::max<std::size_t>(1 << 16, std::size_t{info.frame_size} * channels * 4 * 4);
  const Status st = writer_.Open(
      path, static_cast<std::uint32_t>(std::lround(info.nominal_rate)),
      static_cast<std::uint16_t>(std::min<std::uint32_t>(channels, 0xFFFF)), format, buffer);
  last_status_.store(st);
  if (st != kNoError) return st;
  frames_rendered_.store(0);
  {
    std::lock_guard lock(finished_mutex_);
    finished_ = false;
  }
  start_host_ = base::ProcessClock().Now();
  run_.store(true);
  thread_.Start(base::ThreadRole::kNormal, "pdx-offline", [this] { ThreadLoop(); });
  return kNoError;
}

void OfflineDevice::StopEngine() {
  run_.store(false);
  wake_.Wake();
  thread_.Join();
}

bool OfflineDevice::WaitUntilFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(finished_mutex_);
  return finished_cv_.wait_for(lock, timeout, [&] { return finished_; });
}

void OfflineDevice::ThreadLoop() {
  base::Clock& clock = base::ProcessClock();
  bool reached_limit = false;
  while (run_.load(std::memory_order_acquire)) {
    if (!AnyProcStarted()) {
      // Nothing to render: wait for a proc to start, or for the stop.
      clock.SleepUntilWoken(wake_);
      continue;
    }
    const base::HostTime host = HostTimeAtSample(start_host_, NextSampleTime(), IORate());
    std::uint32_t keep = IOFrames();
    if (limit_ > 0) {
      const std::uint64_t left = limit_ - std::min(limit_, frames_rendered_.load());
      keep = static_cast<std::uint32_t>(std::min<std::uint64_t>(keep, left));
    }
    RunCycle(
        IOFrames(), host,
        [](float* const* in, std::uint32_t count, std::uint32_t frames) {
          ClearChannels(in, count, frames);
        },
        [&](const float* const* out, std::uint32_t count, std::uint32_t) {
          // A silent cycle (no buffers) still takes its place in the file.
          writer_.Write(out, out ? count : 0, keep);
        });
    frames_rendered_.fetch_add(keep);
    if (limit_ > 0 && frames_rendered_.load() >= limit_) {
      reached_limit = true;
      break;
    }
  }
  last_status_.store(writer_.Close());
  if (reached_limit) EngineFinished();
  {
    std::lock_guard lock(finished_mutex_);
    finished_ = true;
  }
  finished_cv_.notify_all();
}

}  // namespace pdx::audio
