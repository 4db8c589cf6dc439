#include "audio/compat/audio_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace pdx {
namespace {

constexpr std::uint32_t Code(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}
constexpr OSStatus kFormatUnsupported = static_cast<OSStatus>(Code("fmt?"));
constexpr OSStatus kPropertyUnknown = static_cast<OSStatus>(Code("pty?"));
constexpr OSStatus kBadSize = static_cast<OSStatus>(Code("!siz"));
constexpr OSStatus kParamErr = -50;
constexpr OSStatus kMemFullErr = -108;

constexpr std::uint32_t kLPCM = Code("lpcm");
constexpr std::uint32_t kULaw = Code("ulaw");
constexpr std::uint32_t kALaw = Code("alaw");
constexpr std::uint32_t kFloat = 1, kBig = 2, kSigned = 4, kHigh = 16, kNonInter = 32;

// How one sample is laid out.
struct SampleLayout {
  std::uint32_t format = 0;
  std::uint32_t bits = 0;
  std::uint32_t container = 0;  // bytes
  bool is_float = false;
  bool big = false;
  bool is_signed = false;
  bool high = false;
  bool non_interleaved = false;
  std::uint32_t channels = 0;
  std::uint32_t frame_bytes = 0;  // per buffer
};

bool Describe(const AudioStreamBasicDescription& d, SampleLayout* out) {
  SampleLayout s;
  s.format = d.mFormatID;
  s.channels = d.mChannelsPerFrame;
  if (s.channels == 0 || s.channels > 1024) return false;
  if (d.mFormatID == kULaw || d.mFormatID == kALaw) {
    s.bits = 8;
    s.container = 1;
    s.non_interleaved = (d.mFormatFlags & kNonInter) != 0 && s.channels > 1;
    s.frame_bytes = s.non_interleaved ? 1 : s.channels;
    *out = s;
    return true;
  }
  if (d.mFormatID != kLPCM) return false;
  if (d.mFramesPerPacket != 1 && d.mFramesPerPacket != 0) return false;
  s.bits = d.mBitsPerChannel;
  s.is_float = (d.mFormatFlags & kFloat) != 0;
  s.big = (d.mFormatFlags & kBig) != 0;
  s.is_signed = (d.mFormatFlags & kSigned) != 0;
  s.high = (d.mFormatFlags & kHigh) != 0;
  s.non_interleaved = (d.mFormatFlags & kNonInter) != 0 && s.channels > 1;
  const std::uint32_t per = s.non_interleaved ? 1 : s.channels;
  if (d.mBytesPerFrame == 0 || d.mBytesPerFrame % per != 0) return false;
  s.container = d.mBytesPerFrame / per;
  s.frame_bytes = d.mBytesPerFrame;
  if (s.container == 0 || s.container > 8) return false;
  if (s.is_float) {
    if (!((s.bits == 32 && s.container == 4) || (s.bits == 64 && s.container == 8))) return false;
  } else {
    if (s.bits == 0 || s.bits > 32 || s.bits > s.container * 8) return false;
  }
  *out = s;
  return true;
}

std::uint64_t LoadWord(const std::uint8_t* p, std::uint32_t n, bool big) {
  std::uint64_t v = 0;
  if (big) {
    for (std::uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  } else {
    for (std::uint32_t i = n; i-- > 0;) v = (v << 8) | p[i];
  }
  return v;
}
void StoreWord(std::uint8_t* p, std::uint32_t n, bool big, std::uint64_t v) {
  if (big) {
    for (std::uint32_t i = n; i-- > 0;) {
      p[i] = static_cast<std::uint8_t>(v);
      v >>= 8;
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      p[i] = static_cast<std::uint8_t>(v);
      v >>= 8;
    }
  }
}

double Decode(const SampleLayout& s, const std::uint8_t* p) {
  if (s.format == kULaw) return ULawToLinear(*p) / 32768.0;
  if (s.format == kALaw) return ALawToLinear(*p) / 32768.0;
  const std::uint64_t word = LoadWord(p, s.container, s.big);
  if (s.is_float) {
    if (s.bits == 32) return std::bit_cast<float>(static_cast<std::uint32_t>(word));
    return std::bit_cast<double>(word);
  }
  std::uint64_t v = word;
  const std::uint32_t spare = s.container * 8 - s.bits;
  if (s.high && spare) v >>= spare;
  v &= s.bits == 64 ? ~0ull : ((1ull << s.bits) - 1);
  const double scale = static_cast<double>(1ull << (s.bits - 1));
  std::int64_t x;
  if (s.is_signed) {
    x = (v & (1ull << (s.bits - 1))) ? static_cast<std::int64_t>(v) - static_cast<std::int64_t>(1ull << s.bits)
                                       : static_cast<std::int64_t>(v);
  } else {
    x = static_cast<std::int64_t>(v) - static_cast<std::int64_t>(1ull << (s.bits - 1));
  }
  return static_cast<double>(x) / scale;
}

void Encode(const SampleLayout& s, std::uint8_t* p, double v) {
  if (s.format == kULaw || s.format == kALaw) {
    const double c = std::clamp(std::nearbyint(v * 32768.0), -32768.0, 32767.0);
    const auto x = static_cast<std::int16_t>(c);
    *p = s.format == kULaw ? LinearToULaw(x) : LinearToALaw(x);
    return;
  }
  if (s.is_float) {
    if (s.bits == 32) {
      StoreWord(p, 4, s.big, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
    } else {
      StoreWord(p, 8, s.big, std::bit_cast<std::uint64_t>(v));
    }
    return;
  }
  const double scale = static_cast<double>(1ull << (s.bits - 1));
  const double lo = -scale, hi = scale - 1;
  double r = std::isnan(v) ? 0.0 : std::nearbyint(v * scale);
  r = std::clamp(r, lo, hi);
  std::int64_t x = static_cast<std::int64_t>(r);
  std::uint64_t u = s.is_signed ? static_cast<std::uint64_t>(x) & ((1ull << s.bits) - 1)
                                : static_cast<std::uint64_t>(x + static_cast<std::int64_t>(scale));
  const std::uint32_t spare = s.container * 8 - s.bits;
  if (s.high && spare) u <<= spare;
  StoreWord(p, s.container, s.big, u);
}

bool NativeFloat32(const SampleLayout& s) {
  return s.format == kLPCM && s.is_float && s.bits == 32 && s.container == 4 &&
         s.big == (std::endian::native == std::endian::big);
}

// Converts interleaved samples straight from input to output; the common
// integer layouts into native float have loops of their own.
void ConvertSamples(const SampleLayout& in, const SampleLayout& out, const std::uint8_t* src,
                    std::uint8_t* dst, std::size_t samples) {
  if (NativeFloat32(out) && in.format == kLPCM && !in.is_float && in.is_signed &&
      in.bits == in.container * 8 && (in.bits == 16 || in.bits == 24 || in.bits == 32)) {
    auto* f = reinterpret_cast<float*>(dst);
    const bool big = in.big;
    if (in.bits == 16) {
      for (std::size_t i = 0; i < samples; ++i, src += 2) {
        const auto v = static_cast<std::int16_t>(big ? (src[0] << 8) | src[1] : (src[1] << 8) | src[0]);
        f[i] = static_cast<float>(v * (1.0 / 32768.0));
      }
    } else if (in.bits == 24) {
      for (std::size_t i = 0; i < samples; ++i, src += 3) {
        const std::uint32_t u = big ? (std::uint32_t{src[0]} << 24) | (std::uint32_t{src[1]} << 16) | (std::uint32_t{src[2]} << 8)
                                    : (std::uint32_t{src[2]} << 24) | (std::uint32_t{src[1]} << 16) | (std::uint32_t{src[0]} << 8);
        f[i] = static_cast<float>(static_cast<std::int32_t>(u) * (1.0 / 2147483648.0));
      }
    } else {
      for (std::size_t i = 0; i < samples; ++i, src += 4) {
        const std::uint32_t u = big ? (std::uint32_t{src[0]} << 24) | (std::uint32_t{src[1]} << 16) | (std::uint32_t{src[2]} << 8) | src[3]
                                    : (std::uint32_t{src[3]} << 24) | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0];
        f[i] = static_cast<float>(static_cast<std::int32_t>(u) * (1.0 / 2147483648.0));
      }
    }
    return;
  }
  if (NativeFloat32(in) && out.format == kLPCM && !out.is_float && out.is_signed &&
      out.bits == out.container * 8 && (out.bits == 16 || out.bits == 24 || out.bits == 32)) {
    const auto* f = reinterpret_cast<const float*>(src);
    const double scale = static_cast<double>(1ull << (out.bits - 1));
    for (std::size_t i = 0; i < samples; ++i, dst += out.container) {
      const double v = f[i];
      double r = std::isnan(v) ? 0.0 : std::nearbyint(v * scale);
      r = std::clamp(r, -scale, scale - 1);
      const auto u = static_cast<std::uint32_t>(static_cast<std::int64_t>(r));
      StoreWord(dst, out.container, out.big, u);
    }
    return;
  }
  if (NativeFloat32(out) && NativeFloat32(in)) {
    std::memcpy(dst, src, samples * 4);
    return;
  }
  for (std::size_t i = 0; i < samples; ++i) {
    Encode(out, dst + i * out.container, Decode(in, src + i * in.container));
  }
}

std::vector<std::uint8_t> CopyLayout(const void* data, std::uint32_t size) {
  return std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + size);
}

}  // namespace

std::uint32_t AudioChannelLayoutChannelCount(const AudioChannelLayout* layout) {
  if (!layout) return 0;
  if (layout->mChannelLayoutTag == kChannelLayoutTagUseDescriptions) {
    return layout->mNumberChannelDescriptions;
  }
  if (layout->mChannelLayoutTag == kChannelLayoutTagUseBitmap) {
    return static_cast<std::uint32_t>(std::popcount(layout->mChannelBitmap));
  }
  return layout->mChannelLayoutTag & 0xFFFF;
}

}  // namespace pdx

struct pdx::OpaqueAudioConverter {
  AudioStreamBasicDescription in_desc{};
  AudioStreamBasicDescription out_desc{};
  SampleLayout in{};
  SampleLayout out{};
  std::vector<std::int32_t> channel_map;  // per output channel: input channel or -1
  bool explicit_map = false;
  std::vector<std::uint8_t> in_layout, out_layout;
  std::uint32_t prime_leading = 0, prime_trailing = 0, prime_method = 0;
  SwrContext* swr = nullptr;
  std::vector<double> pending;  // output frames, interleaved doubles
  std::size_t pending_pos = 0;  // in frames
  bool input_ended = false;
  std::vector<double> decoded, mapped, resampled;
  std::vector<std::uint8_t> list_storage;

  ~OpaqueAudioConverter() { swr_free(&swr); }

  std::size_t pending_frames() const { return pending.size() / out.channels - pending_pos; }

  void DefaultMap() {
    channel_map.assign(out.channels, -1);
    // Layouts described channel by channel: match labels.
    auto* il = in_layout.size() >= 12 ? reinterpret_cast<const AudioChannelLayout*>(in_layout.data()) : nullptr;
    auto* ol = out_layout.size() >= 12 ? reinterpret_cast<const AudioChannelLayout*>(out_layout.data()) : nullptr;
    if (il && ol && il->mChannelLayoutTag == 0 && ol->mChannelLayoutTag == 0 &&
        in_layout.size() >= ChannelLayoutSize(il->mNumberChannelDescriptions) &&
        out_layout.size() >= ChannelLayoutSize(ol->mNumberChannelDescriptions)) {
      bool any = false;
      for (std::uint32_t o = 0; o < out.channels && o < ol->mNumberChannelDescriptions; ++o) {
        for (std::uint32_t i = 0; i < in.channels && i < il->mNumberChannelDescriptions; ++i) {
          const auto label = ol->mChannelDescriptions[o].mChannelLabel;
          if (label != kChannelLabelUnknown && label != 0 &&
              label == il->mChannelDescriptions[i].mChannelLabel) {
            channel_map[o] = static_cast<std::int32_t>(i);
            any = true;
            break;
          }
        }
      }
      if (any) return;
    }
    if (in.channels == 1) {
      // Mono goes to every output channel.
      std::fill(channel_map.begin(), channel_map.end(), 0);
      return;
    }
    for (std::uint32_t o = 0; o < out.channels; ++o) {
      channel_map[o] = o < in.channels ? static_cast<std::int32_t>(o) : -1;
    }
  }

  bool mixdown() const { return !explicit_map && out.channels == 1 && in.channels > 1; }

  // Input frames go straight to the output: same channels in the same
  // order, both interleaved, no rate conversion.
  bool direct() const {
    if (swr || in.channels != out.channels || in.non_interleaved || out.non_interleaved) return false;
    for (std::uint32_t c = 0; c < out.channels; ++c) {
      if (channel_map[c] != static_cast<std::int32_t>(c)) return false;
    }
    return true;
  }

  OSStatus SetUpResampler() {
    swr_free(&swr);
    if (in_desc.mSampleRate <= 0 || out_desc.mSampleRate <= 0 ||
        in_desc.mSampleRate == out_desc.mSampleRate) {
      return 0;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(out.channels));
    const int e = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_DBL,
                                      static_cast<int>(std::lround(out_desc.mSampleRate)), &layout,
                                      AV_SAMPLE_FMT_DBL,
                                      static_cast<int>(std::lround(in_desc.mSampleRate)), 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (e < 0 || !swr || swr_init(swr) < 0) {
      swr_free(&swr);
      return kFormatUnsupported;
    }
    return 0;
  }

  // Decoded input (interleaved in-channels) to pending output frames.
  void Push(const double* frames, std::size_t n) {
    mapped.resize(n * out.channels);
    for (std::size_t f = 0; f < n; ++f) {
      const double* src = frames + f * in.channels;
      double* dst = mapped.data() + f * out.channels;
      if (mixdown()) {
        double sum = 0;
        for (std::uint32_t c = 0; c < in.channels; ++c) sum += src[c];
        dst[0] = sum / in.channels;
        continue;
      }
      for (std::uint32_t o = 0; o < out.channels; ++o) {
        const std::int32_t i = channel_map[o];
        dst[o] = (i >= 0 && static_cast<std::uint32_t>(i) < in.channels) ? src[i] : 0.0;
      }
    }
    Compact();
    if (!swr) {
      pending.insert(pending.end(), mapped.begin(), mapped.end());
      return;
    }
    Resample(mapped.data(), static_cast<int>(n));
  }

  void Resample(const double* data, int n) {
    const int room = swr_get_out_samples(swr, n);
    if (room <= 0) return;
    resampled.resize(static_cast<std::size_t>(room) * out.channels);
    auto* out_ptr = reinterpret_cast<std::uint8_t*>(resampled.data());
    const auto* in_ptr = reinterpret_cast<const std::uint8_t*>(data);
    const int got = swr_convert(swr, &out_ptr, room, data ? &in_ptr : nullptr, data ? n : 0);
    if (got > 0) {
      pending.insert(pending.end(), resampled.begin(),
                     resampled.begin() + static_cast<std::ptrdiff_t>(got) * out.channels);
    }
  }

  void Compact() {
    if (pending_pos > 0) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pending_pos * out.channels));
      pending_pos = 0;
    }
  }

  void Reset() {
    pending.clear();
    pending_pos = 0;
    input_ended = false;
    if (swr) SetUpResampler();
  }
};

namespace pdx {

OSStatus AudioConverterNew(const AudioStreamBasicDescription* in,
                           const AudioStreamBasicDescription* out, AudioConverterRef* result) {
  if (!in || !out || !result) return kParamErr;
  SampleLayout si, so;
  if (!Describe(*in, &si) || !Describe(*out, &so)) return kFormatUnsupported;
  auto* c = new (std::nothrow) OpaqueAudioConverter;
  if (!c) return kMemFullErr;
  c->in_desc = *in;
  c->out_desc = *out;
  c->in = si;
  c->out = so;
  c->DefaultMap();
  if (const OSStatus st = c->SetUpResampler(); st != 0) {
    delete c;
    return st;
  }
  *result = c;
  return 0;
}

OSStatus AudioConverterDispose(AudioConverterRef c) {
  if (!c) return kParamErr;
  delete c;
  return 0;
}

OSStatus AudioConverterReset(AudioConverterRef c) {
  if (!c) return kParamErr;
  c->Reset();
  return 0;
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef c, AudioConverterComplexInputDataProc proc,
                                         void* user, std::uint32_t* io_packets,
                                         AudioBufferList* out_data,
                                         AudioStreamPacketDescription*) {
  if (!c || !proc || !io_packets || !out_data) return kParamErr;
  const std::uint32_t want = *io_packets;
  const std::uint32_t out_buffers = c->out.non_interleaved ? c->out.channels : 1;
  if (out_data->mNumberBuffers < out_buffers) return kParamErr;
  std::uint32_t capacity = want;
  for (std::uint32_t b = 0; b < out_buffers; ++b) {
    if (!out_data->mBuffers[b].mData) return kParamErr;
    capacity = std::min(capacity, out_data->mBuffers[b].mDataByteSize / c->out.frame_bytes);
  }
  const std::uint32_t in_buffers = c->in.non_interleaved ? c->in.channels : 1;
  c->list_storage.assign(audio::BufferListSize(in_buffers), 0);
  auto* in_list = reinterpret_cast<AudioBufferList*>(c->list_storage.data());
  std::uint32_t produced = 0;
  OSStatus status = 0;
  while (produced < capacity) {
    const std::size_t ready = c->pending_frames();
    if (ready > 0) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(ready, capacity - produced));
      const double* src = c->pending.data() + c->pending_pos * c->out.channels;
      for (std::uint32_t f = 0; f < n; ++f) {
        for (std::uint32_t ch = 0; ch < c->out.channels; ++ch) {
          std::uint8_t* dst;
          if (c->out.non_interleaved) {
            dst = static_cast<std::uint8_t*>(out_data->mBuffers[ch].mData) +
                  static_cast<std::size_t>(produced + f) * c->out.frame_bytes;
          } else {
            dst = static_cast<std::uint8_t*>(out_data->mBuffers[0].mData) +
                  static_cast<std::size_t>(produced + f) * c->out.frame_bytes + ch * c->out.container;
          }
          Encode(c->out, dst, src[f * c->out.channels + ch]);
        }
      }
      c->pending_pos += n;
      produced += n;
      continue;
    }
    if (c->input_ended) break;
    std::uint32_t packets = capacity - produced;
    if (c->swr) {
      packets = static_cast<std::uint32_t>(
          std::ceil(packets * c->in_desc.mSampleRate / c->out_desc.mSampleRate)) + 1;
    }
    packets = std::max<std::uint32_t>(packets, 1);
    in_list->mNumberBuffers = in_buffers;
    for (std::uint32_t b = 0; b < in_buffers; ++b) in_list->mBuffers[b] = AudioBuffer{0, 0, nullptr};
    AudioStreamPacketDescription* descriptions = nullptr;
    status = proc(c, &packets, in_list, &descriptions, user);
    if (status != 0) break;
    if (packets == 0) {
      c->input_ended = true;
      if (c->swr) {
        c->Compact();
        c->Resample(nullptr, 0);
      }
      continue;
    }
    // Never trust the supplier's count beyond its buffers.
    for (std::uint32_t b = 0; b < in_buffers; ++b) {
      if (!in_list->mBuffers[b].mData) {
        packets = 0;
        break;
      }
      packets = std::min(packets, in_list->mBuffers[b].mDataByteSize / c->in.frame_bytes);
    }
    if (packets == 0) {
      c->input_ended = true;
      continue;
    }
    if (c->direct() && c->pending_frames() == 0) {
      const std::uint32_t n = std::min(packets, capacity - produced);
      ConvertSamples(c->in, c->out, static_cast<const std::uint8_t*>(in_list->mBuffers[0].mData),
                     static_cast<std::uint8_t*>(out_data->mBuffers[0].mData) +
                         static_cast<std::size_t>(produced) * c->out.frame_bytes,
                     static_cast<std::size_t>(n) * c->in.channels);
      produced += n;
      if (n == packets) continue;
      // More than asked for: the rest waits as pending frames.
      const auto* rest = static_cast<const std::uint8_t*>(in_list->mBuffers[0].mData) +
                         static_cast<std::size_t>(n) * c->in.frame_bytes;
      const std::uint32_t left = packets - n;
      c->decoded.resize(static_cast<std::size_t>(left) * c->in.channels);
      for (std::size_t i = 0; i < c->decoded.size(); ++i) c->decoded[i] = Decode(c->in, rest + i * c->in.container);
      c->Push(c->decoded.data(), left);
      continue;
    }
    c->decoded.resize(static_cast<std::size_t>(packets) * c->in.channels);
    for (std::uint32_t f = 0; f < packets; ++f) {
      for (std::uint32_t ch = 0; ch < c->in.channels; ++ch) {
        const std::uint8_t* p;
        if (c->in.non_interleaved) {
          p = static_cast<const std::uint8_t*>(in_list->mBuffers[ch].mData) +
              static_cast<std::size_t>(f) * c->in.frame_bytes;
        } else {
          p = static_cast<const std::uint8_t*>(in_list->mBuffers[0].mData) +
              static_cast<std::size_t>(f) * c->in.frame_bytes + ch * c->in.container;
        }
        c->decoded[f * c->in.channels + ch] = Decode(c->in, p);
      }
    }
    c->Push(c->decoded.data(), packets);
  }
  *io_packets = produced;
  for (std::uint32_t b = 0; b < out_buffers; ++b) {
    out_data->mBuffers[b].mDataByteSize = produced * c->out.frame_bytes;
  }
  return status;
}

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef c, std::uint32_t id, std::uint32_t* size,
                                       unsigned char* writable) {
  if (!c) return kParamErr;
  std::uint32_t s = 0;
  unsigned char w = 0;
  switch (id) {
    case Code("xops"): case Code("xips"): case Code("prmm"): case Code("acps"): s = 4; w = id == Code("prmm"); break;
    case Code("acod"): case Code("acid"): s = 40; break;
    case Code("prim"): s = 8; w = 1; break;
    case Code("icl "): s = static_cast<std::uint32_t>(std::max<std::size_t>(c->in_layout.size(), 12)); w = 1; break;
    case Code("ocl "): s = static_cast<std::uint32_t>(std::max<std::size_t>(c->out_layout.size(), 12)); w = 1; break;
    case Code("chmp"): s = 4 * c->out.channels; w = 1; break;
    default: return kPropertyUnknown;
  }
  if (size) *size = s;
  if (writable) *writable = w;
  return 0;
}

OSStatus AudioConverterGetProperty(AudioConverterRef c, std::uint32_t id, std::uint32_t* io_size,
                                   void* out) {
  if (!c || !io_size || !out) return kParamErr;
  auto put = [&](const void* data, std::uint32_t n) -> OSStatus {
    if (*io_size < n) return kBadSize;
    std::memcpy(out, data, n);
    *io_size = n;
    return 0;
  };
  switch (id) {
    case Code("xops"): {
      const std::uint32_t v = c->out.frame_bytes * (c->out.non_interleaved ? c->out.channels : 1);
      return put(&v, 4);
    }
    case Code("xips"): {
      const std::uint32_t v = c->in.frame_bytes * (c->in.non_interleaved ? c->in.channels : 1);
      return put(&v, 4);
    }
    case Code("acod"): return put(&c->out_desc, 40);
    case Code("acid"): return put(&c->in_desc, 40);
    case Code("prim"): {
      const std::uint32_t v[2] = {c->prime_leading, c->prime_trailing};
      return put(v, 8);
    }
    case Code("prmm"): return put(&c->prime_method, 4);
    case Code("acps"): {
      const std::uint32_t v = 0;
      return put(&v, 4);
    }
    case Code("icl "):
    case Code("ocl "): {
      const auto& l = id == Code("icl ") ? c->in_layout : c->out_layout;
      if (l.empty()) {
        const std::uint8_t empty[12] = {};
        return put(empty, 12);
      }
      return put(l.data(), static_cast<std::uint32_t>(l.size()));
    }
    case Code("chmp"): {
      return put(c->channel_map.data(), 4 * c->out.channels);
    }
    default: return kPropertyUnknown;
  }
}

OSStatus AudioConverterSetProperty(AudioConverterRef c, std::uint32_t id, std::uint32_t size,
                                   const void* data) {
  if (!c || (!data && size)) return kParamErr;
  switch (id) {
    case Code("prim"):
      if (size != 8) return kBadSize;
      std::memcpy(&c->prime_leading, data, 4);
      std::memcpy(&c->prime_trailing, static_cast<const std::uint8_t*>(data) + 4, 4);
      return 0;
    case Code("prmm"):
      if (size != 4) return kBadSize;
      std::memcpy(&c->prime_method, data, 4);
      return 0;
    case Code("icl "):
    case Code("ocl "): {
      if (size < 12) return kBadSize;
      const auto* l = static_cast<const AudioChannelLayout*>(data);
      if (l->mChannelLayoutTag == 0 && size < ChannelLayoutSize(l->mNumberChannelDescriptions)) {
        return kBadSize;
      }
      const std::uint32_t channels = id == Code("icl ") ? c->in.channels : c->out.channels;
      if (AudioChannelLayoutChannelCount(l) != channels) return static_cast<OSStatus>(Code("op??"));
      (id == Code("icl ") ? c->in_layout : c->out_layout) = CopyLayout(data, size);
      if (!c->explicit_map) c->DefaultMap();
      return 0;
    }
    case Code("chmp"): {
      if (size != 4 * c->out.channels) return kBadSize;
      c->channel_map.assign(c->out.channels, -1);
      std::memcpy(c->channel_map.data(), data, size);
      c->explicit_map = true;
      return 0;
    }
    default: return kPropertyUnknown;
  }
}

OSStatus AudioFormatGetPropertyInfo(std::uint32_t id, std::uint32_t, const void*,
                                    std::uint32_t* size) {
  if (!size) return kParamErr;
  switch (id) {
    case Code("fexf"): *size = 4; return 0;
    case Code("fmti"): *size = 40; return 0;
    case Code("fnam"): *size = sizeof(void*); return 0;
    default: return kPropertyUnknown;
  }
}

OSStatus AudioFormatGetProperty(std::uint32_t id, std::uint32_t spec_size, const void* spec,
                                std::uint32_t* io_size, void* out) {
  if (!io_size || !out) return kParamErr;
  switch (id) {
    case Code("fexf"): {
      if (spec_size != 40 || !spec || *io_size != 4) return kBadSize;
      AudioStreamBasicDescription d;
      std::memcpy(&d, spec, 40);
      const std::uint32_t v = (d.mBytesPerPacket == 0 || d.mFramesPerPacket == 0) ? 1 : 0;
      std::memcpy(out, &v, 4);
      return 0;
    }
    case Code("fmti"): {
      if (*io_size != 40) return kBadSize;
      AudioStreamBasicDescription d;
      std::memcpy(&d, out, 40);
      if (d.mFormatID == kULaw || d.mFormatID == kALaw) {
        d.mBitsPerChannel = 8;
        d.mFramesPerPacket = 1;
        d.mBytesPerFrame = d.mChannelsPerFrame;
        d.mBytesPerPacket = d.mChannelsPerFrame;
      } else if (d.mFormatID == kLPCM) {
        d.mFramesPerPacket = 1;
        if (d.mBytesPerFrame == 0) {
          const std::uint32_t per = (d.mFormatFlags & kNonInter) ? 1 : d.mChannelsPerFrame;
          d.mBytesPerFrame = (d.mBitsPerChannel + 7) / 8 * per;
        }
        d.mBytesPerPacket = d.mBytesPerFrame;
      } else {
        return kFormatUnsupported;
      }
      std::memcpy(out, &d, 40);
      return 0;
    }
    case Code("fnam"): {
      if (spec_size != 40 || !spec || *io_size != sizeof(void*)) return kBadSize;
      AudioStreamBasicDescription d;
      std::memcpy(&d, spec, 40);
      const char* name = d.mFormatID == kLPCM   ? "Linear PCM"
                         : d.mFormatID == kULaw ? "\xC2\xB5-law 2:1"
                         : d.mFormatID == kALaw ? "A-law 2:1"
                                                : nullptr;
      if (!name) return kFormatUnsupported;
      auto* s = new std::string(name);
      std::memcpy(out, &s, sizeof s);
      return 0;
    }
    default: return kPropertyUnknown;
  }
}

// --- G.711 ---

std::int16_t ULawToLinear(std::uint8_t v) {
  v = static_cast<std::uint8_t>(~v);
  int t = ((v & 0x0F) << 3) + 0x84;
  t <<= (v & 0x70) >> 4;
  return static_cast<std::int16_t>((v & 0x80) ? (0x84 - t) : (t - 0x84));
}

std::uint8_t LinearToULaw(std::int16_t pcm) {
  constexpr int kBias = 0x84, kClip = 32635;
  int sign = (pcm >> 8) & 0x80;
  int x = pcm;
  if (sign) x = -x;
  if (x > kClip) x = kClip;
  x += kBias;
  int exponent = 7;
  for (int mask = 0x4000; (x & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (x >> (exponent + 3)) & 0x0F;
  return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t ALawToLinear(std::uint8_t v) {
  v ^= 0x55;
  int t = (v & 0x0F) << 4;
  const int seg = (v & 0x70) >> 4;
  switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    default: t += 0x108; t <<= seg - 1;
  }
  return static_cast<std::int16_t>((v & 0x80) ? t : -t);
}

std::uint8_t LinearToALaw(std::int16_t pcm) {
  int x = pcm;
  int mask;
  if (x >= 0) {
    mask = 0xD5;
  } else {
    mask = 0x55;
    x = -x - 1;
  }
  static const int kSegEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};
  int seg = 0;
  while (seg < 8 && x > kSegEnd[seg]) ++seg;
  if (seg >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  int a = seg << 4;
  a |= seg < 2 ? (x >> 4) & 0x0F : (x >> (seg + 3)) & 0x0F;
  return static_cast<std::uint8_t>(a ^ mask);
}

}  // namespace pdx
