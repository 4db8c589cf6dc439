#include "realtime/driver_objects.h"

#include <array>
#include <new>
#include <utility>

#include "base/engine_state.h"
#include "base/project_services.h"
#include "environment/driver_neighbours.h"
#include "realtime/audio_driver.h"
#include "realtime/audio_engine_startup.h"
#include "realtime/channel_control.h"
#include "realtime/driver_control.h"
#include "realtime/driver_operations.h"

namespace pdx {

void InstallAudioDriverObject(std::int32_t type, CAudioDriver* driver) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec) return;
  rec->parked_driver = nullptr;
  rec->driver = rec->second_driver = driver;
  rec->speaker_hook = &DefaultSpeakerQueryHook;
  DriverRecordState& s = DriverRecords();
  s.release_driver_objects = &ReleaseDriverObjects;
  s.active_head = nullptr;
  const std::int32_t first = RebuildActiveDriverList();
  if (first >= 0) s.current_driver_type = static_cast<std::int16_t>(first);
}

void SwapAudioDriverObjects(std::int32_t also_second) {
  for (AudioDriverTypeInfo& r : DriverRecords().records) {
    std::swap(r.driver, r.parked_driver);
    if (also_second != 0) r.second_driver = r.driver;
  }
  RebuildActiveDriverList();
}

void ResetDriverEngineRec(std::int32_t type) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec) return;
  DriverRecordState& s = DriverRecords();
  ++s.nesting;
  if (rec->driver && Engine().CurrentSong) {
    ApplyCoreAudioConfig();
    ForEachChannelOfKind(rec, kChannelAudio, [](EngineChannel* c) { DisableRecordChannel(c); });
    UpdateDriverMonitoring(type);
    AudioCompileJob(type, 4, nullptr, 0);
  }
  if (rec->driver) CloseAudioDriver(type);
  // (The catalogue and the plug-in word table belong to the catalogue
  // builder; the reset only forgets them.)
  ClearDriverEngineRec(rec, static_cast<std::uint16_t>(type), true);
  --s.nesting;
}

void CreateEngineChannelArrays(std::int32_t type, std::int32_t create) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec) return;
  // The order of creation: Audio, Input, Aux, Inst, Master, Output, Bus.
  static constexpr std::array<std::int32_t, kChannelArrayCount> kOrder = {
      kChannelAudio,  kChannelInput,  kChannelAux, kChannelInst,
      kChannelMaster, kChannelOutput, kChannelBus};
  for (std::int32_t kind : kOrder) {
    const int slot = ChannelArraySlotOfKind(kind);
    const std::int32_t count = create != 0 ? rec->CountOf(kind) : 0;
    AllocEngineChannelArray(
        rec->channel_arrays[static_cast<std::size_t>(slot)], count,
        IsLargeChannelKind(kind) ? sizeof(EngineChannelLarge) : sizeof(EngineChannel), rec, kind);
  }
  DisposeRateBlock(rec);
  if (create == 0) return;
  rec->rate_block = new (std::nothrow) EngineRateBlock{};
  const std::int32_t rate = GetCommonSampleRate();
  rec->sample_rate = static_cast<std::uint32_t>(rate);
  if (rec->rate_block) {
    rec->rate_block->words[0] = rec->rate_block->words[2] = static_cast<std::uint32_t>(rate);
    DriverRecords().rate_blocks.push_back(rec->rate_block);
  }
}

std::uint32_t GetDriversWithCapability(std::int32_t type) {
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (type >= 0 && r->type != static_cast<std::int16_t>(type)) return;
    if (r->driver && DriverQuery(r->driver, 16) != 0) mask |= r->driver_bit;
  });
  return mask;
}

std::uint32_t GetPlayingDrivers() {
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->driver && DriverIsPlaying(r->driver)) mask |= r->driver_bit;
  });
  DriverRecords().playing_mask = mask;
  return mask;
}

std::int32_t GetDriversAcceptingVolume(std::int16_t volume) {
  if (!DriverRecords().active_head) return -1;
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->driver && DriverVolumeCheck(r->driver, volume)) mask |= r->driver_bit;
  });
  return static_cast<std::int32_t>(mask);
}

bool DriverAcceptsVolume(std::int32_t type, std::int16_t volume) {
  const std::uint16_t index = static_cast<std::uint16_t>(type);
  if (index > 12) return false;
  const std::int32_t mask = GetDriversAcceptingVolume(volume);
  return (static_cast<std::uint32_t>(mask) & (1u << index)) != 0;
}

void ReleaseDriverObjects(DriverRecordState& state) {
  for (AudioDriverTypeInfo& r : state.records) {
    CAudioDriver* d = r.driver;
    CAudioDriver* parked = r.parked_driver;
    r.driver = r.second_driver = r.parked_driver = nullptr;
    // The track objects and streaming states the channels hold go first,
    // through the driver that made them.
    ForEachChannelOfKind(&r, kChannelAudio, [&](EngineChannel* c) {
      EngineChannelLarge* l = c->Large();
      if (l->track_object && d) d->RemoveChannel(l->track_object);
      l->track_object = l->buffer_owner = nullptr;
    });
    FreeStreamingStates(&r);
    if (d) {
      d->Close();
      delete d;
    }
    if (parked && parked != d) {
      parked->Close();
      delete parked;
    }
  }
}

}  // namespace pdx
