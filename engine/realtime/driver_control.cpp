#include "realtime/driver_control.h"

#include <algorithm>
#include <limits>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "environment/driver_neighbours.h"
#include "realtime/audio_driver.h"
#include "realtime/channel_control.h"
#include "realtime/driver_monitor.h"
#include "realtime/driver_objects.h"
#include "realtime/driver_operations.h"

namespace pdx {

namespace {

// A signed nesting byte that starts at -1: only the call that brings it to
// 0 is the outermost one.
class NestingByte {
 public:
  explicit NestingByte(std::int8_t& byte) : byte_(byte) { ++byte_; }
  ~NestingByte() { --byte_; }
  NestingByte(const NestingByte&) = delete;
  NestingByte& operator=(const NestingByte&) = delete;
  bool outermost() const { return byte_ == 0; }

 private:
  std::int8_t& byte_;
};

class CounterRaise {
 public:
  explicit CounterRaise(std::int16_t& counter) : counter_(counter) { ++counter_; }
  ~CounterRaise() { --counter_; }
  CounterRaise(const CounterRaise&) = delete;
  CounterRaise& operator=(const CounterRaise&) = delete;

 private:
  std::int16_t& counter_;
};

constexpr std::int64_t kTransportNoStart = -(std::int64_t{1} << 32);

std::uint32_t RunningNotPlaying() {
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->driver && DriverIsRunning(r->driver) && !DriverIsPlaying(r->driver))
      mask |= r->driver_bit;
  });
  return mask;
}

std::int64_t SamplePositionOf(std::int64_t position) {
  if (auto& h = DriverHooks().SamplePositionOf) return h(position);
  return 0;
}

SongAudioSettings* PlayingSongSettings() {
  return SongAudioSettingsOf(Engine().PlayingSong.load());
}

// The product of two values divided by a third, with a 64-bit
// intermediate.
std::int32_t ScaledRatio(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return -1;
  return static_cast<std::int32_t>(a * b / c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stop

void FlushEngineNotification() {
  DriverRecordState& s = DriverRecords();
  s.notification_word = 0;
  s.notification_id = 0xFFFF;
  s.notification_value = -1;
  s.notification_countdown = 500;
}

std::uint32_t StopDriverPlayback() {
  DriverRecordState& s = DriverRecords();
  NestingByte nesting(s.stop_playback_nesting);
  if (!nesting.outermost()) return 0;
  s.pending_event_handler_noop = true;
  const std::uint32_t playing = GetPlayingDrivers();
  if (playing != 0) {
    FlushEngineNotification();
    const std::int32_t offline = s.offline_flag >= 0 ? 1 : 0;
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      if ((playing & r->driver_bit) != 0 && r->driver) DriverStopPlayback(r->driver, offline);
    });
    s.playing_mask = 0;
    s.last_position_word = 0xFFFF;
  }
  return playing;
}

std::uint32_t StopAudioDrivers() {
  DriverRecordState& s = DriverRecords();
  std::uint32_t running = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->driver && DriverIsRunning(r->driver)) running |= r->driver_bit;
  });
  if (running == 0) return 0;
  CounterRaise raise(s.stop_start_counter);
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if ((running & r->driver_bit) == 0 || !r->driver) return;
    DriverErrorAlert(r->type, DriverStop(r->driver));
    s.monitoring_mode = 6;
  });
  ApplySyncAndRate();
  ResetChannelStates();
  ReturnChannelNodesToPool();
  s.last_position_word = 0xFFFF;
  if (auto& h = DriverHooks().StopPunchOnTheFly) {
    h();
  } else {
    s.punch_on_the_fly = false;
  }
  s.transport.song_position = 0;
  s.transport.pending = 0;
  return running;
}

std::uint32_t SuspendAudioDrivers() {
  const std::uint32_t playback = StopDriverPlayback();
  const std::uint32_t drivers = StopAudioDrivers();
  return (playback << 16) | (drivers & 0xFFFF);
}

void ResumeAudioDrivers(std::uint32_t mask) {
  if (mask == 0) return;
  if ((mask >> 16) != 0) {
    StartAudioDriversKeepPosition();
    StartDriverPlayback();
  } else {
    SetDriverPositions(0);
    StartAudioDrivers();
  }
}

// ---------------------------------------------------------------------------
// Start

std::uint32_t StartAudioDrivers() {
  DriverRecordState& s = DriverRecords();
  EngineState& e = Engine();
  // 1. The drivers that need to run and do not.
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver) return;
    bool needs = s.recording_driver_type >= 0 ? s.recording_driver_type == r->type
                                              : r->active_channel_mask != 0;
    if (s.force_start != 0 && r == s.active_head) needs = true;
    if (needs && !DriverIsRunning(r->driver)) mask |= r->driver_bit;
  });

  // 2. Transport hand-over.
  s.last_position_word = 0xFFFF;
  s.transport.song_position = 0;
  s.transport.driver_start_position =
      s.active_head && s.active_head->driver ? DriverGetPosition(s.active_head->driver) : 0;
  if (!s.keep_position) {
    std::int64_t position = s.transport.start_position;
    if (position < 0) {
      if (auto& h = DriverHooks().UpdateSongPosition) h();
      const SongAudioSettings* song = PlayingSongSettings();
      position = song ? song->position : 0;
    }
    s.transport.song_position = position;
    s.transport.sample_position = SamplePositionOf(position);
    s.transport.pending = 0;
    const SongAudioSettings* song = PlayingSongSettings();
    s.transport.tempo_value = song ? song->tempo_value : 1200000;
  }
  for (AudioDriverTypeInfo& r : s.records) r.position_words = {0, 0};

  // 3. The tempo calibration follows the rate while a song plays.
  if (e.PlayingSong.load() != nullptr) {
    const SongAudioSettings* song = PlayingSongSettings();
    const std::int32_t factor =
        mask == 0 && song && (song->options & 0x10) != 0
            ? 0xFFFFFF
            : ScaledRatio(s.calibration_base, 0xFFFFFF, std::max(s.engine_sample_rate, 1));
    if (factor != s.calibration_factor) {
      s.calibration_factor = factor;
      if (auto& h = DriverHooks().SetSequencerTempo) h();
    }
  }

  // 4. Start.
  if (mask != 0) {
    if (s.sync_slave_mask != 0) mask &= s.sync_slave_mask;
    CounterRaise raise(s.stop_start_counter);
    if (auto& h = DriverHooks().AudioBinDriversStarting) h();
    ApplySyncAndRate();
    if (s.channels_changed != 0) {
      const std::int32_t value = s.channels_changed < 0 ? 1 : s.channels_changed;
      s.channels_changed = 0;
      AudioCompileJob(-1, value, nullptr, 0);
    }
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      if ((mask & r->driver_bit) == 0 || !r->driver) return;
      if (s.punch_on_the_fly) r->monitor_hook(r, 0);
      if (r->start_position != static_cast<std::uint32_t>(s.transport.driver_start_position)) {
        r->start_position = static_cast<std::uint32_t>(s.transport.driver_start_position);
        DriverSetPosition(r->driver, s.transport.driver_start_position);
      }
      DriverErrorAlert(r->type, DriverStart(r->driver));
    });
    if (s.punch_on_the_fly)
      if (auto& h = DriverHooks().TellPunchRecording) h();
  }

  // 5.
  s.prime_guard = 0;
  s.starting = 0;
  return mask;
}

std::uint32_t StartAudioDriversKeepPosition() {
  DriverRecordState& s = DriverRecords();
  const bool saved = s.keep_position;
  s.keep_position = true;
  SetDriverPositions(0);
  const std::uint32_t mask = StartAudioDrivers();
  s.keep_position = saved;
  return mask;
}

void StartDriverPlayback() {
  DriverRecordState& s = DriverRecords();
  NestingByte nesting(s.start_playback_nesting);
  if (!nesting.outermost() || s.stop_start_counter != 0) return;
  // 1.
  s.pending_event_handler_noop = true;
  // 2.
  std::uint32_t mask = RunningNotPlaying();
  if (mask != 0) {
    if (s.sync_slave_mask != 0) mask &= s.sync_slave_mask;
    // A slave limit that leaves nothing primes nothing: no driver starts.
    if (mask != 0 && s.offline_flag < 0) PrimeDrivers(mask);
  }
  // 3.
  if (s.transport.song_position == 0) {
    if (const SongAudioSettings* song = PlayingSongSettings())
      s.transport.song_position = song->position;
  }
  s.transport.sample_position = SamplePositionOf(s.transport.song_position);
  s.pending_recorded_events = 0;
  // 4.
  const std::int32_t offline = s.offline_flag >= 0 ? 1 : 0;
  for (std::int8_t t : kPlaybackStartOrder) {
    if (t < 0) break;
    AudioDriverTypeInfo& r = s.records[static_cast<std::size_t>(t)];
    if ((mask & r.driver_bit) == 0 || !r.driver) continue;
    const std::int32_t result = DriverStartPlayback(r.driver, offline);
    if (s.offline_flag < 0) DriverErrorAlert(r.type, result);
  }
  // 5.
  s.record_state_changed = 1;
  s.transport.start_position = kTransportNoStart;
  GetPlayingDrivers();
  s.last_position_word = 0xFFFF;
  s.pending_playback = 0;
}

std::int32_t PrimeDrivers(std::uint32_t mask) {
  DriverRecordState& s = DriverRecords();
  if (s.prime_guard != 0) return 1;
  s.prime_guard = 1;
  // 1.
  if (s.first_use_count == 0) EngineFirstUseInit();
  std::int32_t quiet = 0;
  if (SongAudioSettings* song = SongAudioSettingsOf(Engine().CurrentSong)) {
    quiet = (song->state & 0x40) != 0 ? 1 : 0;
    song->state = static_cast<std::uint8_t>(song->state & ~0x40);
  }
  if (auto& h = DriverHooks().RefreshPluginState) h();
  UpdateOutputLatency();
  // 2.
  if (mask == 0) mask = RunningNotPlaying();
  GetPlayingDrivers();
  // 3.
  std::int32_t result = 1;
  DriverNeighbourHooks& hooks = DriverHooks();
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if ((mask & r->driver_bit) == 0 || !r->driver) return;
    const bool preload = s.preload_count != 0 && DriverQuery(r->driver, 36) != 0;
    if (preload) s.preload_byte = 1;
    s.pending_locate = -1;
    s.priming_type = r->type;
    DriverPrime(r->driver, quiet);
    if (preload) {
      std::int32_t count = s.preload_count;
      std::string title;
      if (count < 0) {
        title = "Freezing...";
        count = -count;
      }
      if (hooks.OpenProgress) hooks.OpenProgress(title);
      result = 0;
      s.preload_cancelled = r->driver->RenderOffline(&PreloadProgress, nullptr, count) != 0;
      if (s.pending_locate >= 0 && hooks.LocateSequencer)
        hooks.LocateSequencer(s.pending_locate, s.pending_locate, s.pending_locate);
      if (hooks.CloseProgress) hooks.CloseProgress();
      s.preload_byte = 0;
      s.preload_count = 0;
    }
  });
  s.priming_type = -1;
  return result;
}

// ---------------------------------------------------------------------------
// Positions

std::int32_t SetDriverPositions(std::int32_t sample_position) {
  DriverRecordState& s = DriverRecords();
  s.transport.driver_start_position = sample_position;
  std::int32_t result = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    r->start_position = static_cast<std::uint32_t>(sample_position);
    if (!r->driver) return;
    result = DriverSetPosition(r->driver, sample_position);
    DriverErrorAlert(r->type, result);
  });
  return result;
}

// The position of the first active record's driver (the member names
// which of its drivers) of the type (any type when negative); 0 without one.
static std::int32_t PositionOfFirst(std::int32_t type, CAudioDriver* AudioDriverTypeInfo::*which) {
  std::int32_t position = 0;
  bool found = false;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (found || !(r->*which)) return;
    if (type >= 0 && r->type != static_cast<std::int16_t>(type)) return;
    position = DriverGetPosition(r->*which);
    found = true;
  });
  return position;
}

std::int32_t GetDriverPosition(std::int32_t type) {
  return PositionOfFirst(type, &AudioDriverTypeInfo::driver);
}

std::int32_t GetSecondDriverPosition(std::int32_t type) {
  return PositionOfFirst(type, &AudioDriverTypeInfo::second_driver);
}

// ---------------------------------------------------------------------------
// Sample rate

std::int32_t GetCommonSampleRate() {
  std::int32_t common = 0;
  std::int32_t mismatches = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver) return;
    const std::int32_t rate = DriverCurrentRate(r->driver);
    if (rate == 0) return;
    if (common == 0) {
      common = rate;
    } else if (rate != common) {
      ++mismatches;
    }
  });
  DriverRecords().rate_mismatch_count = mismatches;
  return common != 0 ? common : 44100;
}

std::int32_t GetLowestCommonSampleRate() {
  std::int32_t lowest = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver) return;
    const std::int32_t n = DriverQuery(r->driver, 14);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t rate = DriverListedRate(r->driver, i);
      if (rate < 44100) continue;
      if (lowest == 0 || rate < lowest) lowest = rate;
    }
  });
  return lowest != 0 ? lowest : 44100;
}

std::int32_t GetDriverSampleRateAt(std::int32_t index) {
  std::int32_t rate = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver || index < 0) return;
    if (DriverQuery(r->driver, 14) > index) rate = DriverListedRate(r->driver, index);
  });
  return rate;
}

namespace {

bool DriverListsRate(CAudioDriver* d, std::int32_t rate) {
  const std::int32_t n = DriverQuery(d, 14);
  for (std::int32_t i = 0; i < n; ++i)
    if (DriverListedRate(d, i) == rate) return true;
  return false;
}

}  // namespace

std::uint32_t SetSampleRate(std::int32_t rate) {
  DriverRecordState& s = DriverRecords();
  if (GetCommonSampleRate() == rate && s.rate_mismatch_count == 0) return 1;
  NestingByte nesting(s.set_rate_nesting);
  ScopedDriverSuspension suspension;
  std::uint32_t all = 0;
  std::uint32_t taken = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver) return;
    all |= r->driver_bit;
    if (r->rate_block)
      r->rate_block->words[0] = r->rate_block->words[2] = static_cast<std::uint32_t>(rate);
    r->sample_rate = static_cast<std::uint32_t>(rate);
    if (!DriverListsRate(r->driver, rate) && (r->features & driver_feature::kAnySampleRate) == 0) {
      if (s.rate_alert_armed) {
        s.rate_alert_armed = false;
        DoAlert(1, kSampleRateNotAllowedAlert, GetAudioDriverName(r->type),
                static_cast<long>(rate));
      }
      return;
    }
    if (DriverSetSampleRate(r->driver, rate) == 0) taken |= r->driver_bit;
  });
  if (all != 0 && taken == all) {
    s.engine_sample_rate = rate;
    return all;
  }
  return 0;
}

std::int32_t GetSupportedSyncMode(AudioDriverTypeInfo* rec) {
  if (!rec) return 3;
  const SongAudioSettings& song = CurrentSongAudioSettings();
  const std::uint8_t m = song.sync_modes[static_cast<std::size_t>(rec->type)];
  const bool feature20 = (rec->features & driver_feature::kExternalSync) != 0;
  const bool feature30 =
      (rec->features & (driver_feature::kExternalSync | driver_feature::kAnySampleRate)) != 0;
  switch (m) {
    case 0:
      if ((song.sync_settings & 0x4) != 0 && rec->type == 0) return 4;
      return feature20 ? 1 : feature30 ? 2 : 3;
    case 1:
      return feature20 ? 1 : feature30 ? 2 : 3;
    case 2:
      return feature30 ? 2 : 3;
    case 3:
    case 4:
      return m;
    case 5:
      return rec->type == kCoreAudioDriverType ? 4 : 5;
    default:
      return 3;
  }
}

std::int32_t SetDriverRateDeviation(AudioDriverTypeInfo* rec, std::int32_t rate) {
  if (!rec || !rec->driver || (rec->features & driver_feature::kExternalSync) == 0) return 0;
  if (rate < 1 || static_cast<std::uint32_t>(rate) == rec->deviation_rate) return 0;
  rec->deviation_rate = static_cast<std::uint32_t>(rate);
  return DriverSetRateDeviation(rec->driver, rate - DriverRecords().engine_sample_rate);
}

void ApplySyncAndRate() {
  DriverRecordState& s = DriverRecords();
  if (s.set_rate_nesting != -1) return;
  const std::int32_t engine_rate = s.engine_sample_rate;
  SetSampleRate(engine_rate);
  const bool song_open = Engine().CurrentSong != nullptr;
  const SongAudioSettings& song = CurrentSongAudioSettings();
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!r->driver) return;
    if (!song_open || (song.sync_option & 0x18) == 0) {
      SetDriverRateDeviation(r, engine_rate);
      return;
    }
    const std::int32_t mode = GetSupportedSyncMode(r);
    const std::int64_t requested = r->requested_rate;
    const std::int64_t tenth = engine_rate / 10;
    if (requested < engine_rate - tenth || requested > engine_rate + tenth)
      r->requested_rate = static_cast<std::uint32_t>(engine_rate);
    const auto wanted = static_cast<std::int32_t>(r->requested_rate);
    if (mode == 1) {
      SetDriverRateDeviation(r, wanted);
    } else if (mode == 2 && wanted != engine_rate) {
      if ((r->features & driver_feature::kAnySampleRate) != 0) {
        if (wanted > 0) DriverErrorAlert(r->type, DriverSetSampleRate(r->driver, wanted));
      } else if ((r->features & driver_feature::kExternalSync) != 0) {
        SetDriverRateDeviation(r, wanted);
      }
      r->sample_rate = static_cast<std::uint32_t>(wanted);
      if (r->rate_block) r->rate_block->words[2] = static_cast<std::uint32_t>(wanted);
    }
  });
}

std::int32_t SetVarispeed(std::int64_t ratio) {
  DriverRecordState& s = DriverRecords();
  const std::int64_t engine_rate = s.engine_sample_rate;
  std::uint32_t mask = 0;
  bool failed = false;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (failed || !r->driver) return;
    if ((r->features & driver_feature::kExternalSync) == 0 &&
        (s.sync_slave_mask & r->driver_bit) == 0)
      return;
    const std::int64_t deviation = engine_rate * ratio / (std::int64_t{1} << 30) - engine_rate;
    const std::int32_t result =
        DriverSetRateDeviation(r->driver, static_cast<std::int32_t>(deviation));
    if (result != 0) {
      DriverErrorAlert(r->type, result);
      failed = true;
      return;
    }
    mask |= r->driver_bit;
  });
  return failed ? -1 : static_cast<std::int32_t>(mask);
}

std::int64_t GetVarispeed() {
  return 0x40000000;
}

std::int32_t SetExternalSync(std::int32_t type, std::int32_t side, std::int32_t audio_channel,
                             std::int32_t on) {
  if (side < 0) return -1;
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec || !rec->driver || DriverQuery(rec->driver, 16) == 0) return -1;
  EngineChannelLarge* channel = GetAudioChannelOfType(type, audio_channel);
  if (!channel || !channel->track_object) return -1;
  DriverRecordState& s = DriverRecords();
  if (rec->deviation_rate != 0 &&
      rec->deviation_rate != static_cast<std::uint32_t>(s.engine_sample_rate))
    SetDriverRateDeviation(rec, s.engine_sample_rate);
  const std::int32_t result = DriverExternalSync(rec->driver, on);
  s.sync_slave_mask &= ~rec->driver_bit;
  if (result == 0 && on != 0) s.sync_slave_mask |= rec->driver_bit;
  DriverErrorAlert(rec->type, result);
  return result == 0 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Monitoring

std::int32_t SetMonitorMode(AudioDriverTypeInfo* rec, std::int32_t punch_active) {
  const SongAudioSettings& song = ActiveSongAudioSettings();
  if (rec && rec->type == kCoreAudioDriverType && (song.audio_options & 0x10) == 0) return 0;
  DriverRecordState& s = DriverRecords();
  if (punch_active != 0) {
    s.monitoring_mode = 3;
  } else {
    s.monitoring_mode = (song.monitoring_options & 0x01) != 0 ? 5 : 7;
  }
  return 1;
}

void UpdateDriverMonitoring(std::int32_t type) {
  DriverRecordState& s = DriverRecords();
  std::uint32_t mask = GetRecordingDrivers();
  if (AudioDriverTypeInfo* live = GetDriverEngineRec(s.live_instrument_type);
      live && s.live_instrument_type >= 0)
    mask |= live->driver_bit;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->second_driver && DriverQuery(r->second_driver, 34) != 0) mask |= r->driver_bit;
  });
  if (type >= 0 && static_cast<std::uint16_t>(type) <= 12) mask &= ~(1u << type);
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->driver) DriverMonitoringSwitch(r->driver, (mask & r->driver_bit) != 0);
  });
}

// ---------------------------------------------------------------------------
// Odds

void RestartDriversIfNeeded() {
  DriverRecordState& s = DriverRecords();
  if (s.restart_request != 0 && s.restart_request_word != 0)
    ResumeAudioDrivers(SuspendAudioDrivers());
}

std::int32_t GetMaxDriverQuery37() {
  std::int32_t best = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->driver) best = std::max(best, DriverQuery(r->driver, 37));
  });
  return best;
}

void LocateForPrime() {
  DriverRecordState& s = DriverRecords();
  EngineState& e = Engine();
  const std::int64_t position = s.transport.song_position;
  if (s.output_latency <= 0 || position <= 0 || s.priming_type < 0) return;
  if (s.recording_driver_type >= 0 || s.record_job_running) return;
  CSong* playing = e.PlayingSong.load();
  if (playing == nullptr || playing != e.CurrentSong) return;
  const SongAudioSettings* song = SongAudioSettingsOf(playing);
  if (song && song->busy) return;
  DriverNeighbourHooks& hooks = DriverHooks();
  const std::int64_t target = hooks.PositionAfterSamples
                                  ? hooks.PositionAfterSamples(position, s.output_latency)
                                  : position;
  std::int64_t third = position;
  if (s.preload_byte != 0) {
    s.pending_locate = position;
    s.pending_locate_end = position;
    third = -1;
  }
  if (hooks.LocateSequencer) hooks.LocateSequencer(position, target, third);
  s.last_located = target;
}

}  // namespace pdx
