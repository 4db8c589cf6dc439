#include "realtime/audio_cycle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "base/clock.h"
#include "realtime/audio_driver.h"
#include "realtime/engine_neighbours.h"

namespace pdx {

namespace {

CycleBufferSet* NewBufferSet(std::uint32_t channels, std::uint32_t frames) {
  // One cleared block: the set, then its channels.
  const std::size_t bytes = sizeof(CycleBufferSet) + channels * sizeof(CycleChannel);
  void* block = std::calloc(1, bytes);
  if (!block) return nullptr;
  auto* set = new (block) CycleBufferSet;
  set->channel_count = channels;
  set->channels =
      reinterpret_cast<CycleChannel*>(static_cast<std::uint8_t*>(block) + sizeof(CycleBufferSet));
  for (std::uint32_t i = 0; i < channels; ++i) {
    new (&set->channels[i]) CycleChannel;
    set->channels[i].frames = frames;
  }
  return set;
}

void FreeBufferSet(CycleBufferSet*& set) {
  if (!set) return;
  set->~CycleBufferSet();
  std::free(set);
  set = nullptr;
}

inline bool Reached(std::uint32_t position, std::uint32_t mark) noexcept {
  return PositionReached(position, mark);
}

// How long one cycle may wait for worker threads to let go of slots it
// must process itself: one cycle's duration, counted from its first wait.
// A worker runs below the device thread's priority, so under SCHED_FIFO on
// a busy core it may not run at all while the device thread waits; when
// the budget is spent the cycle stops waiting, counts an overload (the
// outputs stay silent until the overload reset) and leaves the block to
// the worker.
class WaitBudget {
 public:
  WaitBudget(CAudioDriver* d, std::uint32_t frames) noexcept : d_(d), frames_(frames) {}

  // Called before each further look at a busy slot: false once the budget
  // is spent (the overload is counted the first time).
  bool KeepWaiting() noexcept {
    if (spent_) return false;
    const base::HostTime now = base::HostTimeNow();
    if (deadline_ == 0) {
      const auto rate = static_cast<std::uint64_t>(
          std::max<std::int32_t>(d_->budget_rate.load(std::memory_order_relaxed), 1));
      deadline_ = now + std::uint64_t{frames_} * 1'000'000'000u / rate;
      return true;
    }
    if (now < deadline_) return true;
    spent_ = true;
    if (d_->output_overruns.fetch_add(1, std::memory_order_relaxed) + 1 == 1)
      d_->PostError(engine_error::kSystemOverload);
    return false;
  }

 private:
  CAudioDriver* d_;
  std::uint32_t frames_;
  base::HostTime deadline_ = 0;
  bool spent_ = false;
};

// Clears every present output channel: a cycle that ends early still
// writes the output stage, never leaving the device with stale samples.
void SilenceOutputs(CAudioDriver* d, const CycleBufferSet* out, std::uint32_t frames) noexcept {
  if (!out) return;
  for (MDStream* st = d->FirstStream(kStreamOutput); st; st = st->next_of_kind) {
    if (void* cookie = out->CookieOf(st->index))
      st->output_clear(cookie, frames * static_cast<std::uint32_t>(st->bytes_per_sample));
  }
}

// Moves a stream's cycle cursor (input or output) to the next buffer of
// its ring, which starts empty.
void AdvanceCycleBuffer(MDStream* st, int cursor) noexcept {
  if (StreamBuffer* b = st->cursors[cursor]) {
    st->cursors[cursor] = b->ring_next;
    b->ring_next->valid_frames.store(0, std::memory_order_relaxed);
  }
}

// Splits a cycle of F frames that starts at ring phase `phase` at the end
// of a ring of B frames: the lengths before and after the wrap; answers the
// pieces.
int SplitAtRingEnd(std::uint32_t phase, std::uint32_t F, std::uint32_t B,
                   std::uint32_t (&lengths)[2]) noexcept {
  const std::uint32_t room = B - phase;
  lengths[0] = F <= room ? F : room;
  lengths[1] = F <= room ? 0 : F - room;
  return F <= room ? 1 : 2;
}

// Runs a slot's outstanding blocks on this thread, measured in the slot's
// load record. The slot's busy count keeps its worker thread (when it has
// one) from processing the same block: the device thread leaves the block
// to the worker that holds the slot. In synchronous mode the worker takes
// no blocks and lets go at once, so the cycle waits for it, within the
// cycle's budget.
void ProcessInline(CAudioDriver* d, int s, bool synchronous, WaitBudget& budget) noexcept {
  ProcessingSlot& slot = d->slots[s];
  while (slot.busy.fetch_add(1, std::memory_order_acq_rel) != 0) {
    slot.busy.fetch_sub(1, std::memory_order_acq_rel);
    if (!synchronous || !budget.KeepWaiting()) return;
    std::this_thread::yield();
  }
  LoadRecord& record = d->globals->LoadRecords[s];
  while (SignedPosition(slot.target.load(std::memory_order_acquire) -
                        slot.done.load(std::memory_order_relaxed)) >= 1) {
    LoadMeterBegin(record, s, slot.block.load(std::memory_order_relaxed));
    ProcessSlotBlock(d, s);
    LoadMeterEnd(record, s);
  }
  slot.busy.fetch_sub(1, std::memory_order_acq_rel);
}

// Advances the pipeline for output position P.
void AdvancePipeline(CAudioDriver* d, std::uint32_t P, int bank, bool synchronous,
                     WaitBudget& budget) noexcept {
  std::uint32_t wake = 0;
  // A slot is woken when it has a thread; a slot without one is processed
  // here, on the device's thread.
  auto schedule = [&](int s) {
    if (d->workers[s].HasThread()) {
      wake |= 1u << s;
    } else {
      ProcessInline(d, s, synchronous, budget);
    }
  };
  ProcessingSlot& s0 = d->slots[0];
  if (Reached(P, s0.trigger.load(std::memory_order_relaxed))) {
    const std::uint32_t n = s0.block.load(std::memory_order_relaxed);
    s0.target.fetch_add(n, std::memory_order_release);
    s0.trigger.fetch_add(n, std::memory_order_relaxed);
    if (synchronous) {
      ProcessInline(d, 0, true, budget);
    } else {
      schedule(0);
    }
  }
  for (int s = 1; s < kOutputStageSlot; ++s) {
    ProcessingSlot& slot = d->slots[s];
    ProcessingSlot& before = d->slots[s - 1];
    while (Reached(P, slot.trigger.load(std::memory_order_relaxed))) {
      if (PositionReached(slot.target.load(std::memory_order_relaxed),
                          before.done.load(std::memory_order_acquire))) {
        before.late.store(1, std::memory_order_relaxed);
        break;
      }
      const std::uint32_t n = slot.block.load(std::memory_order_relaxed);
      slot.target.fetch_add(n, std::memory_order_release);
      slot.trigger.fetch_add(n, std::memory_order_relaxed);
      if (!synchronous && d->bank_chains[bank][s].load(std::memory_order_acquire) != nullptr) {
        schedule(s);
      } else {
        // An empty chain only advances positions and cursors.
        ProcessInline(d, s, synchronous, budget);
      }
    }
  }
  for (int s = kOutputStageSlot - 1; s >= 0; --s)
    if (wake & (1u << s)) WakeEngineWorker(d, s);

  ProcessingSlot& s7 = d->slots[kOutputStageSlot];
  const std::uint32_t done7 = s7.done.load(std::memory_order_relaxed);
  if (Reached(P, done7)) {
    const std::uint32_t done6 = d->slots[kOutputStageSlot - 1].done.load(std::memory_order_acquire);
    if (!PositionReached(done7, done6)) {
      ProcessSlotBlock(d, kOutputStageSlot);
    } else {
      // Slot 6 has not finished what the output needs: the block is lost.
      if (d->output_overruns.fetch_add(1, std::memory_order_relaxed) + 1 == 1)
        d->PostError(engine_error::kSystemOverload);
      s7.done.store(done7 + s7.block.load(std::memory_order_relaxed), std::memory_order_release);
    }
  }
}

// Moves the run's origin on by whole rings (so ring phases stay) once it
// trails the output position by more than the horizon.
void TrailRunOrigin(CAudioDriver* d, std::uint32_t output) noexcept {
  const std::uint32_t origin = d->run_origin.load(std::memory_order_relaxed);
  if (output - origin > kRunOriginHorizon + d->ring_length)
    d->run_origin.store(origin + d->ring_length, std::memory_order_relaxed);
}

void RunReadRoutine(CAudioDriver*) noexcept {
  // The playback read routine of the disk streaming issues the reads of
  // the new window; with no disk-fed stream there is nothing to read.
}

void RunBounceWriter(CAudioDriver*) noexcept {}

}  // namespace

bool AllocateCycleBuffers(AudioCycleRecord* record, std::uint32_t outputs, std::uint32_t inputs,
                          std::uint32_t frames) {
  if (!record) return false;
  FreeCycleBuffers(record);
  if (outputs > 0 && !(record->output = NewBufferSet(outputs, frames))) return false;
  if (inputs > 0 && !(record->input = NewBufferSet(inputs, frames))) {
    FreeCycleBuffers(record);
    return false;
  }
  return true;
}

void FreeCycleBuffers(AudioCycleRecord* record) {
  if (!record) return;
  FreeBufferSet(record->output);
  FreeBufferSet(record->input);
}

std::int32_t PostDriverTask(CAudioDriver* d, DriverTask* task,
                            std::int32_t /*queue_type*/) noexcept {
  CAudioDriver* expected = nullptr;
  if (!task->parameter.compare_exchange_strong(expected, d, std::memory_order_acq_rel)) return 0;
  LoadMeterBegin(d->globals->LoadRecords[kDiskLoadRecord], kOutputStageSlot, 0);
  if (!d->task_service.Install(task)) {
    // No service to run it: the task is not pending after all.
    LoadMeterEnd(d->globals->LoadRecords[kDiskLoadRecord], kOutputStageSlot);
    task->parameter.store(nullptr, std::memory_order_release);
    return 0;
  }
  return 1;
}

std::int32_t AudioCycleHandler(CAudioDriver* d, AudioCycleRecord* record) noexcept {
  using namespace engine_error;
  d->cycle_count.fetch_add(1, std::memory_order_relaxed);
  CycleBufferSet* out = record->output;
  CycleBufferSet* in = record->input;
  const std::uint32_t B = d->ring_length;
  const bool own_record = record == &d->offline_record;

  // Step 0: pre-roll (or no rings yet). The device callbacks only clear
  // the outputs.
  if ((d->preroll_mode.load(std::memory_order_relaxed) != 0 && !own_record) || B == 0) {
    if (out) SilenceOutputs(d, out, out->Frames());
    return 0;
  }
  const std::int32_t transport = d->transport_state.load(std::memory_order_acquire);
  const bool synchronous = d->synchronous_mode.load(std::memory_order_acquire) != 0;

  // Step 1: input.
  if (in) {
    const auto input_time = static_cast<std::uint32_t>(in->sample_time);
    d->latest_input_time.store(input_time, std::memory_order_relaxed);
    // Until the first input cycle of the run the position comes from the
    // device's sample time.
    std::uint32_t start = d->input_position.load(std::memory_order_relaxed);
    if (d->SinceOrigin(start) <= 0) start = input_time;
    const std::uint32_t F = in->Frames();
    std::uint32_t lengths[2];
    const int pieces = SplitAtRingEnd(d->RingPhase(start), F, B, lengths);
    const int bank = d->current_bank.load(std::memory_order_acquire);
    bool remembered_armed = false;
    std::uint32_t end = start;
    for (MDStream* st = d->FirstStream(kStreamInput); st; st = st->next_of_kind) {
      void* cookie = in->CookieOf(st->index);
      if (!cookie || !st->cursors[kCursorCycleInput]) continue;
      std::uint32_t P = start;
      std::uint32_t offset = 0;
      for (int k = 0; k < pieces; ++k) {
        const std::uint32_t L = lengths[k];
        const std::uint32_t phase = d->RingPhase(P);
        if (phase == 0 && d->SinceOrigin(P) > 0) {
          AdvanceCycleBuffer(st, kCursorCycleInput);
          StreamBuffer* nb = st->cursors[kCursorCycleInput];
          if (st->record_enabled && transport > 0) {
            remembered_armed = d->record_armed.load(std::memory_order_relaxed) != 0;
            if (nb->HasPendingRequest()) {
              SilenceOutputs(d, out, out ? out->Frames() : 0);
              return d->PostError(kRecordBufferBusy);
            }
          }
          nb->ClearContent();
        }
        if (st->bank_enable[bank].load(std::memory_order_relaxed) != 0) {
          StreamBuffer* b = st->cursors[kCursorCycleInput];
          if (pieces == 1) {
            st->input_transfer(b->planes[0] + phase, cookie, L, 0);
          } else {
            if (k == 0) st->input_transfer(d->input_scratch->planes[0], cookie, F, 0);
            std::memcpy(b->planes[0] + phase, d->input_scratch->planes[0] + offset,
                        L * sizeof(float));
          }
          b->start_position.store(static_cast<std::int32_t>(P - phase), std::memory_order_relaxed);
          b->valid_frames.store(phase + L, std::memory_order_release);
          b->content[kOutputStageSlot].store(1, std::memory_order_release);
        }
        P += L;
        offset += L;
      }
      end = P;
    }
    d->input_position.store(end, std::memory_order_relaxed);
    if (remembered_armed && transport > 0 && PostDriverTask(d, &d->record_task, 7) == 0) {
      SilenceOutputs(d, out, out ? out->Frames() : 0);
      return d->PostError(kRecordTaskPending);
    }
  }

  // Step 2: output.
  if (!out) return 0;
  const auto output_time = static_cast<std::uint32_t>(out->sample_time);
  d->latest_output_time.store(output_time, std::memory_order_relaxed);
  // "Before the start" is judged against the run's origin, never by the
  // sign of the position: positions pass 2^31 after half a day.
  std::uint32_t start = d->output_position.load(std::memory_order_relaxed);
  if (d->SinceOrigin(start) <= 0) start = output_time;
  const std::uint32_t F = out->Frames();
  if (d->SinceOrigin(start) < 0) {
    SilenceOutputs(d, out, F);
    return kNegativeOutputPosition;
  }
  std::uint32_t lengths[2];
  const int pieces = SplitAtRingEnd(d->RingPhase(start), F, B, lengths);
  if (pieces == 2) d->scratch_dirty = {true, true};

  const int bank = d->current_bank.load(std::memory_order_acquire);
  d->bank_use[bank][kOutputStageSlot].fetch_add(1, std::memory_order_acq_rel);
  LoadRecord& load7 = d->globals->LoadRecords[kOutputStageSlot];
  LoadMeterBegin(load7, kOutputStageSlot, F);

  WaitBudget budget(d, F);
  int bounce_count = 0;
  bool first_stream = true;
  std::uint32_t end = start;
  for (MDStream* st = d->FirstStream(kStreamOutput); st; st = st->next_of_kind) {
    std::uint32_t P = start;
    std::uint32_t offset = 0;
    const float* data = nullptr;
    for (int k = 0; k < pieces; ++k) {
      const std::uint32_t L = lengths[k];
      if (first_stream) AdvancePipeline(d, P, bank, synchronous, budget);
      const std::uint32_t phase = d->RingPhase(P);
      if (phase == 0) {
        if (d->SinceOrigin(P) > 0 && st->bounce_enabled && transport > 0) {
          ++bounce_count;
          if (StreamBuffer* cur = st->cursors[kCursorCycleOutput]) {
            cur->valid_frames.store(B, std::memory_order_relaxed);
            if (cur->HasPendingRequest()) {
              LoadMeterEnd(load7, kOutputStageSlot);
              d->bank_use[bank][kOutputStageSlot].fetch_sub(1, std::memory_order_acq_rel);
              SilenceOutputs(d, out, F);
              return d->PostError(kBounceBufferBusy);
            }
          }
        }
        AdvanceCycleBuffer(st, kCursorCycleOutput);
      }
      const StreamBuffer* b = st->cursors[kCursorCycleOutput];
      const bool has = b && b->HasContent() && b->planes[0];
      if (pieces == 1) {
        data = has ? b->planes[0] + phase : nullptr;
      } else {
        float* region = d->output_scratch->planes[0] + offset;
        if (has) {
          std::memcpy(region, b->planes[0] + phase, L * sizeof(float));
          d->scratch_dirty[k] = true;
          data = d->output_scratch->planes[0];
        } else {
          if (d->scratch_dirty[k]) {
            std::memset(region, 0, L * sizeof(float));
            d->scratch_dirty[k] = false;
          }
          data = nullptr;
        }
      }
      P += L;
      offset += L;
    }
    first_stream = false;
    end = P;
    void* cookie = out->CookieOf(st->index);
    if (data && d->output_overruns.load(std::memory_order_relaxed) == 0) {
      if (cookie) st->output_transfer(cookie, data, F, 0);
      st->silent_countdown = d->hold_count;
    } else {
      st->gains[0].level.store(-1.0f, std::memory_order_relaxed);
      if (st->silent_countdown > 0) {
        --st->silent_countdown;
        if (cookie) st->output_clear(cookie, F * static_cast<std::uint32_t>(st->bytes_per_sample));
      }
    }
  }
  d->latest_output_time.store(output_time + F, std::memory_order_relaxed);
  d->output_position.store(end, std::memory_order_relaxed);
  d->globals->CurrentOutputPosition.store(end, std::memory_order_relaxed);
  TrailRunOrigin(d, end);
  KickSamplerStreaming(7);
  d->bank_use[bank][kOutputStageSlot].fetch_sub(1, std::memory_order_acq_rel);
  LoadMeterEnd(load7, kOutputStageSlot);

  if (transport < 0) return 0;  // background run: no disk work

  // Step 6: read-ahead of the playback streams.
  bool schedule_read = false;
  if (d->bidirectional_mode.load(std::memory_order_relaxed) == 0) {
    if (Reached(end, d->read_window_end.load(std::memory_order_relaxed))) {
      d->read_window_trigger.fetch_add(B, std::memory_order_relaxed);
      d->read_window_end.fetch_add(B, std::memory_order_relaxed);
      schedule_read = true;
    }
  } else if (d->read_task.parameter.load(std::memory_order_acquire) == nullptr &&
             d->reads_issued.load(std::memory_order_acquire) ==
                 d->reads_completed.load(std::memory_order_acquire)) {
    const std::uint32_t requested = d->requested_read_position.load(std::memory_order_relaxed);
    const std::uint32_t wstart = d->read_window_start.load(std::memory_order_relaxed);
    const std::uint32_t wend = d->read_window_end.load(std::memory_order_relaxed);
    if (!PositionReached(wend, requested)) {
      d->read_window_start.store(wend, std::memory_order_relaxed);
      d->read_window_end.store(wend + B, std::memory_order_relaxed);
      d->read_window_trigger.store(wend + B / 2, std::memory_order_relaxed);
      schedule_read = true;
    } else if (!PositionReached(requested, wstart)) {
      d->read_window_end.store(wstart, std::memory_order_relaxed);
      d->read_window_start.store(wstart - B, std::memory_order_relaxed);
      d->read_window_trigger.store(wstart - B - B / 2, std::memory_order_relaxed);
      schedule_read = true;
    }
  }
  if (schedule_read) {
    if (synchronous) {
      RunReadRoutine(d);
    } else if (d->reads_issued.load(std::memory_order_acquire) !=
               d->reads_completed.load(std::memory_order_acquire)) {
      return d->PostError(kReadOutstanding);
    } else if (PostDriverTask(d, &d->read_task, 7) == 0) {
      return d->PostError(kReadTaskPending);
    }
  }

  // Step 7: bounce writing.
  if (bounce_count > 0) {
    if (synchronous) {
      RunBounceWriter(d);
    } else if (PostDriverTask(d, &d->bounce_task, 7) == 0) {
      return d->PostError(kBounceTaskPending);
    }
  }
  return 0;
}

}  // namespace pdx
