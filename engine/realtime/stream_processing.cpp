#include "realtime/stream_processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "realtime/audio_driver.h"
#include "realtime/channel_formats.h"
#include "realtime/cplugin.h"

namespace pdx {

namespace {

bool GlobalVectorPath() noexcept {
  return RealtimeGlobals().VectorUnitFlag.load(std::memory_order_relaxed) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kernels

namespace kernels {

float PeakScalar(const float* s, std::uint32_t n, float initial) noexcept {
  float peak = initial;
  for (std::uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

float MixAddScalar(float* d, const float* s, std::uint32_t n, float gain, float peak) noexcept {
  if (gain > 0.0f) {
    if (gain == 1.0f) {
      for (std::uint32_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(s[i]));
        d[i] += s[i];
      }
    } else {
      for (std::uint32_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(s[i]));
        d[i] += s[i] * gain;
      }
    }
    return peak;
  }
  return PeakScalar(s, n, peak);
}

float ScaleScalar(float* s, std::uint32_t n, float gain, float peak) noexcept {
  for (std::uint32_t i = 0; i < n; ++i) {
    peak = std::max(peak, std::fabs(s[i]));
    if (gain != 1.0f) s[i] *= gain;
  }
  return peak;
}

#if defined(__SSE2__)
namespace {
inline __m128 Abs4(__m128 v) {
  return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}
inline float Max4(__m128 v) {
  __m128 t = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  t = _mm_max_ps(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(t);
}
}  // namespace

float PeakVector(const float* s, std::uint32_t n, float initial) noexcept {
  __m128 peak = _mm_set1_ps(initial);
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) peak = _mm_max_ps(peak, Abs4(_mm_loadu_ps(s + i)));
  return PeakScalar(s + i, n - i, Max4(peak));
}

float MixAddVector(float* d, const float* s, std::uint32_t n, float gain, float initial) noexcept {
  if (!(gain > 0.0f)) return PeakVector(s, n, initial);
  __m128 peak = _mm_set1_ps(initial);
  const __m128 g = _mm_set1_ps(gain);
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(s + i);
    peak = _mm_max_ps(peak, Abs4(x));
    _mm_storeu_ps(d + i, _mm_add_ps(_mm_loadu_ps(d + i), _mm_mul_ps(x, g)));
  }
  return MixAddScalar(d + i, s + i, n - i, gain, Max4(peak));
}

float ScaleVector(float* s, std::uint32_t n, float gain, float initial) noexcept {
  __m128 peak = _mm_set1_ps(initial);
  const __m128 g = _mm_set1_ps(gain);
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(s + i);
    peak = _mm_max_ps(peak, Abs4(x));
    if (gain != 1.0f) _mm_storeu_ps(s + i, _mm_mul_ps(x, g));
  }
  return ScaleScalar(s + i, n - i, gain, Max4(peak));
}
#else
float PeakVector(const float* s, std::uint32_t n, float initial) noexcept {
  return PeakScalar(s, n, initial);
}
float MixAddVector(float* d, const float* s, std::uint32_t n, float gain, float peak) noexcept {
  return MixAddScalar(d, s, n, gain, peak);
}
float ScaleVector(float* s, std::uint32_t n, float gain, float peak) noexcept {
  return ScaleScalar(s, n, gain, peak);
}
#endif

}  // namespace kernels

void AdaptChannelMode(ChannelSet& list, std::uint32_t frames, std::int32_t wanted) noexcept {
  if (wanted == 1 && list.mode > 1 && list.ch[0] && list.ch[1]) {
    float* a = list.ch[0];
    const float* b = list.ch[1];
    for (std::uint32_t i = 0; i < frames; ++i) a[i] = (a[i] + b[i]) * 0.5f;
    list.mode = 1;
  } else if (wanted == 2 && list.mode == 1) {
    list.ch[1] = list.ch[0];
    list.mode = 2;
  }
}

std::int32_t CopySamplesDetectSignal(float* destination, const float* source, std::uint32_t n,
                                     std::int32_t skip_check) noexcept {
  std::memcpy(destination, source, n * sizeof(float));
  if (skip_check) return skip_check;
  for (std::uint32_t i = 0; i < n; ++i)
    if (source[i] != 0.0f) return 1;
  return 0;
}

void ApplyLinearGain(float* destination, const float* source, std::uint32_t n, float end_gain,
                     float start_gain) noexcept {
  if (n == 0) return;
  if (end_gain == start_gain) {
    for (std::uint32_t i = 0; i < n; ++i) destination[i] = source[i] * start_gain;
    return;
  }
  const float step = (end_gain - start_gain) / static_cast<float>(n);
  for (std::uint32_t i = 0; i < n; ++i)
    destination[i] = source[i] * (start_gain + step * static_cast<float>(i + 1));
}

float PeakOfBlock(const float* samples, std::uint32_t n, float initial) noexcept {
  return GlobalVectorPath() ? kernels::PeakVector(samples, n, initial)
                            : kernels::PeakScalar(samples, n, initial);
}

float MixAddWithPeak(float* destination, const float* source, std::uint32_t n, float gain,
                     float initial_peak) noexcept {
  return GlobalVectorPath() ? kernels::MixAddVector(destination, source, n, gain, initial_peak)
                            : kernels::MixAddScalar(destination, source, n, gain, initial_peak);
}

float ScaleWithPeak(float* samples, std::uint32_t n, float gain, float initial_peak) noexcept {
  return GlobalVectorPath() ? kernels::ScaleVector(samples, n, gain, initial_peak)
                            : kernels::ScaleScalar(samples, n, gain, initial_peak);
}

std::uint32_t GetAllocatedChannelMask(const StreamBuffer* buffer) noexcept {
  if (!buffer) return 0;
  const StreamBuffer* other = buffer->ring_next ? buffer->ring_next : buffer;
  std::uint32_t mask = 0;
  for (int c = 0; c < kStreamPlanes; ++c)
    if (buffer->planes[c] && other->planes[c]) mask |= 1u << c;
  return mask;
}

// ---------------------------------------------------------------------------
// Stream services

std::uint32_t ModeMask(const CAudioDriver* d, std::int32_t mode) noexcept {
  return mode >= 0 && mode < static_cast<std::int32_t>(d->channel_masks.size())
             ? d->channel_masks[static_cast<std::size_t>(mode)]
             : 0;
}

StreamBuffer* StreamBufferAt(MDStream* st, int slot, std::int32_t* offset) noexcept {
  StreamBuffer* b = st->cursors[static_cast<std::size_t>(slot)];
  if (!b) return nullptr;
  if (*offset < 0) {
    // The ring's previous buffer: the one whose next is this one.
    StreamBuffer* p = b;
    while (p->ring_next != b) p = p->ring_next;
    b = p;
    *offset += static_cast<std::int32_t>(b->frames);
    if (*offset < 0) *offset = 0;
  }
  return b;
}

void ResolveTargets(CAudioDriver* d, const GainRecord& r, MDStream** first,
                    MDStream** second) noexcept {
  *first = *second = nullptr;
  const std::int32_t outputs = d->count_words[2];
  auto target = [&](std::int32_t t) -> MDStream* {
    if (t < 0) return nullptr;
    return t < outputs ? d->FindStream(kStreamOutput, t) : d->FindStream(kStreamBus, t - outputs);
  };
  *first = target(r.first_target);
  MDStream* s = target(r.second_target);
  *second = s != *first ? s : nullptr;
}

void GatherStreamInput(CAudioDriver* d, ChannelSet& out, MDStream* st, std::uint32_t phase,
                       int slot) noexcept {
  out = ChannelSet{};
  MDStream* src = st->input_source;
  if (!src) return;
  const int bank = d->current_bank.load(std::memory_order_relaxed);
  std::int32_t offset = static_cast<std::int32_t>(phase);
  if (src->kind != kStreamInput)
    offset += st->read_offset[bank].load(std::memory_order_relaxed);
  StreamBuffer* b = StreamBufferAt(src, slot, &offset);
  if (!b || !b->planes[0]) return;
  const bool has = b->HasContent();
  out.ch[0] = b->planes[0] + offset;
  out.mode = has ? 1 : 0;
  if (src->partner) {
    std::int32_t po = offset;
    StreamBuffer* pb = src->partner->cursors[static_cast<std::size_t>(slot)];
    if (pb && pb->planes[0]) {
      out.ch[1] = pb->planes[0] + po;
      if (has || pb->HasContent()) out.mode = 2;
    }
  } else if (d->property27 != 0 && has && b->channel_count.load() == 2 && b->planes[1]) {
    out.ch[1] = b->planes[1] + offset;
    out.mode = 2;
  }
  if (out.mode == 0) out.ch.fill(nullptr);
}

void MeterPiece(CAudioDriver* d, MDStream* st, std::uint32_t end, float left,
                float right) noexcept {
  MeterEntry& e = st->meter[static_cast<std::size_t>(st->meter_write)];
  e.peaks[0] = std::max(e.peaks[0], left);
  e.peaks[1] = std::max(e.peaks[1], right);
  std::atomic<float>& pair = st->peaks[static_cast<std::size_t>(st->peak_index.load() & 1)];
  pair.store(std::max(pair.load(std::memory_order_relaxed), std::max(left, right)),
             std::memory_order_relaxed);
  if (d->meter_step == 0) return;
  if (PositionReached(end, static_cast<std::uint32_t>(e.position))) {
    const std::int32_t next = (st->meter_write + 1) % kMeterEntries;
    if (next != st->meter_read) {
      MeterEntry& n = st->meter[static_cast<std::size_t>(next)];
      n = MeterEntry{};
      n.position = static_cast<std::int32_t>(end + d->meter_step);
      st->meter_write = next;
    }
  }
}

void MeterStreamBlock(CAudioDriver* d, const ChannelSet& set, MDStream* st,
                      std::uint32_t position, std::uint32_t frames) noexcept {
  const std::uint32_t mask = ModeMask(d, set.mode);
  std::uint32_t o = 0;
  while (o < frames) {
    std::uint32_t piece = frames - o;
    if (d->meter_step != 0) {
      const std::int32_t to_end = SignedPosition(
          static_cast<std::uint32_t>(st->meter[static_cast<std::size_t>(st->meter_write)].position) -
          (position + o));
      if (to_end > 0 && static_cast<std::uint32_t>(to_end) < piece) piece = static_cast<std::uint32_t>(to_end);
    }
    std::array<float, 2> peak{0, 0};
    for (int c = 0; c < kStreamPlanes; ++c) {
      if (!(mask & (1u << c)) || !set.ch[static_cast<std::size_t>(c)]) continue;
      const float p = PeakOfBlock(set.ch[static_cast<std::size_t>(c)] + o, piece, 0.0f);
      peak[c == 1 ? 1 : 0] = std::max(peak[c == 1 ? 1 : 0], p);
    }
    if (set.mode == 1) peak[1] = peak[0];
    o += piece;
    MeterPiece(d, st, position + o, peak[0], peak[1]);
  }
}

void ConsumeGainChanges(CAudioDriver* d, GainRecord& r, std::uint32_t end, int slot) noexcept {
  while (AutomationNode* n = r.queue.Peek()) {
    if (SignedPosition(static_cast<std::uint32_t>(n->time) - end) >= 0) break;
    r.target[0].store(AutomationGain(n->value1), std::memory_order_relaxed);
    r.target[1].store(AutomationGain(n->value2), std::memory_order_relaxed);
    PopAutomationNode(d, r.queue, slot);
  }
}

void ConsumePlugInChanges(CAudioDriver* d, CPLUGIN* p, std::uint32_t end, int slot) noexcept {
  while (AutomationNode* n = p->pending.Peek()) {
    if (SignedPosition(static_cast<std::uint32_t>(n->time) - end) >= 0) break;
    p->SetParameterStep(static_cast<std::int16_t>(n->value1 & 0xFFFF), n->value2);
    PopAutomationNode(d, p->pending, slot);
  }
}

namespace {

// Applies queued changes due at `position` (the head's time minus the
// position is below 1) and gives the frames to the next queued change
// (at most `limit`).
std::uint32_t NextGainPiece(CAudioDriver* d, GainRecord& r, std::uint32_t position,
                            std::uint32_t limit, int slot) noexcept {
  ConsumeGainChanges(d, r, position + 1, slot);
  if (AutomationNode* n = r.queue.Peek()) {
    const std::int32_t until = SignedPosition(static_cast<std::uint32_t>(n->time) - position);
    if (until > 0 && static_cast<std::uint32_t>(until) < limit) return static_cast<std::uint32_t>(until);
  }
  return limit;
}

std::uint32_t MeterLimit(const CAudioDriver* d, const MDStream* st, std::uint32_t position,
                         std::uint32_t limit) noexcept {
  if (d->meter_step == 0) return limit;
  const std::int32_t to_end = SignedPosition(
      static_cast<std::uint32_t>(st->meter[static_cast<std::size_t>(st->meter_write)].position) -
      position);
  return to_end > 0 && static_cast<std::uint32_t>(to_end) < limit ? static_cast<std::uint32_t>(to_end)
                                                                  : limit;
}

// Runs channel c of a record's gain over n samples: a ramp towards the
// target in progress carries on across pieces and blocks (a new target
// takes the rest of the ramp in progress, or the driver's ramp length);
// `add` adds into `dst`, otherwise dst = src x gain (dst may be src).
// Returns the peak of the source.
float RunGain(CAudioDriver* d, GainRecord& r, int c, float* dst, const float* src,
              std::uint32_t n, bool add) noexcept {
  const std::size_t k = static_cast<std::size_t>(c);
  const float target = r.target[k].load(std::memory_order_relaxed);
  if (target != r.ramp_target[k]) {
    const std::int32_t left = r.ramp_left[k] > 0 ? r.ramp_left[k] : d->ramp_length;
    if (left > 0 && r.current[k] >= 0.0f) {
      r.ramp_left[k] = left;
      r.step[k] = (target - r.current[k]) / static_cast<float>(left);
    } else {
      r.ramp_left[k] = 0;
      r.current[k] = target;
    }
    r.ramp_target[k] = target;
  }
  float peak = 0.0f;
  std::uint32_t i = 0;
  while (r.ramp_left[k] > 0 && i < n) {
    float g = r.current[k] + r.step[k];
    if (--r.ramp_left[k] == 0) g = target;
    r.current[k] = g;
    const float x = src[i];
    peak = std::max(peak, std::fabs(x));
    if (add) {
      dst[i] += x * g;
    } else {
      dst[i] = x * g;
    }
    ++i;
  }
  if (i < n) {
    const float g = r.current[k];
    if (add) {
      peak = MixAddWithPeak(dst + i, src + i, n - i, g, peak);
    } else {
      if (dst != src) std::memcpy(dst + i, src + i, (n - i) * sizeof(float));
      peak = ScaleWithPeak(dst + i, n - i, g, peak);
    }
  }
  return peak;
}

}  // namespace

void ApplyStreamGain(CAudioDriver* d, MDStream* st, GainRecord& r, ChannelSet& set,
                     std::uint32_t position, std::uint32_t frames, int slot) noexcept {
  const std::uint32_t mask = ModeMask(d, set.mode);
  std::uint32_t o = 0;
  while (o < frames) {
    std::uint32_t piece = NextGainPiece(d, r, position + o, frames - o, slot);
    piece = MeterLimit(d, st, position + o, piece);
    std::array<float, 2> peak{0, 0};
    for (int c = 0; c < kStreamPlanes; ++c) {
      float* p = set.ch[static_cast<std::size_t>(c)];
      if (!(mask & (1u << c)) || !p) continue;
      if (c >= 2) {
        // Wider formats follow the larger of the two gains.
        const float g = std::max(r.current[0], r.current[1]);
        peak[0] = std::max(peak[0], ScaleWithPeak(p + o, piece, g, 0.0f));
        continue;
      }
      peak[static_cast<std::size_t>(c)] = RunGain(d, r, c, p + o, p + o, piece, false);
    }
    if (set.mode == 1) peak[1] = peak[0];
    o += piece;
    MeterPiece(d, st, position + o, peak[0], peak[1]);
  }
}

void MixStreamIntoDestination(CAudioDriver* d, MDStream* source, GainRecord& r,
                              const ChannelSet& set, std::uint32_t position, std::uint32_t frames,
                              std::uint32_t phase, int slot, bool meter) noexcept {
  MDStream* first = nullptr;
  MDStream* second = nullptr;
  ResolveTargets(d, r, &first, &second);
  if (!first || set.mode == 0) {
    ConsumeGainChanges(d, r, position + frames, slot);
    r.level.store(-1.0f, std::memory_order_relaxed);
    return;
  }
  // The destination channels and their buffers.
  std::array<float*, 2> dst{nullptr, nullptr};
  std::array<StreamBuffer*, 2> dst_buffer{nullptr, nullptr};
  StreamBuffer* fb = first->cursors[static_cast<std::size_t>(slot)];
  if (!fb || !fb->planes[0]) {
    ConsumeGainChanges(d, r, position + frames, slot);
    return;
  }
  dst[0] = fb->planes[0] + phase;
  dst_buffer[0] = fb;
  if (second) {
    StreamBuffer* sb = second->cursors[static_cast<std::size_t>(slot)];
    if (sb && sb->planes[0]) {
      dst[1] = sb->planes[0] + phase;
      dst_buffer[1] = sb;
    }
  } else if (first->kind == kStreamBus && fb->planes[1]) {
    dst[1] = fb->planes[1] + phase;
    dst_buffer[1] = fb;
  }
  // A mono source feeds both channels of a stereo destination.
  std::array<const float*, 2> src{set.ch[0], set.mode >= 2 && set.ch[1] ? set.ch[1] : set.ch[0]};
  std::uint32_t o = 0;
  while (o < frames) {
    std::uint32_t piece = NextGainPiece(d, r, position + o, frames - o, slot);
    if (meter) piece = MeterLimit(d, source, position + o, piece);
    std::array<float, 2> peak{0, 0};
    for (int c = 0; c < 2; ++c) {
      const std::size_t k = static_cast<std::size_t>(c);
      if (!dst[k] || !src[k]) continue;
      peak[k] = RunGain(d, r, c, dst[k] + o, src[k] + o, piece, true);
      if (peak[k] > 0.0f && r.current[k] != 0.0f)
        dst_buffer[k]->content[static_cast<std::size_t>(slot)].store(1, std::memory_order_relaxed);
    }
    if (!dst[1]) peak[1] = peak[0];
    o += piece;
    if (meter) MeterPiece(d, source, position + o, peak[0], peak[1]);
  }
  const float level = std::max(r.current[0], r.current[1]);
  r.level.store(level, std::memory_order_relaxed);
  if (dst_buffer[0] && first->kind == kStreamBus && dst[1] && dst_buffer[0]->channel_count.load() < 2)
    dst_buffer[0]->channel_count.store(2, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// The plug-in chain

namespace {

// Buses handed to a plug-in: channels by speaker.
struct PluginBusSet {
  std::array<float*, kStreamPlanes> speakers{};
  EnginePluginBus bus;
};

void FillBus(PluginBusSet& b, const std::array<float*, kStreamPlanes>& channels,
             std::int32_t count, std::uint32_t offset) {
  b.speakers.fill(nullptr);
  const std::int32_t format = count <= 1 ? kFormatMono : kFormatStereo;
  for (std::int32_t c = 0; c < count && c < 2; ++c) {
    float* p = channels[static_cast<std::size_t>(c)];
    b.speakers[static_cast<std::size_t>(GetChannelSpeaker(format, c))] = p ? p + offset : nullptr;
  }
  b.bus.format = count > 0 ? format : kFormatNone;
  b.bus.speakers = b.speakers.data();
  b.bus.speakerCount = kStreamPlanes;
}

bool HasSignal(const ChannelSet& set, std::uint32_t mask, std::uint32_t frames,
               float threshold) noexcept {
  for (int c = 0; c < kStreamPlanes; ++c) {
    const float* p = set.ch[static_cast<std::size_t>(c)];
    if (!(mask & (1u << c)) || !p) continue;
    for (std::uint32_t i = 0; i < frames; ++i)
      if (p[i] > threshold || p[i] < -threshold) return true;
  }
  return false;
}

}  // namespace

std::int32_t ProcessPlugInChain(CAudioDriver* d, MDStream* st, ChannelSet& set,
                                std::uint32_t position, std::uint32_t frames, int slot) noexcept {
  CPLUGIN* first = st->plugins.load(std::memory_order_acquire);
  const std::uint32_t end = position + frames;
  const bool instrument = first && first->instrumentWord != 0;
  if (set.mode == 0 && !instrument) {
    for (CPLUGIN* p = first; p; p = p->next.load(std::memory_order_acquire)) {
      p->renderingFlag.store(1, std::memory_order_release);
      ConsumePlugInChanges(d, p, end, slot);
      p->renderingFlag.store(0, std::memory_order_release);
    }
    if (st->activity_state != 0) st->activity_position -= static_cast<std::int32_t>(frames);
    return 0;
  }
  SlotScratch& scratch = d->slot_scratch[static_cast<std::size_t>(slot)];
  StreamBuffer* spare = scratch.buffers[2];
  const bool inactive = st->activity_state != 0;
  const float threshold = inactive ? kInactiveSilence : kActiveSilence;
  int next_out = 0;
  // Buffers that other streams read are never rendered in place.
  bool foreign = st->kind == kStreamAux || st->kind == kStreamInput;
  for (CPLUGIN* p = first; p; p = p->next.load(std::memory_order_acquire)) {
    p->renderingFlag.store(1, std::memory_order_release);
    if (p->Bypassed() || p->hostFlags.load(std::memory_order_relaxed) != 0 ||
        d->output_overruns.load(std::memory_order_relaxed) != 0) {
      ConsumePlugInChanges(d, p, end, slot);
      p->renderingFlag.store(0, std::memory_order_release);
      continue;
    }
    if (const float tempo = p->tempoMailbox.exchange(0.0f, std::memory_order_acq_rel); tempo > 0.0f)
      p->SetTempo(tempo);
    // The input in the plug-in's own channel mode.
    ChannelSet in = set;
    bool shared_channel = false;
    const std::int32_t wanted = p->inputChannels <= 0 ? 0 : (p->inputChannels == 1 ? 1 : 2);
    if (wanted == 1 && in.mode >= 2 && in.ch[0] && in.ch[1] && spare && spare->planes[0]) {
      float* mono = spare->planes[0];
      for (std::uint32_t i = 0; i < frames; ++i) mono[i] = (in.ch[0][i] + in.ch[1][i]) * 0.5f;
      in.ch = {};
      in.ch[0] = mono;
      in.mode = 1;
    } else if (wanted == 2 && in.mode == 1) {
      AdaptChannelMode(in, frames, 2);
      shared_channel = true;  // both channels are one array: never in place
    }
    StreamBuffer* ob = scratch.buffers[static_cast<std::size_t>(next_out)];
    if (!ob || !ob->planes[0]) {
      p->renderingFlag.store(0, std::memory_order_release);
      continue;
    }
    const std::int32_t outs = std::clamp(p->outputChannels, 1, 2);
    ChannelSet out;
    out.ch[0] = ob->planes[0];
    out.ch[1] = outs == 2 ? ob->planes[1] : nullptr;
    out.mode = outs;
    // One mono auxiliary output, in the spare buffer's second plane.
    float* aux = p->outputBusCount > 1 && p->outputBusFormats[1] == kFormatMono && spare
                     ? spare->planes[1]
                     : nullptr;
    // The side-chain input: the source stream's buffer at this position.
    ChannelSet side;
    if (MDStream* source = p->sideChainSource; source && d->ring_length != 0) {
      std::int32_t offset = static_cast<std::int32_t>(d->RingPhase(position));
      if (StreamBuffer* sb = StreamBufferAt(source, slot, &offset); sb && sb->planes[0]) {
        offset %= static_cast<std::int32_t>(std::max<std::uint32_t>(sb->frames, 1));
        side.ch[0] = sb->planes[0] + offset;
        side.ch[1] = sb->planes[1] ? sb->planes[1] + offset : nullptr;
        side.mode = side.ch[1] ? 2 : 1;
      }
    }
    std::uint32_t o = 0;
    while (o < frames) {
      ConsumePlugInChanges(d, p, position + o + 1, slot);
      std::uint32_t piece = frames - o;
      if (AutomationNode* n = p->pending.Peek()) {
        const std::int32_t until = SignedPosition(static_cast<std::uint32_t>(n->time) - (position + o));
        if (until > 0 && static_cast<std::uint32_t>(until) < piece) piece = static_cast<std::uint32_t>(until);
      }
      PluginBusSet inb[2], outb[2];
      FillBus(inb[0], in.ch, in.mode == 0 ? 0 : std::min(in.mode, 2), o);
      FillBus(inb[1], side.ch, side.mode, o);
      FillBus(outb[0], out.ch, outs, o);
      std::array<float*, kStreamPlanes> aux_channels{};
      aux_channels[0] = aux;
      FillBus(outb[1], aux_channels, aux ? 1 : 0, o);
      const EnginePluginBus out_buses[2] = {outb[0].bus, outb[1].bus};
      const EnginePluginBus in_buses[2] = {inb[0].bus, inb[1].bus};
      // The side chain follows the main input as the second bus.
      const EnginePluginInputs inputs{side.mode != 0 ? 2 : (in.mode == 0 ? 0 : 1),
                                      foreign || shared_channel ? 1 : 0, in_buses};
      const EnginePluginOutputs outputs{aux ? 2 : 1, out_buses};
      p->Process(inputs, outputs, static_cast<std::int32_t>(piece),
                 static_cast<std::int32_t>(position + o), nullptr);
      o += piece;
    }
    if (aux) {
      // A mono auxiliary output joins both channels of the main output at
      // -3 dB (from its first non-zero group of four on).
      std::uint32_t start = 0;
      while (start + 4 <= frames && aux[start] == 0.0f && aux[start + 1] == 0.0f &&
             aux[start + 2] == 0.0f && aux[start + 3] == 0.0f)
        start += 4;
      if (start < frames) {
        if (out.mode == 1) {
          MixAddWithPeak(out.ch[0] + start, aux + start, frames - start, 1.0f, 0.0f);
        } else {
          MixAddWithPeak(out.ch[0] + start, aux + start, frames - start, kMonoToStereoGain, 0.0f);
          MixAddWithPeak(out.ch[1] + start, aux + start, frames - start, kMonoToStereoGain, 0.0f);
        }
      }
    }
    p->processedFlag = 1;
    p->renderingFlag.store(0, std::memory_order_release);
    if (p->inPlaceWord != 0 && in.mode != 0) {
      // Rendered in place: the output is in the input's buffers.
      in.mode = out.mode;
      if (out.mode == 1) in.ch[1] = nullptr;
      set = in;
    } else {
      set = out;
      next_out ^= 1;
    }
    foreign = false;
  }
  // An inactive stream runs on while its output holds signal; in the block
  // in which its position runs out it fades to silence.
  const bool signal = inactive && set.mode != 0 && HasSignal(set, ModeMask(d, set.mode), frames, threshold);
  if (inactive && !signal) {
    if (st->activity_position >= 0 &&
        st->activity_position < static_cast<std::int32_t>(frames)) {
      for (int c = 0; c < 2; ++c)
        if (float* ch = set.ch[static_cast<std::size_t>(c)]) ApplyLinearGain(ch, ch, frames, 0.0f, 1.0f);
    }
    st->activity_position -= static_cast<std::int32_t>(frames);
  }
  return set.mode;
}

}  // namespace pdx
