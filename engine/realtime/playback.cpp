// Bringing the driver from a configured state into a running one and
// looking after it while it runs: activation, the playback preparation,
// the background run without the transport, the idle housekeeping and the
// offline renderer; and the processing plan's bank switch.
#include <algorithm>

#include "base/clock.h"
#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"
#include "realtime/engine_neighbours.h"
#include "realtime/processing_plan.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

void RetireCompletedRequests(CAudioDriver* d) {
  while (DiskRequest* r = d->completed_requests) {
    d->completed_requests = r->free_link;
    r->free_link = d->free_requests;
    d->free_requests = r;
  }
}

void RunReadRoutine(CAudioDriver*) {}

template <typename F>
void ForPlanStreams(CAudioDriver* d, F&& f) {
  for (MDStream* s = d->ordered_plan; s; s = s->plan_next) f(s);
}

// Primes every stream of the plan with its plug-ins, except audio tracks
// and streams in ring playback (their buffers hold disk data).
void PrimePlanStreams(CAudioDriver* d) {
  ForPlanStreams(d, [&](MDStream* s) {
    s->rendered_up_to.store(d->first_position, std::memory_order_relaxed);
    if (s->kind != kStreamAudioTrack && !s->ring_playback)
      s->Prime(static_cast<std::int32_t>(d->meter_step), 0, true);
  });
}

// Applies every queued gain and parameter change of the plan's streams at
// once (the device is stopped); the nodes go back to the main thread's
// free list.
void ApplyQueuedChangesNow(CAudioDriver* d) {
  ForPlanStreams(d, [&](MDStream* s) {
    for (GainRecord& g : s->gains) {
      while (AutomationNode* n = g.queue.Peek()) {
        g.target[0].store(AutomationGain(n->value1));
        g.target[1].store(AutomationGain(n->value2));
        PopAutomationNode(d, g.queue, kMainThreadAutomationList);
      }
      g.SetGainsNow(g.target[0].load(), g.target[1].load());
    }
    auto drain = [&](CPLUGIN* p) {
      while (AutomationNode* n = p->pending.Peek()) {
        p->SetParameterStep(static_cast<std::int16_t>(n->value1 & 0xFFFF), n->value2);
        PopAutomationNode(d, p->pending, kMainThreadAutomationList);
      }
    };
    for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load()) drain(p);
    if (s->post_fader) drain(s->post_fader);
  });
}

}  // namespace

std::int32_t CAudioDriver::Activate() {
  Deactivate();
  RetireCompletedRequests(this);
  for (MDStream* s = FirstStream(kStreamInput); s; s = s->next_of_kind) s->record_target = nullptr;
  for (MDStream* s = read_list; s; s = s->read_next) s->Prime(0, kNoStartPosition, false);
  FreeAudioFileLists();
  active.store(1);
  CommitChannelChanges(0);
  CommitChannelChanges(1);
  if (bidirectional_mode.load() != 0) {
    bidirectional_base = 0;
    read_window_trigger.store(first_position - ring_length);
    RunReadRoutine(this);
  }
  read_window_end.store(first_position);
  read_window_trigger.store(first_position);
  RunReadRoutine(this);
  return 0;
}

std::int32_t CAudioDriver::Deactivate() {
  if (active.load() > 0) {
    StopTransport(0);
    active.store(0);
    // The record and bounce writers flush here once they exist.
  }
  return 0;
}

void CAudioDriver::StartPlayback(std::int32_t reset_timings) {
  synchronous_mode.store(1);
  if (device_started.load() != 0) {
    SetDeviceRunning(0);
    DrainEngineWorkers(this);
    device_started.store(-1);
    Delay(5, nullptr);
    error_ring.Discard();
  }
  // Live decisions.
  bool changed = false;
  for (MDStream* s = FirstStream(kStreamInstrument); s; s = s->next_of_kind) {
    if (s->live_ring) {
      if (s->live_word < 1) {
        s->live_word = 1;
        changed = true;
      }
    } else if (s->live_word > 0) {
      s->live_word = 0;
      changed = true;
    } else if (s->live_word < 0) {
      // Kept live only while a plug-in of its chain asks for it.
      s->live_word = 0;
      changed = true;
    }
  }
  for (MDStream* s = FirstStream(kStreamAux); s; s = s->next_of_kind) {
    if (s->live_word != 0) {
      s->live_word = 0;
      changed = true;
    }
  }
  if (reset_timings) {
    for (MDStream* head : stream_lists)
      for (MDStream* s = head; s; s = s->next_of_kind) s->average_render = 0;
    CommitChannelChanges(0);
  } else if (changed) {
    CommitChannelChanges(0);
  }
  if (globals->WorkerCount.load() != 0) CommitChannelChanges(0);
  rebuild_at_start = true;
  CommitChannelChanges(1);
  rebuild_at_start = false;
  PrimePlanStreams(this);
  ApplyQueuedChangesNow(this);
  for (ProcessingSlot& s : slots) s.notes_off.store(0);
  // The playback streams' buffers are filled from the disk reads; with no
  // disk-fed stream there is nothing to wait for.
  synchronous_mode.store(2);
  bounce_peak = 0;
  if (active.load() > 0) {
    PrepareRecordStart();
    PrimeProcessingSlots(this);
  }
}

void CAudioDriver::PrepareBackgroundRun() {
  Delay(5, nullptr);
  CommitChannelChanges(0);
  CommitChannelChanges(1);
  transport_state.store(-1);
  PrimePlanStreams(this);
  PrimeProcessingSlots(this);
}

std::int32_t CAudioDriver::EnterBackgroundRun() {
  if (device_started.load() == 0) return 0;
  transport_state.store(-1);
  device_started.store(1);
  SetProperty(12345, 0);
  const int bank = current_bank.load();
  const int depth = std::clamp(pipeline_depth, 0, 7);
  MDStream* head = bank_chains[bank][depth].load();
  if (head && head->kind == kStreamOutput) CommitChannelChanges(0);
  return 1;
}

void CAudioDriver::SetPlayPositionFromSlots() {
  std::int64_t periods = 1;
  if (nominal_sample_rate > 0)
    periods = std::max<std::int64_t>(
        1,
        (static_cast<std::int64_t>(sample_rate) + nominal_sample_rate - 1) / nominal_sample_rate);
  const std::int64_t p = static_cast<std::int64_t>(slots[0].done.load()) +
                         static_cast<std::int64_t>(slots[0].block.load()) * periods -
                         preroll_length;
  play_position.store(static_cast<std::uint32_t>(p));
  synchronous_mode.store(0);
}

std::int32_t CAudioDriver::Idle(std::int32_t meter_mode) {
  if (live_instrument_changed) {
    live_instrument_changed = false;
    CommitChannelChanges(0);
  }
  if (transport_state.load() == 0) return 0;
  CommitChannelChanges(1);
  BalanceSlots(this);

  // Restart before the 31-bit position wraps.
  const std::int32_t device_position = GetDevicePosition();
  if (device_position > 0x7FFE0000) {
    const bool was_started = device_started.load() != 0;
    StopTransport(0);
    SetDeviceRunning(0);
    Deactivate();
    if (was_started) SetDeviceRunning(1);
  }

  // Meters: every queue entry due by the device position.
  MDStream* master = FirstStream(kStreamMaster);
  const float master_gain = master ? std::max(0.0f, master->gain_factor) : 1.0f;
  ForPlanStreams(this, [&](MDStream* s) {
    std::array<float, 2> peak{0, 0};
    bool any = false;
    while (s->meter_read != s->meter_write &&
           PositionReached(static_cast<std::uint32_t>(device_position),
                           static_cast<std::uint32_t>(s->meter[s->meter_read].position))) {
      const MeterEntry& e = s->meter[s->meter_read];
      peak[0] = std::max(peak[0], e.peaks[0]);
      peak[1] = std::max(peak[1], e.peaks[1]);
      s->meter_read = (s->meter_read + 1) % kMeterEntries;
      any = true;
    }
    if (!any) return;
    if (s->kind == kStreamOutput) {
      float v = peak[0] * s->gain_factor;
      if (s->user_word == 0) v *= master_gain;
      s->meter_values = {v, v};
    } else if (meter_mode == 0 && s->kind != kStreamInput) {
      if (s->format_channels == 1) peak[1] = peak[0];
      s->meter_values = {peak[0] * s->gain_factor, peak[1] * s->gain_factor};
    } else {
      s->meter_values = peak;
    }
  });
  return 0;
}

std::int32_t CAudioDriver::RenderOffline(OfflineRenderProc callback, void* context,
                                         std::int32_t length) {
  if (!AllocateCycleBuffers(&offline_record, static_cast<std::uint32_t>(count_words[2]), 0,
                            device_buffer_size))
    return engine_error::kNotEnoughMemory;
  synchronous_mode.store(2);
  transport_state.store(1);
  std::int64_t chunk = 2048;
  for (std::int64_t rate = nominal_sample_rate; rate > 0 && rate * 2 <= sample_rate; rate *= 2)
    chunk *= 2;
  const std::int64_t block0 = slots[0].block.load();
  if (block0 > 0) chunk = (chunk + block0 - 1) / block0 * block0;
  std::int64_t end = length;
  if (preroll_mode.load() == 2) end = (end + 32767) / 32768 * 32768;

  std::uint32_t T = latest_output_time.load();
  std::int64_t C = 0;
  std::int32_t status = 0;
  while (FirstStream(kStreamOutput) &&
         static_cast<std::int64_t>(SinceOrigin(output_position.load())) < end) {
    if (C <= SinceOrigin(output_position.load())) {
      status = callback ? callback(static_cast<std::int32_t>(C), static_cast<std::int32_t>(chunk),
                                   context)
                        : 0;
      C += chunk;
      if (status != 0) break;
    }
    offline_record.output->sample_time = T;
    AudioCycleHandler(this, &offline_record);
    KickSamplerStreaming(1);
    T += device_buffer_size;
  }
  if (callback) callback(static_cast<std::int32_t>(C), 0, context);
  transport_state.store(0);
  synchronous_mode.store(0);
  FreeCycleBuffers(&offline_record);
  return status;
}

}  // namespace pdx
