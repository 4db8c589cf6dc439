#include "audio/null_device.h"

namespace pdx::audio {

DeviceInfo NullDevice::MakeInfo(const NullDeviceConfig& c) {
  DeviceInfo s;
  s.name = c.name;
  s.uid = c.uid;
  s.manufacturer = c.manufacturer;
  s.transport_type = c.transport_type;
  s.default_priority = c.default_priority;
  if (c.input_channels > 0) {
    s.input.streams.push_back({c.input_channels, {}, c.non_interleaved, c.name + " Input"});
  }
  if (c.output_channels > 0) {
    s.output.streams.push_back({c.output_channels, {}, c.non_interleaved, c.name + " Output"});
  }
  s.input.latency = c.input_latency;
  s.output.latency = c.output_latency;
  s.input.safety_offset = c.input_safety_offset;
  s.output.safety_offset = c.output_safety_offset;
  s.input.AddChannelNames("Input", c.input_channels);
  s.output.AddChannelNames("Output", c.output_channels);
  s.sample_rates.clear();
  for (double r : c.sample_rates) s.sample_rates.push_back({r, r});
  s.nominal_rate = c.sample_rate;
  s.frame_size_range = {static_cast<double>(c.min_frames), static_cast<double>(c.max_frames)};
  s.frame_size = c.frames;
  return s;
}

NullDevice::NullDevice(const NullDeviceConfig& config)
    : NullDevice(MakeInfo(config), config.clocking) {}

NullDevice::NullDevice(DeviceInfo info, NullClocking clocking)
    : Device(std::move(info)), clocking_(clocking) {}

NullDevice::~NullDevice() {
  Shutdown();
}

void NullDevice::SetInputSource(InputSource source, void* context) {
  input_context_.store(context);
  input_source_.store(source);
}

void NullDevice::SetOutputTap(OutputTap tap, void* context) {
  output_context_.store(context);
  output_tap_.store(tap);
}

Status NullDevice::StartEngine() {
  start_host_ = base::ProcessClock().Now();
  run_.store(true);
  if (clocking_ == NullClocking::kClocked) {
    thread_.Start(base::ThreadRole::kAudioIO, "pdx-null-io", [this] { ThreadLoop(); });
  }
  return kNoError;
}

void NullDevice::StopEngine() {
  run_.store(false);
  if (clocking_ == NullClocking::kClocked) {
    wake_.Wake();
    thread_.Join();
  } else {
    WaitForCycleBoundary();
  }
}

void NullDevice::RunOneCycle(base::HostTime host_time) noexcept {
  const std::int64_t sample_time = NextSampleTime();
  RunCycle(
      IOFrames(), host_time,
      [&](float* const* in, std::uint32_t count, std::uint32_t frames) {
        InputSource source = input_source_.load(std::memory_order_acquire);
        if (source) {
          source(in, count, frames, sample_time, input_context_.load(std::memory_order_acquire));
        } else {
          ClearChannels(in, count, frames);
        }
      },
      [&](const float* const* out, std::uint32_t count, std::uint32_t frames) {
        OutputTap tap = output_tap_.load(std::memory_order_acquire);
        if (tap && out)
          tap(out, count, frames, sample_time, output_context_.load(std::memory_order_acquire));
      });
}

int NullDevice::RunCycles(int n) {
  if (clocking_ != NullClocking::kManual) return 0;
  int ran = 0;
  for (; ran < n; ++ran) {
    // A stop on another thread between this check and the cycle is caught
    // inside the cycle (CycleAllowed).
    if (!run_.load()) break;
    RunOneCycle(HostTimeAtSample(start_host_, NextSampleTime(), IORate()));
  }
  return ran;
}

void NullDevice::ThreadLoop() {
  base::Clock& clock = base::ProcessClock();
  // Deadlines are counted from a base time and the frames since it, so the
  // rounding of one period never accumulates.
  base::HostTime base_time = clock.Now();
  std::uint64_t frames_since_base = 0;
  double rate = IORate();
  while (run_.load(std::memory_order_acquire)) {
    const double now_rate = IORate();
    if (now_rate != rate) {
      base_time += static_cast<base::HostTime>(static_cast<double>(frames_since_base) * 1e9 / rate);
      frames_since_base = 0;
      rate = now_rate;
    }
    const std::uint32_t frames = IOFrames();
    const base::HostTime deadline =
        base_time +
        static_cast<base::HostTime>(static_cast<double>(frames_since_base) * 1e9 / rate);
    RunOneCycle(deadline);
    frames_since_base += frames;
    const base::HostTime period =
        static_cast<base::HostTime>(static_cast<double>(frames) * 1e9 / rate);
    const base::HostTime now = clock.Now();
    if (now > deadline + period) {
      // The cycle ended more than a buffer late: report it and count the
      // next deadline from now (one buffer on) instead of running the
      // missed cycles.
      ReportOverload();
      base_time = now;
      frames_since_base = frames;
    }
    const base::HostTime next =
        base_time +
        static_cast<base::HostTime>(static_cast<double>(frames_since_base) * 1e9 / rate);
    // An early wake is a stop, or one left over from an earlier stop.
    while (run_.load(std::memory_order_acquire) && !clock.SleepUntil(wake_, next)) {
    }
  }
}

}  // namespace pdx::audio
