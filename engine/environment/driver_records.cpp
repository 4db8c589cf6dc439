#include "environment/driver_records.h"

#include <algorithm>
#include <new>

#include "base/engine_state.h"
#include "environment/driver_neighbours.h"
#include "song/song.h"

namespace pdx {

namespace {

bool TypeInRange(std::int32_t type) {
  return static_cast<std::uint16_t>(type) <= 12;
}

std::size_t TypeIndex(std::int32_t type) {
  return static_cast<std::uint16_t>(type);
}

// The channel kinds and the element type of each array slot.
constexpr std::array<std::int32_t, kChannelArrayCount> kSlotKinds = {
    kChannelAudio,  kChannelInput, kChannelAux,   kChannelInst,
    kChannelOutput, kChannelBus,   kChannelMaster};

void FreeChannelArray(EngineChannel* first, bool large) {
  if (!first) return;
  if (large) {
    delete[] static_cast<EngineChannelLarge*>(first);
  } else {
    delete[] first;
  }
}

}  // namespace

void DisposeRateBlock(AudioDriverTypeInfo* rec) {
  if (!rec->rate_block) return;
  auto& blocks = DriverRecords().rate_blocks;
  blocks.erase(std::remove(blocks.begin(), blocks.end(), rec->rate_block), blocks.end());
  delete rec->rate_block;
  rec->rate_block = nullptr;
}

// ---------------------------------------------------------------------------
// Defaults

std::int32_t DefaultSpeakerQueryHook(AudioDriverTypeInfo*, SAUCONFNODE*, std::int32_t) {
  return 0;
}
std::int32_t DefaultMonitorModeHook(AudioDriverTypeInfo*, std::int32_t) {
  return 0;
}
std::int32_t DefaultSendAssignHook(ChannelSend*, SAUCONFNODE*, const SAUCONFSEND*) {
  return 0;
}
std::int32_t DefaultPlainDriverHook(AudioDriverTypeInfo*) {
  return 0;
}
std::int32_t NoOpValueHandler(EngineChannel*, std::int32_t, std::int32_t, std::uint32_t) {
  return 0;
}
std::int32_t NoOpAssignmentHandler(EngineChannel*, SAUCONFNODE*) {
  return 0;
}
std::int32_t NoOpSendLevelHandler(ChannelSend*, std::int32_t, std::int32_t, std::uint32_t,
                                  std::int32_t) {
  return 0;
}

std::int32_t QueryPluginInstance(const EnginePluginInstance* instance, std::int32_t selector) {
  if (!instance || !instance->query) return 0;
  return instance->query(selector);
}

int ChannelArraySlotOfKind(std::int32_t kind) noexcept {
  return kind >= kChannelAudio && kind <= kChannelMaster ? kind - kChannelAudio : -1;
}

bool IsLargeChannelKind(std::int32_t kind) noexcept {
  return kind == kChannelAudio || kind == kChannelInst;
}

EngineChannelLarge* EngineChannel::Large() noexcept {
  return IsLarge() ? static_cast<EngineChannelLarge*>(this) : nullptr;
}
const EngineChannelLarge* EngineChannel::Large() const noexcept {
  return IsLarge() ? static_cast<const EngineChannelLarge*>(this) : nullptr;
}

// ---------------------------------------------------------------------------
// State

void FreeStreamingStates(AudioDriverTypeInfo* rec) {
  for (std::int32_t kind : {kChannelAudio, kChannelInst})
    ForEachChannelOfKind(rec, kind, [](EngineChannel* c) {
      delete c->Large()->streaming_handle;
      c->Large()->streaming_handle = nullptr;
    });
}

DriverRecordState::DriverRecordState() {
  for (int t = 0; t < kAudioDriverTypeCount; ++t) {
    AudioDriverTypeInfo& r = records[static_cast<std::size_t>(t)];
    r.type = static_cast<std::int8_t>(t);
    r.driver_bit = 1u << t;
    r.channel_counts[0] = 4;
  }
}

DriverRecordState::~DriverRecordState() {
  // A driver still installed goes with its record: nothing of it may
  // outlive the engine state (its threads name the record's channels). The
  // real-time engine that installed it takes it down first.
  if (release_driver_objects) release_driver_objects(*this);
  for (AudioDriverTypeInfo& r : records) {
    FreeStreamingStates(&r);
    for (int s = 0; s < kChannelArrayCount; ++s) {
      FreeChannelArray(r.channel_arrays[static_cast<std::size_t>(s)],
                       IsLargeChannelKind(kSlotKinds[static_cast<std::size_t>(s)]));
      r.channel_arrays[static_cast<std::size_t>(s)] = nullptr;
    }
    delete r.rate_block;
    r.rate_block = nullptr;
  }
}

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kDriverRecordsPart = RegisterEngineStatePart(+[] { DriverRecords(); });
}  // namespace

DriverRecordState& DriverRecords() {
  EngineState& e = Engine();
  if (!e.AudioDrivers) {
    CheckEngineStatePartUse("audio driver records");
    e.AudioDrivers = std::make_shared<DriverRecordState>();
  }
  return *e.AudioDrivers;
}

SongAudioSettings* SongAudioSettingsOf(const CSong* song) {
  if (!song) return nullptr;
  auto& list = DriverRecords().song_settings;
  for (auto& [s, settings] : list)
    if (s == song) return settings.get();
  list.emplace_back(song, std::make_unique<SongAudioSettings>());
  return list.back().second.get();
}

void ForgetSongAudioSettings(const CSong* song) {
  auto& list = DriverRecords().song_settings;
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == song; }),
      list.end());
}

SongAudioSettings& ActiveSongAudioSettings() {
  if (SongAudioSettings* s = SongAudioSettingsOf(EventProcessingSong())) return *s;
  return DriverRecords().no_song_settings;
}

SongAudioSettings& CurrentSongAudioSettings() {
  if (SongAudioSettings* s = SongAudioSettingsOf(Engine().CurrentSong)) return *s;
  return DriverRecords().no_song_settings;
}

// ---------------------------------------------------------------------------
// Access

AudioDriverTypeInfo* GetDriverEngineRec(std::int32_t type) {
  if (!TypeInRange(type)) return nullptr;
  return &DriverRecords().records[TypeIndex(type)];
}

AudioDriverTypeInfo* GetActiveDriverEngineRec() {
  DriverRecordState& s = DriverRecords();
  return s.active_head ? s.active_head : &s.records[kCoreAudioDriverType];
}

CAudioDriver* GetAudioDriverObject(std::int32_t type) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  return rec ? rec->driver : nullptr;
}

EngineChannel* ChannelArrayElement(AudioDriverTypeInfo* rec, int slot, std::int32_t index) {
  if (!rec || slot < 0 || slot >= kChannelArrayCount || index < 0) return nullptr;
  EngineChannel* first = rec->channel_arrays[static_cast<std::size_t>(slot)];
  if (!first) return nullptr;
  if (IsLargeChannelKind(kSlotKinds[static_cast<std::size_t>(slot)]))
    return &static_cast<EngineChannelLarge*>(first)[index];
  return &first[index];
}

EngineChannel* GetDriverChannelOfRec(AudioDriverTypeInfo* rec, std::int32_t kind,
                                     std::int32_t index) {
  if (index < 0 || !rec) return nullptr;
  if (kind < kChannelAudio || kind > kChannelMaster + 7 || kind == kChannelMaster + 1)
    return nullptr;
  std::int32_t element = index;
  if (kind >= kChannelAudio + kStereoPairOffset) {
    kind -= kStereoPairOffset;
    element = 2 * index;
  }
  const int slot = ChannelArraySlotOfKind(kind);
  if (!rec->channel_arrays[static_cast<std::size_t>(slot)]) return nullptr;
  // (Computed in 32 bits: a pair index whose double does not fit 16 bits
  // is out of range, never a wrapped small element.)
  if (element >= rec->CountOf(kind)) return nullptr;
  return ChannelArrayElement(rec, slot, element);
}

EngineChannel* GetDriverChannel(std::int32_t type, std::int32_t kind, std::int32_t index) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  return rec ? GetDriverChannelOfRec(rec, kind, index) : nullptr;
}

EngineChannelLarge* GetAudioChannelOfType(std::int32_t type, std::int32_t index) {
  AudioDriverTypeInfo* rec = GetDriverEngineRec(type);
  if (!rec) return nullptr;
  const auto element = static_cast<std::uint16_t>(index);
  const std::int16_t count = rec->CountOf(kChannelAudio);
  if (count <= 0 || element >= static_cast<std::uint16_t>(count)) return nullptr;
  EngineChannel* c = ChannelArrayElement(rec, 0, element);
  return c ? c->Large() : nullptr;
}

std::int32_t ChannelGroupStart(std::int32_t type, std::int32_t index) {
  return static_cast<std::uint16_t>(type) == 0 ? (index & ~15) : 0;
}

// ---------------------------------------------------------------------------
// List and installation

std::int32_t RebuildActiveDriverList() {
  DriverRecordState& s = DriverRecords();
  s.active_head = nullptr;
  AudioDriverTypeInfo** link = &s.active_head;
  std::int16_t count = 0;
  std::int16_t first = -1;
  std::int16_t core = 0;
  for (std::int8_t t : kActiveListOrder) {
    if (t < 0) break;
    AudioDriverTypeInfo& r = s.records[static_cast<std::size_t>(t)];
    if (!r.driver) continue;
    r.next = nullptr;
    *link = &r;
    link = &r.next;
    ++count;
    if (first < 0) first = t;
    if (t == kCoreAudioDriverType) ++core;
  }
  s.active_count = count;
  s.first_active_type = first;
  s.active_core_audio_count = core;
  return first;
}

std::int16_t GetCurrentDriverType() {
  return DriverRecords().current_driver_type;
}

void ClearDriverEngineRec(AudioDriverTypeInfo* rec, std::int32_t type, bool keep_open_argument) {
  const std::uint32_t open_argument = rec->open_argument;
  // Arrays and the rate block are released by their owners before a
  // record is cleared; a record cleared while it still holds them would
  // lose them, so they are freed here as a last resort.
  for (int s = 0; s < kChannelArrayCount; ++s)
    FreeChannelArray(rec->channel_arrays[static_cast<std::size_t>(s)],
                     IsLargeChannelKind(kSlotKinds[static_cast<std::size_t>(s)]));
  DisposeRateBlock(rec);
  *rec = AudioDriverTypeInfo{};
  rec->type = static_cast<std::int8_t>(type);
  rec->driver_bit = 1u << type;
  rec->channel_counts[0] = 4;
  if (keep_open_argument) rec->open_argument = open_argument;
}

// ---------------------------------------------------------------------------
// Channel arrays

void AllocEngineChannelArray(EngineChannel*& slot, std::int32_t count, std::size_t element_size,
                             AudioDriverTypeInfo* rec, std::int32_t kind) {
  const bool large = IsLargeChannelKind(kind);
  EngineChannel* old = slot;
  slot = nullptr;
  FreeChannelArray(old, large);
  if (count < 1 || !rec || ChannelArraySlotOfKind(kind) < 0) return;
  if (element_size != (large ? sizeof(EngineChannelLarge) : sizeof(EngineChannel))) return;
  DriverRecordState& s = DriverRecords();
  if (s.channel_array_byte_limit != 0 &&
      static_cast<std::uint64_t>(count) * element_size > s.channel_array_byte_limit)
    return;
  EngineChannel* first = nullptr;
  if (large) {
    first = new (std::nothrow) EngineChannelLarge[static_cast<std::size_t>(count)]();
  } else {
    first = new (std::nothrow) EngineChannel[static_cast<std::size_t>(count)]();
  }
  if (!first) return;
  const std::int16_t input_count = rec->CountOf(kChannelInput);
  if (large) {
    // Creating a large channel (re)writes the shared end block.
    s.end_position = EndPositionBlock{};
  }
  EngineChannel* previous = nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    EngineChannel* c =
        large ? static_cast<EngineChannel*>(&static_cast<EngineChannelLarge*>(first)[i])
              : &first[i];
    c->owner = rec;
    c->index = static_cast<std::int16_t>(i);
    c->kind = static_cast<std::uint8_t>(kind);
    c->driver_type = rec->type;
    c->value_handler = &NoOpValueHandler;
    c->assign_handler = &NoOpAssignmentHandler;
    c->input = -3;
    if ((kind == kChannelAudio && i < input_count) || kind == kChannelInput)
      c->input = static_cast<std::int16_t>(i);
    c->output = -4;
    c->active = (kind == kChannelAux || kind == kChannelInst) ? -1 : 0;
    c->pair_link = -1;
    c->flags = rec->capability;
    c->last_volume = c->last_pan = c->third_value = -1;
    for (std::size_t n = 0; n < c->sends.size(); ++n) {
      c->sends[n] = ChannelSend{};
      c->sends[n].owner = c;
      c->sends[n].number = static_cast<std::int16_t>(n);
    }
    c->aux_stereo_mode = kind == kChannelAux ? -1 : 0;
    c->bus_stereo_mode = kind == kChannelBus ? -1 : 0;
    if (EngineChannelLarge* l = c->Large()) {
      l->stereo_mode = -1;
      l->end_position = &s.end_position;
      l->playback_start_tick = 38400;
      l->playback_start_fraction = 0;
      l->previous_use_state = -1;
      l->use_state = 0;
    }
    if (previous) previous->next = c;
    previous = c;
  }
  slot = first;
}

// ---------------------------------------------------------------------------
// Driver masks

std::uint32_t GetDriverMasksByFeature4(std::uint32_t* out) {
  std::uint32_t without = 0;
  std::uint32_t with = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->features & driver_feature::kMultiChannelFiles) {
      with |= r->driver_bit;
    } else {
      without |= r->driver_bit;
    }
  });
  if (out) *out = with;
  return without;
}

std::uint32_t GetRecordingDrivers() {
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    ForEachChannelOfKind(r, kChannelAudio, [&](EngineChannel* c) {
      if (c->Large()->record_enable > 0) mask |= r->driver_bit;
    });
  });
  return mask;
}

std::uint32_t GetActiveChannelDrivers() {
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->active_channel_mask != 0) mask |= r->driver_bit;
  });
  return mask;
}

// ---------------------------------------------------------------------------
// The event pool

std::int32_t AllocEventPool() {
  DriverRecordState& s = DriverRecords();
  if (s.event_pool) return 0;
  if (s.fail_event_pool) return -108;
  s.event_pool.reset(new (std::nothrow) EngineEventNode[kEventPoolNodes]());
  if (!s.event_pool) return -108;
  for (int i = 0; i + 1 < kEventPoolNodes; ++i) s.event_pool[i].next = &s.event_pool[i + 1];
  s.event_pool[kEventPoolNodes - 1].next = nullptr;
  s.event_free_list = &s.event_pool[0];
  return 0;
}

void ReturnChannelNodesToPool() {
  DriverRecordState& s = DriverRecords();
  auto give_back = [&](EngineChannel* c) {
    while (EngineEventNode* n = c->pending_nodes) {
      c->pending_nodes = n->next;
      n->next = s.event_free_list;
      s.event_free_list = n;
    }
  };
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    ForEachChannelOfKind(r, kChannelAudio, give_back);
    ForEachChannelOfKind(r, kChannelInst, give_back);
  });
  s.pending_counters[0] = s.pending_counters[1] = 0;
}

}  // namespace pdx
