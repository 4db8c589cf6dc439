// The live road of an event through the performance object: releases to
// where their note-on or pedal press went, note-ons to the matching parts
// (transposed, velocity-adjusted, thinned under load), controllers through
// the mappings or to the parts of their port and channel, program changes to
// the host; every step reported through the activity callbacks.
#include <algorithm>

#include "base/endian.h"
#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "foundation/user_defaults.h"
#include "realtime/environment_processing.h"
#include "realtime/event_dispatch.h"
#include "realtime/performance_internal.h"
#include "realtime/sequencer_state.h"
#include "realtime/worker_threads.h"
#include "song/song.h"

namespace pdx {

namespace {

constexpr int kMaxCopiesPerNote = 16;
constexpr int kReleaseRepeats = 16;
constexpr std::int32_t kReleaseExpiryMs = 1000;

void ReportInput(PerformanceEngineState& s, std::int32_t port, const CEv& e, CInstCommon* o) {
  if (auto f = s.Callbacks.InputActivity.load(std::memory_order_acquire))
    f(port, e.bytes[7], e.bytes[11], e.bytes[12], o, 0);
}

void ReportOutput(PerformanceEngineState& s, std::int32_t port, const CEv& e, CInstCommon* o,
                  std::int32_t copy, std::int32_t destination, std::int32_t part,
                  std::int64_t refcon) {
  if (auto f = s.Callbacks.OutputActivity.load(std::memory_order_acquire))
    f(port, e.bytes[7], e.bytes[11], e.bytes[12], e.bytes[7], e.bytes[11], e.bytes[12], o, copy,
      destination, part, copy, refcon);
}

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return v >= lo && v <= hi;
}

bool PortMatches(std::int32_t part_port, std::int32_t port) {
  return part_port == 0 || part_port == port;
}

bool ChannelMatches(std::int32_t part_channel, std::int32_t channel) {
  return part_channel <= 0 || part_channel == channel;
}

// The first extension part of type 184 among at most three behind an event
// of family 0x50 or 0xA0 to 0xE0.
CEv* FindExtPartType184(CEv* event) {
  const std::uint8_t f = EvFamily(event);
  if (f != 0x50 && (f < 0xA0 || f > 0xE0)) return nullptr;
  CEv* p = event + 1;
  for (int k = 0; k < 3 && p->IsExt(); ++k, ++p)
    if (p->bytes[0] == Type_MixDest) return p;
  return nullptr;
}

void SetInputHold(PerformanceEngineState& s, std::int32_t now, std::int32_t ms) {
  std::int32_t expected = 0;
  s.InputHoldTime.compare_exchange_strong(expected, MilliLater(now, ms), std::memory_order_relaxed);
}

// Thins the voices of a part's destination when the engine is overloaded;
// true when the note is to be dropped for this and every later part.
bool LimitVoices(PerformanceEngineState& s, CSong* song, std::int32_t destination,
                 std::int32_t load, std::int32_t threshold, std::int32_t delivered,
                 std::int32_t now) {
  const std::int32_t spare = std::max(0, threshold - load - delivered + 15);
  std::int32_t voices = -1;
  if (auto f = s.Services.GetInstrumentVoiceCount.load(std::memory_order_acquire))
    voices = f(song, destination);
  if (voices < 0) voices = 1;
  if (spare >= voices) return false;
  if (load > 93) {
    ReduceDestinationVoices(song, destination, voices <= 4 ? voices : voices - 4);
    SetInputHold(s, now, 35);
    return true;
  }
  if (load >= 90) {
    ReduceDestinationVoices(song, destination, voices > 12 ? voices / 2 : 6);
    SetInputHold(s, now, 15);
  } else if (load >= 81) {
    ReduceDestinationVoices(song, destination, 3);
    if (load > 85) SetInputHold(s, now, 15);
  } else {
    ReduceDestinationVoices(song, destination, load - threshold < 9 ? 1 : 2);
  }
  return false;
}

}  // namespace

std::int32_t RoutingInputPort() noexcept {
  return CurrentInputPort();
}

void ReportMappingActivity(std::int32_t port, const CEv& in, const CEv& out, CInstCommon* object,
                           std::int32_t gindex, std::int32_t out_part, std::int32_t copy,
                           std::int64_t refcon) {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr) return;
  if (auto f = s->Callbacks.MappingActivity.load(std::memory_order_acquire))
    f(port, in.bytes[7], in.bytes[11], in.bytes[12], out.bytes[7], out.bytes[11], out.bytes[12],
      object, gindex, out_part, copy, refcon);
}

void DispatchToDestination(CSong* song, CEv* event, std::int32_t destination) {
  if (destination < 2) return;
  CInstCommon* o = PerformanceSongObject(song, destination);
  if (o == nullptr) return;
  if (PerformanceEngineState* s = PerformanceStateIfMade())
    s->CurrentObjectIndex.store(destination, std::memory_order_relaxed);
  // Through the budgeted dispatch, so a part whose destination leads back
  // into this object ends like any other loop.
  DispatchEventToObject(event, o);
}

void SendToDestination(CSong* song, CEv* event, std::int32_t destination, std::uint32_t filter) {
  switch (EvFamily(event)) {
    case 0xE0:
      if ((filter & kPartFilterPitchBend) != 0) return;
      break;
    case 0xD0:
      if ((filter & kPartFilterPressure) != 0) return;
      break;
    case 0xB0:
      switch (EvData1(event)) {
        case 1:
          if ((filter & kPartFilterModulation) != 0) return;
          break;
        case 11:
          if ((filter & kPartFilterExpression) != 0) return;
          break;
        case 64:
          if ((filter & kPartFilterSustain) != 0) return;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  DispatchToDestination(song, event, destination);
}

std::int32_t MeasureEngineLoad(bool force) {
  PerformanceEngineState& s = *PerformanceStateIfMade();
  const std::int32_t now = PerformanceMilliClock();
  if (!force && !MilliTimeReached(now, s.NextMeasure + 1)) return s.CachedLoad;
  s.NextMeasure = MilliLater(now, 6);
  s.CachedLoad = GetPeakLoad(nullptr, 1) + 5;
  return s.CachedLoad;
}

void ReduceDestinationVoices(CSong* song, std::int32_t destination, std::int32_t count) {
  PerformanceEngineState& s = *PerformanceStateIfMade();
  if (!s.VoiceReductionBuilt) {
    s.VoiceReduction[0] = CEv{};
    s.VoiceReduction[0].bytes[11] = 126;
    s.VoiceReduction[1].InitEndMarker();
    s.VoiceReductionBuilt = true;
  }
  s.VoiceReduction[0].bytes[12] = static_cast<std::uint8_t>(std::clamp(count, 0, 31));
  DispatchToDestination(song, s.VoiceReduction.data(), destination);
}

void LoadVoiceLimitPreference() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr) return;
  const std::int64_t raw =
      foundation::UserDefaults::Standard().IntegerForKey("cpuPercentForVoiceLimitation");
  std::int32_t v = static_cast<std::int8_t>(raw & 0xFF);
  if (v > 100) {
    v = 100;
  } else if (v <= 0) {
    v = 60;
  } else if (v < 30) {
    v = 30;
  }
  s->VoiceLimitThreshold.store(static_cast<std::int8_t>(v), std::memory_order_relaxed);
}

bool PerformanceInputHoldActive() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr) return false;
  const std::int32_t hold = s->InputHoldTime.load(std::memory_order_relaxed);
  if (hold == 0) return false;
  if (!MilliTimeReached(PerformanceMilliClock(), hold)) {
    if (++s->HoldSkipCount <= 10) return true;
    s->HoldSkipCount = 0;
  }
  s->InputHoldTime.store(0, std::memory_order_relaxed);
  return false;
}

void DeliverToPart(PerformanceSetup& setup, CInstCommon* object, CEv* event,
                   std::int32_t part_index, std::int32_t port, PerfMapping* mapping,
                   const CEv& incoming, std::int32_t copy) {
  PerformanceEngineState& s = *PerformanceStateIfMade();
  const PerfPart& part = setup.parts[static_cast<std::size_t>(part_index)];
  const std::int32_t destination = part.destination;
  CSong* song = setup.song;
  if (destination > 0 && EvIsController(event, 64) &&
      (mapping == nullptr || mapping->output_part == kMappingAllMatchingParts) &&
      GetEventScaledValue(event) != 0) {
    RememberNoteDestination(s.Notes, PerformanceMilliClock(), port, EvChannel(&incoming), -1, 0,
                            destination, EvChannel(event));
  }
  if (mapping != nullptr) {
    BuildMappedEvent(event, mapping, mapping->OutputStatus(), mapping->output_slot,
                     mapping->output_index, GetEventScaledValue(event), &part);
    if (EvFamily(event) == 0x90 && EvData2(event) != 0 && EvFamily(&incoming) == 0x90 &&
        EvData2(&incoming) != 0 && destination > 0) {
      RememberNoteDestination(s.Notes, PerformanceMilliClock(), port, EvChannel(&incoming),
                              EvData1(&incoming), EvData1(event), destination, EvChannel(event));
    }
    if (mapping->output_slot >= 0) {
      SendToDestination(song, event, destination, part.input_filter);
    } else if (mapping->output_index == 17) {
      RecallRememberedMappingValues(song);
    }
  } else if (destination > 0) {
    if (EvFamily(event) == 0xB0 && EvData1(event) == part.expression_input) {
      event->bytes[11] = static_cast<std::uint8_t>(part.expression_output & 0x7F);
      event->bytes[12] = part.expression_table[EvData2(event) & 0x7F];
    }
    SendToDestination(song, event, destination, part.input_filter);
  }
  const std::int32_t out_part =
      mapping == nullptr ? -1 : (mapping->output_slot < 0 ? mapping->output_index : part_index);
  ReportMappingActivity(port, incoming, *event, object, destination, out_part, copy,
                        mapping != nullptr ? MappingRefcon(*mapping) : -1);
}

void DeliverToParts(PerformanceSetup& setup, CInstCommon* object, CEv* event, std::int32_t port,
                    PerfMapping* mapping, std::int32_t match_port, std::int32_t match_channel,
                    const CEv& incoming) {
  const CEv entry = *event;
  std::int32_t copy = 0;
  for (int i = 0; i < kPerformancePartCount; ++i) {
    const PerfPart& part = setup.parts[static_cast<std::size_t>(i)];
    if (part.destination <= 0) break;
    if (part.depth != 0 || !PortMatches(part.input_port, match_port) ||
        !ChannelMatches(part.input_channel, match_channel))
      continue;
    DeliverToPart(setup, object, event, i, port, mapping, incoming, copy++);
    *event = entry;
  }
  if (copy != 0) return;
  for (int i = 0; i < kPerformancePartCount; ++i) {
    if (setup.parts[static_cast<std::size_t>(i)].destination <= 0) break;
    DeliverToPart(setup, object, event, i, port, mapping, incoming, copy++);
    *event = entry;
  }
  if (copy == 0 && mapping != nullptr) {
    BuildMappedEvent(event, mapping, mapping->OutputStatus(), mapping->output_slot,
                     mapping->output_index, GetEventScaledValue(event), nullptr);
    ReportMappingActivity(port, incoming, *event, object, 0, mapping->output_part, 0,
                          MappingRefcon(*mapping));
    *event = entry;
  }
}

void PerformanceObjectProcessEvent(CEv* event, CInstCommon* object) {
  PerformanceEngineState* state = PerformanceStateIfMade();
  if (state == nullptr || event == nullptr || object == nullptr) return;
  PerformanceEngineState& s = *state;
  PerformanceReadSection reading(s);
  PerformanceSetup* setup = FindLiveSetup(s, object);
  if (setup == nullptr) return;
  CSong* song = setup->song;
  const std::int32_t port = RoutingInputPort();

  // 1. The incoming event, its kind and the load.
  const CEv incoming = *event;
  const std::uint8_t status = EvStatus(event);
  const std::uint8_t family = status & 0xF0;
  const bool channel_event = status < 0xF0 && !event->IsExt();
  const bool note_event = status >= 0x80 && status <= 0xAF;
  const std::int32_t load = MeasureEngineLoad(note_event);

  // 2. Parts changed since the last event: start from the configured ranges.
  if (setup->parts_changed.exchange(0, std::memory_order_relaxed) != 0) {
    if (setup->split_changes != nullptr)
      setup->split_changes->fetch_add(1, std::memory_order_relaxed);
    for (PerfPart& p : setup->parts) {
      p.SetEffLow(p.low);
      p.SetEffHigh(p.high);
    }
  }

  // 3, 4.
  ReportInput(s, port, incoming, object);
  if (!channel_event) return;

  // 5.
  const std::int32_t n = EvData1(event);
  const std::int32_t v = EvData2(event);
  const std::int32_t channel = EvChannel(event);

  // 6. Releases go where their press went, whatever the parts are now.
  const bool sustain_release = EvIsController(event, 64) && v == 0;
  const bool note_off = EvIsNoteOff(event);
  if (sustain_release || note_off) {
    const std::int32_t now = PerformanceMilliClock();
    NoteDestinationList& list = sustain_release ? s.Notes.sustain : s.Notes.notes[n & 0x7F];
    std::int32_t reached = 0;
    for (int repeat = 0; repeat < kReleaseRepeats; ++repeat) {
      NoteDestinationEntry* entry = FindHeldEntry(list, now, port, channel);
      if (entry == nullptr) break;
      if (!sustain_release) event->bytes[11] = entry->output_note;
      EvSetChannel(event, entry->output_channel);
      entry->expiry = MilliLater(now, kReleaseExpiryMs);
      const std::int32_t destination = entry->destination;
      DispatchToDestination(song, event, destination);
      ReportOutput(s, port, *event, object, repeat, destination, -1, 0);
      *event = incoming;
      ++reached;
    }
    if (!sustain_release) {
      if (reached == 0) ReportOutput(s, port, *event, object, 0, 0, -1, 0);
      return;
    }
  }

  // 7. Note-ons and polyphonic pressure.
  if (!sustain_release && (family == 0x90 || family == 0xA0)) {
    if (PerformanceObjectMatchMappings(*setup, object, event, port)) {
      *event = incoming;
      return;
    }
    const std::int32_t threshold = s.VoiceLimitThreshold.load(std::memory_order_relaxed);
    const std::int32_t now = PerformanceMilliClock();
    std::int32_t delivered_count = 0;
    std::uint64_t delivered = 0;
    bool dropped = false;
    for (int i = 0; i < kPerformancePartCount; ++i) {
      const PerfPart& part = setup->parts[static_cast<std::size_t>(i)];
      if (part.destination <= 0) break;
      const bool match = (part.input_filter & kPartFilterNotes) == 0 &&
                         InRange(n, part.EffLow(), part.EffHigh()) &&
                         InRange(v, part.low_velocity, part.high_velocity) &&
                         PortMatches(part.input_port, port) &&
                         ChannelMatches(part.input_channel, channel + 1);
      if (!match) continue;
      if (load >= threshold &&
          LimitVoices(s, song, part.destination, load, threshold, delivered_count, now))
        dropped = true;
      if (dropped || delivered_count >= kMaxCopiesPerNote) continue;
      std::int32_t note = n + part.transposition;
      while (note > 127) note -= 12;
      while (note < 0) note += 12;
      event->bytes[11] = static_cast<std::uint8_t>(note);
      if (family == 0xA0) {
        DispatchToDestination(song, event, part.destination);
      } else {
        const std::int32_t velocity =
            std::clamp(v + part.velocity_offset + part.velocity_scaling, 1, 127);
        event->bytes[12] = static_cast<std::uint8_t>(velocity);
        RememberNoteDestination(s.Notes, now, port, channel, n, note, part.destination, channel);
        delivered |= std::uint64_t{1} << i;
        DispatchToDestination(song, event, part.destination);
      }
      ReportOutput(s, port, *event, object, delivered_count, part.destination, i, part.reference);
      *event = incoming;
      ++delivered_count;
    }
    if (setup->split_changes != nullptr)
      setup->split_changes->fetch_add(1, std::memory_order_relaxed);
    SmartSplitUpdate(*setup, s.Notes, now, n, delivered);
    *event = incoming;
    return;
  }

  // 8. Controllers, pitch bend, pressure, program changes, screen controls
  //    (and sustain releases after their release).
  RecordControllerState(s, event, port);
  bool matched = PerformanceObjectMatchMappings(*setup, object, event, port);
  if (!matched && status == 0x51) {
    CEv* ext = FindExtPartType184(event);
    const std::int32_t identifier = object->S32(env_offset::kOwnRef);
    if (ext != nullptr && ext->bytes[1] == 0 && identifier != 0) {
      base::StoreBES32(ext->bytes + 12, identifier);
      const std::int32_t number = event->GetMB1();
      if (number >= 0 && number < kPerformanceMappingCount)
        ApplyMapping(*setup, object, event, setup->mappings[static_cast<std::size_t>(number)],
                     port);
      matched = true;
    }
  }
  if (!matched) {
    if (family == 0xC0) {
      // The program number travels in the value byte, as in every
      // one-data-byte message.
      if (auto f = s.Callbacks.ProgramChange.load(std::memory_order_acquire)) f(v);
    } else if (!EvIsController(event, 7) && !EvIsController(event, 10)) {
      DeliverToParts(*setup, object, event, port, nullptr, port, channel + 1, incoming);
    }
  }
  *event = incoming;
}

}  // namespace pdx
