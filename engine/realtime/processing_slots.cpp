#include "realtime/processing_slots.h"

#include <algorithm>
#include <limits>

#include "base/clock.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_driver.h"

namespace pdx {

namespace {

// The streams whose ring the slot cursors walk at every ring boundary.
template <typename F>
void ForBusAndOutputStreams(CAudioDriver* d, F&& f) {
  for (MDStream* st = d->FirstStream(kStreamBus); st; st = st->next_of_kind) f(st);
  for (MDStream* st = d->FirstStream(kStreamOutput); st; st = st->next_of_kind) f(st);
}

void MoveCursor(MDStream* st, int cursor) noexcept {
  if (StreamBuffer* b = st->cursors[cursor]) st->cursors[cursor] = b->ring_next;
}

// Fills a playback stream's slot-0 buffer (its cursor already moved on at
// a ring boundary) from the completed disk reads; true when the buffer is
// ready. The disk streaming provides the data; until a stream has reads of
// its own there is nothing to wait for, and a stream without a buffer is
// never ready.
bool FillPlaybackStream(CAudioDriver*, MDStream* st, std::uint32_t /*phase*/,
                        std::uint32_t /*frames*/) noexcept {
  return st->cursors[0] != nullptr;
}

std::int32_t ReadPeak(LoadRecord& r, bool b) {
  auto& peaks = b ? r.peak_b : r.peak_a;
  auto& index = b ? r.peak_b_index : r.peak_a_index;
  const std::int32_t i = index.load(std::memory_order_relaxed) & 1;
  const std::int32_t v = peaks[i].load(std::memory_order_relaxed);
  if (v == 0) return 0;
  index.store(i ^ 1, std::memory_order_relaxed);
  peaks[i ^ 1].store(0, std::memory_order_relaxed);
  return v * 120 / 1000;
}

void RaiseTo(std::atomic<std::int32_t>& a, std::int32_t v) {
  std::int32_t cur = a.load(std::memory_order_relaxed);
  while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Load meter

void LoadMeterBegin(LoadRecord& r, int slot, std::uint32_t /*block*/) noexcept {
  bool idle = true;
  for (const auto& a : r.activity) idle = idle && a.load(std::memory_order_relaxed) == 0;
  if (idle) {
    const std::uint64_t t = base::HostTimeNow();
    const std::uint64_t s = r.start_time.load(std::memory_order_relaxed);
    const std::uint64_t e = r.end_time.load(std::memory_order_relaxed);
    r.start_time.store(t, std::memory_order_relaxed);
    const auto period = static_cast<std::int64_t>(t - s);
    if (period > 0) {
      const auto busy = static_cast<std::int64_t>(e - s);
      const auto load = static_cast<std::int32_t>(std::clamp<std::int64_t>(
          busy * 1000 / period, 0, std::numeric_limits<std::int32_t>::max()));
      RaiseTo(r.peak_a[r.peak_a_index.load(std::memory_order_relaxed) & 1], load);
      RaiseTo(r.peak_b[r.peak_b_index.load(std::memory_order_relaxed) & 1], load);
      const std::uint32_t position =
          r.output_position ? r.output_position->load(std::memory_order_relaxed) : 0;
      if (position > 65536) {
        r.total_busy.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(busy, 0)),
                               std::memory_order_relaxed);
        r.total_period.fetch_add(static_cast<std::uint64_t>(period), std::memory_order_relaxed);
        RaiseTo(r.maximum, load);
        if (load > r.worst.load(std::memory_order_relaxed)) {
          r.worst.store(load, std::memory_order_relaxed);
          r.worst_position.store(static_cast<std::int32_t>(position), std::memory_order_relaxed);
        }
      }
    }
  }
  r.activity[slot & 7].fetch_add(1, std::memory_order_relaxed);
}

void LoadMeterEnd(LoadRecord& r, int slot) noexcept {
  r.activity[slot & 7].fetch_sub(1, std::memory_order_relaxed);
  for (const auto& a : r.activity)
    if (a.load(std::memory_order_relaxed) != 0) return;
  r.end_time.store(base::HostTimeNow(), std::memory_order_relaxed);
}

void ClearLoadRecords(RealtimeEngineState& g) {
  for (int i = 0; i < kLoadRecordCount; ++i) {
    LoadRecord& r = g.LoadRecords[i];
    if (i < 8) {
      for (auto& a : r.activity) a.store(0);
      r.peak_a[0].store(0);
      r.peak_b[0].store(0);
      r.peak_a_index.store(0);
      r.peak_b_index.store(0);
      r.worst.store(0);
    }
    r.maximum.store(0);
    r.total_period.store(0);
    r.total_busy.store(0);
  }
}

std::int32_t GetDiskLoad(int peak_selector) {
  return ReadPeak(RealtimeGlobals().LoadRecords[kDiskLoadRecord], peak_selector != 0);
}

std::int32_t GetProcessorLoad(int slot, int peak_selector) {
  if (slot < 0 || slot > 7) return 0;
  RealtimeEngineState& g = RealtimeGlobals();
  const bool b = peak_selector != 0;
  std::int32_t v = ReadPeak(g.LoadRecords[slot], b);
  const int workers = g.WorkerCount.load();
  const int carrier = workers > 0 ? workers - 1 : 0;
  if (slot == carrier && carrier != kOutputStageSlot) {
    v += ReadPeak(g.LoadRecords[kOutputStageSlot], b);
    if (g.PipelineDepth == kPipelineDepthLive) v += ReadPeak(g.LoadRecords[6], b);
  }
  return v;
}

// ---------------------------------------------------------------------------
// Slots

void PrimeProcessingSlots(CAudioDriver* d) {
  DrainEngineWorkers(d);
  // Queued plug-in changes are dropped with the plug-ins' own queues.
  d->playback_errors = 0;
  // A run's positions start at its origin (0 unless a test starts further on).
  const std::uint32_t origin = d->first_position;
  d->run_origin.store(origin);
  d->output_position.store(origin);
  d->input_position.store(origin);
  d->latest_input_time.store(origin);
  d->latest_output_time.store(origin);
  d->requested_read_position.store(origin);
  d->output_overruns.store(0);
  d->scratch_dirty = {false, false};

  const std::int32_t workers = d->globals->WorkerCount.load();
  const auto block0 = static_cast<std::int64_t>(d->slots[0].block.load());
  std::int64_t limit_before = static_cast<std::int64_t>(d->ring_length) - block0;
  std::int64_t live_lookahead = 1;
  if (d->pipeline_depth == kPipelineDepthLive) {
    const std::int64_t v =
        foundation::UserDefaults::Standard().IntegerForKey("MD_MulBelowIRQLevelLookAhead");
    if (v > 0) live_lookahead = v;
  }
  for (int s = 0; s < kProcessingSlots; ++s) {
    ProcessingSlot& slot = d->slots[s];
    slot.target.store(origin);
    slot.done.store(origin);
    slot.trigger.store(origin);
    slot.input_read.store(origin);
    slot.late.store(0);
    std::int64_t m = 0;
    if (s != kOutputStageSlot) m = workers > 7 ? 7 - s : 3 - s;
    if (block0 < 1024) m *= 2;
    if (d->pipeline_depth == kPipelineDepthLive && s < kOutputStageSlot) {
      if (s == 6) m = live_lookahead;
      if (m <= 0) m = 1;
    }
    const std::int64_t limit =
        std::min<std::int64_t>(m * static_cast<std::int64_t>(slot.block.load()), limit_before);
    while (d->SinceOrigin(slot.target.load()) < limit) {
      ProcessSlotBlock(d, s);
      slot.target.store(slot.done.load());
    }
    limit_before = d->SinceOrigin(slot.done.load());
  }
}

void ProcessSlotBlock(CAudioDriver* d, int s) noexcept {
  ProcessingSlot& slot = d->slots[s];
  const std::uint32_t D = slot.done.load(std::memory_order_relaxed);
  const std::uint32_t N = slot.block.load(std::memory_order_relaxed);
  const std::uint32_t B = d->ring_length;
  if (B == 0 || d->SinceOrigin(D) < 0) {  // before the start: only advances
    slot.done.store(D + N, std::memory_order_release);
    return;
  }
  const std::uint32_t phase = d->RingPhase(D);
  const std::int32_t transport = d->transport_state.load(std::memory_order_acquire);
  const bool bidirectional = d->bidirectional_mode.load(std::memory_order_relaxed) != 0;
  if (s == 0) {
    if (phase == 0) {
      ForBusAndOutputStreams(d, [&](MDStream* st) {
        StreamBuffer* b = st->cursors[0];
        if (!b) return;
        st->peak_index ^= 1;
        st->peaks[static_cast<std::size_t>(st->peak_index.load() & 1)] = 0.0f;
        b = b->ring_next;
        st->cursors[0] = b;
        if (b->HasContent()) {
          b->ClearSamples();
          b->ClearContent();
        }
        if (st->peaks[static_cast<std::size_t>((st->peak_index.load() ^ 1) & 1)] > kSilencePeak) {
          st->tail_countdown = st->tail_length;
          b->content[0].store(1, std::memory_order_relaxed);
        } else {
          st->tail_countdown -= static_cast<std::int32_t>(b->frames);
          if (st->tail_countdown > 0) b->content[0].store(1, std::memory_order_relaxed);
        }
        b->start_position.store(static_cast<std::int32_t>(D), std::memory_order_relaxed);
        b->valid_frames.store(st->kind == kStreamBus && st->record_enabled ? B : 0,
                              std::memory_order_relaxed);
        b->channel_count.store(b->HasContent()
                                   ? b->ring_next->channel_count.load(std::memory_order_relaxed)
                                   : (st->kind == kStreamBus ? 0u : 1u),
                               std::memory_order_relaxed);
      });
    }
    if (transport >= 0 && d->read_list) {
      // The frames to fill in this block follow the first playback stream.
      std::uint32_t fill = N;
      MDStream* first = d->read_list;
      if (first->cursors[kCursorPlaybackFill]) {
        const StreamBuffer* fb = first->cursors[kCursorPlaybackFill];
        const std::int64_t left = fb->fill_frames;
        const std::int64_t room = static_cast<std::int64_t>(B) - phase;
        if (first->pending_fill <= 0 && left > 0 && room > 0 && left > room)
          fill = static_cast<std::uint32_t>(left * N / room + 1);
      }
      if (!bidirectional) {
        const bool synchronous = d->synchronous_mode.load(std::memory_order_relaxed) != 0;
        for (MDStream* st = d->read_list; st; st = st->read_next) {
          if (phase == 0) MoveCursor(st, 0);
          if (!FillPlaybackStream(d, st, phase, fill)) {
            ++d->playback_errors;
            d->PostError(engine_error::kPlaybackNotReady);
            // Outside synchronous mode the next call retries the same
            // block. In synchronous mode the reads run on this very thread,
            // so trying again here could never succeed (it used to loop
            // for ever): the block goes on with this stream silent.
            if (!synchronous) return;
            continue;
          }
          st->pending_fill = 0;
        }
      }
    }
  } else if (phase == 0) {
    ForBusAndOutputStreams(d, [&](MDStream* st) { MoveCursor(st, s); });
    if (!bidirectional && transport >= 0)
      for (MDStream* st = d->read_list; st; st = st->read_next) MoveCursor(st, s);
  }
  RenderSlotBlock(d, s, D, N, phase);
  slot.done.store(D + N, std::memory_order_release);
}

}  // namespace pdx
