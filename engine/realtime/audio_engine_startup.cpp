#include "realtime/audio_engine_startup.h"

#include <algorithm>
#include <string>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "environment/audio_config_state.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"
#include "environment/message_posting.h"
#include "realtime/audio_driver.h"
#include "realtime/channel_control.h"
#include "realtime/core_audio_driver.h"
#include "realtime/driver_control.h"
#include "realtime/driver_monitor.h"
#include "realtime/driver_objects.h"
#include "realtime/driver_operations.h"
#include "realtime/record_enable.h"
#include "realtime/sequencer_commands.h"

namespace pdx {

namespace {

CAudioDriver* MakeDriver() {
  if (auto& f = DriverRecords().driver_factory) return f();
  return NewCoreAudioDriver();
}

void DestroyDriver(CAudioDriver* d) {
  if (!d) return;
  d->Close();
  DisposeAudioDriver(d);
}

void ShowStatus(const std::string& text) {
  if (auto& h = DriverHooks().SetStatusText) h(text);
}

void ClearStatus() {
  if (auto& h = DriverHooks().ClearStatusText) h();
}

// A query answer as a channel count (never negative).
std::int16_t CountOf(std::int32_t answer, std::int16_t limit = 0x7FFF) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(answer, 0, limit));
}

// The callbacks of a driver that is being closed: nothing to stream.
void* NoRegions(std::int32_t, std::int32_t, std::int32_t) {
  return nullptr;
}
const void* NoRecordRange(std::int32_t, std::int32_t, std::int32_t) {
  return nullptr;
}

// The engine's two channel callbacks, handed to the driver at start-up.
// The streaming of regions comes with the playback of audio regions; until
// then no channel has regions to stream.
void* ChannelStreamCallback(std::int32_t, std::int32_t, std::int32_t) {
  return nullptr;
}

// The record file item of an Audio channel (or of the pair partner that
// records in its place and links back to it).
const void* ChannelRecordFileItem(std::int32_t, std::int32_t, std::int32_t channel) {
  EngineChannelLarge* c = GetAudioChannelOfType(GetActiveDriverEngineRec()->type, channel);
  if (!c) return nullptr;
  if (c->record_file_item) return c->record_file_item;
  if (EngineChannelLarge* p = c->punch_partner; p && p->records_for == c)
    return p->record_file_item;
  return nullptr;
}

std::string LocalizedDriverName(std::int32_t type) {
  return LocalizedAlertString(GetAudioDriverName(type));
}

// Replaces the %@ of a status format.
std::string StatusText(const char* format, const std::string& value) {
  std::string text = LocalizedAlertString(format);
  const std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

void SetUpAudioChannels(AudioDriverTypeInfo* rec, CAudioDriver* d, bool with_sends,
                        bool record_capable) {
  const std::int16_t inputs = rec->CountOf(kChannelInput);
  bool failed = false;
  ForEachChannelOfKind(rec, kChannelAudio, [&](EngineChannel* c) {
    if (failed) return;
    EngineChannelLarge* l = c->Large();
    c->flags = rec->capability;
    AudioTrackObject* track = DriverCreateTrackObject(d, c->index);
    if (!track) {
      failed = true;
      return;
    }
    l->track_object = l->buffer_owner = track;
    d->SetRegionQuery(&ChannelStreamCallback);
    d->SetRecordQuery(&ChannelRecordFileItem);
    if (track->InitRegionKey(c) == -108 || track->InitRecordKey(c) == -108) {
      l->track_object = l->buffer_owner = nullptr;
      DriverReleaseTrackObject(d, track);
      failed = true;
      return;
    }
    c->flags |= 0x2A000;
    if (record_capable) c->flags |= channel_flag::kRecordCapable;
    if (with_sends) c->flags |= 0x2000000;
    c->flags |= 0x22;
    if ((rec->capability & 0x4000000) != 0) c->flags |= 0x8000000;
    if ((c->flags & channel_flag::kHasInput) == 0 && c->input < 0 &&
        (c->flags & channel_flag::kRecordCapable) != 0)
      c->input = static_cast<std::int16_t>(c->index % (inputs > 0 ? inputs : 2));
    if ((rec->capability & 0x400000) != 0) c->flags |= channel_flag::kStereoSwitchable;
    if ((c->flags & (0x80 | 0x20 | 0x2)) != 0) c->assign_handler = &ChannelAssignHandler;
  });
}

void InstallKindHandlers(AudioDriverTypeInfo* rec, CAudioDriver* d) {
  const std::uint32_t cap = rec->capability;
  ForEachChannelOfKind(rec, kChannelAudio,
                       [](EngineChannel* c) { c->value_handler = &AudioValueHandler; });
  ForEachChannelOfKind(rec, kChannelOutput, [&](EngineChannel* c) {
    c->value_handler = &OutputValueHandler;
    c->flags |= (rec->features & driver_feature::kOutputFlag200) != 0 ? 0x2240 : 0x2040;
    if ((cap & 0x800) != 0) c->flags &= ~0x40u;
    c->flags |= 0x8020000;
  });
  ForEachChannelOfKind(rec, kChannelMaster, [](EngineChannel* c) {
    c->flags |= 0x82080;
    c->value_handler = &OutputValueHandler;
  });
  if (rec->type == kCoreAudioDriverType) {
    ForEachChannelOfKind(rec, kChannelInput, [](EngineChannel* c) {
      c->value_handler = &InputValueHandler;
      c->flags |= 0xA02A020;
      c->assign_handler = &InputAssignHandler;
    });
  }
  ForEachChannelOfKind(rec, kChannelAux, [&](EngineChannel* c) {
    c->value_handler = &MixValueHandler;
    c->flags |= (cap & 0x400000) != 0 ? 0xA02A082 : 0xA02A002;
    c->assign_handler = &AuxAssignHandler;
    c->flags |= 0x20;
  });
  ForEachChannelOfKind(rec, kChannelInst, [&](EngineChannel* c) {
    c->value_handler = &MixValueHandler;
    c->assign_handler = &ChannelAssignHandler;
    c->flags |= 0xA02A020;
    // The driver's stream learns the channel it serves.
    d->SetChannelWord(3, c->index, c->index);
    c->format = static_cast<std::uint32_t>(DriverChannelQuery(d, 3, c->index, 258));
  });
  const bool few_outputs = rec->CountOf(kChannelOutput) < 3;
  ForEachChannelOfKind(rec, kChannelBus, [&](EngineChannel* c) {
    c->value_handler = &BusValueHandler;
    c->assign_handler = &BusAssignHandler;
    c->flags |= 0x2A060;
    if (few_outputs && (cap & 0x800) != 0 && (cap & 0x80000000u) == 0) {
      c->flags &= ~channel_flag::kHasOutput;
      DriverChannelOutput(d, 5, c->index, 0, 1);
    }
    if ((cap & 0x4000000) != 0) c->flags |= 0x8000000;
    if ((cap & 0x400000) != 0) c->flags |= channel_flag::kStereoSwitchable;
  });
}

}  // namespace

void SetAudioDriverFactory(AudioDriverFactory factory) {
  DriverRecords().driver_factory = std::move(factory);
}

bool IsCoreAudioAltMode(std::int32_t type) {
  return static_cast<std::int16_t>(type) == kCoreAudioDriverType &&
         (ActiveSongAudioSettings().audio_options & 0x40) != 0;
}

// ---------------------------------------------------------------------------
// One driver

std::int32_t InitAudioDriver(std::int32_t type) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec) return -1;
  // 1.
  ShowStatus(StatusText(kInitializingDriverStatus, LocalizedDriverName(type)));
  // 2. Only the device-layer type has a driver object.
  if (rec->type != kCoreAudioDriverType) return -108;
  CAudioDriver* d = MakeDriver();
  if (!d) return -108;
  const std::int32_t opened = d->Open(static_cast<std::int32_t>(rec->open_argument));
  if (opened != 0) {
    DestroyDriver(d);
    return opened;
  }
  // 3.
  InstallAudioDriverObject(type, d);
  UpdateOutputLatency();
  // 4.
  const bool alt_mode = IsCoreAudioAltMode(type);
  if (alt_mode) DriverSetOption(d, 27, 1);
  // 5. Counts and capabilities.
  auto q = [&](std::int32_t selector) { return DriverQuery(d, selector); };
  rec->channel_counts = {};
  rec->channel_counts[0] = CountOf(q(1), kMaxAudioChannels);
  rec->channel_counts[1] = CountOf(q(2));
  rec->channel_counts[4] = CountOf(q(3));
  rec->bus_number_offset = rec->channel_counts[4];
  rec->channel_counts[5] = CountOf(q(4), kMaxBusChannels);
  rec->channel_counts[2] = CountOf(q(5), kMaxAuxChannels);
  if (rec->channel_counts[2] > 0) rec->capability |= 0x8;
  if (q(6) != 0 || q(7) != 0) rec->capability |= 0x1;
  rec->send_count = CountOf(q(8), kMaxSends);
  const bool with_sends = rec->send_count > 0;
  if (with_sends) {
    rec->capability |= 0x1000000;
    rec->send_hook = &AssignSend;
    if (q(9) != 0) rec->capability |= 0x400;
    if (q(10) == 0) rec->capability |= 0x800;
  }
  if (q(11) != 0) rec->capability |= 0x80000000u;
  rec->plugin_slot_count = CountOf(q(13), kMaxPluginSlots);
  if (q(15) != 0) rec->features |= driver_feature::kAnySampleRate;
  if (q(17) != 0) rec->features |= driver_feature::kExternalSync;
  if (q(19) != 0) rec->features |= driver_feature::kReadFiles;
  if (q(20) != 0) rec->features |= driver_feature::kQuery20;
  if (q(21) != 0) rec->features |= driver_feature::kPreFaderMetering;
  if (q(25) != 0) rec->features |= driver_feature::kOutputFlag200;
  const bool record_capable = q(18) != 0;
  rec->record_capable = record_capable ? 1 : 0;
  rec->channel_counts[3] = CountOf(q(28));
  rec->channel_counts[6] = q(31) != 0 ? 1 : 0;
  rec->capability |= 0x15100 | 0x10000000;
  rec->features |= 0xC | 0xF00;
  for (int k : {0, 1, 2, 4, 5})
    rec->channel_counts[static_cast<std::size_t>(8 + k)] =
        static_cast<std::int16_t>(rec->channel_counts[static_cast<std::size_t>(k)] / 2);
  rec->channel_counts[11] = 0;  // no Inst pairs
  rec->speaker_hook = &QueryChannelSpeakers;
  // 6.
  if (rec->plugin_slot_count >= 1) {
    rec->capability |= 0x4000000;
    if (rec->type == kCoreAudioDriverType) {
      BuildPluginCatalogue(type);
      if (!alt_mode) rec->capability |= 0x40000000;
    }
  }
  // 7.
  if (alt_mode) {
    rec->channel_counts[8 + 2] = rec->channel_counts[8 + 0] = rec->channel_counts[8 + 5] = 0;
    rec->capability |= 0x800 | 0x400000 | 0x800000;
  }
  // 8.
  if (rec->type == kCoreAudioDriverType) rec->monitor_hook = &SetMonitorMode;
  // 9. Channels, and the Audio channels' track objects.
  if (rec->driver) {
    CreateEngineChannelArrays(type, 1);
    if (rec->channel_arrays[0]) {
      DriverRecordState& s = DriverRecords();
      SuspendAudioDrivers();
      SetUpAudioChannels(rec, d, with_sends, record_capable);
      s.transport.pending = 0;
      DriverStart(d);
      s.pending_start = 0;
      // The driver ends stopped: the first start comes from the transport.
      SuspendAudioDrivers();
    }
    // 10.
    InstallKindHandlers(rec, d);
  }
  return 0;
}

void CloseAudioDriver(std::int32_t type) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec || !rec->driver) return;
  ScopedDriverSuspension suspension;
  CAudioDriver* d = rec->driver;
  d->SetRegionQuery(&NoRegions);
  d->SetRecordQuery(&NoRecordRange);
  const DriverRecordState& s = DriverRecords();
  if (rec->type != kCoreAudioDriverType || s.active_core_audio_count <= 1) {
    // Last first: the channels let go of each file, then it is removed.
    for (std::int16_t n = d->CountAudioFiles(); n > 0; --n) {
      AudioFileEntry* f = d->GetAudioFile(n - 1);
      if (!f) continue;
      for (std::int32_t kind : {kChannelAudio, kChannelInst})
        ForEachChannelOfKind(rec, kind, [&](EngineChannel* c) {
          if (c->file_items[0] == f || c->file_items[1] == f) ReleaseChannelFile(rec, c);
        });
      d->LinkFileToRegion(f, nullptr);
      d->CloseAudioFile(f);
    }
  }
  ForEachChannelOfKind(rec, kChannelAudio, [&](EngineChannel* c) {
    EngineChannelLarge* l = c->Large();
    if (l->track_object) DriverReleaseTrackObject(d, l->track_object);
    l->track_object = l->buffer_owner = nullptr;
    delete l->streaming_handle;
    l->streaming_handle = nullptr;
  });
  CreateEngineChannelArrays(type, 0);
  InstallAudioDriverObject(type, nullptr);
  DestroyDriver(d);
}

std::int32_t RestartAudioDriver(std::int32_t type) {
  DriverRecordState& s = DriverRecords();
  DriverNeighbourHooks& hooks = DriverHooks();
  // 1.
  SamplerLoadBracket(1, 0);
  UpdateAudioBinState();
  StopAudioDrivers();
  if (hooks.DisableAllRecordChannels) hooks.DisableAllRecordChannels();
  // 2.
  if (GetAudioDriverObject(type)) {
    ApplyCoreAudioConfig();
    ResetDriverEngineRec(type);
    if (hooks.RefreshSongAudioFiles) hooks.RefreshSongAudioFiles();
  }
  // 3. (The engine's hold and release hooks around the open do nothing.)
  s.rate_alert_armed = true;
  if (hooks.OpenProgress) hooks.OpenProgress(std::string());
  const std::int32_t result = InitAudioDriver(type);
  if (result == 0 && hooks.CheckConfigAgainstDriver) hooks.CheckConfigAgainstDriver(type);
  // 4.
  if (hooks.CloseProgress) hooks.CloseProgress();
  DriverErrorAlert(type, result);
  if (hooks.RefreshSongAudioFiles) hooks.RefreshSongAudioFiles();
  if (Engine().CurrentSong) PostUMessageTo(293, UMsgWord{}, 0);
  if (hooks.RebuildTempoMap) hooks.RebuildTempoMap();
  StartAudioDrivers();
  if (hooks.ResetSampleTimeMapping) hooks.ResetSampleTimeMapping();
  if (hooks.AudioPostStartHook) hooks.AudioPostStartHook();
  if (hooks.SizeRecordStateHandle) hooks.SizeRecordStateHandle();
  if (s.channels_changed == 0) s.channels_changed = 1;
  SamplerLoadBracket(0, 0);
  return result;
}

// ---------------------------------------------------------------------------
// The engine

std::int32_t InitAudioEngine() {
  DriverRecordState& s = DriverRecords();
  DriverNeighbourHooks& hooks = DriverHooks();
  // 1.
  s.pref_enabled_drivers = 2;
  const std::uint32_t saved_active = s.pref_active_drivers;
  const std::uint32_t saved_enabled = s.pref_enabled_drivers;
  const std::uint32_t saved_inputs = s.pref_enabled_inputs;
  // 2. Fresh records (a driver left from an earlier start is closed first).
  for (int t = 0; t < kAudioDriverTypeCount; ++t)
    if (s.records[static_cast<std::size_t>(t)].driver) CloseAudioDriver(t);
  for (int t = 0; t < kAudioDriverTypeCount; ++t) {
    AudioDriverTypeInfo& r = s.records[static_cast<std::size_t>(t)];
    ClearDriverEngineRec(&r, t, false);
    r.open_argument = 1;
  }
  s.active_head = nullptr;
  RebuildActiveDriverList();
  // 3.
  StartAudioFileLayer();
  if (AllocEventPool() != 0) return -108;
  // 4.
  std::int32_t result = 0;
  ++s.startup_nesting;
  for (std::int8_t t : kDriverInitOrder) {
    if (t < 0) break;
    const std::uint32_t bit = 1u << t;
    const bool enabled = t == kCoreAudioDriverType && (s.pref_enabled_drivers & 0x2) != 0;
    if (!enabled) continue;
    const std::int32_t r = InitAudioDriver(t);
    if (s.first_active_type < 0) s.first_active_type = t;
    if (result == 0) result = r;
    if (hooks.CloseProgress) hooks.CloseProgress();
    if (r == 0) {
      if (s.default_driver_mask == 0) s.default_driver_mask = bit;
      s.pref_enabled_drivers |= bit;
      s.pref_active_drivers |= bit;
      s.pref_enabled_inputs |= bit;
      if (s.pref_active_drivers != saved_active || s.pref_enabled_drivers != saved_enabled ||
          s.pref_enabled_inputs != saved_inputs)
        s.preferences_changed = true;
    } else if ((s.pref_enabled_drivers & bit) != 0) {
      DriverErrorAlert(t, r);
    }
  }
  --s.startup_nesting;
  // 5. Stored sync modes the driver cannot use are replaced.
  if (SongAudioSettings* song = SongAudioSettingsOf(Engine().CurrentSong)) {
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      std::uint8_t& m = song->sync_modes[static_cast<std::size_t>(r->type)];
      if (m != 0 && m <= 6) return;
      // The rules for 0, or (above 6) those for any unknown byte.
      m = m == 0 ? 0 : 3;
      m = static_cast<std::uint8_t>(GetSupportedSyncMode(r));
    });
  }
  // 6.
  if (hooks.SizeRecordStateHandle) hooks.SizeRecordStateHandle();
  s.pref_pending_driver = 0;
  if (hooks.CloseProgress) hooks.CloseProgress();
  if (hooks.SetSampleEditUndoName) hooks.SetSampleEditUndoName("");
  if (hooks.SamplerPresent && hooks.SamplerPresent()) {
    ShowStatus(LocalizedAlertString(kScanningSamplerStatus));
    if (hooks.ScanSamplerInstruments) hooks.ScanSamplerInstruments();
  }
  ClearStatus();
  return result;
}

std::int32_t ShutdownAudioEngine() {
  DriverRecordState& s = DriverRecords();
  DriverNeighbourHooks& hooks = DriverHooks();
  if (Engine().CurrentSong) {
    UpdateAudioBinState();
    WaitForSequencerDefaultTime();
  }
  // The drivers stay suspended: they are taken down below.
  SuspendAudioDrivers();
  if (hooks.CloseAllRecordFiles) hooks.CloseAllRecordFiles();
  for (int t = 0; t < kAudioDriverTypeCount; ++t) ResetDriverEngineRec(t);
  s.first_use_count = 0;
  s.event_pool.reset();
  s.event_free_list = nullptr;
  if (hooks.ShutDownSamplerSide) hooks.ShutDownSamplerSide();
  return StopAudioFileLayer();
}

void InstallAudioEngineHooks() {
  AudioConfigServices& config = AudioConfigGlobals().Services;
  config.IsAudioDriverAvailable = [](std::int32_t type) {
    return IsAudioDriverAvailable(type) != 0;
  };
  config.StopAudioDrivers = [] { StopAudioDrivers(); };
  config.PlayingDrivers = [] { return GetPlayingDrivers(); };
  config.SetRecordEnable = &SetRecordEnable;
  EngineHooks& h = Engine().Hooks;
  h.ScanSamplerInstruments = [] { InitAudioEngine(); };
  h.StopAudioEngine = [] { ShutdownAudioEngine(); };
  std::function<void()> previous = h.RealtimeIdleStep;
  h.RealtimeIdleStep = [previous] {
    if (previous) previous();
    MonitorAudioDrivers();
  };
}

}  // namespace pdx
