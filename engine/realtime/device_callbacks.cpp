// How the device drives the device-layer driver: the three device
// callbacks that feed the audio cycle, starting and stopping them, the
// background run while the transport is stopped, the sample rate, the
// latencies the engine compensates and the interpolated output position.
#include "base/clock.h"
#include "realtime/core_audio_driver.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

// A callback's entry: counts it in and, when the callback is already
// running, posts the re-entry error. Leaves the count on every return.
class EntryGuard {
 public:
  EntryGuard(CCoreAudioDriver* d, std::atomic<std::int32_t>& count) : count_(count) {
    entered_ = count_.fetch_add(1, std::memory_order_acq_rel) + 1 == 1;
    if (!entered_) PostEngineError(d, engine_error::kTooManyInterrupts);
  }
  ~EntryGuard() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  bool entered() const { return entered_; }

 private:
  std::atomic<std::int32_t>& count_;
  bool entered_ = false;
};

}  // namespace

OSStatus CCoreAudioDriver::DuplexIOProc(AudioDeviceID, const AudioTimeStamp*,
                                        const AudioBufferList* input, const AudioTimeStamp*,
                                        AudioBufferList* output, const AudioTimeStamp*,
                                        void* context) {
  auto* d = static_cast<CCoreAudioDriver*>(context);
  if (d->stop_flag.load(std::memory_order_acquire)) return 0;
  EntryGuard guard(d, d->duplex_entries);
  if (!guard.entered()) return 0;
  d->current_input = input;
  d->current_output = output;
  AudioCycleRecord& rec = d->duplex_record;
  const std::uint32_t frames = d->device_buffer_size;
  const std::uint32_t in_counter = d->input_counter.load(std::memory_order_relaxed);
  // An input counter before the run's start gives the start as the time.
  if (rec.input)
    rec.input->sample_time =
        d->SinceOrigin(in_counter) < 0 ? d->run_origin.load(std::memory_order_relaxed) : in_counter;
  const std::uint64_t host = base::MicrosecondsNow();
  const std::uint32_t out_counter = d->output_counter.load(std::memory_order_relaxed);
  if (rec.output) rec.output->sample_time = out_counter;
  d->input_counter.store(in_counter + frames, std::memory_order_relaxed);
  d->position_stamp.Store({out_counter + frames, host});  // before the counter it goes with
  d->output_counter.store(out_counter + frames, std::memory_order_release);
  AudioCycleHandler(d, &rec);
  d->current_input = nullptr;
  d->current_output = nullptr;
  return 0;
}

OSStatus CCoreAudioDriver::InputIOProc(AudioDeviceID, const AudioTimeStamp*,
                                       const AudioBufferList* input, const AudioTimeStamp*,
                                       AudioBufferList*, const AudioTimeStamp*, void* context) {
  auto* d = static_cast<CCoreAudioDriver*>(context);
  if (d->stop_flag.load(std::memory_order_acquire)) return 0;
  EntryGuard guard(d, d->input_entries);
  if (!guard.entered()) return 0;
  const std::uint32_t frames = d->device_buffer_size;
  const std::uint32_t counter = d->input_counter.load(std::memory_order_relaxed);
  if (d->SinceOrigin(counter) < 0) {
    d->input_counter.store(counter + frames, std::memory_order_relaxed);
    return 0;
  }
  d->current_input = input;
  if (d->input_record.input) d->input_record.input->sample_time = counter;
  d->input_counter.store(counter + frames, std::memory_order_relaxed);
  AudioCycleHandler(d, &d->input_record);
  d->current_input = nullptr;
  return 0;
}

OSStatus CCoreAudioDriver::OutputIOProc(AudioDeviceID, const AudioTimeStamp*,
                                        const AudioBufferList*, const AudioTimeStamp*,
                                        AudioBufferList* output, const AudioTimeStamp*,
                                        void* context) {
  auto* d = static_cast<CCoreAudioDriver*>(context);
  if (d->stop_flag.load(std::memory_order_acquire)) return 0;
  EntryGuard guard(d, d->duplex_entries);
  if (!guard.entered()) return 0;
  d->current_output = output;
  const std::uint64_t host = base::MicrosecondsNow();
  const std::uint32_t counter = d->output_counter.load(std::memory_order_relaxed);
  if (d->output_record.output) d->output_record.output->sample_time = counter;
  const std::uint32_t next = counter + d->device_buffer_size;
  d->position_stamp.Store({next, host});  // before the counter it goes with
  d->output_counter.store(next, std::memory_order_release);
  AudioCycleHandler(d, &d->output_record);
  d->current_output = nullptr;
  return 0;
}

OSStatus CCoreAudioDriver::HardwarePropertyListener(AudioHardwarePropertyID property,
                                                    void* context) {
  auto* d = static_cast<CCoreAudioDriver*>(context);
  if (property == audio::hw::kDefaultOutputDevice) {
    if (d->output_follows_default) d->pending_hardware_change.store(property);
  } else if (property == audio::hw::kDefaultInputDevice) {
    if (d->input_follows_default) d->pending_hardware_change.store(property);
  } else if (property == audio::hw::kDevices) {
    d->pending_hardware_change.store(property);
  }
  return 0;
}

OSStatus CCoreAudioDriver::DevicePropertyListener(AudioDeviceID device, std::uint32_t channel,
                                                  std::uint8_t is_input,
                                                  AudioDevicePropertyID property, void* context) {
  auto* d = static_cast<CCoreAudioDriver*>(context);
  if (device != d->output_device && device != d->input_device) return 0;
  switch (property) {
    case audio::prop::kNominalSampleRate:
    case audio::prop::kProcessorOverload:
    case audio::prop::kIsAlive:
    case audio::prop::kVolumeScalar:
    case audio::prop::kDeviceHasChanged:
    case audio::prop::kChannelName:
      break;
    default:
      return 0;
  }
  DeviceNotificationRing& ring = d->notifications;
  const std::int32_t w = ring.write.load(std::memory_order_relaxed);
  const std::int32_t next = (w + 1) % 16;
  if (next == ring.read.load(std::memory_order_acquire)) return 0;  // full: dropped
  ring.slots[static_cast<std::size_t>(w)] = {device, channel, is_input, property};
  ring.write.store(next, std::memory_order_release);
  return 0;
}

void CCoreAudioDriver::ResetSampleCounters() {
  input_counter.store(first_position);
  output_counter.store(first_position);
}

OSStatus CCoreAudioDriver::StartIOProcs() {
  record_latency_offset =
      globals->Preferences.RecordingDelay -
      static_cast<std::int32_t>(2 * buffer_frame_size + input_latency + input_safety_offset +
                                output_latency + output_safety_offset);
  if (SameDevice()) return AudioDeviceStart(output_device, &DuplexIOProc);
  OSStatus st = AudioDeviceStart(output_device, &OutputIOProc);
  if (input_device != 0 && device_input_channels > 0)
    st |= AudioDeviceStart(input_device, &InputIOProc);
  return st;
}

OSStatus CCoreAudioDriver::StopIOProcs() {
  if (SameDevice()) return AudioDeviceStop(output_device, &DuplexIOProc);
  OSStatus st = 0;
  if (input_device != 0 && device_input_channels > 0)
    st |= AudioDeviceStop(input_device, &InputIOProc);
  st |= AudioDeviceStop(output_device, &OutputIOProc);
  return st;
}

OSStatus CCoreAudioDriver::StartDeviceHardware() {
  OSStatus st = 0;
  if (output_device != 0) st |= AudioDeviceStart(output_device, nullptr);
  if (input_device != 0 && input_device != output_device)
    st |= AudioDeviceStart(input_device, nullptr);
  return st;
}

OSStatus CCoreAudioDriver::StopDeviceHardware() {
  OSStatus st = 0;
  if (input_device != 0 && input_device != output_device)
    st |= AudioDeviceStop(input_device, nullptr);
  if (output_device != 0) st |= AudioDeviceStop(output_device, nullptr);
  return st;
}

void CCoreAudioDriver::UpdateDeviceLatencies() {
  input_latency = output_latency = input_safety_offset = output_safety_offset = 0;
  auto read = [](AudioDeviceID device, bool is_input, AudioDevicePropertyID property,
                 std::uint32_t* out) {
    if (device == 0) return;
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    if (AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, property, &size, &value) ==
            kAudioHardwareNoError &&
        size == sizeof value)
      *out = value;
  };
  read(input_device, true, audio::prop::kLatency, &input_latency);
  read(input_device, true, audio::prop::kSafetyOffset, &input_safety_offset);
  read(output_device, false, audio::prop::kLatency, &output_latency);
  read(output_device, false, audio::prop::kSafetyOffset, &output_safety_offset);
}

void CCoreAudioDriver::StartPlayback(std::int32_t reset_timings) {
  CAudioDriver::StartPlayback(reset_timings);
  if (active.load() > 0) {
    ResetSampleCounters();
    active.store(2);
    UpdateDeviceLatencies();
  }
  SetPlayPositionFromSlots();
}

std::int32_t CCoreAudioDriver::StartTransport() {
  if (active.load() != 2) return 0;
  const OSStatus st = StartIOProcs();
  if (st == kAudioHardwareNoError) transport_state.store(1);
  return st;
}

std::int32_t CCoreAudioDriver::StopTransport(std::int32_t) {
  if (transport_state.load() <= 0) return 0;
  previous_position_offset = position_offset;
  position_offset = CAudioDriver::GetPosition();
  if (EnterBackgroundRun() == 1) return 0;  // the callbacks keep running
  transport_state.store(0);
  return StopIOProcs();
}

void CCoreAudioDriver::SetDeviceRunning(std::int32_t on) {
  if (on) {
    if (device_started.load() != 0) return;
    if (transport_state.load() != 0) {
      device_started.store(-1);
      return;
    }
    ResetSampleCounters();
    PrepareBackgroundRun();
    const OSStatus st = StartIOProcs();
    if (st != kAudioHardwareNoError) {
      PostEngineError(this, st);
      transport_state.store(0);
      return;
    }
    device_started.store(1);
  } else if (device_started.load() != 0) {
    if (transport_state.load() < 0) {
      StopIOProcs();
      transport_state.store(0);
    }
    device_started.store(0);
  }
}

std::int32_t CCoreAudioDriver::SetSampleRate(std::int32_t hz) {
  CAudioDriver::SetSampleRate(hz);
  const std::int32_t transport = transport_state.load();
  StopIOProcs();
  bool changed = false;
  OSStatus status = 0;
  const AudioDeviceID devices[2] = {output_device,
                                    input_device != output_device ? input_device : 0};
  for (AudioDeviceID device : devices) {
    if (device == 0) continue;
    double current = 0;
    std::uint32_t size = sizeof current;
    const bool known = AudioDeviceGetProperty(device, 0, 0, audio::prop::kNominalSampleRate, &size,
                                              &current) == kAudioHardwareNoError;
    if (known && current == static_cast<double>(hz)) continue;
    if (!changed) {
      StopDeviceHardware();
      changed = true;
    }
    const double rate = hz;
    const OSStatus st = AudioDeviceSetProperty(device, nullptr, 0, 0,
                                               audio::prop::kNominalSampleRate, sizeof rate, &rate);
    Delay(60, nullptr);
    if (st != kAudioHardwareNoError && device == output_device) {
      status = st;
      break;
    }
  }
  if (changed) StartDeviceHardware();
  UpdateDeviceLatencies();
  if (transport != 0) StartIOProcs();
  return status;
}

std::int32_t CCoreAudioDriver::GetDevicePosition() {
  if (transport_state.load() == 0) return 0;
  const std::uint32_t origin = run_origin.load(std::memory_order_relaxed);
  // No cycle of this run yet. Otherwise the stamp of this run's latest
  // cycle was stored before the counter moved: the counter and the host
  // time of one cycle (a pair from two cycles puts the position a buffer
  // off).
  if (output_counter.load(std::memory_order_acquire) == origin)
    return static_cast<std::int32_t>(origin);
  const PositionStamp stamp = position_stamp.Load();
  const std::uint64_t now = base::MicrosecondsNow();
  const std::int64_t elapsed = static_cast<std::int64_t>(now - stamp.host_us);
  const std::int64_t frames = elapsed * nominal_sample_rate / 1'000'000;
  // 32-bit position arithmetic: the position wraps with the counter.
  const std::uint32_t position =
      stamp.counter + static_cast<std::uint32_t>(frames) - device_buffer_size;
  // Just after the start the interpolation may reach back before it.
  if (SinceOrigin(position) < 0) return static_cast<std::int32_t>(origin);
  return static_cast<std::int32_t>(position);
}

}  // namespace pdx
