#include "realtime/driver_monitor.h"

#include <string>

#include "base/alerts.h"
#include "base/compat/time.h"
#include "base/engine_idle.h"
#include "base/engine_state.h"
#include "base/message_queue.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"
#include "realtime/audio_driver.h"
#include "realtime/driver_audio_files.h"
#include "realtime/driver_control.h"
#include "realtime/driver_operations.h"
#include "realtime/engine_errors.h"

namespace pdx {

namespace {

bool IsOverloadCode(std::int32_t code) {
  return code <= -10008 && code >= -10011;
}

// Tick times compared across the 32-bit wrap.
bool TickReached(std::uint32_t now, std::uint32_t when) {
  return static_cast<std::int32_t>(now - when) >= 0;
}

std::intptr_t CheckProcessorPowerModeCall(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  if (auto& h = DriverHooks().CheckProcessorPowerMode) h();
  return 0;
}

}  // namespace

std::int32_t DriverErrorAlert(std::int32_t type, std::int32_t code) {
  if (code == 0 || code == -128) return code;
  std::optional<std::string> text;
  if (static_cast<std::int16_t>(type) == kCoreAudioDriverType) {
    text = GetEngineErrorText(code);
  } else if (code == -42) {
    text = LocalizedAlertString(kTooManyFilesOpenText);
  }
  if (text && !text->empty()) {
    const std::string name =
        static_cast<std::int16_t>(type) == kCoreAudioDriverType ? "^P" : GetAudioDriverName(type);
    DoAlert(1, kDriverErrorWithTextAlert, name, *text, static_cast<long>(code));
  } else {
    const std::string name = static_cast<std::int16_t>(type) == kCoreAudioDriverType
                                 ? std::string("Audio")
                                 : GetAudioDriverName(type);
    DoAlert(1, kDriverErrorCodeAlert, static_cast<long>(code), name);
  }
  return code;
}

std::int32_t IsAudioDriverAvailable(std::int32_t type) {
  if (GetAudioDriverObject(type)) return 1;
  DoAlert(1, kDriverNotAvailableAlert, GetAudioDriverName(type));
  return 0;
}

void CheckPreFaderMetering() {
  ForEachActiveDriver([](AudioDriverTypeInfo* r) {
    if ((r->features & driver_feature::kPreFaderMetering) == 0)
      DoAlert(1, kPreFaderMeteringAlert, GetAudioDriverName(r->type));
  });
}

std::uint32_t MonitorAudioDrivers() {
  DriverRecordState& s = DriverRecords();
  DriverNeighbourHooks& hooks = DriverHooks();
  const std::uint32_t now = TickCount();

  // 1. Status poll.
  if (TickReached(now, s.next_poll_tick)) {
    s.next_poll_tick = now + kMonitorPollTicks;
    if (hooks.ServicePendingRequests) hooks.ServicePendingRequests();
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      if (!r->driver) return;
      const std::int32_t code = DriverStatus(r->driver);
      const std::int16_t previous = s.last_status;
      s.last_status = static_cast<std::int16_t>(code);
      if (code == 0 || code == previous) return;
      if (IsOverloadCode(code)) {
        // Shown only when the overload stopped a playing song.
        if (UpdateAudioBinState() == 0) return;
        if (code == -10011) {
          PostDeferredCall(&CheckProcessorPowerModeCall);
          DoAlert(1, kSystemOverloadAlert);
        } else {
          DoAlert(1, kInstrumentOverloadAlert);
        }
        return;
      }
      DriverErrorAlert(r->type, code);
    });
  }

  // 2. Pending audio-object work, and a suspension a Bus stereo change
  // started.
  if (hooks.CollectAudioObjectChanges) hooks.CollectAudioObjectChanges();
  if (s.pending_solo_type >= 0) {
    const std::int16_t type = s.pending_solo_type;
    s.pending_solo_type = -1;
    if (hooks.RebuildDriverSolo) hooks.RebuildDriverSolo(type);
  }
  if (s.bus_suspend_mask != 0) {
    const std::uint32_t mask = s.bus_suspend_mask;
    s.bus_suspend_mask = 0;
    ResumeAudioDrivers(mask);
  }

  // 3. Tempo.
  s.monitor_tempo = CurrentSongAudioSettings().tempo_value;
  if (Engine().CurrentSong) {
    const std::uint32_t tempo = s.monitor_tempo;
    if (tempo != s.last_tempo_sent) {
      s.last_tempo_sent = tempo;
      ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
        if (r->driver) DriverSetTempo(r->driver, static_cast<double>(tempo) / 10000.0);
      });
      s.memory_load_time = now + kMemoryLoadDelayTicks;
    }
  }

  // 4. The device service of the device-layer drivers that asked for it.
  ForEachActiveDriver([](AudioDriverTypeInfo* r) {
    if (r->type == kCoreAudioDriverType && (r->service_flags & 0x1) != 0) CoreAudioDeviceService(r);
  });

  // 5. Pre-fader metering.
  std::uint32_t metering = 0;
  if (s.metering_enabled) {
    const bool wanted = (CurrentSongAudioSettings().metering & 0x80) != 0;
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      if (!r->driver) return;
      const bool on = wanted && (r->features & driver_feature::kPreFaderMetering) != 0;
      if (DriverPreFaderMetering(r->driver, on ? 1 : 0) == 0) metering |= r->driver_bit;
    });
    s.metering_mask = metering;
  }

  // 6. The deferred loading of audio files into memory.
  if (s.memory_load_time != 0 && TickReached(now, s.memory_load_time)) {
    if (s.modal_tracking) {
      s.memory_load_time = now + kMemoryLoadDelayTicks;
    } else {
      LoadAudioFilesIntoMemory();
    }
  }

  // 7. The plug-in views' pending update.
  if (s.plugin_view_update_pending) {
    s.plugin_view_update_pending = false;
    RunPluginViewUpdate();
  }
  return metering;
}

std::int32_t PreloadProgress(std::int32_t samples, std::int32_t count, void*) {
  DriverRecordState& s = DriverRecords();
  DriverNeighbourHooks& hooks = DriverHooks();
  if (s.pending_locate >= 0) {
    const std::int64_t distance = static_cast<std::int64_t>(samples) + s.output_latency + count;
    const std::int64_t reached = hooks.PositionAfterSamples
                                     ? hooks.PositionAfterSamples(s.pending_locate, distance)
                                     : s.pending_locate;
    if (hooks.LocateSequencer) hooks.LocateSequencer(reached, reached, reached);
    s.last_located = reached;
    if (SongAudioSettings* song = SongAudioSettingsOf(Engine().PlayingSong.load()))
      song->position = reached;
    bool go_on = true;
    if (count > 0) {
      if (reached >= s.pending_locate_end) {
        s.pending_locate_end += std::int64_t{3840} << 32;
      } else {
        go_on = CurrentSongAudioSettings().tempo_value != s.monitor_tempo;
      }
    }
    ForEachActiveDriver([](AudioDriverTypeInfo* r) {
      if (r->type == kCoreAudioDriverType && (r->service_flags & 0x1) != 0)
        CoreAudioDeviceService(r);
    });
    if (!go_on) return 0;
  }
  if (hooks.AdvanceProgress) hooks.AdvanceProgress(samples);
  if (hooks.ProgressModal && hooks.ProgressModal()) {
    ProcessUMessages();
  } else if (hooks.HandleProgressEvents) {
    hooks.HandleProgressEvents();
  }
  return hooks.IsCancelRequested && hooks.IsCancelRequested() ? -128 : 0;
}

}  // namespace pdx
