// The driver's channel, plug-in and MIDI operations: tempo, plug-in
// insertion and removal, preparing and unloading plug-ins, volumes and
// send levels (timed through the automation pool or at once), instrument
// MIDI, the per-stream channel parameters and the audio-track handles.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/clock.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_driver.h"
#include "realtime/channel_formats.h"
#include "realtime/cplugin.h"
#include "realtime/engine_neighbours.h"
#include "realtime/instrument_midi.h"
#include "realtime/processing_plan.h"
#include "realtime/stream_midi_ring.h"
#include "realtime/track_handle.h"

namespace pdx {

namespace {

constexpr std::int32_t kBadArgument = -50;
constexpr std::int32_t kOutOfMemory = -108;

std::int32_t LevelValue(std::int32_t v) {
  return v >= 0 && v < 128 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 24) : v;
}

// Queues a volume or send change at its sample or applies it at once.
void TimedOrImmediate(CAudioDriver* d, GainRecord& r, std::int32_t left, std::int32_t right,
                      bool may_queue) {
  RealtimeEngineState& g = *d->globals;
  const std::int32_t dispatch = g.DispatchTime.load(std::memory_order_relaxed);
  const std::int32_t now = g.CurrentSampleTime.load(std::memory_order_relaxed);
  std::int32_t time = -1;
  if (dispatch >= 0) {
    time = dispatch;
  } else if (!r.queue.Empty()) {
    time = now;  // follows the changes already queued
  }
  if (time >= 0) {
    if (time < now && d->time_base_stamp.load() != g.TimeBaseStamp.load()) return;  // stale
    if (may_queue && d->synchronous_mode.load() != 1) {
      if (AutomationNode* n = AllocAutomationNode(d)) {
        n->time = time & ~3;
        n->value1 = left;
        n->value2 = right;
        QueueAutomationNode(r.queue, n);
        return;
      }
    }
  }
  r.target[0].store(AutomationGain(left), std::memory_order_relaxed);
  r.target[1].store(AutomationGain(right), std::memory_order_relaxed);
}

// Waits until no slot walks the current bank (at most `ticks`).
bool WaitForSlotsOutside(CAudioDriver* d, std::uint32_t ticks) {
  return WaitForBankIdle(d, d->current_bank.load(), ticks) == 0;
}

// Plug-ins left unfreed because they still rendered; kept until the driver
// closes (freeing an object a slot may still call is worse than keeping it).
void KeepLeaked(CAudioDriver* d, CPLUGIN* p) {
  ++d->leaked_plugins;
  d->kept_plugins.push_back(p);
}

}  // namespace

void CAudioDriver::SetTempo(double bpm) {
  tempo = static_cast<float>(bpm);
  CommitChannelChanges(0);
  CommitChannelChanges(1);
  // Plug-ins hear the tempo through their mailbox, before their next render.
  for (MDStream* s = plugin_list; s; s = s->plugin_next)
    for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load())
      p->tempoMailbox.store(static_cast<float>(bpm), std::memory_order_release);
}

std::int32_t CAudioDriver::InsertPlugIn(std::int32_t kind, std::int32_t index, CPLUGIN* plugin,
                                        std::int32_t position) {
  MDStream* s = FindStream(kind, index);
  if (!s || !plugin) return kBadArgument;
  if ((kind == kStreamInput || kind == kStreamOutput) &&
      plugin->inputChannels != plugin->outputChannels)
    return -1;
  if (position == 12345) {
    s->post_fader = plugin;
    plugin->owner = this;
    CommitChannelChanges(0);
    return 0;
  }
  if (kind == kStreamBus || (kind == kStreamAux && s->input_source &&
                             s->input_source->kind == kStreamBus))
    plugin->hostFlags.fetch_or(0);  // buses render their plug-ins whenever they run
  if (s->tail_length <= 0) s->tail_length = 2 * sample_rate;
  if (s->ring_playback) plugin->Activate();
  const std::int32_t status = AttachToChain(plugin, this, &s->plugins, position);
  if (status != 0) return status;
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::RemovePlugIn(std::int32_t kind, std::int32_t index, CPLUGIN* plugin) {
  MDStream* s = FindStream(kind, index);
  if (!s || !plugin) return kBadArgument;
  plugin->hostFlags.store(0);
  if (s->post_fader == plugin) {
    s->post_fader = nullptr;
  } else {
    const std::int32_t status = DetachFromChain(plugin, &s->plugins);
    if (status == -1) return -1;
    plugin->chainWord = 0;
    if (!s->plugins.load()) s->tail_length = 0;
  }
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::SetAuxiliaryPlugIn(std::int32_t kind, std::int32_t index,
                                              const void* descriptor) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  if (s->auxiliary_plugin) {
    CPLUGIN* old = s->auxiliary_plugin;
    s->auxiliary_plugin = nullptr;
    RemovePlugIn(kind, index, old);
    UnloadPlugIn(old);
  }
  if (!descriptor) return 0;
  const auto* number = static_cast<const std::int32_t*>(descriptor);
  CPLUGIN* p = CreatePlugInObject(*number);
  if (!p) return kOutOfMemory;
  if (p->Initialise(static_cast<std::int32_t>(slots[0].block.load()), sample_rate,
                    static_cast<std::int32_t>(device_buffer_size)) != 0) {
    ReleasePlugInObject(p);
    return kOutOfMemory;
  }
  if (InsertPlugIn(kind, index, p, 255) != 0) {
    ReleasePlugInObject(p);
    return kOutOfMemory;
  }
  p->Deactivate();
  s->auxiliary_plugin = p;
  return 0;
}

std::int32_t CAudioDriver::PreparePlugIn(CPLUGIN** out, std::int32_t number, std::int32_t inputs,
                                         std::int32_t outputs, std::int32_t configuration) {
  if (out) *out = nullptr;
  MemoryReserve small(3u << 20), large(5u << 20);
  if (!small || !large) return engine_error::kPlugInMemory;
  CPLUGIN* plugin = CreatePlugInObject(number);
  if (!plugin) return -1;
  large.Release();
  if (configuration < 0) {
    const std::int32_t count = plugin->GetProperty(544);
    std::int32_t found = -1;
    for (std::int32_t c = 0; c < count && found < 0; ++c) {
      if (GetChannelCount(plugin->GetConfigBusFormat(c, true, 0)) == inputs &&
          GetChannelCount(plugin->GetConfigBusFormat(c, false, 0)) == outputs)
        found = c;
    }
    // A plug-in that lists no configurations takes the counts as given.
    if (found < 0 && count > 0) {
      ReleasePlugInObject(plugin);
      return -1;
    }
    configuration = found;
  }
  plugin->SelectConfiguration(inputs, outputs, configuration);
  const std::int32_t status = plugin->Initialise(static_cast<std::int32_t>(slots[0].block.load()),
                                                 sample_rate,
                                                 static_cast<std::int32_t>(device_buffer_size));
  if (status != 0) {
    ReleasePlugInObject(plugin);
    return status;
  }
  small.Release();
  if (out) *out = plugin;
  return 0;
}

void CAudioDriver::UnloadPlugIn(CPLUGIN* plugin) {
  if (!plugin) return;
  // The plug-in may still be in a chain of the bank the slots walk: take it
  // out, switch banks, and free it only once no slot uses the old bank and
  // it renders no more; otherwise it is kept (leaked), never freed early.
  bool in_chain = false;
  bool still_rendering = false;
  for (MDStream* head : stream_lists)
    for (MDStream* s = head; s; s = s->next_of_kind) {
      if (s->post_fader == plugin) s->post_fader = nullptr;
      const std::int32_t status = DetachFromChain(plugin, &s->plugins);
      if (status != -1) in_chain = true;
      if (status == -2) still_rendering = true;
    }
  if (in_chain) {
    plan_changed.store(1);
    CommitChannelChanges(1);
  }
  // Every walk that could still hold the plug-in started before it left
  // its chain, on one bank or the other: both must have been idle since.
  const bool quiet = !still_rendering && WaitForBankIdle(this, 0, 20) == 0 &&
                     WaitForBankIdle(this, 1, 20) == 0 &&
                     plugin->renderingFlag.load(std::memory_order_acquire) == 0;
  if (!quiet) {
    KeepLeaked(this, plugin);
    return;
  }
  DrainAutomationQueue(this, plugin->pending, kMainThreadAutomationList);
  ReleasePlugInObject(plugin);
}

std::int32_t CAudioDriver::SetChannelVolume(std::int32_t kind, std::int32_t index,
                                            std::int32_t left, std::int32_t right) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  GainRecord& r = s->gains[0];
  r.raw_left = LevelValue(left);
  r.raw_right = LevelValue(right);
  TimedOrImmediate(this, r, r.raw_left, r.raw_right,
                   kind != kStreamOutput && kind != kStreamMaster);
  return 0;
}

std::int32_t CAudioDriver::SetChannelSendLevel(std::int32_t kind, std::int32_t index,
                                               std::int32_t send, std::int32_t left,
                                               std::int32_t right) {
  MDStream* s = FindStream(kind, index);
  if (!s || send < 0 || send > 15) return 0;
  std::int32_t l = LevelValue(left);
  std::int32_t r = LevelValue(right);
  if (property27 != 0) {
    if (s->partner) {
      r = 0;
    } else if (MDStream* below = FindStream(kind, index - 1); below && below->partner == s) {
      l = 0;
    }
  }
  GainRecord& g = s->gains[static_cast<std::size_t>(1 + send)];
  g.raw_left = l;
  g.raw_right = r;
  TimedOrImmediate(this, g, l, r, true);
  return 0;
}

std::int32_t CAudioDriver::PutMidiEvent(std::int32_t kind, std::int32_t index, const void* event,
                                        std::int32_t mode) {
  MDStream* s = FindStream(kind, index);
  if (!s || !event || !s->StreamInUse()) return 0;
  MidiRingEntry e = *static_cast<const MidiRingEntry*>(event);
  if (e.time != kMidiRingImmediate) {
    if (!s->timed_ring) return 0;
    if (e.time >= 0) e.time += preroll_length - s->delivery_offset;
    MDStreamPutEvent(*s->timed_ring, e);
    if (transport_state.load() < 0 && mode != 3 && s->live_word == 0) s->live_word = -1;
    return 0;
  }
  if (!s->live_ring) return 0;
  MDStreamPutEvent(*s->live_ring, e);
  if (mode == 4 && s->live_word < 1) {
    s->live_word = 1;
    live_instrument_changed = true;
  } else if (mode == 5 && s->live_word == 0) {
    s->live_word = -1;
    live_instrument_changed = true;
  }
  return 0;
}

std::int32_t CAudioDriver::SetChannelParameter(std::int32_t kind, std::int32_t index,
                                               std::int32_t selector, std::int32_t value) {
  MDStream* s = FindStream(kind, index);
  if (!s) return -1;
  switch (selector) {
    case 262:
      s->user_word = static_cast<std::uint32_t>(value);
      return 0;
    case 263: {
      if (value != 0 && !s->ring_playback) {
        if (!s->ring) {
          StreamBuffer* a = StreamBuffer::Create(ring_length);
          StreamBuffer* b = a ? StreamBuffer::Create(ring_length) : nullptr;
          if (!a || !b || !a->AllocatePlane(0, true) || !b->AllocatePlane(0, true)) {
            delete a;
            delete b;
            return kOutOfMemory;
          }
          a->ring_next = b;
          b->ring_next = a;
          s->AdoptRing(a);
        }
        s->saved_format_mode = s->format_mode;
        s->format_mode = property27 != 0 ? 1 : 0;
        s->ring_playback = 1;
      } else if (value == 0 && s->ring_playback) {
        s->ring_playback = 0;
        s->format_mode = s->saved_format_mode;
        WaitForSlotsOutside(this, 60);
      }
      for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load()) {
        if (s->ring_playback) {
          p->Activate();
        } else {
          p->Deactivate();
        }
      }
      CommitChannelChanges(0);
      return 0;
    }
    case 264:
      if (kind != kStreamAudioTrack) return -1;
      if ((s->monitoring_track != 0) != (value != 0)) {
        s->monitoring_track = value;
        CommitChannelChanges(0);
      }
      return 0;
    case 268:
      if (kind != kStreamAudioTrack && kind != kStreamInstrument) return 0;
      s->timing_word = value;
      if (s->partner) s->partner->timing_word = value;
      return 0;
    case 269:
      if (kind != kStreamInstrument) return -1;
      if (value != 0 && s->live_word < 1) {
        s->live_word = 1;
        live_instrument_changed = true;
      }
      return 0;
    case 270:
      if (kind != kStreamAux && kind != kStreamInstrument) return -1;
      if (value != 0) {
        if (s->activity_state != 0) return 0;
        const int bank = current_bank.load();
        if (transport_state.load() < 0 && s->bank_slot[bank].load() < pipeline_depth &&
            s->live_word == 0) {
          s->activity_position = -1;
          s->activity_state = 1;
          return 0;
        }
        std::int64_t keep = 0x7FFFFFFF;
        auto& defaults = foundation::UserDefaults::Standard();
        if (defaults.ObjectForKey("fadeOutInactivePatches"))
          keep = static_cast<std::int64_t>(defaults.IntegerForKey("fadeOutInactivePatches")) *
                 sample_rate;
        keep = std::clamp<std::int64_t>(keep, sample_rate / 8, 0x7FFFFFFF);
        s->activity_position = static_cast<std::int32_t>(keep);
        s->activity_state = 2;
        return 0;
      }
      if (s->activity_state == 0) return 0;
      if (s->activity_position < 0) {
        if (kind != kStreamInstrument) s->PrimePlugIns();
        if (foundation::UserDefaults::Standard().BoolForKey("MD_TouchMemoryOnPatchChange"))
          for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load()) p->TouchMemory();
        s->ClearPeaks();
        s->tail_countdown = 0;
      }
      s->activity_state = 0;
      return 0;
    default:
      return -1;
  }
}

void* CAudioDriver::AddChannel(std::int32_t index) {
  auto* handle = new AudioTrackHandle(this, index);
  MDStream* s = handle->stream();
  // Two buffers from the track pool.
  StreamBuffer* a = track_pool;
  StreamBuffer* b = a ? a->next : nullptr;
  if (!a || !b) {
    delete handle;
    return nullptr;
  }
  track_pool = b->next;
  a->next = b->next = nullptr;
  a->ring_next = b;
  b->ring_next = a;
  s->AdoptRing(a);
  InsertStream(s);
  handle->owns_stream = false;  // the driver's lists own it now
  SetStreamOutput(kStreamAudioTrack, index, 0, 1);
  return static_cast<AudioTrackObject*>(handle);
}

std::int32_t CAudioDriver::RemoveChannel(void* handle) {
  if (!handle) return -1;
  auto* h = static_cast<AudioTrackHandle*>(static_cast<AudioTrackObject*>(handle));
  MDStream* s = h->stream();
  RemoveStreamEntry(s);
  plan_changed.store(1);
  CommitChannelChanges(1);
  if (WaitForBankIdle(this, 0, 30) == 0 && WaitForBankIdle(this, 1, 30) == 0) {
    h->owns_stream = true;  // deleted with the handle
  } else {
    ++leaked_streams;  // still walked by a slot: kept
  }
  delete h;
  return 0;
}

// ---------------------------------------------------------------------------
// Audio-track handles

AudioTrackHandle::AudioTrackHandle(CAudioDriver* driver, std::int32_t index)
    : driver_(driver), stream_(new MDStream(driver, index, kStreamAudioTrack, false)) {}

AudioTrackHandle::~AudioTrackHandle() {
  if (owns_stream) delete stream_;
}

std::int32_t AudioTrackHandle::SetVolume(std::int32_t volume, std::uint32_t) {
  volume_ = volume;
  driver_->SetChannelVolume(kStreamAudioTrack, stream_->index,
                            static_cast<std::int32_t>(static_cast<float>(volume) * left_ + 0.5f),
                            static_cast<std::int32_t>(static_cast<float>(volume) * right_ + 0.5f));
  return 0;
}

std::int32_t AudioTrackHandle::SetPan(std::int32_t pan, std::int32_t mode) {
  if (pan != pan_ || mode != pan_mode_) {
    pan_ = pan;
    pan_mode_ = mode;
    if (mode == 0) {
      left_ = right_ = 1.0f;
      if (pan >= 65) left_ = static_cast<float>(127 - pan) / 64.0f;
      if (pan <= 63) right_ = static_cast<float>(pan) / 64.0f;
    } else {
      const double x = pan == 64 ? 0.5 : pan / 127.0;
      const double c = 0.83178 * x * (1.0 - x);
      const double boost = mode == 2 ? 1.412538 : 1.0;
      left_ = static_cast<float>(std::sqrt(boost * (1.0 - x + c)));
      right_ = static_cast<float>(std::sqrt(boost * (x + c)));
    }
  }
  return SetVolume(volume_, 0);
}

std::int32_t AudioTrackHandle::SetInputFormat(std::int32_t mode) {
  const std::int32_t old = pan_;
  ++pan_;
  driver_->SetStreamFormatMode(kStreamAudioTrack, stream_->index, mode);
  return SetPan(old, pan_mode_);
}

}  // namespace pdx
