// Device and stream properties: answered from the device's description,
// after the backend's own interception (fakes script properties there).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_string.h"
#include "audio/device.h"
#include "base/endian.h"

namespace pdx::audio {

AudioStreamBasicDescription FloatFormat(double rate, std::uint32_t channels, bool non_interleaved) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = rate;
  f.mFormatID = kFormatLinearPCM;
  f.mFormatFlags = kFormatFlagIsFloat | kFormatFlagIsPacked;
  if (base::kHostIsBigEndian) f.mFormatFlags |= kFormatFlagIsBigEndian;
  const std::uint32_t per_frame = non_interleaved ? 4u : 4u * channels;
  if (non_interleaved) f.mFormatFlags |= kFormatFlagIsNonInterleaved;
  f.mBytesPerPacket = per_frame;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = per_frame;
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = 32;
  return f;
}

bool IsDeliverableFormat(const AudioStreamBasicDescription& f) {
  if (f.mFormatID != kFormatLinearPCM || f.mChannelsPerFrame == 0) return false;
  if (!(f.mSampleRate >= 0) || !std::isfinite(f.mSampleRate)) return false;
  const bool non_interleaved = (f.mFormatFlags & kFormatFlagIsNonInterleaved) != 0;
  const AudioStreamBasicDescription want =
      FloatFormat(f.mSampleRate, f.mChannelsPerFrame, non_interleaved);
  // Packed-ness is implied for 32-bit samples; accept the flag either way.
  const std::uint32_t mask = ~kFormatFlagIsPacked;
  return (f.mFormatFlags & mask) == (want.mFormatFlags & mask) &&
         f.mBytesPerPacket == want.mBytesPerPacket && f.mFramesPerPacket == 1 &&
         f.mBytesPerFrame == want.mBytesPerFrame && f.mBitsPerChannel == 32;
}

bool SameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
  return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID &&
         a.mFormatFlags == b.mFormatFlags && a.mBytesPerPacket == b.mBytesPerPacket &&
         a.mFramesPerPacket == b.mFramesPerPacket && a.mBytesPerFrame == b.mBytesPerFrame &&
         a.mChannelsPerFrame == b.mChannelsPerFrame && a.mBitsPerChannel == b.mBitsPerChannel &&
         a.mReserved == b.mReserved;
}

namespace {

using Op = PropertyRequest::Op;

template <typename T>
Status Put(const T& v, PropertyRequest& r) {
  if (r.op == Op::kInfo) {
    *r.size = sizeof(T);
    return kNoError;
  }
  if (*r.size < sizeof(T)) return kBadPropertySizeError;
  std::memcpy(r.data, &v, sizeof(T));
  *r.size = sizeof(T);
  return kNoError;
}

// Arrays: a read takes as many whole elements as fit.
template <typename T>
Status PutArray(const std::vector<T>& v, PropertyRequest& r) {
  if (r.op == Op::kInfo) {
    *r.size = static_cast<std::uint32_t>(v.size() * sizeof(T));
    return kNoError;
  }
  const std::size_t n = std::min<std::size_t>(v.size(), *r.size / sizeof(T));
  if (n) std::memcpy(r.data, v.data(), n * sizeof(T));
  *r.size = static_cast<std::uint32_t>(n * sizeof(T));
  return kNoError;
}

// C strings: cut to the room given, always terminated.
Status PutCString(const std::string& s, PropertyRequest& r) {
  if (r.op == Op::kInfo) {
    *r.size = static_cast<std::uint32_t>(s.size() + 1);
    return kNoError;
  }
  if (*r.size == 0) return kBadPropertySizeError;
  const std::size_t n = std::min<std::size_t>(s.size(), *r.size - 1);
  std::memcpy(r.data, s.data(), n);
  static_cast<char*>(r.data)[n] = '\0';
  *r.size = static_cast<std::uint32_t>(n + 1);
  return kNoError;
}

Status PutStringRef(const std::string& s, PropertyRequest& r) {
  if (r.op == Op::kInfo) {
    *r.size = sizeof(StringRef);
    return kNoError;
  }
  if (*r.size < sizeof(StringRef)) return kBadPropertySizeError;
  StringRef ref = AudioString::Create(s);
  std::memcpy(r.data, &ref, sizeof ref);
  *r.size = sizeof ref;
  return kNoError;
}

template <typename T>
Status Take(const PropertyRequest& r, T* out) {
  if (r.in_size < sizeof(T) || !r.in_data) return kBadPropertySizeError;
  std::memcpy(out, r.in_data, sizeof(T));
  return kNoError;
}

// A level from 0 to 1: clamped into range; NaN and infinities are refused.
Status TakeLevel(const PropertyRequest& r, float* out) {
  if (Status st = Take(r, out); st != kNoError) return st;
  if (!std::isfinite(*out)) return kIllegalOperationError;
  *out = std::clamp(*out, 0.0f, 1.0f);
  return kNoError;
}

// The stream of a direction that holds a channel (1-based; 0 = the first).
std::optional<std::uint32_t> StreamForChannel(const DirectionInfo& d, std::uint32_t channel) {
  if (d.streams.empty()) return std::nullopt;
  if (channel == 0) return 0u;
  std::uint32_t first = 1;
  for (std::uint32_t i = 0; i < d.streams.size(); ++i) {
    if (channel < first + d.streams[i].channels) return i;
    first += d.streams[i].channels;
  }
  return std::nullopt;
}

AudioStreamBasicDescription CurrentFormat(const DeviceInfo& info, const StreamInfo& s) {
  return FloatFormat(info.nominal_rate, s.channels, s.non_interleaved);
}

std::vector<std::uint32_t> ChannelChoices(const StreamInfo& s) {
  std::vector<std::uint32_t> out{s.channels};
  for (std::uint32_t c : s.channel_options)
    if (c > 0 && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

// Every format a stream offers: per available rate (0 for a continuous
// range), per channel choice, interleaved first.
std::vector<AudioStreamBasicDescription> AvailableFormats(const DeviceInfo& info,
                                                          const StreamInfo& s) {
  std::vector<AudioStreamBasicDescription> out;
  for (const AudioValueRange& r : info.sample_rates) {
    const double rate = r.mMinimum == r.mMaximum ? r.mMinimum : 0.0;
    for (std::uint32_t ch : ChannelChoices(s)) {
      out.push_back(FloatFormat(rate, ch, false));
      if (ch > 1) out.push_back(FloatFormat(rate, ch, true));
    }
  }
  return out;
}

Status PutStreamConfiguration(const DirectionInfo& d, PropertyRequest& r) {
  std::vector<std::uint32_t> buffers;
  for (const StreamInfo& s : d.streams) {
    if (s.non_interleaved) {
      buffers.insert(buffers.end(), s.channels, 1u);
    } else if (s.channels > 0) {
      buffers.push_back(s.channels);
    }
  }
  const std::uint32_t n = static_cast<std::uint32_t>(buffers.size());
  if (r.op == Op::kInfo) {
    *r.size = static_cast<std::uint32_t>(BufferListSize(n));
    return kNoError;
  }
  constexpr std::size_t kHeader = offsetof(AudioBufferList, mBuffers);
  if (*r.size < kHeader) return kBadPropertySizeError;
  const std::uint32_t fit = std::min<std::uint32_t>(
      n, static_cast<std::uint32_t>((*r.size - kHeader) / sizeof(AudioBuffer)));
  auto* bytes = static_cast<std::uint8_t*>(r.data);
  std::memcpy(bytes, &fit, sizeof fit);
  for (std::uint32_t i = 0; i < fit; ++i) {
    const AudioBuffer b{buffers[i], 0, nullptr};
    std::memcpy(bytes + kHeader + i * sizeof(AudioBuffer), &b, sizeof b);
  }
  *r.size = static_cast<std::uint32_t>(kHeader + fit * sizeof(AudioBuffer));
  return kNoError;
}

}  // namespace

Status Device::Answer(PropertyRequest& r) {
  std::lock_guard lock(mutex_);
  const DeviceInfo& s = info_;
  const Direction d = DirectionOf(r.is_input);
  const DirectionInfo& ds = s.dir(d);
  if (r.writable) *r.writable = false;
  auto writable = [&] {
    if (r.writable) *r.writable = true;
  };
  switch (r.property) {
    case prop::kDeviceName:
      return PutCString(s.name, r);
    case prop::kName:
      return PutStringRef(s.name, r);
    case prop::kManufacturer:
      return PutStringRef(s.manufacturer, r);
    case prop::kDeviceUID:
      return PutStringRef(s.uid, r);
    case prop::kModelUID:
      if (s.model_uid.empty()) return kUnknownPropertyError;
      return PutStringRef(s.model_uid, r);
    case prop::kTransportType:
      return Put<std::uint32_t>(s.transport_type, r);
    case prop::kIsAlive:
      return Put<std::uint32_t>(alive_.load() ? 1 : 0, r);
    case prop::kIsRunning:
      return Put<std::uint32_t>(running_.load() ? 1 : 0, r);
    case prop::kIsHidden:
      return Put<std::uint32_t>(s.hidden ? 1 : 0, r);
    case prop::kCanBeDefault:
      return Put<std::uint32_t>(ds.can_be_default && !s.hidden && ds.TotalChannels() > 0 ? 1 : 0,
                                r);
    case prop::kNominalSampleRate:
      writable();
      return Put<double>(s.nominal_rate, r);
    case prop::kAvailableNominalSampleRates:
      return PutArray(s.sample_rates, r);
    case prop::kBufferFrameSize:
      writable();
      return Put<std::uint32_t>(s.frame_size, r);
    case prop::kBufferFrameSizeRange:
      return Put(s.frame_size_range, r);
    case prop::kLatency:
      return Put<std::uint32_t>(ds.latency, r);
    case prop::kSafetyOffset:
      return Put<std::uint32_t>(ds.safety_offset, r);
    case prop::kStreamFormat: {
      const auto i = StreamForChannel(ds, r.channel);
      if (!i) return kUnknownPropertyError;
      writable();
      return Put(CurrentFormat(s, ds.streams[*i]), r);
    }
    case prop::kStreamFormats: {
      if (ds.streams.empty()) return PutArray(std::vector<AudioStreamBasicDescription>{}, r);
      const auto i = StreamForChannel(ds, r.channel);
      if (!i) return kUnknownPropertyError;
      return PutArray(AvailableFormats(s, ds.streams[*i]), r);
    }
    case prop::kStreamConfiguration:
      return PutStreamConfiguration(ds, r);
    case prop::kStreams:
      return PutArray(stream_ids_[static_cast<int>(d)], r);
    case prop::kChannelName:
      if (r.channel == 0 || r.channel > ds.TotalChannels() || r.channel > ds.channel_names.size() ||
          ds.channel_names[r.channel - 1].empty())
        return kUnknownPropertyError;
      return PutCString(ds.channel_names[r.channel - 1], r);
    case prop::kVolumeScalar: {
      auto it = ds.volumes.find(r.channel);
      if (it == ds.volumes.end()) return kUnknownPropertyError;
      writable();
      return Put<float>(it->second, r);
    }
    case prop::kVolumeRangeDecibels:
      if (!ds.volumes.count(r.channel)) return kUnknownPropertyError;
      return Put(ds.volume_db_range, r);
    case prop::kDataSource:
      if (ds.data_source == 0) return kUnknownPropertyError;
      writable();
      return Put<std::uint32_t>(ds.data_source, r);
    case prop::kDataSources:
      if (ds.data_source == 0 && ds.data_sources.empty()) return kUnknownPropertyError;
      return PutArray(ds.data_sources, r);
    case prop::kIOCycleUsage:
      writable();
      return Put<float>(s.io_cycle_usage, r);
    case prop::kProcessorLoad:
      return Put<float>(load_.load(), r);
    case prop::kProcessorOverload:
      return Put<std::uint32_t>(static_cast<std::uint32_t>(overloads_.load()), r);
    case prop::kDeviceHasChanged:
      return Put<std::uint32_t>(0, r);
    default:
      break;
  }
  return kUnknownPropertyError;
}

Status Device::GetPropertyInfo(std::uint32_t channel, bool is_input, PropertyID property,
                               std::uint32_t* size, bool* writable) {
  std::uint32_t dummy = 0;
  PropertyRequest r;
  r.op = Op::kInfo;
  r.channel = channel;
  r.is_input = is_input;
  r.property = property;
  r.size = size ? size : &dummy;
  r.writable = writable;
  if (auto st = InterceptProperty(r)) return *st;
  return Answer(r);
}

Status Device::GetProperty(std::uint32_t channel, bool is_input, PropertyID property,
                           std::uint32_t* io_size, void* data) {
  if (!io_size || (!data && *io_size > 0)) return kIllegalOperationError;
  PropertyRequest r;
  r.op = Op::kGet;
  r.channel = channel;
  r.is_input = is_input;
  r.property = property;
  r.size = io_size;
  r.data = data;
  if (auto st = InterceptProperty(r)) return *st;
  return Answer(r);
}

Status Device::SetStreamFormat(Direction d, std::uint32_t index,
                               const AudioStreamBasicDescription& f) {
  if (!IsDeliverableFormat(f)) return kUnsupportedFormatError;
  return ChangeInfo(
      [&](DeviceInfo& s) -> Status {
        DirectionInfo& ds = s.dir(d);
        if (index >= ds.streams.size()) return kUnknownPropertyError;
        StreamInfo& st = ds.streams[index];
        const auto choices = ChannelChoices(st);
        if (std::find(choices.begin(), choices.end(), f.mChannelsPerFrame) == choices.end())
          return kUnsupportedFormatError;
        if (f.mSampleRate != 0) {
          if (!s.SupportsRate(f.mSampleRate)) return kUnsupportedFormatError;
          s.nominal_rate = f.mSampleRate;
        }
        st.channels = f.mChannelsPerFrame;
        st.non_interleaved = (f.mFormatFlags & kFormatFlagIsNonInterleaved) != 0;
        return kNoError;
      },
      true);
}

Status Device::SetProperty(std::uint32_t channel, bool is_input, PropertyID property,
                           std::uint32_t size, const void* data) {
  PropertyRequest r;
  r.op = Op::kSet;
  r.channel = channel;
  r.is_input = is_input;
  r.property = property;
  r.in_data = data;
  r.in_size = size;
  if (auto st = InterceptProperty(r)) return *st;
  if (!alive_.load()) return kBadDeviceError;
  if (OnIOThread()) return kIllegalOperationError;
  const Direction d = DirectionOf(is_input);
  switch (property) {
    case prop::kNominalSampleRate: {
      double rate = 0;
      if (Status st = Take(r, &rate); st != kNoError) return st;
      return ChangeInfo(
          [&](DeviceInfo& s) -> Status {
            if (!s.SupportsRate(rate)) return kUnsupportedFormatError;
            s.nominal_rate = rate;
            return kNoError;
          },
          true);
    }
    case prop::kBufferFrameSize: {
      std::uint32_t frames = 0;
      if (Status st = Take(r, &frames); st != kNoError) return st;
      return ChangeInfo(
          [&](DeviceInfo& s) -> Status {
            if (frames == 0 || frames < s.frame_size_range.mMinimum ||
                frames > s.frame_size_range.mMaximum)
              return kIllegalOperationError;
            s.frame_size = frames;
            return kNoError;
          },
          true);
    }
    case prop::kStreamFormat: {
      AudioStreamBasicDescription f{};
      if (Status st = Take(r, &f); st != kNoError) return st;
      std::optional<std::uint32_t> index;
      {
        std::lock_guard lock(mutex_);
        index = StreamForChannel(info_.dir(d), channel);
      }
      if (!index) return kUnknownPropertyError;
      return SetStreamFormat(d, *index, f);
    }
    case prop::kVolumeScalar: {
      float v = 0;
      if (Status st = TakeLevel(r, &v); st != kNoError) return st;
      return ChangeInfo(
          [&](DeviceInfo& s) -> Status {
            auto it = s.dir(d).volumes.find(channel);
            if (it == s.dir(d).volumes.end()) return kUnknownPropertyError;
            it->second = v;
            return kNoError;
          },
          true);
    }
    case prop::kDataSource: {
      std::uint32_t v = 0;
      if (Status st = Take(r, &v); st != kNoError) return st;
      return ChangeInfo(
          [&](DeviceInfo& s) -> Status {
            DirectionInfo& ds = s.dir(d);
            if (ds.data_source == 0) return kUnknownPropertyError;
            if (v != ds.data_source && std::find(ds.data_sources.begin(), ds.data_sources.end(),
                                                 v) == ds.data_sources.end())
              return kIllegalOperationError;
            ds.data_source = v;
            return kNoError;
          },
          true);
    }
    case prop::kIOCycleUsage: {
      float v = 0;
      if (Status st = TakeLevel(r, &v); st != kNoError) return st;
      return ChangeInfo(
          [&](DeviceInfo& s) -> Status {
            s.io_cycle_usage = v;
            return kNoError;
          },
          true);
    }
    default:
      break;
  }
  // A known property that cannot be set, or no such property.
  std::uint32_t info_size = 0;
  bool writable = false;
  PropertyRequest info;
  info.op = Op::kInfo;
  info.channel = channel;
  info.is_input = is_input;
  info.property = property;
  info.size = &info_size;
  info.writable = &writable;
  return Answer(info) == kNoError ? kIllegalOperationError : kUnknownPropertyError;
}

// ---------------------------------------------------------------------------
// Streams.

Status Device::AnswerStream(PropertyRequest& r, Direction d, std::uint32_t index) {
  std::lock_guard lock(mutex_);
  const DirectionInfo& ds = info_.dir(d);
  if (index >= ds.streams.size()) return kBadStreamError;
  const StreamInfo& st = ds.streams[index];
  if (r.writable) *r.writable = false;
  switch (r.property) {
    case stream_prop::kName:
      return PutStringRef(st.name, r);
    case stream_prop::kDirection:
      return Put<std::uint32_t>(d == Direction::kInput ? 1 : 0, r);
    case stream_prop::kStartingChannel: {
      std::uint32_t first = 1;
      for (std::uint32_t i = 0; i < index; ++i) first += ds.streams[i].channels;
      return Put<std::uint32_t>(first, r);
    }
    case stream_prop::kFormat:
      if (r.writable) *r.writable = true;
      return Put(CurrentFormat(info_, st), r);
    case stream_prop::kFormats:
      return PutArray(AvailableFormats(info_, st), r);
    case prop::kLatency:
      return Put<std::uint32_t>(0, r);
    default:
      break;
  }
  return kUnknownPropertyError;
}

Status Device::GetStreamPropertyInfo(Direction d, std::uint32_t index, PropertyID property,
                                     std::uint32_t* size, bool* writable) {
  std::uint32_t dummy = 0;
  PropertyRequest r;
  r.op = Op::kInfo;
  r.property = property;
  r.is_input = d == Direction::kInput;
  r.size = size ? size : &dummy;
  r.writable = writable;
  return AnswerStream(r, d, index);
}

Status Device::GetStreamProperty(Direction d, std::uint32_t index, PropertyID property,
                                 std::uint32_t* io_size, void* data) {
  if (!io_size || (!data && *io_size > 0)) return kIllegalOperationError;
  PropertyRequest r;
  r.op = Op::kGet;
  r.property = property;
  r.is_input = d == Direction::kInput;
  r.size = io_size;
  r.data = data;
  return AnswerStream(r, d, index);
}

Status Device::SetStreamProperty(Direction d, std::uint32_t index, PropertyID property,
                                 std::uint32_t size, const void* data) {
  if (!alive_.load()) return kBadDeviceError;
  if (property != stream_prop::kFormat) {
    std::uint32_t info_size = 0;
    return GetStreamPropertyInfo(d, index, property, &info_size, nullptr) == kNoError
               ? kIllegalOperationError
               : kUnknownPropertyError;
  }
  if (size < sizeof(AudioStreamBasicDescription) || !data) return kBadPropertySizeError;
  AudioStreamBasicDescription f;
  std::memcpy(&f, data, sizeof f);
  return SetStreamFormat(d, index, f);
}

}  // namespace pdx::audio
