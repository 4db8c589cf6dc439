#include "realtime/channel_control.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/engine_state.h"
#include "environment/audio_config_records.h"
#include "environment/audio_config_state.h"
#include "environment/audio_objects.h"
#include "environment/driver_neighbours.h"
#include "realtime/audio_driver.h"
#include "realtime/driver_control.h"
#include "realtime/driver_monitor.h"
#include "realtime/driver_operations.h"
#include "realtime/engine_neighbours.h"

namespace pdx {

namespace {

SAUCONFNODE* TopOf(const SAUCONFNODE* record) {
  return record ? GetDriverConfigObject(record->DriverType()) : nullptr;
}

// A stereo kind (72..77), or a mono kind used as stereo (stereo mode 1).
bool IsStereoSource(const SAUCONFNODE* r) {
  return (r->Kind() & 8) != 0 || r->StereoMode() == 1;
}

CAudioDriver* DriverOf(const EngineChannel* c) {
  return c && c->owner ? c->owner->driver : nullptr;
}

bool SoftwareMonitoringOn() {
  return (ActiveSongAudioSettings().audio_options & 0x10) != 0;
}

// The 7-bit volume and the fine volume of a volume request.
std::pair<std::int8_t, std::uint32_t> VolumeRequest(std::int32_t value, std::uint32_t fine) {
  auto volume = static_cast<std::int8_t>(value);
  if (volume < 0) volume = 0;
  if ((fine >> 24) != static_cast<std::uint32_t>(volume))
    fine = static_cast<std::uint32_t>(volume) << 24;
  return {volume, fine};
}

// Tells the listeners of a channel its new volume (only with capability
// 0x400: the driver mixes the listeners itself otherwise).
void NotifyListeners(EngineChannel* c) {
  if (!c->owner || (c->owner->capability & 0x400) == 0) return;
  for (ChannelVolumeListener* l = c->listeners; l; l = l->next)
    if (l->level > 0 && l->handler) l->handler(l, kValueVolume, l->level, l->fine);
}

void ChannelOnOff(EngineChannel* c, bool on, std::int32_t kind_code) {
  const std::int8_t active = on ? 1 : 0;
  if (c->active == active) return;
  c->active = active;
  if (CAudioDriver* d = DriverOf(c)) DriverChannelOnOff(d, kind_code, c->index, active);
}

std::int32_t ClampLevel(std::int32_t v) {
  return std::clamp(v, 0, 127);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pan laws

std::pair<std::uint32_t, std::uint32_t> PanLawGains(std::uint32_t v, std::int32_t pan,
                                                    std::int32_t mode) {
  if (mode != 1 && mode != 2) {
    if (pan > 64)
      return {static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) *
                                         static_cast<std::uint64_t>(127 - pan) / 64),
              v};
    if (pan < 64)
      return {v, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) *
                                            static_cast<std::uint64_t>(std::max(pan, 0)) / 64)};
    return {v, v};
  }
  // Single-precision arithmetic, as the mixer's own.
  const float a = pan == 64 ? 0.5f : static_cast<float>(pan) / 127.0f;
  const float c = 0.83178f * a * (1.0f - a);
  const float k = mode == 2 ? 1.412538f : 1.0f;
  const float fv = static_cast<float>(v);
  const auto gain = [&](float x) {
    const double g = static_cast<double>(fv * std::sqrt(k * x)) + 0.5;
    return g >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::trunc(g));
  };
  return {gain(1.0f - a + c), gain(a + c)};
}

std::int32_t CurrentPanLawMode() {
  return ActiveSongAudioSettings().pan_law;
}

// ---------------------------------------------------------------------------
// Value handlers

std::int32_t MixValueHandler(EngineChannel* c, std::int32_t what, std::int32_t value,
                             std::uint32_t fine) {
  CAudioDriver* d = DriverOf(c);
  if (!d) return 0;
  std::int8_t volume = c->last_volume;
  std::int8_t pan = c->last_pan;
  std::uint32_t fine_volume = c->last_fine_volume;
  if (what == kValueVolume) {
    std::tie(volume, fine_volume) = VolumeRequest(value, fine);
  } else if (what == kValuePan) {
    pan = static_cast<std::int8_t>(std::clamp(value, 0, 127));
  } else if (what == kValueExpression) {
    const double gain =
        static_cast<double>(static_cast<float>(value) * static_cast<float>(value) / 16129.0f);
    return DriverChannelExpression(d, c->KindIndex(), c->index, gain);
  } else {
    return 0;
  }
  std::int32_t mode = CurrentPanLawMode();
  if (c->instrument_slot) mode = 0;
  if (volume == c->last_volume && pan == c->last_pan && mode == c->last_pan_law &&
      fine_volume == c->last_fine_volume)
    return 0;
  // This handler keeps the request before it is sent.
  c->last_volume = volume;
  c->last_pan = pan;
  c->last_pan_law = static_cast<std::int8_t>(mode);
  c->last_fine_volume = fine_volume;
  // Nothing can be mixed while the other half of the request is unknown.
  if (volume < 0 || pan < 0) return 0;
  const auto [left, right] = PanLawGains(fine_volume, pan, mode);
  const std::int32_t r =
      DriverChannelGain(d, c->KindIndex(), c->index, static_cast<std::int32_t>(left),
                        static_cast<std::int32_t>(right));
  NotifyListeners(c);
  return r;
}

std::int32_t InputValueHandler(EngineChannel* c, std::int32_t what, std::int32_t value,
                               std::uint32_t) {
  CAudioDriver* d = DriverOf(c);
  if (!d || (what != kValueVolume && what != kValuePan)) return 0;
  std::int8_t volume = c->last_volume;
  std::int8_t pan = c->last_pan;
  if (what == kValueVolume) {
    volume = static_cast<std::int8_t>(std::clamp(value, 0, 127));
  } else {
    pan = static_cast<std::int8_t>(std::clamp(value, 0, 127));
  }
  if (volume == c->last_volume && pan == c->last_pan) return 0;
  if (volume < 0 || pan < 0) {
    // Only one half known: kept until the other half arrives.
    c->last_volume = volume;
    c->last_pan = pan;
    return 0;
  }
  std::int32_t left = volume;
  std::int32_t right = volume;
  if (pan > 64) left = volume * (127 - pan) / 64;
  if (pan < 64) right = volume * pan / 64;
  const std::int32_t r = DriverChannelGain(d, 1, c->index, left, right);
  if (r == 0) {
    c->last_volume = volume;
    c->last_pan = pan;
  }
  NotifyListeners(c);
  return r;
}

std::int32_t OutputValueHandler(EngineChannel* c, std::int32_t what, std::int32_t value,
                                std::uint32_t fine) {
  CAudioDriver* d = DriverOf(c);
  if (!d || what != kValueVolume) return 0;
  const auto [volume, fine_volume] = VolumeRequest(value, fine);
  if (volume == c->last_volume && fine_volume == c->last_fine_volume) return 0;
  const std::int32_t r =
      DriverChannelGain(d, c->KindIndex(), c->index, static_cast<std::int32_t>(fine_volume),
                        static_cast<std::int32_t>(fine_volume));
  if (r == 0) {
    c->last_volume = volume;
    c->last_fine_volume = fine_volume;
  }
  return r;
}

std::int32_t BusValueHandler(EngineChannel* c, std::int32_t what, std::int32_t value,
                             std::uint32_t fine) {
  if ((c->flags & channel_flag::kBusPanLaw) == 0) return OutputValueHandler(c, what, value, fine);
  CAudioDriver* d = DriverOf(c);
  if (!d || (what != kValueVolume && what != kValuePan)) return 0;
  std::int8_t volume = c->last_volume;
  std::int8_t pan = c->last_pan;
  std::uint32_t fine_volume = c->last_fine_volume;
  if (what == kValueVolume) {
    std::tie(volume, fine_volume) = VolumeRequest(value, fine);
  } else {
    pan = static_cast<std::int8_t>(std::clamp(value, 0, 127));
  }
  const std::int32_t mode = c->instrument_slot ? 0 : CurrentPanLawMode();
  if (volume == c->last_volume && pan == c->last_pan && mode == c->last_pan_law &&
      fine_volume == c->last_fine_volume)
    return 0;
  if (volume < 0 || pan < 0) {
    c->last_volume = volume;
    c->last_pan = pan;
    c->last_fine_volume = fine_volume;
    return 0;
  }
  const auto [left, right] = PanLawGains(fine_volume, pan, mode);
  const std::int32_t r = DriverChannelGain(d, 5, c->index, static_cast<std::int32_t>(left),
                                           static_cast<std::int32_t>(right));
  if (r == 0) {
    c->last_volume = volume;
    c->last_pan = pan;
    c->last_pan_law = static_cast<std::int8_t>(mode);
    c->last_fine_volume = fine_volume;
  }
  return r;
}

std::int32_t AudioValueHandler(EngineChannel* c, std::int32_t what, std::int32_t value,
                               std::uint32_t fine) {
  if (!c->owner || !c->owner->second_driver) return 0;
  EngineChannelLarge* l = c->Large();
  if (!l || (what != kValueVolume && what != kValuePan)) return 0;
  // While it records on the device layer without software monitoring, the
  // channel's level is the level of the Input it records from.
  if (l->record_enable > 0 && c->driver_type == kCoreAudioDriverType && !SoftwareMonitoringOn()) {
    EngineChannel* in = GetDriverChannelOfRec(c->owner, kChannelInput, c->input);
    if (!in) return 0;
    const std::int32_t v = what == kValueVolume ? std::clamp(value, 0, 127) : value;
    std::int32_t r = InputValueHandler(in, what, v, fine);
    if (what == kValueVolume && l->stereo_mode == 1 &&
        (c->flags & channel_flag::kStereoSwitchable) != 0) {
      if (EngineChannel* next = GetDriverChannelOfRec(c->owner, kChannelInput, c->input + 1))
        r = InputValueHandler(next, what, v, fine);
    }
    NotifyListeners(c);
    return r;
  }
  AudioTrackObject* track = l->track_object;
  std::int32_t r = 0;
  if (what == kValueVolume) {
    const auto [volume, fine_volume] = VolumeRequest(value, fine);
    if (volume != c->last_volume || fine_volume != c->last_fine_volume) {
      r = track ? track->SetVolume(volume, fine_volume) : 0;
      if (track && r == 0) {
        c->last_volume = volume;
        c->last_fine_volume = fine_volume;
      }
    }
  } else {
    const auto pan = static_cast<std::int8_t>(std::clamp(value, 0, 127));
    const auto mode = static_cast<std::int8_t>(CurrentPanLawMode());
    if (pan != c->last_pan || mode != c->last_pan_law) {
      r = track ? track->SetPan(pan, mode) : 0;
      if (track && r == 0) {
        c->last_pan = pan;
        c->last_pan_law = mode;
      }
    }
  }
  NotifyListeners(c);
  return r;
}

// ---------------------------------------------------------------------------
// Output

void SetChannelOutput(EngineChannel* c, SAUCONFNODE* source) {
  if (!c) return;
  if ((c->flags & channel_flag::kHasOutput) == 0) {
    c->output = 0;
    return;
  }
  const bool input_or_aux = c->kind == kChannelInput || c->kind == kChannelAux;
  std::int16_t code = 0;
  if (source) {
    code = source->Output();
    // Codes with a meaning of their own (-1 none, -2, -3) stay; anything
    // further below counts as the first output.
    if (code < -3) code = 0;
  } else {
    code = input_or_aux ? -1 : 0;
  }
  if (code == c->output) return;
  AudioDriverTypeInfo* rec = c->owner;
  std::int32_t first = -1;
  std::int32_t second = -1;
  if (code == -3) {
    const SongAudioSettings& song = ActiveSongAudioSettings();
    first = song.default_outputs[0];
    second = song.default_outputs[1];
    if (!GetDriverChannelOfRec(rec, kChannelOutput, first)) first = -1;
    if (!GetDriverChannelOfRec(rec, kChannelOutput, second)) second = -1;
  } else if (code == -2) {
    first = second = -2;
  } else if (!source) {
    if (!input_or_aux) {
      first = 0;
      second = 1;
    }
  } else if (SAUCONFNODE* dest = ResolveOutput(TopOf(source), source)) {
    const std::int16_t kind = dest->Kind();
    if (EngineChannel* target = GetDriverChannelOfRec(rec, kind, dest->Index())) {
      std::int32_t n = target->index;
      if (target->kind == kChannelBus) n += rec->bus_number_offset;
      first = n;
      second = (kind & 8) != 0 ? n + 1 : n;
    }
  }
  ResetChannelMix(c);
  CAudioDriver* d = DriverOf(c);
  if (!d) return;
  if (DriverChannelOutput(d, c->KindIndex(), c->index, first, second) == 0) c->output = code;
}

// ---------------------------------------------------------------------------
// Assignment handlers

std::int32_t InputAssignHandler(EngineChannel* c, SAUCONFNODE* source) {
  ChannelOnOff(c, source != nullptr, 1);
  SetChannelOutput(c, source);
  return 0;
}

std::int32_t AuxAssignHandler(EngineChannel* c, SAUCONFNODE* source) {
  ChannelOnOff(c, source != nullptr, 2);
  CAudioDriver* d = DriverOf(c);
  AudioDriverTypeInfo* rec = c->owner;
  if ((c->flags & channel_flag::kStereoSwitchable) != 0) {
    const std::int16_t mode = source ? source->StereoMode() : 0;
    if (mode != c->aux_stereo_mode) {
      c->aux_stereo_mode = mode;
      if (d) DriverChannelParameter(d, 2, c->index, mode);
    }
  }
  if (source) {
    std::int32_t kind_index = 1;
    std::int32_t number = -1;
    EnginePluginInstance* plugin = nullptr;
    std::int32_t bus = 0;
    if (SAUCONFNODE* in = ResolveInput(TopOf(source), source)) {
      if (EngineChannel* ch = GetDriverChannelOfRec(rec, in->Kind(), in->Index())) {
        kind_index = ch->KindIndex();
        number = ch->index;
      }
    }
    auto* link = static_cast<SAUCONFOUTLINK*>(GetConfigSubRecord(source, 4, 0));
    if (link && link->S16(SAUCONFOUTLINK::kChannelOffset) >= 0) {
      std::uint16_t offset = link->U16(SAUCONFOUTLINK::kChannelOffset);
      const std::uint16_t word = link->U16(SAUCONFOUTLINK::kLinkFlag);
      if (IsStereoSource(source) && word != 1 && (offset & 1) != 0) {
        offset = static_cast<std::uint16_t>(offset & ~1u);
        link->SetU16(SAUCONFOUTLINK::kChannelOffset, offset);
      }
      const std::uint8_t link_bus = link->U8(SAUCONFOUTLINK::kBus);
      if (word == 65) {
        kind_index = 1;
        number = offset;
      } else if (word == 1) {
        EngineChannel* inst = GetDriverChannelOfRec(rec, link->S16(SAUCONFOUTLINK::kInstKind),
                                                    link->S16(SAUCONFOUTLINK::kInstIndex));
        EnginePluginInstance* first =
            inst ? (inst->insert_lists[0] ? inst->insert_lists[0] : inst->insert_lists[1])
                 : nullptr;
        if (first && first->output_busses > link_bus &&
            first->manufacturer == link->U32(SAUCONFOUTLINK::kManufacturer) &&
            first->product == link->U32(SAUCONFOUTLINK::kProduct) &&
            first->identifier == link->U32(SAUCONFOUTLINK::kIdentifier)) {
          kind_index = inst->KindIndex();
          number = offset;
          plugin = first;
          bus = link_bus;
        } else {
          number = -1;
        }
      }
    }
    if ((source->Kind() & 8) != 0 && number >= 0 && (c->index & 1) != 0) ++number;
    if (number == c->input && bus == c->input_sub_index && kind_index == c->input_kind_index)
      return 0;
    c->input = static_cast<std::int16_t>(number);
    c->input_sub_index = static_cast<std::int8_t>(bus);
    c->input_kind_index = static_cast<std::int8_t>(kind_index);
    if (d) {
      ChannelInputSource descriptor{kind_index, number, plugin ? plugin->plugin : nullptr, bus};
      DriverChannelInput(d, 2, c->index, descriptor);
    }
  } else if (!(c->input_kind_index == 1 && c->input == -1 && c->input_sub_index == -1)) {
    c->input_kind_index = 1;
    c->input = -1;
    c->input_sub_index = -1;
    if (d) DriverChannelInput(d, 2, c->index, ChannelInputSource{1, -1, nullptr, -1});
  }
  SetChannelOutput(c, source);
  return 0;
}

std::int32_t ChannelAssignHandler(EngineChannel* c, SAUCONFNODE* source) {
  SetChannelOutput(c, source);
  const bool was_on = c->active == 1;
  ChannelOnOff(c, source != nullptr, c->KindIndex());
  if (source && !was_on && c->owner) c->owner->active_channel_mask |= 0x80000000u;
  if (c->kind == kChannelInst) return 0;
  EngineChannelLarge* l = c->Large();
  if (!l) return 0;
  if ((c->flags & channel_flag::kStereoSwitchable) != 0) {
    const std::int8_t mode = source ? source->StereoMode() : 1;
    if (mode != l->stereo_mode) {
      l->stereo_mode = mode;
      if (l->track_object) l->track_object->SetInputFormat(mode);
    }
  }
  if ((c->flags & channel_flag::kHasInput) != 0 && source) {
    AudioDriverTypeInfo* rec = c->owner;
    std::int32_t kind_index = 1;
    std::int32_t number = -1;
    if (SAUCONFNODE* in = ResolveInput(TopOf(source), source)) {
      if (EngineChannel* ch = GetDriverChannelOfRec(rec, in->Kind(), in->Index())) {
        kind_index = ch->KindIndex();
        number = ch->index;
        if ((source->Kind() & 8) != 0 && (c->index & 1) != 0) ++number;
      }
    }
    CAudioDriver* d = DriverOf(c);
    if (number != c->input || kind_index != c->input_kind_index) {
      const bool was_enabled = l->record_enable > 0;
      if (was_enabled) DisableRecordChannel(c);
      c->input = static_cast<std::int16_t>(number);
      c->input_kind_index = static_cast<std::int8_t>(kind_index);
      if (d) DriverChannelInput(d, 0, c->index, ChannelInputSource{kind_index, number, nullptr, 0});
      if (was_enabled) {
        EngineChannel* other = nullptr;
        ForEachChannelOfKind(rec, kChannelAudio, [&](EngineChannel* a) {
          if (a != c && !other && a->Large()->record_enable > 0 && a->input == c->input &&
              a->input_kind_index == c->input_kind_index)
            other = a;
        });
        if (other) {
          if (auto& h = DriverHooks().PostRecordConflictNotice) h(c);
        } else {
          EnableRecordChannel(c);
        }
      }
    }
    const bool monitor = (source->U8(SAUCONFNODE::kOptions) & SAUCONFNODE::kOptInputMonitor) != 0;
    if (d) DriverSetChannelParameter(d, 0, c->index, 264, monitor ? 1 : 0);
  }
  return 0;
}

std::int32_t BusAssignHandler(EngineChannel* c, SAUCONFNODE* source) {
  ChannelOnOff(c, source != nullptr, kChannelBus);
  SetChannelOutput(c, source);
  if ((c->flags & channel_flag::kStereoSwitchable) != 0) {
    const std::int16_t mode = source ? source->StereoMode() : 0;
    if (mode != c->bus_stereo_mode) {
      c->bus_stereo_mode = mode;
      AudioDriverTypeInfo* rec = c->owner;
      if (rec && (rec->service_flags & 0x80) == 0) {
        rec->service_flags |= 0x80;
        // The change takes effect at the next start: keep the drivers
        // stopped until the pending resume (unless one is pending already).
        DriverRecordState& s = DriverRecords();
        if (s.bus_suspend_mask == 0) s.bus_suspend_mask = SuspendAudioDrivers();
      }
      if (CAudioDriver* d = DriverOf(c)) DriverChannelParameter(d, 5, c->index, mode);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Sends

std::int32_t AssignSend(ChannelSend* send, SAUCONFNODE* source, const SAUCONFSEND* setting) {
  if (!send || !send->owner) return 0;
  EngineChannel* c = send->owner;
  AudioDriverTypeInfo* rec = c->owner;
  std::int32_t first = -1;
  std::int32_t second = -1;
  std::int32_t flags = 0;
  if (setting && rec) {
    if (SAUCONFNODE* dest = ResolveSendDestination(TopOf(source), source, setting)) {
      const std::int16_t dest_kind = dest->Kind();
      if (EngineChannel* target = GetDriverChannelOfRec(rec, dest_kind, dest->Index())) {
        std::int32_t n = target->index;
        if (target->kind == kChannelBus && (rec->capability & 0x800) == 0)
          n += rec->bus_number_offset;
        // The first option byte: the send's pre flag.
        if (setting->U8(SAUCONFSEND::kPre) != 0) flags |= 1;
        if ((dest_kind & 8) != 0 && target->next) {
          if (source && IsStereoSource(source)) {
            first = n + (c->index & 1);
            second = -1;
          } else {
            first = n;
            second = n + 1;
          }
          flags &= ~1;
        } else {
          first = n;
          second = -1;
        }
        if ((setting->U16(SAUCONFSEND::kLowLatency) & 1) != 0) flags |= 2;
      }
    }
    const auto post_pan = setting->S8(SAUCONFSEND::kPostPan);
    if (post_pan != send->post_pan) {
      send->post_pan = post_pan;
      send->level = -1;
      send->last_level = -1;
    }
  }
  if (first == send->destination && second == send->second_destination && flags == send->flags)
    return first >= 0 ? 1 : 0;
  send->level_handler = &SendLevelHandler;
  if (send->destination >= 0) ResetChannelMix(c);
  if (CAudioDriver* d = DriverOf(c)) {
    if (DriverSendRouting(d, c->KindIndex(), c->index, send->number, first, second, flags) == 0) {
      send->destination = static_cast<std::int16_t>(first);
      send->second_destination = static_cast<std::int16_t>(second);
      send->flags = static_cast<std::int16_t>(flags);
    }
  }
  return first >= 0 ? 1 : 0;
}

std::int32_t SendLevelHandler(ChannelSend* send, std::int32_t what, std::int32_t value,
                              std::uint32_t, std::int32_t extra) {
  if (!send || what != kValueVolume) return 0;
  EngineChannel* c = send->owner;
  if (!c || !c->owner || !c->owner->driver) return 0;
  CAudioDriver* d = c->owner->driver;
  if ((c->owner->capability & 0x400) != 0) {
    send->level = static_cast<std::int8_t>(ClampLevel(value));
    std::int32_t level = ClampLevel(value);
    std::int32_t left = level;
    std::int32_t right = level;
    std::int32_t pan = 64;
    if (send->post_pan == 0) {
      const std::int32_t volume = std::max<std::int32_t>(c->last_volume, 0);
      const auto s = static_cast<std::int32_t>(static_cast<std::uint16_t>(volume * level / 90));
      left = right = s;
      if (send->flags != 0) {
        pan = std::max<std::int32_t>(c->last_pan, 0);
        if (pan > 64) left = s * (127 - pan) / 64;
        if (pan < 64) right = s * pan / 64;
      }
    }
    left = ClampLevel(left);
    right = ClampLevel(right);
    if (level == send->last_level && pan == send->last_pan) return 0;
    const std::int32_t r =
        DriverSendLevel(d, c->KindIndex(), c->index, send->number, left, right, 0x400, extra);
    if (r == 0) {
      send->last_level = static_cast<std::int8_t>(level);
      send->last_pan = static_cast<std::int8_t>(pan);
    }
    return r;
  }
  const std::int32_t level = ClampLevel(value);
  if (level == send->level) return 0;
  const std::int32_t r =
      DriverSendLevel(d, c->KindIndex(), c->index, send->number, level, level, 0, extra);
  if (r == 0) send->level = static_cast<std::int8_t>(level);
  return r;
}

// ---------------------------------------------------------------------------
// Record enable

namespace {

// The driver arms its recording as a whole: it is armed with the first
// enabled Audio channel and disarmed with the last; in between the driver
// has nothing to do (0).
std::int32_t RecordEnableOperation(AudioDriverTypeInfo* rec, bool on) {
  bool others = false;
  ForEachChannelOfKind(rec, kChannelAudio, [&](EngineChannel* a) {
    if (a->Large()->record_enable > 0) others = true;
  });
  if (on) return DriverSetRecordArmed(rec->driver, true);
  return others ? 0 : DriverSetRecordArmed(rec->driver, false);
}

}  // namespace

std::int32_t EnableRecordChannel(EngineChannel* c) {
  if (!c || c->kind != kChannelAudio || (c->flags & channel_flag::kRecordCapable) == 0) return 0;
  EngineChannelLarge* l = c->Large();
  if (!l->track_object || !l->buffer_owner || !c->owner || !c->owner->driver) return 0;
  if (l->record_enable > 0) return l->record_enable;
  AudioDriverTypeInfo* rec = c->owner;
  CAudioDriver* d = rec->driver;
  l->record_enable = 1;
  if (EngineChannelLarge* host = l->records_for) {
    if (host->stereo_mode != l->stereo_mode) {
      l->stereo_mode = host->stereo_mode;
      if ((c->flags & channel_flag::kStereoSwitchable) != 0)
        l->track_object->SetInputFormat(l->stereo_mode);
    }
    if (host->input != c->input || host->input_kind_index != c->input_kind_index) {
      c->input = host->input;
      c->input_kind_index = host->input_kind_index;
      DriverChannelInput(d, 0, c->index,
                         ChannelInputSource{c->input_kind_index, c->input, nullptr, 0});
    }
  }
  const std::int32_t r = RecordEnableOperation(rec, true);
  if (r == 0) {
    if (c->index < 32) rec->active_channel_mask |= 1u << c->index;
  } else {
    l->record_enable = 0;
  }
  UpdateConfigRecordState(c);
  DriverErrorAlert(rec->type, r);
  c->last_volume = -1;
  DriverRecords().channels_changed = 1;
  return l->record_enable > 0 ? 1 : 0;
}

std::int32_t DisableRecordChannel(EngineChannel* c) {
  if (!c || c->kind != kChannelAudio) return 0;
  EngineChannelLarge* l = c->Large();
  if (l->record_enable <= 0) return 0;
  AudioDriverTypeInfo* rec = c->owner;
  if (c->driver_type == kCoreAudioDriverType && !SoftwareMonitoringOn())
    SendChannelValue(c, kValueVolume, 0);
  l->record_enable = 0;
  std::int32_t r = 0;
  if (rec && rec->driver) r = RecordEnableOperation(rec, false);
  // The bit stays while the channel is armed for a recording.
  if (rec && c->index < 32 && !l->record_position_ptr)
    rec->active_channel_mask &= ~(1u << c->index);
  UpdateConfigRecordState(c);
  if (rec) DriverErrorAlert(rec->type, r);
  DriverRecordState& s = DriverRecords();
  s.channels_changed = 1;
  s.record_state_changed = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// Plug-in slots and meters

EnginePluginInstance* GetChannelPluginSlot(std::int32_t reference, std::int32_t slot) {
  EngineState& e = Engine();
  if (!e.CurrentSong || e.CurrentSong != e.PlayingSong.load()) return nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecord(reference, nullptr);
  if (!record) return nullptr;
  EngineChannel* c = EngineChannelOfRecord(record->DriverType(), record);
  if (!c) return nullptr;
  if (slot == 32) return c->instrument_slot;
  const bool stereo = (record->Kind() & 8) != 0;
  for (EnginePluginInstance* p = c->insert_lists[stereo ? 1 : 0]; p; p = p->next)
    if (p->slot == slot) return p;
  return nullptr;
}

std::int32_t QueryChannelSpeakers(AudioDriverTypeInfo* rec, SAUCONFNODE* record,
                                  std::int32_t speaker) {
  if (!rec || !rec->driver || !record) return 0;
  if ((DriverRecords().metering_mask & rec->driver_bit) == 0) return 0;
  CAudioDriver* d = rec->driver;
  EngineChannel* c = GetDriverChannelOfRec(rec, record->Kind(), record->Index());
  if (!c) return 0;
  auto level = [&](std::int32_t kind_index, std::int32_t index, std::int32_t sp) {
    return static_cast<std::int32_t>(DriverMeterLevel(d, kind_index, index, sp));
  };
  if (c->kind == kChannelAudio) {
    EngineChannelLarge* l = c->Large();
    if (l->records_for) return 0;
    if (l->punch_partner) {
      c = l->punch_partner;
      l = l->punch_partner;
    }
    if (l->record_enable > 0) {
      if (c->input_kind_index == 5) return level(5, c->input, speaker);
      if ((c->flags & channel_flag::kStereoSwitchable) != 0 && l->stereo_mode == 4 &&
          c->input == -2) {
        auto& h = DriverHooks().InputMapEntry;
        const std::int32_t in = h ? h(speaker) : -1;
        return in >= 0 ? level(1, in, 0) : 0;
      }
      return level(1, c->input + (l->stereo_mode == 1 ? speaker : 0), 0);
    }
  }
  return level(c->KindIndex(), c->index, speaker);
}

std::uint32_t SpeakerMaskOfFormat(std::int32_t format) {
  static constexpr std::array<std::uint32_t, 9> kMasks = {0,     0x1,   0x3,   0x33, 0xC3,
                                                          0x1B3, 0x1F3, 0x1BF, 0x7B3};
  return format >= 1 && format <= 8 ? kMasks[static_cast<std::size_t>(format)] : 0;
}

std::int32_t MaxSpeakerLevel(std::int32_t reference) {
  SAUCONFNODE* record = GetAudioObjectConfigRecord(reference, nullptr);
  if (!record || (record->Flags() & 0x20000) == 0) return 0;
  AudioDriverTypeInfo* rec = GetDriverEngineRec(record->DriverType());
  if (!rec) return 0;
  std::int32_t format = (record->Kind() & 8) != 0 ? 2 : 1;
  if (auto& f = DriverHooks().EffectiveFormatOf) format = f(record);
  const std::uint32_t mask = SpeakerMaskOfFormat(format);
  std::int32_t best = 0;
  for (std::int32_t bit = 0; bit <= 10; ++bit)
    if ((mask & (1u << bit)) != 0) best = std::max(best, rec->speaker_hook(rec, record, bit));
  return best;
}

// ---------------------------------------------------------------------------
// Latency

void ComputeChannelLatency(AudioDriverTypeInfo* rec, EngineChannel* c) {
  if (!rec || !c || !c->IsLarge()) return;
  // The odd half of a linked pair defers to its even partner.
  if ((c->index & 1) != 0 && c->pair_link >= 0) {
    if (EngineChannel* even = GetDriverChannelOfRec(rec, c->kind, c->index - 1)) c = even;
  }
  EngineChannel* partner =
      c->pair_link >= 0 ? GetDriverChannelOfRec(rec, c->kind, c->pair_link) : nullptr;
  std::int64_t total = 0;
  std::int64_t active = 0;
  if (ActiveSongAudioSettings().latency_compensation) {
    // A channel that plays a file of the driver while it streams leaves its
    // plug-ins out.
    const bool streams_file = c->file_items[0] != nullptr && c->streaming != 0;
    if (!streams_file) {
      const std::int64_t cap = rec->sample_rate > 0 ? rec->sample_rate : 44100;
      EnginePluginInstance* list = c->insert_lists[0] ? c->insert_lists[0] : c->insert_lists[1];
      for (EnginePluginInstance* p = list; p; p = p->next) {
        std::int64_t latency = QueryPluginInstance(p, 524);
        if (latency <= 0) continue;
        latency = std::min(latency, cap);
        total += latency;
        if (QueryPluginInstance(p, 557) == 0) active += latency;
      }
    }
  }
  const auto compensation = static_cast<std::int32_t>(-active);
  const bool changed = compensation != c->compensation;
  c->compensation = compensation;
  c->total_delay = static_cast<std::int32_t>(-total);
  if (partner && partner != c) {
    partner->compensation = c->compensation;
    partner->total_delay = c->total_delay;
  }
  if (changed) {
    c->Large()->state = 1;
    if (rec->driver)
      DriverSetChannelParameter(rec->driver, c->KindIndex(), c->index, 268,
                                static_cast<std::int32_t>(active));
  }
}

void UpdateLatencyCompensation() {
  std::int32_t most = 0;
  std::int32_t rate = 44100;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->sample_rate > 0) rate = static_cast<std::int32_t>(r->sample_rate);
    for (std::int32_t kind : {kChannelAudio, kChannelInst}) {
      ForEachChannelOfKind(r, kind, [&](EngineChannel* c) {
        ComputeChannelLatency(r, c);
        most = std::min(most, c->compensation);
      });
    }
  });
  DriverRecordState& s = DriverRecords();
  if (s.engine_sample_rate > 0) rate = s.engine_sample_rate;
  s.latency_ms = static_cast<std::int32_t>(static_cast<std::int64_t>(most) * 1000 / rate);
  if (auto& h = DriverHooks().NotifySequencerLatency) h();
}

void UpdateOutputLatency() {
  DriverRecordState& s = DriverRecords();
  std::int32_t latency = s.engine_sample_rate / 100;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver) return;
    std::int32_t most_inst = 0;
    ForEachChannelOfKind(r, kChannelInst, [&](EngineChannel* c) {
      most_inst = std::min(most_inst, c->compensation);
    });
    latency = std::max(latency, DriverOutputLatency(r->driver) - most_inst);
  });
  s.output_latency = latency;
}

void ReleaseChannelFile(AudioDriverTypeInfo* rec, EngineChannel* c) {
  if (!rec || !c || !c->IsLarge()) return;
  EngineChannelLarge* l = c->Large();
  l->freeze_data = 0;
  c->file_items[0] = nullptr;
  l->state = 1;
  if (CAudioDriver* d = rec->driver) {
    auto& wait = DriverRecords().wait_one_millisecond;
    for (int i = 0; i < 5000; ++i) {
      if (!DriverIsPlaying(d)) break;
      if (DriverChannelQuery(d, c->KindIndex(), c->index, 263) == 0) break;
      if (l->state == 0) break;
      if (wait) {
        wait();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    DriverSetChannelParameter(d, c->KindIndex(), c->index, 263, 0);
  }
  ComputeChannelLatency(rec, c);
  DriverRecords().latency_changed = 1;
}

void ResetChannelStates() {
  ForEachActiveDriver([](AudioDriverTypeInfo* r) {
    for (std::int32_t kind : {kChannelAudio, kChannelInst})
      ForEachChannelOfKind(r, kind, [](EngineChannel* c) { c->Large()->state = -1; });
  });
  DriverRecords().transport.start_position = -(std::int64_t{1} << 32);
}

}  // namespace pdx
