// The device-layer driver's construction, its open (device choice, format,
// rate, buffer size and channel negotiation, callback registration) and
// close, and the per-channel transfer between the device's buffer lists
// and the streams.
#include "realtime/core_audio_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/cstring_copy.h"
#include "realtime/device_list.h"
#include "realtime/engine_neighbours.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

constexpr std::int32_t kNoOutputChannels = -2;

template <typename T>
OSStatus ReadProperty(AudioDeviceID device, bool is_input, AudioDevicePropertyID property, T* out) {
  std::uint32_t size = sizeof(T);
  const OSStatus st = AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, property, &size, out);
  if (st != kAudioHardwareNoError) return st;
  return size == sizeof(T) ? kAudioHardwareNoError : kAudioHardwareBadPropertySizeError;
}

template <typename T>
OSStatus WriteProperty(AudioDeviceID device, bool is_input, AudioDevicePropertyID property,
                       const T& value) {
  return AudioDeviceSetProperty(device, nullptr, 0, is_input ? 1 : 0, property, sizeof(T), &value);
}

// The current stream format, read once more after a failure.
bool ReadCurrentFormat(AudioDeviceID device, bool is_input, AudioStreamBasicDescription* out) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (ReadProperty(device, is_input, audio::prop::kStreamFormat, out) == kAudioHardwareNoError)
      return true;
    Delay(10, nullptr);
  }
  return false;
}

bool ReadFormatList(AudioDeviceID device, bool is_input,
                    std::vector<AudioStreamBasicDescription>* out) {
  std::uint32_t size = 0;
  if (AudioDeviceGetPropertyInfo(device, 0, is_input ? 1 : 0, audio::prop::kStreamFormats, &size,
                                 nullptr) != kAudioHardwareNoError)
    return false;
  if (size < sizeof(AudioStreamBasicDescription)) return false;
  out->assign(size / sizeof(AudioStreamBasicDescription), AudioStreamBasicDescription{});
  size = static_cast<std::uint32_t>(out->size() * sizeof(AudioStreamBasicDescription));
  if (AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, audio::prop::kStreamFormats, &size,
                             out->data()) != kAudioHardwareNoError)
    return false;
  out->resize(size / sizeof(AudioStreamBasicDescription));
  return !out->empty();
}

// The sum of the channels of a direction's stream configuration.
std::uint32_t SumChannels(AudioDeviceID device, bool is_input) {
  if (device == 0) return 0;
  std::uint32_t size = 0;
  if (AudioDeviceGetPropertyInfo(device, 0, is_input ? 1 : 0, audio::prop::kStreamConfiguration,
                                 &size, nullptr) != kAudioHardwareNoError ||
      size < offsetof(AudioBufferList, mBuffers))
    return 0;
  std::vector<std::uint64_t> storage((size + 7) / 8 + 1);
  if (AudioDeviceGetProperty(device, 0, is_input ? 1 : 0, audio::prop::kStreamConfiguration, &size,
                             storage.data()) != kAudioHardwareNoError)
    return 0;
  const auto* list = reinterpret_cast<const AudioBufferList*>(storage.data());
  const std::size_t fit = (size - offsetof(AudioBufferList, mBuffers)) / sizeof(AudioBuffer);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < list->mNumberBuffers && i < fit; ++i)
    sum += list->mBuffers[i].mNumberChannels;
  return sum;
}

bool SameFields(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
  return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID &&
         a.mFormatFlags == b.mFormatFlags && a.mBytesPerPacket == b.mBytesPerPacket &&
         a.mFramesPerPacket == b.mFramesPerPacket && a.mBytesPerFrame == b.mBytesPerFrame &&
         a.mChannelsPerFrame == b.mChannelsPerFrame && a.mBitsPerChannel == b.mBitsPerChannel;
}

struct RateTable {
  struct Entry {
    std::int32_t rate;
    bool output;
    bool input;
  };
  std::vector<Entry> entries;
  void Add(std::int32_t rate, bool is_input) {
    for (Entry& e : entries) {
      if (e.rate == rate) {
        (is_input ? e.input : e.output) = true;
        return;
      }
    }
    if (entries.size() < 32) entries.push_back({rate, !is_input, is_input});
  }
};

// One direction of the format negotiation. False ends the negotiation.
bool NegotiateFormat(AudioDeviceID device, bool is_input, std::int32_t* wanted, RateTable* rates,
                     bool* abandon) {
  AudioStreamBasicDescription current{};
  const bool has_current = ReadCurrentFormat(device, is_input, &current);
  if (*wanted == 0) {
    *wanted = 44100;
    if (has_current && current.mSampleRate >= 1)
      *wanted = static_cast<std::int32_t>(current.mSampleRate);
  }
  std::vector<AudioStreamBasicDescription> formats;
  if (!ReadFormatList(device, is_input, &formats)) {
    *abandon = true;
    return false;
  }
  const AudioStreamBasicDescription* best = nullptr;
  const AudioStreamBasicDescription* remembered = nullptr;
  for (const AudioStreamBasicDescription& f : formats) {
    if (f.mSampleRate == *wanted) {
      if (!best || f.mChannelsPerFrame > best->mChannelsPerFrame) best = &f;
      if (!remembered && has_current && f.mChannelsPerFrame == current.mChannelsPerFrame)
        remembered = &f;
    }
    if (f.mSampleRate >= 22050) rates->Add(static_cast<std::int32_t>(f.mSampleRate), is_input);
  }
  OSStatus st = kAudioHardwareNoError;
  if (best) {
    if (!(has_current && SameFields(*best, current))) {
      st = WriteProperty(device, is_input, audio::prop::kStreamFormat, *best);
      if (st != kAudioHardwareNoError) {
        if (remembered)
          st = WriteProperty(device, is_input, audio::prop::kStreamFormat, *remembered);
        if ((!remembered || st != kAudioHardwareNoError) && has_current)
          st = WriteProperty(device, is_input, audio::prop::kStreamFormat, current);
      }
    }
    std::uint32_t transport = 0;
    if (st == kAudioHardwareNoError &&
        ReadProperty(device, false, audio::prop::kTransportType, &transport) ==
            kAudioHardwareNoError &&
        transport == audio::transport::kAggregate)
      st = WriteProperty(device, is_input, audio::prop::kNominalSampleRate, best->mSampleRate);
  } else if (!(has_current && current.mSampleRate == *wanted)) {
    if (MaxRateOfRangeWith44k(device, is_input) >= *wanted)
      st = WriteProperty(device, is_input, audio::prop::kNominalSampleRate,
                         static_cast<double>(*wanted));
  }
  return st == kAudioHardwareNoError;
}

// The wanted buffer size clamped into a device's frame-size range and set.
void ApplyFrameSize(AudioDeviceID device, bool is_input, std::uint32_t* wanted,
                    AudioValueRange* range_out) {
  AudioValueRange range{0, 0};
  if (ReadProperty(device, is_input, audio::prop::kBufferFrameSizeRange, &range) ==
      kAudioHardwareNoError) {
    const auto lo = static_cast<std::uint32_t>(std::max(range.mMinimum, 0.0));
    const auto hi = static_cast<std::uint32_t>(std::max(range.mMaximum, 0.0));
    if (hi >= lo) *wanted = std::clamp(*wanted, lo, hi);
    if (range_out) *range_out = range;
  }
  WriteProperty<std::uint32_t>(device, is_input, audio::prop::kBufferFrameSize, *wanted);
}

// The buffer of a list that holds a channel, and the channel within it.
const AudioBuffer* LocateChannel(const AudioBufferList* list, std::int32_t channel,
                                 std::uint32_t* within) {
  if (!list) return nullptr;
  std::uint32_t c = static_cast<std::uint32_t>(channel);
  for (std::uint32_t i = 0; i < list->mNumberBuffers; ++i) {
    const AudioBuffer& b = list->mBuffers[i];
    if (c < b.mNumberChannels) {
      *within = c;
      return b.mData ? &b : nullptr;
    }
    c -= b.mNumberChannels;
  }
  return nullptr;
}

// Frames a buffer holds for its channel count (never more than asked).
std::uint32_t FramesIn(const AudioBuffer& b, std::uint32_t frames) {
  const std::uint32_t per_frame = b.mNumberChannels * 4;
  return per_frame ? std::min(frames, b.mDataByteSize / per_frame) : 0;
}

}  // namespace

CCoreAudioDriver* NewCoreAudioDriver() {
  return new CCoreAudioDriver;
}

CCoreAudioDriver::CCoreAudioDriver() = default;

CCoreAudioDriver::~CCoreAudioDriver() {
  // The callbacks and listeners name this object: they go before it does.
  if (open_) CCoreAudioDriver::Close();
}

std::int32_t CCoreAudioDriver::Open(std::int32_t argument) {
  RealtimeEngineState& g = *globals;
  EnginePreferenceRecord& prefs = g.Preferences;
  if (AudioDeviceCount(false) == 0 && AudioDeviceCount(true) == 0) BuildAudioDeviceList();

  // 1. Output device: the preference's name, else the built-in device.
  const std::string_view out_name(prefs.OutputDeviceName);
  int out_index = FindAudioDevice(out_name, false);
  const bool found_by_name = out_index >= 0;
  if (out_index < 0) out_index = FindAudioDevice(std::nullopt, false);
  if (out_index < 0)
    return out_name.empty() ? engine_error::kNoDriverSelected : engine_error::kDriverNotFound;
  output_follows_default = found_by_name && out_name == kSystemDefaultDeviceName;
  const AudioDeviceEntry* out_entry = GetAudioDeviceEntry(out_index, false);
  AudioDeviceID out_id = out_entry->output_device;
  AudioDeviceID in_id = out_entry->input_device;
  output_model = input_model = out_entry->interface_model;
  CopyCStringPadded(output_device_name, out_entry->name, sizeof output_device_name - 1);

  // 2. Input device: the preference's name, else the output's pair.
  const std::string_view in_name(prefs.InputDeviceName);
  const int in_index = FindAudioDevice(in_name, true);
  if (in_index >= 0) {
    const AudioDeviceEntry* in_entry = GetAudioDeviceEntry(in_index, true);
    in_id = in_entry->input_device;
    input_model = in_entry->interface_model;
    CopyCStringPadded(input_device_name, in_entry->name, sizeof input_device_name - 1);
    input_follows_default = in_name == kSystemDefaultDeviceName;
  }

  // 3. Format negotiation: the output first; the input takes its rate.
  std::int32_t wanted_rate = 0;
  RateTable rates;
  bool abandon = false;
  if (NegotiateFormat(out_id, false, &wanted_rate, &rates, &abandon) && in_id != 0)
    NegotiateFormat(in_id, true, &wanted_rate, &rates, &abandon);
  // 4. The base open applies it through SetSampleRate, on both devices.
  nominal_sample_rate = wanted_rate > 0 ? wanted_rate : 44100;

  // 5. Buffer size.
  std::uint32_t frames = prefs.BufferSizeExponent >= 0
                             ? 512u << std::min<int>(prefs.BufferSizeExponent, 20)
                             : 512u >> std::min<int>(-prefs.BufferSizeExponent, 31);
  frames = std::max<std::uint32_t>(frames, 1);
  if (in_id != 0 && in_id != out_id) ApplyFrameSize(in_id, true, &frames, nullptr);
  ApplyFrameSize(out_id, false, &frames, &frame_size_range);
  std::uint32_t actual = 0;
  buffer_frame_size = ReadProperty(out_id, false, audio::prop::kBufferFrameSize, &actual) ==
                                  kAudioHardwareNoError &&
                              actual > 0
                          ? actual
                          : frames;

  // 6. Channel counts. An input that reports none is asked twice more.
  std::uint32_t in_channels = 0;
  if (in_id != 0) {
    in_channels = SumChannels(in_id, true);
    for (int retry = 0; retry < 2 && in_channels == 0; ++retry) {
      Delay(20, nullptr);
      in_channels = SumChannels(in_id, true);
    }
  }
  if (in_channels == 0) property18 = 0;
  const std::uint32_t out_channels = SumChannels(out_id, false);
  device_input_channels = static_cast<std::int32_t>(in_channels);

  // 7. Supported rates: those both directions offered, else the output's.
  for (const auto& e : rates.entries)
    if (e.output && e.input) AddSupportedSampleRate(this, e.rate);
  if (supported_rates[0] == 0)
    for (const auto& e : rates.entries)
      if (e.output) AddSupportedSampleRate(this, e.rate);
  if (supported_rates[0] == 0) AddSupportedSampleRate(this, 44100);

  // 8.
  if (out_channels == 0) return kNoOutputChannels;

  // 9. Listeners and callbacks.
  AudioHardwareAddPropertyListener(kAudioPropertyWildcardPropertyID, &HardwarePropertyListener,
                                   this);
  const bool same = in_id != 0 && in_id == out_id;
  OSStatus st = kAudioHardwareNoError;
  if (same) {
    st = AudioDeviceAddIOProc(out_id, &DuplexIOProc, this);
  } else {
    st = AudioDeviceAddIOProc(out_id, &OutputIOProc, this);
    if (st == kAudioHardwareNoError && in_channels > 0)
      st = AudioDeviceAddIOProc(in_id, &InputIOProc, this);
  }
  // 11 (early, so that the close can undo what was registered).
  output_device = out_id;
  input_device = in_id;
  open_ = true;
  if (st != kAudioHardwareNoError) {
    Close();
    return st;
  }
  // 10.
  AudioDeviceAddPropertyListener(out_id, kAudioPropertyWildcardChannel,
                                 kAudioPropertyWildcardSection, kAudioPropertyWildcardPropertyID,
                                 &DevicePropertyListener, this);
  if (!same && in_id != 0 && in_channels > 0)
    AudioDeviceAddPropertyListener(in_id, kAudioPropertyWildcardChannel,
                                   kAudioPropertyWildcardSection, kAudioPropertyWildcardPropertyID,
                                   &DevicePropertyListener, this);
  if (output_model != 0) OpenInterfaceModel(output_model);

  // 12.
  StartDeviceHardware();

  // 13. What the base open builds on.
  settings = prefs.AudioSettings.data();
  std::int32_t inputs = static_cast<std::int32_t>(std::min<std::uint32_t>(in_channels, 128));
  if (inputs == 1) inputs = 2;
  count_words[1] = inputs;
  count_words[2] = static_cast<std::int32_t>(std::min<std::uint32_t>(out_channels, 128));
  device_buffer_size = buffer_frame_size;
  driver_type = 1;

  // 14.
  const std::int32_t status = CAudioDriver::Open(argument);
  if (status != 0) {
    Close();
    return status;
  }

  // 15. Cycle records and channel cookies.
  g.SeparateDevices = !same;
  bool records = true;
  if (same) {
    records = AllocateCycleBuffers(&duplex_record, static_cast<std::uint32_t>(count_words[2]),
                                   static_cast<std::uint32_t>(count_words[1]), buffer_frame_size);
  } else {
    records = AllocateCycleBuffers(&output_record, static_cast<std::uint32_t>(count_words[2]), 0,
                                   buffer_frame_size);
    if (records && count_words[1] > 0 && in_channels > 0)
      records = AllocateCycleBuffers(&input_record, 0, static_cast<std::uint32_t>(count_words[1]),
                                     buffer_frame_size);
  }
  if (!records) {
    Close();
    return engine_error::kNotEnoughMemory;
  }
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(cookies.size()); ++i)
    cookies[static_cast<std::size_t>(i)] = ChannelCookie{this, i};

  // 16. The streams' transfer functions.
  CycleBufferSet* in_set = same ? duplex_record.input : input_record.input;
  CycleBufferSet* out_set = same ? duplex_record.output : output_record.output;
  for (MDStream* s = FirstStream(kStreamInput); s; s = s->next_of_kind) {
    if (in_set && static_cast<std::uint32_t>(s->index) < in_set->channel_count) {
      const std::int32_t channel = s->index < device_input_channels ? s->index : 0;
      in_set->channels[s->index].cookie = &cookies[static_cast<std::size_t>(channel)];
    }
    s->input_transfer = &ReadInputChannel;
    s->bytes_per_sample = 4;
  }
  for (MDStream* s = FirstStream(kStreamOutput); s; s = s->next_of_kind) {
    if (s->index >= count_words[2]) continue;
    if (out_set && static_cast<std::uint32_t>(s->index) < out_set->channel_count)
      out_set->channels[s->index].cookie = &cookies[static_cast<std::size_t>(s->index)];
    s->output_transfer = &WriteOutputChannel;
    s->output_clear = &ClearOutputChannel;
    s->bytes_per_sample = 4;
  }
  return 0;
}

std::int32_t CCoreAudioDriver::Close() {
  OSStatus result = 0;
  if (open_) {
    StopDeviceHardware();
    AudioHardwareRemovePropertyListener(kAudioPropertyWildcardPropertyID,
                                        &HardwarePropertyListener);
    if (!SameDevice()) {
      if (input_device != 0 && device_input_channels > 0) {
        AudioDeviceRemovePropertyListener(
            input_device, kAudioPropertyWildcardChannel, kAudioPropertyWildcardSection,
            kAudioPropertyWildcardPropertyID, &DevicePropertyListener);
        result |= AudioDeviceRemoveIOProc(input_device, &InputIOProc);
      }
      input_device = 0;
      AudioDeviceRemovePropertyListener(output_device, kAudioPropertyWildcardChannel,
                                        kAudioPropertyWildcardSection,
                                        kAudioPropertyWildcardPropertyID, &DevicePropertyListener);
      result |= AudioDeviceRemoveIOProc(output_device, &OutputIOProc);
    } else {
      AudioDeviceRemovePropertyListener(output_device, kAudioPropertyWildcardChannel,
                                        kAudioPropertyWildcardSection,
                                        kAudioPropertyWildcardPropertyID, &DevicePropertyListener);
      result |= AudioDeviceRemoveIOProc(output_device, &DuplexIOProc);
      input_device = 0;
    }
    output_device = 0;
    open_ = false;
  }
  result |= CAudioDriver::Close();
  FreeCycleBuffers(&duplex_record);
  FreeCycleBuffers(&input_record);
  FreeCycleBuffers(&output_record);
  return result;
}

// ---------------------------------------------------------------------------
// Per-channel transfer

void CCoreAudioDriver::ReadInputChannel(float* destination, void* cookie, std::uint32_t frames,
                                        std::uint32_t) {
  const auto* c = static_cast<const ChannelCookie*>(cookie);
  std::uint32_t within = 0;
  const AudioBuffer* b = LocateChannel(c->driver->current_input, c->index, &within);
  if (!b) return;
  const std::uint32_t n = FramesIn(*b, frames);
  const auto* src = static_cast<const float*>(b->mData) + within;
  const std::uint32_t step = b->mNumberChannels;
  for (std::uint32_t i = 0; i < n; ++i) destination[i] = src[i * step];
}

void CCoreAudioDriver::WriteOutputChannel(void* cookie, const float* source, std::uint32_t frames,
                                          std::uint32_t) {
  const auto* c = static_cast<const ChannelCookie*>(cookie);
  std::uint32_t within = 0;
  const AudioBuffer* b = LocateChannel(c->driver->current_output, c->index, &within);
  if (!b) return;
  const std::uint32_t n = FramesIn(*b, frames);
  auto* dst = static_cast<float*>(b->mData) + within;
  const std::uint32_t step = b->mNumberChannels;
  for (std::uint32_t i = 0; i < n; ++i) dst[i * step] = source[i];
}

void CCoreAudioDriver::ClearOutputChannel(void* cookie, std::uint32_t bytes) {
  const auto* c = static_cast<const ChannelCookie*>(cookie);
  std::uint32_t within = 0;
  const AudioBuffer* b = LocateChannel(c->driver->current_output, c->index, &within);
  if (!b) return;
  const std::uint32_t n = FramesIn(*b, bytes / 4);
  auto* dst = static_cast<float*>(b->mData) + within;
  const std::uint32_t step = b->mNumberChannels;
  for (std::uint32_t i = 0; i < n; ++i) dst[i * step] = 0.0f;
}

}  // namespace pdx
