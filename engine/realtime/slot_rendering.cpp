// One block of one processing slot: the walk over the slot's chain of
// streams in the current bank, and each stream's render by its kind.
#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"
#include "realtime/instrument_midi.h"
#include "realtime/stream_processing.h"

namespace pdx {

namespace {

// The stream's own buffer at the slot's cursor, read at `phase` plus the
// bank's read offset.
ChannelSet OwnBuffer(CAudioDriver* d, MDStream* st, int s, std::uint32_t phase,
                     StreamBuffer** buffer) {
  ChannelSet set;
  const int bank = d->current_bank.load(std::memory_order_relaxed);
  std::int32_t offset = static_cast<std::int32_t>(phase) + st->read_offset[bank].load(std::memory_order_relaxed);
  StreamBuffer* b = StreamBufferAt(st, s, &offset);
  *buffer = b;
  if (!b || !b->planes[0]) return set;
  set.ch[0] = b->planes[0] + offset;
  set.ch[1] = b->planes[1] ? b->planes[1] + offset : nullptr;
  if (b->HasContent()) set.mode = set.ch[1] ? 2 : 1;
  return set;
}

// Copies `set` back into the stream's own buffer when the chain left it in
// the scratch buffers.
void WriteBack(CAudioDriver* d, const ChannelSet& set, StreamBuffer* b, std::uint32_t phase,
               std::uint32_t frames, int s) {
  if (!b || set.mode == 0) return;
  for (int c = 0; c < 2; ++c) {
    float* own = b->planes[static_cast<std::size_t>(c)];
    if (!own) continue;
    own += phase;
    const float* from = set.ch[static_cast<std::size_t>(set.mode == 1 ? 0 : c)];
    if (from == own) continue;
    if (from) {
      std::memcpy(own, from, frames * sizeof(float));
    } else {
      std::memset(own, 0, frames * sizeof(float));
    }
  }
  b->content[static_cast<std::size_t>(s)].store(1, std::memory_order_relaxed);
  (void)d;
}

bool HasSends(const MDStream* st) {
  for (std::size_t i = 1; i < st->gains.size(); ++i)
    if (st->gains[i].first_target >= 0) return true;
  return false;
}

// Adds a set into a record's targets without gain (the fader is applied).
void AddIntoTargets(CAudioDriver* d, GainRecord& r, const ChannelSet& set, std::uint32_t phase,
                    std::uint32_t frames, int s) {
  MDStream* first = nullptr;
  MDStream* second = nullptr;
  ResolveTargets(d, r, &first, &second);
  if (!first || set.mode == 0) return;
  StreamBuffer* fb = first->cursors[static_cast<std::size_t>(s)];
  if (!fb || !fb->planes[0]) return;
  std::array<float*, 2> dst{fb->planes[0] + phase, nullptr};
  std::array<StreamBuffer*, 2> buf{fb, fb};
  if (second) {
    if (StreamBuffer* sb = second->cursors[static_cast<std::size_t>(s)]; sb && sb->planes[0]) {
      dst[1] = sb->planes[0] + phase;
      buf[1] = sb;
    }
  } else if (first->kind == kStreamBus && fb->planes[1]) {
    dst[1] = fb->planes[1] + phase;
  }
  const std::array<const float*, 2> src{set.ch[0], set.mode >= 2 && set.ch[1] ? set.ch[1] : set.ch[0]};
  for (std::size_t c = 0; c < 2; ++c) {
    if (!dst[c] || !src[c]) continue;
    if (MixAddWithPeak(dst[c], src[c], frames, 1.0f, 0.0f) > 0.0f)
      buf[c]->content[static_cast<std::size_t>(s)].store(1, std::memory_order_relaxed);
  }
}

// The common tail: chain, fader, destinations and sends.
void RenderTail(CAudioDriver* d, MDStream* st, ChannelSet set, StreamBuffer* own, int s,
                std::uint32_t P, std::uint32_t N, std::uint32_t phase) {
  const std::int32_t mode = ProcessPlugInChain(d, st, set, P, N, s);
  if (own) WriteBack(d, set, own, phase, N, s);
  if (mode == 0) {
    for (GainRecord& g : st->gains) {
      g.level.store(-1.0f, std::memory_order_relaxed);
      ConsumeGainChanges(d, g, P + N, s);
    }
    return;
  }
  st->format_channels = mode;
  GainRecord& volume = st->gains[0];
  const bool routed = volume.first_target >= 0;
  if (!HasSends(st)) {
    if (routed) {
      MixStreamIntoDestination(d, st, volume, set, P, N, phase, s, true);
    } else {
      ApplyStreamGain(d, st, volume, set, P, N, s);
      if (own) WriteBack(d, set, own, phase, N, s);
    }
    return;
  }
  // Sends: the post-fader set goes into the slot's third scratch buffer.
  StreamBuffer* post_buffer = d->slot_scratch[static_cast<std::size_t>(s)].buffers[2];
  ChannelSet post;
  if (post_buffer && post_buffer->planes[0]) {
    post.mode = std::min(mode, 2);
    for (std::size_t c = 0; c < 2; ++c) {
      float* to = post_buffer->planes[c];
      const float* from = set.ch[post.mode == 1 ? 0 : c];
      if (!to || (post.mode == 1 && c == 1)) continue;
      if (from) std::memcpy(to, from, N * sizeof(float));
      post.ch[c] = to;
    }
    ApplyStreamGain(d, st, volume, post, P, N, s);
    if (routed) AddIntoTargets(d, volume, post, phase, N, s);
  }
  for (std::size_t i = 1; i < st->gains.size(); ++i) {
    GainRecord& send = st->gains[i];
    if (send.first_target < 0) {
      ConsumeGainChanges(d, send, P + N, s);
      continue;
    }
    const ChannelSet& from = send.post_fader && post.mode != 0 ? post : set;
    MixStreamIntoDestination(d, st, send, from, P, N, phase, s, false);
  }
}

// With the driver's format reduction on, the stream's format mode decides
// which channels of its set go on: mode 2 the first only, mode 3 the second
// only, modes 1 and 4 keep the pair, any other mode the mono mix.
void ReduceFormat(const MDStream* st, ChannelSet& set, std::uint32_t frames) {
  switch (st->format_mode) {
    case 1:
    case 4:
      return;
    case 2:
      set.ch[1] = nullptr;
      set.mode = 1;
      return;
    case 3:
      if (set.mode >= 2 && set.ch[1]) {
        set.ch[0] = set.ch[1];
        set.ch[1] = nullptr;
        set.mode = 1;
      }
      return;
    default:
      if (set.mode >= 2 && set.ch[1]) AdaptChannelMode(set, frames, 1);
      set.ch[1] = nullptr;
      set.mode = 1;
      return;
  }
}

bool InstrumentMayPlay(const CAudioDriver* d, const MDStream* st, int s) {
  const bool running = d->transport_state.load(std::memory_order_relaxed) >= 0 ||
                       s >= d->pipeline_depth || st->live_word != 0;
  return running && (st->activity_state == 0 || st->activity_position >= 0);
}

void RenderStream(CAudioDriver* d, MDStream* st, int s, std::uint32_t P, std::uint32_t N,
                  std::uint32_t phase, std::int32_t input_phase) {
  StreamBuffer* own = nullptr;
  ChannelSet set;
  switch (st->kind) {
    case kStreamInstrument: {
      if (!st->live_ring || !InstrumentMayPlay(d, st, s)) return;
      if (st->activity_state == 2) st->activity_state = 1;
      CPLUGIN* first = st->plugins.load(std::memory_order_acquire);
      if (first && first->instrumentWord != 0) {
        DeliverStreamMidi(d, st, first, P, N);
        if (d->slots[static_cast<std::size_t>(s)].notes_off.load(std::memory_order_relaxed) == 1)
          ResetPlugInMidiChannels(first,
                                  st->timed_ring->channel_mask.load() | st->live_ring->channel_mask.load(),
                                  d->midi_reset_options);
      }
      RenderTail(d, st, set, nullptr, s, P, N, phase);
      return;
    }
    case kStreamAux: {
      if (st->activity_state == 1 && st->activity_position < 0) return;
      GatherStreamInput(d, set, st, phase, s);
      if (st->activity_state == 2) {
        set = ChannelSet{};
        st->activity_state = 1;
      } else if (st->activity_state == 1) {
        set = ChannelSet{};
      }
      if (set.mode == 0 && st->plugins.load(std::memory_order_relaxed)) {
        // Without input the chain rings out for the tail length after the
        // last block with signal, on a silent input.
        const float previous = st->peaks[static_cast<std::size_t>(st->peak_index.load() & 1)];
        st->peak_index ^= 1;
        st->peaks[static_cast<std::size_t>(st->peak_index.load() & 1)] = 0.0f;
        if (previous > kSilencePeak) {
          st->tail_countdown = st->tail_length;
        } else {
          st->tail_countdown -= static_cast<std::int32_t>(N);
        }
        StreamBuffer* silent = d->slot_scratch[static_cast<std::size_t>(s)].buffers[2];
        if ((st->tail_countdown > 0 || st->activity_state != 0) && silent && silent->planes[0]) {
          std::memset(silent->planes[0], 0, N * sizeof(float));
          set.ch[0] = silent->planes[0];
          set.mode = 1;
          if (silent->planes[1]) {
            std::memset(silent->planes[1], 0, N * sizeof(float));
            set.ch[1] = silent->planes[1];
            set.mode = 2;
          }
        }
      }
      RenderTail(d, st, set, nullptr, s, P, N, phase);
      return;
    }
    case kStreamBus:
      set = OwnBuffer(d, st, s, phase, &own);
      if (d->property27 != 0 && set.mode != 0) ReduceFormat(st, set, N);
      RenderTail(d, st, set, own, s, P, N, phase);
      return;
    case kStreamInput: {
      // Device input is read at the slot's input read position, once a
      // whole block of it was recorded.
      if (input_phase < 0) return;
      StreamBuffer* b = st->cursors[static_cast<std::size_t>(s)];
      if (!b || !b->planes[0]) return;
      set.ch[0] = b->planes[0] + input_phase;
      if (b->HasContent()) set.mode = 1;
      RenderTail(d, st, set, nullptr, s, P, N, phase);
      return;
    }
    case kStreamMaster: {
      // The master works on the outputs of the master assignment in place.
      std::array<StreamBuffer*, 2> outs{};
      for (std::size_t c = 0; c < 2; ++c) {
        MDStream* o = d->output_streams[c] ? d->output_streams[c]
                                           : d->FindStream(kStreamOutput, static_cast<std::int32_t>(c));
        if (!o) continue;
        StreamBuffer* b = o->cursors[static_cast<std::size_t>(s)];
        if (!b || !b->planes[0]) continue;
        outs[c] = b;
        set.ch[c] = b->planes[0] + phase;
        if (b->HasContent()) set.mode = 2;
      }
      if (!set.ch[1]) set.mode = std::min(set.mode, 1);
      if (set.mode == 0) {
        ProcessPlugInChain(d, st, set, P, N, s);
        ConsumeGainChanges(d, st->gains[0], P + N, s);
        return;
      }
      ChannelSet in = set;
      ProcessPlugInChain(d, st, set, P, N, s);
      for (std::size_t c = 0; c < 2; ++c) {
        if (!outs[c] || !in.ch[c]) continue;
        const float* from = set.ch[set.mode == 1 ? 0 : c];
        if (from && from != in.ch[c]) std::memcpy(in.ch[c], from, N * sizeof(float));
        outs[c]->content[static_cast<std::size_t>(s)].store(1, std::memory_order_relaxed);
      }
      ApplyStreamGain(d, st, st->gains[0], in, P, N, s);
      return;
    }
    case kStreamOutput: {
      set = OwnBuffer(d, st, s, phase, &own);
      if (set.mode == 0) {
        ConsumeGainChanges(d, st->gains[0], P + N, s);
        return;
      }
      set.mode = 1;
      set.ch[1] = nullptr;
      ChannelSet in = set;
      ProcessPlugInChain(d, st, set, P, N, s);
      if (set.ch[0] != in.ch[0]) std::memcpy(in.ch[0], set.ch[0], N * sizeof(float));
      in.mode = 1;
      ApplyStreamGain(d, st, st->gains[0], in, P, N, s);
      return;
    }
    default:
      return;  // audio tracks render with the disk streaming
  }
}

}  // namespace

void RenderSlotBlock(CAudioDriver* d, int s, std::uint32_t position, std::uint32_t frames,
                     std::uint32_t phase) noexcept {
  // Raise the use count of the current bank, then check that it is still
  // current: a rebuild that found the count at zero may have switched.
  int bank = 0;
  while (true) {
    bank = d->current_bank.load(std::memory_order_acquire);
    d->bank_use[bank][s].fetch_add(1, std::memory_order_acq_rel);
    if (d->current_bank.load(std::memory_order_acquire) == bank) break;
    d->bank_use[bank][s].fetch_sub(1, std::memory_order_acq_rel);
  }
  // Input consumption: a block of recorded input beyond the slot's input
  // read position is this block's input; the input streams' cursors for the
  // slot move on at each ring pass.
  ProcessingSlot& slot = d->slots[s];
  std::int32_t input_phase = -1;
  const std::uint32_t read = slot.input_read.load(std::memory_order_relaxed);
  if (d->ring_length != 0 &&
      SignedPosition(d->input_position.load(std::memory_order_acquire) - read) >=
          static_cast<std::int32_t>(frames)) {
    const std::uint32_t read_phase = d->RingPhase(read);
    if (read_phase == 0 && d->SinceOrigin(read) > 0) {
      for (MDStream* in = d->FirstStream(kStreamInput); in; in = in->next_of_kind)
        if (StreamBuffer* b = in->cursors[static_cast<std::size_t>(s)]) in->cursors[static_cast<std::size_t>(s)] = b->ring_next;
    }
    input_phase = static_cast<std::int32_t>(read_phase);
    slot.input_read.store(read + frames, std::memory_order_relaxed);
  }
  MDStream* previous = nullptr;
  base::HostTime started = 0;
  for (MDStream* st = d->bank_chains[bank][s].load(std::memory_order_acquire); st;
       st = st->chain_link[bank].load(std::memory_order_relaxed)) {
    if (SignedPosition(st->rendered_up_to.load(std::memory_order_relaxed) - position) > 0)
      continue;  // already rendered for this block
    const base::HostTime now = base::HostTimeNow();
    if (previous) UpdateRenderAverage(previous, now - started);
    previous = st;
    started = now;
    st->render_start.store(now, std::memory_order_relaxed);
    st->rendered_up_to.store(position + frames, std::memory_order_relaxed);
    if (d->render_hook) {
      d->render_hook(d, st, s, position, frames, phase, d->render_context);
    } else {
      RenderStream(d, st, s, position, frames, phase, input_phase);
    }
  }
  if (previous) UpdateRenderAverage(previous, base::HostTimeNow() - started);
  d->slots[s].notes_off.fetch_sub(1, std::memory_order_relaxed);
  d->bank_use[bank][s].fetch_sub(1, std::memory_order_acq_rel);
}

void UpdateRenderAverage(MDStream* st, std::uint64_t time) noexcept {
  const std::uint64_t average = st->average_render.load(std::memory_order_relaxed);
  st->average_render.store(time < average ? (63 * average + time) / 64 : time,
                           std::memory_order_relaxed);
}

}  // namespace pdx
