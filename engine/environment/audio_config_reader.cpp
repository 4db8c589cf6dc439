#include "environment/audio_config_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_state.h"
#include "environment/audio_config_walk.h"
#include "environment/audio_objects.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"
#include "environment/env_objects.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

using namespace conf_kind;

// The largest number of kind-67 records the subtype alignment makes.
constexpr std::int32_t kMaxInstAlignment = 512;

std::int32_t NodeDriverType(const SAUCONFNODE* top) {
  return top->DriverType();
}

// Renumbers the audio objects of a driver type from one channel number to
// another; the number of objects changed.
std::int32_t RenumberObjects(std::int32_t driver_type, std::int32_t from, std::int32_t to) {
  ReplaceChannelContext context{from, to, driver_type, 0};
  ForEachEnvObject(&ReplaceChannelNumber, &context);
  return context.counter;
}

// The name of a driver for the configuration's alerts: "^P" for type 1.
std::string DriverNameForAlert(std::int32_t type) {
  return type == kCoreAudioDriverType ? std::string("^P") : GetAudioDriverName(type);
}

}  // namespace

// --- the integrity check ---

void CheckAudioConfiguration(SAUCONFNODE* top) {
  if (top == nullptr) return;
  const auto length = static_cast<std::int64_t>(top->TotalLength());
  std::int64_t by_size = length;
  std::int64_t by_extent = length;
  std::int32_t unknown = 0;
  WalkConfigRecords(top, [&](SAUCONFHEADER* r) {
    const std::int32_t kind = r->Kind();
    by_size -= r->Size();
    if (kind == kTop) by_extent -= r->Size();
    if (IsConfChannelKind(kind)) by_extent -= static_cast<SAUCONFNODE*>(r)->Extent();
    if ((kind >= 8 && kind <= 63) || (kind >= 80 && kind <= 191) || kind >= 193) ++unknown;
    return true;
  });
  if (by_size != 0 || by_extent != 0) DoAlert(1, kConfigDamagedAlert);
  if (unknown > 0) DoAlert(1, kConfigUnknownItemsAlert);
}

// --- reading one driver type ---

namespace {

// Resets a top node to an empty version-3 configuration of the type; the
// block is made exactly 146 bytes (top node and end record).
SAUCONFNODE* ResetConfiguration(SAUCONFNODE* node, std::int32_t type) {
  const std::uint8_t* limit = ConfigLimit(node);
  if (limit == nullptr) return nullptr;
  const std::int64_t room = limit - node->Bytes();
  const std::int64_t length = node->TotalLength();
  // The stored length decides what goes, but never more than the block
  // beyond the 146 bytes that remain.
  const std::int64_t excess = std::clamp<std::int64_t>(length - SAUCONFNODE::kBytes, 0,
                                                       std::max<std::int64_t>(room - 146, 0));
  if (excess > 0) {
    SongEditScope edit;
    if (ConfigInsertBytes(nullptr, nullptr, node->At(4), static_cast<std::int32_t>(-excess),
                          nullptr) != 0)
      return nullptr;
  }
  if (ConfigLimit(node) - node->Bytes() < kConfNewObjectSize) {
    // A block too small for a top node and an end record grows first.
    SongEditScope edit;
    const std::int32_t missing =
        kConfNewObjectSize - static_cast<std::int32_t>(ConfigLimit(node) - node->Bytes());
    if (SongMemInsertZeroed(const_cast<std::uint8_t*>(ConfigLimit(node)), missing) != 0)
      return nullptr;
  }
  InitConfigRecord(node, node->Bytes(), kTop, 0);
  node->SetS16(SAUCONFNODE::kDriverType, static_cast<std::int16_t>(type));
  node->SetS16(SAUCONFNODE::kVersion, kConfVersion);
  InitConfigRecord(nullptr, node->At(SAUCONFNODE::kBytes), kEnd, 0);
  return node;
}

// Converts stereo records into mono pairs for a driver that keeps stereo
// channels as mono pairs.
void ConvertStereoRecords(std::int32_t type) {
  std::int32_t tracks = 0;
  std::int32_t busses = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    SAUCONFNODE* node = GetDriverConfigObject(type);
    if (node == nullptr) break;
    const std::int16_t total_before = node->TotalCount();
    for (std::int32_t p = 0;
         (node = GetDriverConfigObject(type)) != nullptr && p < node->TotalCount(); ++p) {
      auto* r = static_cast<SAUCONFNODE*>(GetConfigRecordByIndex(node, p));
      if (r == nullptr) continue;
      const std::int32_t kind = r->Kind();
      if (kind != kAudioPair && kind != kAuxPair && kind != kBusPair) continue;
      const std::int32_t index = r->Index();
      SAUCONFNODE* m = GetConfigChannel(node, kind - kStereo, 2 * index);
      if (m != nullptr && r->InUse() != 0) {
        const std::int32_t from = GetConfigRecordPosition(node, r) + 1;
        const std::int32_t to = GetConfigRecordPosition(node, m) + 1;
        if (RenumberObjects(type, from, to) > 0) {
          static constexpr std::int32_t kOrder[6][2] = {{0, 0}, {1, 0}, {0, 1},
                                                        {1, 1}, {0, 2}, {1, 2}};
          for (const auto& step : kOrder)
            SplitStereoChannel(GetDriverConfigObject(type), kind, index, step[0], step[1]);
          if (kind == kAudioPair) {
            ++tracks;
          } else {
            ++busses;
          }
        }
      }
      node = GetDriverConfigObject(type);
      RemoveConfigRecord(node, node, GetConfigChannel(node, kind, index));
    }
    node = GetDriverConfigObject(type);
    if (node == nullptr || node->TotalCount() == total_before) break;
  }
  if (tracks + busses > 0) {
    DoAlert(1, kStereoConvertedAlert, DriverNameForAlert(type), static_cast<long>(tracks),
            static_cast<long>(busses));
  }
}

// Aligns the Inst records with the driver's first instrument channel of
// subtype 1.
void AlignInstrumentSubtypes(std::int32_t type, AudioDriverTypeInfo* e) {
  std::int32_t d = 0;
  bool found = false;
  ForEachChannelOfKind(e, kInst, [&](EngineChannel* c) {
    if (!found && (c->format >> 16) == 1) {
      d = c->index;
      found = true;
    }
    if (!found) ++d;
  });
  SAUCONFNODE* node = GetDriverConfigObject(type);
  if (node == nullptr) return;
  std::int32_t word = node->S16(SAUCONFNODE::kFirstInstIndex);
  if (word <= 0) {
    std::int32_t first = -1;
    for (std::int32_t i = 0; i < node->Count(kInst) && first < 0; ++i) {
      const SAUCONFNODE* r = GetConfigChannel(node, kInst, i);
      if (r != nullptr && r->InstrumentSubtype() == 1) first = i;
    }
    if (first < 0) return;
    node->SetS16(SAUCONFNODE::kFirstInstIndex, static_cast<std::int16_t>(first));
    if (first == 0) return;
    word = first;
  }
  const std::int32_t h = word >> 1;
  auto records_from = [type](std::int32_t kind, std::int32_t from) {
    std::vector<SAUCONFNODE*> list;
    SAUCONFNODE* n = GetDriverConfigObject(type);
    ForEachTableRecord(n, [&](SAUCONFHEADER* r, std::int32_t) {
      if (r->Kind() == kind && r->Index() >= from) list.push_back(static_cast<SAUCONFNODE*>(r));
    });
    return list;
  };
  for (std::int32_t steps = 0; word < d && steps < kMaxInstAlignment; ++steps) {
    std::vector<SAUCONFNODE*> moved = records_from(kInst, word);
    std::int32_t p = 0;
    std::int32_t lowest = 0x7FFF;
    node = GetDriverConfigObject(type);
    for (SAUCONFNODE* r : moved) {
      if (r->Index() < lowest) {
        lowest = r->Index();
        p = GetConfigRecordPosition(node, r) + 1;
      }
      r->SetIndex(static_cast<std::int16_t>(r->Index() + 1));
      if (r->InstrumentSubtype() != 1) r->SetU32(SAUCONFNODE::kSubtype, 0x10000);
    }
    NormalizeAudioConfiguration(node);
    std::uint8_t buffer[SAUCONFNODE::kBytes];
    node = GetDriverConfigObject(type);
    InitConfigRecord(node, buffer, kInst, word);
    if (PutConfigRecord(node, node, reinterpret_cast<SAUCONFHEADER*>(buffer)) != nullptr) {
      if (p > 0) ShiftObjectChannels(type, p, 1);
      ++word;
      GetDriverConfigObject(type)->SetS16(SAUCONFNODE::kFirstInstIndex,
                                          static_cast<std::int16_t>(word));
    } else {
      for (SAUCONFNODE* r : records_from(kInst, word + 1))
        r->SetIndex(static_cast<std::int16_t>(r->Index() - 1));
      NormalizeAudioConfiguration(GetDriverConfigObject(type));
      break;
    }
  }
  if ((word >> 1) > h) {
    const std::int32_t diff = (word >> 1) - h;
    std::vector<SAUCONFNODE*> pairs = records_from(kInstPair, h);
    if (pairs.empty()) return;
    node = GetDriverConfigObject(type);
    std::int32_t lowest = 0x7FFF;
    std::int32_t p = 0;
    for (SAUCONFNODE* r : pairs) {
      if (r->Index() < lowest) {
        lowest = r->Index();
        p = GetConfigRecordPosition(node, r) + 1;
      }
    }
    for (SAUCONFNODE* r : pairs) r->SetIndex(static_cast<std::int16_t>(r->Index() + diff));
    NormalizeAudioConfiguration(node);
    if (p > 0) ShiftObjectChannels(type, p, diff);
  }
}

// Makes a channel record for every channel the driver offers.
void CreateMissingChannels(std::int32_t type, AudioDriverTypeInfo* e) {
  for (std::int32_t k = 64; k <= 79; ++k) {
    const std::int32_t c = e->CountOf(k);
    if (c <= 0) continue;
    const std::int32_t wanted = k == kAux ? 2 : k == kAuxPair ? 1 : c;
    for (std::int32_t guard = 0; guard < 4096; ++guard) {
      SAUCONFNODE* node = GetDriverConfigObject(type);
      if (node == nullptr) return;
      const std::int32_t count = node->Count(k);
      if (count >= wanted) break;
      const std::int32_t index = std::max(count, 0);
      std::uint8_t buffer[SAUCONFNODE::kBytes];
      InitConfigRecord(node, buffer, k, index);
      PutConfigRecord(node, node, reinterpret_cast<SAUCONFHEADER*>(buffer));
      node = GetDriverConfigObject(type);
      if (node == nullptr || node->Count(k) <= count) break;
      if (node->Count(kBus) + node->Count(kBusPair) > 0) ShiftChannelReferences(node, k, index);
    }
  }
}

// Takes the driver's capability and channel words into every channel.
void ApplyDriverToChannels(std::int32_t type, AudioDriverTypeInfo* e) {
  SAUCONFNODE* node = GetDriverConfigObject(type);
  ForEachTableRecord(node, [&](SAUCONFHEADER* h, std::int32_t) {
    if (!IsConfChannelKind(h->Kind())) return;
    auto* c = static_cast<SAUCONFNODE*>(h);
    const std::int32_t kind = c->Kind();
    const std::int32_t index = c->Index();
    c->SetFlags(e->capability);
    EngineChannel* channel = GetDriverChannelOfRec(e, kind, index);
    if (channel != nullptr) {
      c->SetFlags(channel->flags);
      if (channel->format != 0) c->SetU32(SAUCONFNODE::kSubtype, channel->format);
    }
    if (kind == kOutputPair && node->Count(kOutputPair) < 2) {
      c->SetFlags(c->Flags() | conf_cap::kFewOutputs);
      c->SetU8(SAUCONFNODE::kSolo, c->U8(SAUCONFNODE::kSolo) & 0x02);
    }
    if (kind == kMaster)
      c->SetFlags(c->Flags() & ~(conf_cap::kHasSlots | 0x00020000u | conf_cap::kRecordCapable));
    if (kind == kAudio && (c->Flags() & conf_cap::kCopyPanGroup) == 0 && channel != nullptr)
      c->SetU8(SAUCONFNODE::kPan, (index & 1) != 0 ? 127 : 0);
    if (IsConfStereoKind(kind)) c->SetFlags(c->Flags() | 0x48000);
    UpdateWideFlag(node, c);
    if ((e->capability & conf_cap::kSlotsFromDriver) != 0 && (c->Flags() & conf_cap::kWide) != 0)
      c->SetFlags(c->Flags() | conf_cap::kCopyPanGroup);
    if ((kind == kInst || kind == kInstPair) && index < node->DriverCount(kind)) {
      char name[SAUCONFNODE::kNameBytes];
      MakeChannelRecordName(name, kind, index);
      std::memcpy(c->At(SAUCONFNODE::kName), name, sizeof name);
    }
  });
}

}  // namespace

SAUCONFNODE* ReadAudioConfiguration(std::int32_t driver_type, std::int32_t complete) {
  CSong* song = CurrentSong();
  const std::int32_t offset = ConfigTableOffsetOfDriver(driver_type);
  if (song == nullptr || offset < 0) return nullptr;
  const std::int32_t type = static_cast<std::uint16_t>(driver_type);
  SAUCONFNODE* node = GetDriverConfigObject(type);
  if (node == nullptr) {
    std::uint8_t* block = song->GetOrCreateEntry(kTableConfig, offset, kConfNewObjectSize);
    if (block == nullptr || block == song->Sentinel()) return nullptr;
    InitConfigRecord(reinterpret_cast<SAUCONFNODE*>(block), block, kTop, 0);
    node = GetDriverConfigObject(type);
    if (node == nullptr) return nullptr;
  }

  // The version.
  const std::int16_t version = node->Version();
  if (version != kConfVersion) {
    if (version > 255) {
      std::reverse(node->At(SAUCONFNODE::kTotalLength), node->At(SAUCONFNODE::kTotalLength) + 4);
    } else if (version >= 4) {
      DoAlert(1, kConfigNewerVersionAlert);
    } else if (version == 1 || version == 2) {
      node->SetU32(SAUCONFNODE::kTotalLength, node->TotalLength() - 14);
    }
    node = ResetConfiguration(node, type);
    if (node == nullptr) return nullptr;
  }
  if (complete == 0) return node;

  NormalizeAudioConfiguration(node);
  node = GetDriverConfigObject(type);
  if (node == nullptr) return nullptr;

  // Upgrades of older record forms.
  WalkConfigRecords(node, [node](SAUCONFHEADER* h) {
    const std::int32_t kind = h->Kind();
    auto* c = static_cast<SAUCONFNODE*>(h);
    if ((kind == kAudio || kind == kAudioPair) &&
        (c->U8(SAUCONFNODE::kOptions) & SAUCONFNODE::kOptLevelsExchanged) != 0) {
      c->SetU8(SAUCONFNODE::kOptions,
               c->U8(SAUCONFNODE::kOptions) & ~SAUCONFNODE::kOptLevelsExchanged);
      const std::uint8_t volume = c->U8(SAUCONFNODE::kVolume);
      c->SetU8(SAUCONFNODE::kVolume, c->U8(SAUCONFNODE::kLevel2));
      c->SetU8(SAUCONFNODE::kLevel2, volume);
    }
    if (((kind >= 64 && kind <= 69) || (kind >= 72 && kind <= 77)) &&
        c->S8(SAUCONFNODE::kChannelCount) < 1) {
      const bool two = IsConfStereoKind(kind) ||
                       ((c->Flags() & conf_cap::kSwitchableFormat) != 0 && c->StereoMode() == 1);
      c->SetU8(SAUCONFNODE::kChannelCount, two ? 2 : 1);
    }
    if (kind == kOutputPair && node->Count(kOutputPair) < 2) {
      c->SetFlags(c->Flags() | conf_cap::kFewOutputs);
      c->SetU8(SAUCONFNODE::kSolo, c->U8(SAUCONFNODE::kSolo) & 0x02);
    }
    if (kind == kRecPath) h->SetU8(SAUCONFRECPATH::kState, h->U8(SAUCONFRECPATH::kState) & ~0x08);
    return true;
  });

  AudioDriverTypeInfo* e = GetDriverEngineRec(type);
  if (e == nullptr) return node;
  if (e->driver == nullptr) {
    if (node->Flags() == 0) node->SetFlags(kConfNoDriverFlags);
    for (int k = 0; k < 16; ++k) node->SetU16(SAUCONFNODE::kDriverCounts + 2 * k, 0);
    for (int k = 0; k <= 6; ++k) {
      if (node->S8(SAUCONFNODE::kMaxSubRecords + k) <= 0)
        node->SetU8(SAUCONFNODE::kMaxSubRecords + k, node->U8(SAUCONFNODE::kPositionCounts + k));
    }
    return node;
  }

  node->SetFlags(e->capability);
  if ((e->capability & conf_cap::kMonoPairs) != 0) ConvertStereoRecords(type);
  node = GetDriverConfigObject(type);
  if (node == nullptr) return nullptr;
  for (int k = 0; k < 16; ++k)
    node->SetU16(SAUCONFNODE::kDriverCounts + 2 * k,
                 static_cast<std::uint16_t>(e->channel_counts[static_cast<std::size_t>(k)]));
  node->SetU8(SAUCONFNODE::kMaxSubRecords, static_cast<std::uint8_t>(e->send_count));
  node->SetU8(SAUCONFNODE::kMaxSubRecords + 1, static_cast<std::uint8_t>(e->plugin_slot_count));
  if (node->TotalCount() <= 0) node->SetS8(SAUCONFNODE::kComplete, 0);

  AlignInstrumentSubtypes(type, e);
  CreateMissingChannels(type, e);
  node = GetDriverConfigObject(type);
  if (node == nullptr) return nullptr;
  node->SetS8(SAUCONFNODE::kComplete, 1);
  NormalizeAudioConfiguration(node);

  if (AudioConfigGlobals().EngineSlotLayoutOption != 0) {
    node = GetDriverConfigObject(type);
    for (std::int32_t p = 0; node != nullptr && p < node->TotalCount(); ++p) {
      auto* r = static_cast<SAUCONFNODE*>(GetConfigRecordByIndex(node, p));
      if (r != nullptr && IsConfChannelKind(r->Kind()))
        RenumberPluginSlots(node, r, FindObjectOfRecord(r));
      node = GetDriverConfigObject(type);
    }
  }

  ApplyDriverToChannels(type, e);
  node = GetDriverConfigObject(type);
  if ((e->capability & conf_cap::kSlotsFromDriver) != 0) CheckPluginSlots(e, node, nullptr);
  return GetDriverConfigObject(type);
}

// --- all configurations ---

namespace {

struct UsedTypes {
  std::uint32_t mask = 0;
};

std::int32_t CollectUsedDriverTypes(CInstCommon* object, void* context) {
  const SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record == nullptr) return 0;
  const std::int32_t kind = record->Kind() | kStereo;
  if (kind == kInputPair || kind == kOutputPair) return 0;
  static_cast<UsedTypes*>(context)->mask |= 1u << AudioObjectDriverType(object);
  return 0;
}

struct MoveToDriverContext {
  std::int32_t to = 0;
};

std::int32_t MoveObjectToDriver(CInstCommon* object, void* context) {
  const std::int32_t to = static_cast<MoveToDriverContext*>(context)->to;
  if (AudioObjectDriverType(object) == to) return 0;
  const SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record == nullptr) return 0;
  SAUCONFNODE* target = GetDriverConfigObject(to);
  SAUCONFNODE* counterpart = GetConfigChannel(target, record->Kind(), record->Index());
  if (counterpart == nullptr) return 0;
  SetAudioObjectChannelNumber(object, GetConfigRecordPosition(target, counterpart) + 1);
  SetAudioObjectDriverType(object, to);
  object->SetS8(audio_object::kSavedDriverType, static_cast<std::int8_t>(to));
  return 1;
}

}  // namespace

std::int32_t ReadAllAudioConfigurations() {
  for (std::int32_t t = 0; t < kAudioDriverTypeCount; ++t) ReadAudioConfiguration(t, 1);
  CSong* song = CurrentSong();
  if (song != nullptr) {
    UsedTypes used;
    ForEachEnvObject(&CollectUsedDriverTypes, &used);
    if (std::popcount(used.mask) == 1) {
      const std::int32_t u = std::countr_zero(used.mask);
      const std::int32_t a = DriverRecords().first_active_type;
      if (a >= 0 && a < kAudioDriverTypeCount && a != u) {
        const std::int32_t m = CompareConfigurations(a, u, song);
        if (m != 0) {
          const std::string un = GetAudioDriverName(u);
          const std::string an = GetAudioDriverName(a);
          if (DoAlert(1, kForeignConfigurationAlert, un, an, an) == 2 &&
              CopyConfigBetweenDrivers(a, u, song, m) != 0) {
            MoveToDriverContext context{a};
            ForEachEnvObject(&MoveObjectToDriver, &context);
          }
        }
      }
    }
  }
  AudioCompileJob(-1, 2, nullptr, 0);
  std::int32_t result = 0;
  if (auto& h = AudioConfigGlobals().Services.UpdateDriverLatencies) result = h();
  if (CurrentSong() != nullptr) {
    std::int32_t word = 1;
    result = ForEachEnvObject(&MoveObjectToCurrentDriver, &word);
  }
  return result;
}

std::int32_t CompareConfigurations(std::int32_t type_a, std::int32_t type_b, const CSong* song) {
  SAUCONFNODE* a = GetDriverConfigObject(type_a);
  SAUCONFNODE* b = GetDriverConfigObjectInSong(song, type_b);
  if (a == nullptr || b == nullptr) return 0;
  const std::uint32_t fa = a->Flags();
  const std::uint32_t fb = b->Flags();
  auto agree = [fa, fb](std::uint32_t bit) { return (fa & bit) == (fb & bit); };
  if (!agree(conf_cap::kMonoPairs)) return 0;
  if (type_a == kCoreAudioDriverType &&
      (type_b == kCoreAudioDriverType || (type_b >= 5 && type_b <= 12)))
    return -1;
  // The parts are bits of one mask.
  std::int32_t mask = agree(conf_cap::kCap4000) ? 3 : 1;
  if (agree(conf_cap::kSendsFromDriver)) mask |= 4;
  if (agree(0x1)) mask |= 8;
  if (a->Count(kBus) + a->Count(kBusPair) > 0 && b->Count(kBus) + b->Count(kBusPair) > 0)
    mask |= agree(0x1) ? 24 : 16;
  if (a->Count(kAux) + a->Count(kAuxPair) > 0 && b->Count(kAux) + b->Count(kAuxPair) > 0)
    mask |= 32;
  return mask;
}

// --- stereo channels ---

void SplitStereoChannel(SAUCONFNODE* top, std::int32_t stereo_kind, std::int32_t stereo_index,
                        std::int32_t right_half, std::int32_t sub_kind) {
  if (top == nullptr) return;
  const std::int32_t type = NodeDriverType(top);
  const std::int32_t mono_kind = stereo_kind - kStereo;
  const std::int32_t mono_index = 2 * stereo_index + (right_half != 0 ? 1 : 0);
  const bool right = right_half != 0;
  auto stereo = [&] {
    return GetConfigChannel(GetDriverConfigObject(type), stereo_kind, stereo_index);
  };
  auto mono = [&] { return GetConfigChannel(GetDriverConfigObject(type), mono_kind, mono_index); };
  SAUCONFNODE* s = stereo();
  SAUCONFNODE* m = mono();
  if (s == nullptr || m == nullptr || GetDriverConfigObject(type) != top) return;

  m->SetU8(SAUCONFNODE::kSolo, s->U8(SAUCONFNODE::kSolo));
  m->SetU8(SAUCONFNODE::kMute, s->U8(SAUCONFNODE::kMute));
  m->SetS8(SAUCONFNODE::kStereoMode, right ? 3 : 2);
  const std::int32_t pan = s->U8(SAUCONFNODE::kPan);
  const std::int32_t volume = s->U8(SAUCONFNODE::kVolume);
  const std::int32_t level3 = s->U8(SAUCONFNODE::kLevel3);
  std::int32_t factor = 64;
  if (right && pan < 64) factor = pan;
  if (!right && pan > 64) factor = 127 - pan;
  m->SetU8(SAUCONFNODE::kVolume, static_cast<std::uint8_t>(volume * factor / 64));
  m->SetU8(SAUCONFNODE::kLevel3, static_cast<std::uint8_t>(level3 * factor / 64));
  m->SetU8(SAUCONFNODE::kPan, right ? 127 : 0);
  if ((mono_kind & 0x04) != 0) {
    m->SetS16(SAUCONFNODE::kInput, s->Input());
    m->SetS16(SAUCONFNODE::kOutput, s->Output());
  } else {
    m->SetU16(SAUCONFNODE::kSplitWord, s->U16(SAUCONFNODE::kSplitWord));
    m->SetS16(SAUCONFNODE::kOutput, s->Output());
    m->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(2 * s->Input() + (right ? 1 : 0)));
  }

  const std::int32_t count = s->Count(sub_kind);
  for (std::int32_t i = 0; i < count; ++i) {
    s = stereo();
    m = mono();
    if (s == nullptr || m == nullptr) return;
    SAUCONFHEADER* x = GetConfigSubRecord(s, sub_kind, i);
    const bool slot = x != nullptr && (x->Kind() == kPlugin || x->Kind() == kPlugin2);
    const bool ours =
        slot && static_cast<SAUCONFPLUGIN*>(x)->Manufacturer() == SAUCONFPLUGIN::kMakerVrfx;
    if (x != nullptr && (!slot || ours)) {
      const std::uint32_t size = x->Size();
      if (size > 2048 || size < SAUCONFHEADER::kBytes || !ConfigFits(x, size, ConfigLimit(x)) ||
          !ConfigFits(x, ConfigRecordMinBytes(x->Kind()), ConfigLimit(x)))
        continue;
      std::vector<std::uint8_t> copy(x->Bytes(), x->Bytes() + size);
      auto* c = reinterpret_cast<SAUCONFHEADER*>(copy.data());
      if (slot) {
        c->SetS8(SAUCONFPLUGIN::kInputFormat, 1);
        c->SetS8(SAUCONFPLUGIN::kOutputFormat, 1);
      } else if (c->Kind() == kSend && size >= SAUCONFSEND::kBytes) {
        auto* send = static_cast<SAUCONFSEND*>(c);
        send->SetDestination(static_cast<std::int16_t>(2 * send->Destination() + (right ? 1 : 0)));
      }
      ScopedConfigBuffer scope(copy);
      PutConfigRecord(GetDriverConfigObject(type), m, c);
    } else {
      SAUCONFHEADER* old = GetConfigSubRecord(m, sub_kind, i);
      if (old == nullptr) continue;
      RemoveConfigRecord(GetDriverConfigObject(type), m, old);
      if (GetConfigSubRecord(mono(), sub_kind, i) != nullptr) return;
    }
  }
}

// --- renumbering ---

namespace {

void ShiftReferencesIn(SAUCONFNODE* top, SAUCONFNODE* container, std::int32_t k, std::int32_t i) {
  ForEachTableRecord(container, [&](SAUCONFHEADER* h, std::int32_t) {
    const std::int32_t kind = h->Kind();
    if (kind > 77) return;
    if (kind == kSend) {
      auto* send = static_cast<SAUCONFSEND*>(h);
      if (send->Destination() >= i)
        send->SetDestination(static_cast<std::int16_t>(send->Destination() + 1));
      return;
    }
    if (!IsConfChannelKind(kind)) return;
    auto* c = static_cast<SAUCONFNODE*>(h);
    const bool as_stereo = (c->Flags() & conf_cap::kSwitchableFormat) != 0 && c->StereoMode() == 1;
    if ((kind == kAudio || kind == kAux) && !as_stereo) {
      if (c->Input() >= i && k == kInput)
        c->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(c->Input() + 1));
    } else if (kind == kAudioPair || kind == kAuxPair || kind == kAudio || kind == kAux) {
      if (c->Input() >= i && k == kInputPair)
        c->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(c->Input() + 1));
    }
    if (c->Output() >= i && k == kOutputPair)
      c->SetS16(SAUCONFNODE::kOutput, static_cast<std::int16_t>(c->Output() + 1));
    if ((k & 0x04) == 0) return;
    std::int32_t number = -1;
    if (IsConfStereoKind(kind)) {
      if (k == kOutputPair) number = i;
      if (k == kBusPair) number = top->Count(kOutputPair) + i;
    } else {
      const std::int32_t c68 = top->Count(kOutput);
      const std::int32_t c69 = top->Count(kBus);
      const std::int32_t c76 = top->Count(kOutputPair);
      if (k == kOutput) number = i;
      if (k == kBus) number = c68 + i;
      if (k == kOutputPair) number = c68 + c69 + i;
      if (k == kBusPair) number = c68 + c69 + c76 + i;
    }
    if (number >= 0) ShiftReferencesIn(top, c, k, number);
  });
}

// Sets the slot nibble of a sequence's track entries that name the object
// and the old slot, and of the folders launched from it.
void RenumberTrackSlots(CSong* song, std::int32_t seq_ref, std::int32_t object,
                        std::int32_t old_slot, std::int32_t new_slot, int depth,
                        std::vector<std::int32_t>& seen) {
  if (depth > 32 || std::find(seen.begin(), seen.end(), seq_ref) != seen.end()) return;
  seen.push_back(seq_ref);
  CSeq* seq = song->GetSeqOrNull(seq_ref);
  if (seq == nullptr) return;
  const std::int32_t tracks = seq->CountTracks(0);
  for (std::int32_t n = 0; n < tracks; ++n) {
    CTrackEntry* t = seq->GetTrackEntry(n);
    if (t == nullptr || t->GetEnvObject() != object) continue;
    if ((t->bytes[58] & 0x0F) == old_slot + 1)
      t->bytes[58] = static_cast<std::uint8_t>((t->bytes[58] & 0xF0) | ((new_slot + 1) & 0x0F));
  }
  std::vector<std::int32_t> folders;
  CEv* end = song->FindEndEvent(GetSeqEvents(seq));
  if (end == nullptr) return;
  for (CEv* ev = SkipExtParts(GetSeqEvents(seq)); ev < end; ev = ev->NextMain()) {
    if (!ev->IsMidiLaunch()) continue;
    const std::int32_t launched = ev->GetLaunchSeq();
    CSeq* child = song->GetSeqOrNull(launched);
    if (child != nullptr && child->IsFolder()) folders.push_back(launched);
    if (ev->DistanceToNextMain() <= 0) break;
  }
  for (std::int32_t f : folders)
    RenumberTrackSlots(song, f, object, old_slot, new_slot, depth + 1, seen);
}

}  // namespace

void ShiftChannelReferences(SAUCONFNODE* container, std::int32_t inserted_kind,
                            std::int32_t inserted_index) {
  if (container == nullptr) return;
  SAUCONFNODE* top =
      container->Kind() == kTop ? container : GetDriverConfigObject(container->DriverType());
  if (top == nullptr) top = container;
  ShiftReferencesIn(top, container, inserted_kind, inserted_index);
}

void RenumberPluginSlots(SAUCONFNODE* top, SAUCONFNODE* channel, std::int32_t object_reference) {
  if (top == nullptr || channel == nullptr || !IsConfChannelKind(channel->Kind())) return;
  const std::int32_t start = channel->Kind() == kInst ? 1 : 0;
  std::vector<std::pair<SAUCONFPLUGIN*, std::int32_t>> slots;
  for (std::int32_t n = start; n <= 15; ++n) {
    if (SAUCONFPLUGIN* s = GetConfigPluginSlot(channel, kPlugin, n)) slots.emplace_back(s, n);
  }
  bool changed = false;
  std::int32_t next = start;
  CSong* song = CurrentSong();
  for (auto& [slot, old] : slots) {
    const std::int32_t number = next++;
    if (number == old) continue;
    slot->SetIndex(static_cast<std::int16_t>(number));
    changed = true;
    if (object_reference > 0) {
      MoveSlotAutomation(0, object_reference, old, object_reference, number);
      if (song != nullptr) {
        std::vector<std::int32_t> seen;
        RenumberTrackSlots(song, song->RootFolderRef(), object_reference, old, number, 0, seen);
      }
    }
  }
  if (changed) NormalizeAudioConfiguration(top);
}

}  // namespace pdx
