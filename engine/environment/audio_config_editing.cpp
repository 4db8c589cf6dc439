#include "environment/audio_config_editing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/alerts.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/audio_config_reader.h"
#include "environment/audio_config_state.h"
#include "environment/audio_config_walk.h"
#include "environment/audio_objects.h"
#include "environment/driver_records.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/message_posting.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

using namespace conf_kind;

// A kind's channel count is kept below this, so the sixteen counts of a
// top node always fit its 16-bit total.
constexpr std::int32_t kMaxChannelsPerKind = 2047;
// The sub-record positions of a kind are an 8-bit count.
constexpr std::int32_t kMaxPositionsPerKind = 255;
// The song's audio record flag byte.
constexpr int kSongAudioRecordByte = 230;

std::int32_t DriverTypeOf(const SAUCONFNODE* top) {
  return top != nullptr ? top->DriverType() : -1;
}

// The configuration object a record belongs to, found again by driver type
// after the song's memory changed.
SAUCONFNODE* Reacquire(std::int32_t type) {
  return GetDriverConfigObject(type);
}

}  // namespace

// --- primitives ---

std::int32_t ConfigInsertBytes(SAUCONFNODE* top, std::uint8_t* size_word, std::uint8_t* at,
                               std::int32_t count, const std::uint8_t* source) {
  if (at == nullptr || count == 0) return 0;
  // Bytes inserted at a block's first byte would belong to the block in
  // front of it: a configuration changes only behind its top node's start.
  if (top != nullptr && at <= top->Bytes()) return -1;
  const std::uint8_t* limit = ConfigLimit(at);
  if (limit == nullptr && count < 0) return -1;
  if (count < 0) {
    // A removal stays inside the configuration's block.
    if (static_cast<std::int64_t>(-count) > limit - at) return -1;
  }
  const std::int32_t error = SongMemInsert(at, count);
  if (error != 0) return error;
  if (count > 0) {
    if (source != nullptr) {
      std::memcpy(at, source, static_cast<std::size_t>(count));
    } else {
      std::memset(at, 0, static_cast<std::size_t>(count));
    }
  }
  // Fields behind the insertion moved with it.
  auto follow = [at, count](std::uint8_t* p) -> std::uint8_t* {
    if (p == nullptr || p < at) return p;
    if (count < 0 && p < at - count) return nullptr;
    return p + count;
  };
  auto* top_bytes = top != nullptr ? follow(top->Bytes()) : nullptr;
  if (top_bytes != nullptr) {
    auto* t = reinterpret_cast<SAUCONFNODE*>(top_bytes);
    t->SetU32(SAUCONFNODE::kTotalLength, t->TotalLength() + static_cast<std::uint32_t>(count));
  }
  if (std::uint8_t* w = follow(size_word))
    base::StoreBE32(w, base::LoadBE32(w) + static_cast<std::uint32_t>(count));
  return 0;
}

std::int32_t ConfigInsertBytesNormalized(SAUCONFNODE* top, std::uint8_t* size_word,
                                         std::uint8_t* at, std::int32_t count,
                                         const std::uint8_t* source) {
  const std::int32_t type = DriverTypeOf(top);
  std::int32_t error;
  {
    SongEditScope edit;
    error = ConfigInsertBytes(top, size_word, at, count, source);
  }
  if (SAUCONFNODE* node = type >= 0 ? Reacquire(type) : nullptr) NormalizeAudioConfiguration(node);
  return error;
}

void RebuildConfigOffsets(SAUCONFNODE* root, SAUCONFNODE* container) {
  if (root == nullptr || container == nullptr || !container->IsContainer()) return;
  const std::uint8_t* limit = ConfigLimit(container);
  if (!ConfigFits(container, SAUCONFNODE::kBytes, limit)) return;
  // The top node lists channels; any other container its own sub-records.
  const bool is_top = container->Kind() == kTop;
  const std::int32_t total = std::max<std::int16_t>(container->TotalCount(), 0);
  for (std::int32_t p = 0; p < total; ++p) {
    std::uint8_t* at = container->At(SAUCONFNODE::kOffsetTable) + 4 * std::size_t(p);
    if (!ConfigFits(at, 4, limit)) break;
    base::StoreBE32(at, 0);
  }
  auto close_channel = [&](const std::uint8_t* end) {
    container->SetU32(SAUCONFNODE::kExtent, static_cast<std::uint32_t>(end - container->Bytes()));
    container->SetS16(SAUCONFNODE::kVersion, root->Version());
    container->SetS16(SAUCONFNODE::kDriverType, root->DriverType());
  };
  std::uint32_t left_size = container->Size();
  std::uint8_t* p = container->Bytes();
  while (left_size >= SAUCONFHEADER::kBytes && left_size <= static_cast<std::uint32_t>(limit - p)) {
    p += left_size;
    if (!ConfigFits(p, SAUCONFHEADER::kBytes, limit)) return;
    auto* r = reinterpret_cast<SAUCONFHEADER*>(p);
    const std::int16_t kind = r->Kind();
    if (kind < 0) {
      if (!is_top) close_channel(p);
      return;
    }
    if (!ConfigFits(p, ConfigRecordMinBytes(kind), limit)) return;
    if (r->IsContainer()) {
      if (!is_top) {
        close_channel(p);
        return;
      }
      auto* channel = static_cast<SAUCONFNODE*>(r);
      RebuildConfigOffsets(root, channel);
      // The value ranges of the channel's first plug-in slots.
      const std::int32_t slots =
          std::min<std::int32_t>(root->U8(SAUCONFNODE::kPositionCounts + 1), 4);
      SAUCONFPLUGIN* previous = nullptr;
      for (std::int32_t i = 0; i < slots; ++i) {
        SAUCONFPLUGIN* slot = GetConfigPluginSlot(channel, kPlugin, i);
        if (slot == nullptr) continue;
        slot->SetU8(SAUCONFPLUGIN::kRangeLow, static_cast<std::uint8_t>(64 + 16 * i));
        slot->SetU8(SAUCONFPLUGIN::kRangeHigh, 127);
        if (previous != nullptr)
          previous->SetU8(SAUCONFPLUGIN::kRangeHigh, static_cast<std::uint8_t>(64 + 16 * i - 1));
        previous = slot;
      }
    } else if (is_top) {
      left_size = r->Size();
      continue;
    }
    const std::int16_t index = r->Index();
    if (index >= 0) {
      const std::int32_t position = ConfigPositionOf(container, kind, index);
      if (position >= 0 && position < total) {
        std::uint8_t* at = container->At(SAUCONFNODE::kOffsetTable) + 4 * std::size_t(position);
        if (ConfigFits(at, 4, limit))
          base::StoreBE32(at, static_cast<std::uint32_t>(p - container->Bytes()));
      }
    }
    left_size = r->Size();
  }
}

void NormalizeAudioConfiguration(SAUCONFNODE* top) {
  if (top == nullptr) return;
  const std::int32_t type = DriverTypeOf(top);
  {
    SongEditScope edit;
    SAUCONFNODE* node = top;

    // 1. Sub-record positions per kind.
    std::array<std::int32_t, 16> highest;
    highest.fill(-1);
    std::int32_t highest_inst_slot = -1;
    std::int32_t highest_other_slot = -1;
    std::int32_t owner_kind = -1;
    WalkConfigRecords(node, [&](SAUCONFHEADER* r) {
      const std::int32_t kind = r->Kind();
      if (r->IsContainer()) {
        owner_kind = kind;
        return true;
      }
      if (kind >= 0 && kind <= 15) {
        highest[static_cast<std::size_t>(kind)] =
            std::max<std::int32_t>(highest[static_cast<std::size_t>(kind)], r->Index());
        if (kind == kPlugin) {
          std::int32_t& h = owner_kind == kInst ? highest_inst_slot : highest_other_slot;
          h = std::max<std::int32_t>(h, r->Index());
        }
      }
      return true;
    });
    AudioDriverTypeInfo* e = GetDriverEngineRec(type);
    const bool has_driver = e != nullptr && e->driver != nullptr;
    std::int32_t t_sum = 0;
    for (std::int32_t k = 0; k < 16; ++k) {
      const std::int32_t m = highest[static_cast<std::size_t>(k)];
      std::int32_t c = m + 1;
      const bool by_driver = (k == 0 && (node->Flags() & conf_cap::kSendsFromDriver) != 0) ||
                             (k == 1 && (node->Flags() & conf_cap::kSlotsFromDriver) != 0);
      if (by_driver) {
        const std::int32_t w = has_driver ? (k == 0 ? e->send_count : e->plugin_slot_count)
                                          : node->U8(SAUCONFNODE::kPositionCounts + k);
        if (k == 1 && highest_inst_slot + 1 > highest_other_slot + 1) {
          c = m + 1;
        } else {
          c = w >= m + 2 ? m + 2 : m + 1;
        }
        if (c <= 1 && w > 1) c = 2;
      }
      c = std::clamp(c, 0, kMaxPositionsPerKind);
      node->SetU8(SAUCONFNODE::kPositionCounts + k, static_cast<std::uint8_t>(c));
      t_sum += c;
    }
    const auto t = static_cast<std::int16_t>(t_sum);

    // 2. Every channel gets the same positions.
    auto* p = reinterpret_cast<std::uint8_t*>(node);
    for (int guard = 0; guard < 1 << 20; ++guard) {
      const std::uint8_t* limit = ConfigLimit(p);
      if (!ConfigFits(p, SAUCONFHEADER::kBytes, limit)) break;
      auto* r = reinterpret_cast<SAUCONFNODE*>(p);
      if (r->Kind() < 0 || r->Size() <= 13) break;
      if (!ConfigFits(p, ConfigRecordMinBytes(r->Kind()), limit)) break;
      if (IsConfChannelKind(r->Kind())) {
        // The table the record really holds.
        std::int32_t current = std::max<std::int16_t>(r->TotalCount(), 0);
        const std::int64_t room = (static_cast<std::int64_t>(r->Size()) - SAUCONFNODE::kBytes) / 4;
        if (current > room) current = static_cast<std::int32_t>(std::max<std::int64_t>(room, 0));
        if (current != r->TotalCount()) r->SetTotalCount(static_cast<std::int16_t>(current));
        if (current != t) {
          node = Reacquire(type) != nullptr ? Reacquire(type) : node;
          if (ConfigInsertBytes(node, r->At(SAUCONFHEADER::kSizeField),
                                r->At(SAUCONFNODE::kOffsetTable), (t - current) * 4, nullptr) == 0)
            r->SetTotalCount(t);
        }
        for (std::int32_t k = 0; k < 16; ++k)
          r->SetCount(k, node->U8(SAUCONFNODE::kPositionCounts + k));
      }
      const std::uint32_t size = r->Size();
      limit = ConfigLimit(p);
      if (size > static_cast<std::uint32_t>(limit - p)) break;
      p += size;
    }

    // 3. Channel positions.
    node = type >= 0 && Reacquire(type) != nullptr ? Reacquire(type) : top;
    std::array<std::int32_t, 16> channel_highest;
    channel_highest.fill(-1);
    WalkConfigRecords(node, [&](SAUCONFHEADER* r) {
      if (IsConfChannelKind(r->Kind()) && r->Index() < kMaxChannelsPerKind) {
        auto& h = channel_highest[static_cast<std::size_t>(r->Kind() & 15)];
        h = std::max<std::int32_t>(h, r->Index());
      }
      return true;
    });
    std::int32_t sum = 0;
    for (std::int32_t k = 0; k < 16; ++k) {
      node->SetCount(k,
                     static_cast<std::int16_t>(channel_highest[static_cast<std::size_t>(k)] + 1));
      sum += channel_highest[static_cast<std::size_t>(k)] + 1;
    }
    std::int32_t current = std::max<std::int16_t>(node->TotalCount(), 0);
    const std::int64_t room = (static_cast<std::int64_t>(node->Size()) - SAUCONFNODE::kBytes) / 4;
    if (current > room) current = static_cast<std::int32_t>(std::max<std::int64_t>(room, 0));
    node->SetTotalCount(static_cast<std::int16_t>(current));
    if (current != sum) {
      if (ConfigInsertBytes(node, node->At(SAUCONFHEADER::kSizeField),
                            node->At(SAUCONFNODE::kOffsetTable), (sum - current) * 4, nullptr) == 0)
        node->SetTotalCount(static_cast<std::int16_t>(sum));
    }
    RebuildConfigOffsets(node, node);
    // The stored length is what the song measures the block by: it is the
    // sum of the records up to the end record whenever the stream has one.
    std::uint32_t length = 0;
    const SAUCONFHEADER* end = WalkConfigRecords(node, [&length](SAUCONFHEADER* r) {
      length += r->Size();
      return true;
    });
    if (end != nullptr && end->Kind() < 0 &&
        ConfigFits(end, SAUCONFHEADER::kBytes, ConfigLimit(node)))
      node->SetU32(SAUCONFNODE::kTotalLength, length);
    top = node;
  }
  CheckAudioConfiguration(top);
}

SAUCONFHEADER* PutConfigRecord(SAUCONFNODE* top, SAUCONFNODE* container,
                               const SAUCONFHEADER* record) {
  if (top == nullptr || container == nullptr || record == nullptr) return nullptr;
  const std::int32_t type = DriverTypeOf(top);
  const std::int32_t kind = record->Kind();
  const std::int32_t index = record->Index();
  const std::uint32_t size = record->Size();
  if (size < SAUCONFHEADER::kBytes || size > 0x7FFFFFF) return nullptr;
  // The bytes go to a copy first: the record may lie in the memory that moves.
  const std::uint8_t* record_limit = ConfigLimit(record);
  if (record_limit != nullptr && !ConfigFits(record, size, record_limit)) return nullptr;
  std::vector<std::uint8_t> bytes(record->Bytes(), record->Bytes() + size);
  if (bytes.size() < ConfigRecordMinBytes(kind)) return nullptr;
  const bool into_top = container == top;
  // Where the container sits in the configuration, to find it again.
  const std::int32_t container_kind = container->Kind();
  const std::int32_t container_index = container->Index();
  auto container_again = [&]() -> SAUCONFNODE* {
    SAUCONFNODE* node = Reacquire(type);
    if (into_top || node == nullptr) return node;
    return GetConfigChannel(node, container_kind, container_index);
  };

  if (SAUCONFHEADER* existing = GetConfigSubRecord(container, kind, index)) {
    if (existing->Size() == size && !existing->IsContainer()) {
      if (!ConfigFits(existing, size, ConfigLimit(existing))) return nullptr;
      std::memcpy(existing->Bytes(), bytes.data(), size);
      return existing;
    }
    RemoveConfigRecord(top, container, existing);
    container = container_again();
    top = Reacquire(type);
    if (container == nullptr || top == nullptr) return nullptr;
  }
  if (!container->IsContainer()) return nullptr;
  if (IsConfContainerKind(kind) && container->Kind() != kTop) return nullptr;

  const std::int32_t count_before = container->Count(kind);
  {
    SongEditScope edit;
    const std::uint32_t offset =
        container->Kind() == kTop ? top->TotalLength() : container->Extent();
    const std::uint8_t* limit = ConfigLimit(container);
    if (limit == nullptr || offset > static_cast<std::uint32_t>(limit - container->Bytes()) ||
        offset < container->Size())
      return nullptr;
    if (ConfigInsertBytes(top, nullptr, container->At(static_cast<int>(offset)),
                          static_cast<std::int32_t>(size), bytes.data()) != 0)
      return nullptr;
  }
  NormalizeAudioConfiguration(Reacquire(type));
  container = container_again();
  top = Reacquire(type);
  SAUCONFHEADER* stored = GetConfigSubRecord(container, kind, index);
  if (stored == nullptr) return nullptr;
  if (into_top && top->S8(SAUCONFNODE::kComplete) != 0) {
    const std::int32_t d = container->Count(kind) - count_before;
    if (d > 0) ShiftObjectChannels(type, GetConfigRecordPosition(top, stored) + 2 - d, d);
  }
  return stored;
}

SAUCONFNODE* RemoveConfigRecord(SAUCONFNODE* top, SAUCONFNODE* container, SAUCONFHEADER* record) {
  if (top == nullptr || container == nullptr || record == nullptr) return container;
  if (GetConfigSubRecord(container, record->Kind(), record->Index()) != record) return container;
  if (record->Kind() == kTop) return container;
  const std::uint32_t length =
      record->IsContainer() ? static_cast<SAUCONFNODE*>(record)->Extent() : record->Size();
  if (length < 1 || length > 0x7FFFFFF) return container;
  const std::int32_t type = DriverTypeOf(top);
  const std::int32_t old_total = top->TotalCount();
  const std::int32_t p = GetConfigRecordPosition(container, record) + 1;
  const bool from_top = container == top;
  const std::int32_t container_kind = container->Kind();
  const std::int32_t container_index = container->Index();
  {
    SongEditScope edit;
    if (ConfigInsertBytes(top, nullptr, record->Bytes(), -static_cast<std::int32_t>(length),
                          nullptr) != 0)
      return container;
  }
  SAUCONFNODE* node = Reacquire(type);
  NormalizeAudioConfiguration(node);
  node = Reacquire(type);
  if (node == nullptr) return nullptr;
  if (from_top) {
    if (node->TotalCount() != old_total)
      ShiftObjectChannels(type, p, node->TotalCount() - old_total);
    return node;
  }
  return GetConfigChannel(node, container_kind, container_index);
}

void NotifyChannelChange(std::int32_t reference, SAUCONFNODE* config, const SAUCONFHEADER* record,
                         std::uint32_t flags) {
  if (CurrentSong() == nullptr) return;
  ChannelChangeContext context;
  context.flags = flags;
  if (reference != 0) {
    context.object = CurrentSongEnvObject(reference);
    if (context.object == nullptr) return;
    context.driver_type = AudioObjectDriverType(context.object);
    context.channel_number = AudioObjectChannelNumber(context.object);
  } else {
    if (config == nullptr || record == nullptr) return;
    context.driver_type = config->DriverType();
    context.channel_number = GetConfigRecordPosition(config, record) + 1;
  }
  ForEachEnvObject(&PropagateChangeFlags, &context);
}

// --- copying between driver types ---

void CopySubRecords(std::int32_t dest_type, std::int32_t source_type, const CSong* source_song,
                    std::int32_t kind, std::int32_t index, std::int32_t sub_kind) {
  SAUCONFNODE* a = Reacquire(dest_type);
  if (a == nullptr) return;
  std::int32_t maximum = a->S8(SAUCONFNODE::kMaxSubRecords + (sub_kind & 7));
  if (maximum <= 0 && sub_kind >= 4 && sub_kind <= 6) maximum = 1;
  for (std::int32_t i = 0; i < maximum; ++i) {
    a = Reacquire(dest_type);
    SAUCONFNODE* r = GetConfigChannel(a, kind, index);
    if (r == nullptr) return;
    if (SAUCONFHEADER* old = GetConfigSubRecord(r, sub_kind, i)) RemoveConfigRecord(a, r, old);
    a = Reacquire(dest_type);
    r = GetConfigChannel(a, kind, index);
    SAUCONFNODE* u = GetDriverConfigObjectInSong(source_song, source_type);
    SAUCONFNODE* s = GetConfigChannel(u, kind, index);
    SAUCONFHEADER* x = GetConfigSubRecord(s, sub_kind, i);
    if (r == nullptr || x == nullptr) continue;
    const std::uint32_t size = x->Size();
    if (size < ConfigRecordMinBytes(x->Kind()) ||
        !ConfigFits(x, size, ConfigLimitInSong(source_song, x)))
      continue;
    std::vector<std::uint8_t> copy(x->Bytes(), x->Bytes() + size);
    if (sub_kind == kSend && x->Kind() == kSend) {
      const SAUCONFNODE* d = ResolveSendDestination(u, s, static_cast<const SAUCONFSEND*>(x));
      if (d == nullptr || GetConfigChannel(a, d->Kind(), d->Index()) == nullptr) continue;
      const std::int32_t c68 = a->Count(kOutput);
      const std::int32_t c69 = a->Count(kBus);
      const std::int32_t c76 = a->Count(kOutputPair);
      std::int32_t number = -1;
      const std::int32_t di = d->Index();
      if (!IsConfStereoKind(s->Kind())) {
        if (d->Kind() == kOutput) number = di;
        if (d->Kind() == kBus) number = c68 + di;
        if (d->Kind() == kOutputPair) number = c68 + c69 + di;
        if (d->Kind() == kBusPair) number = c68 + c69 + c76 + di;
      } else {
        if (d->Kind() == kOutputPair) number = di;
        if (d->Kind() == kBusPair) number = c76 + di;
      }
      base::StoreBES16(copy.data() + SAUCONFSEND::kDestination, static_cast<std::int16_t>(number));
    }
    ScopedConfigBuffer scope(copy);
    PutConfigRecord(a, r, reinterpret_cast<SAUCONFHEADER*>(copy.data()));
  }
}

std::int32_t CopyConfigBetweenDrivers(std::int32_t dest_type, std::int32_t source_type,
                                      const CSong* source_song, std::int32_t mask) {
  if (mask == 0) return 0;
  if (mask != -1) mask &= ~0x100;
  auto has = [mask](std::int32_t bit) { return mask == -1 || (mask & bit) != 0; };
  auto dest = [&] { return Reacquire(dest_type); };
  auto source = [&] { return GetDriverConfigObjectInSong(source_song, source_type); };

  // 1. Aux channels.
  for (int guard = 0; guard < 64; ++guard) {
    SAUCONFNODE* a = dest();
    SAUCONFNODE* u = source();
    if (a == nullptr || u == nullptr) break;
    if (u->Count(kAux) <= a->Count(kAux) || (a->Flags() & conf_cap::kCap8) == 0) break;
    const std::int32_t before = a->Count(kAux);
    AddAuxChannels(a, before / 2);
    a = dest();
    if (a == nullptr || a->Count(kAux) == before) break;
  }

  // 2. Every channel of the destination.
  for (std::int32_t p = 0; dest() != nullptr && p < dest()->TotalCount(); ++p) {
    SAUCONFNODE* a = dest();
    SAUCONFNODE* u = source();
    auto* r = static_cast<SAUCONFNODE*>(GetConfigRecordByIndex(a, p));
    if (r == nullptr || !IsConfChannelKind(r->Kind())) continue;
    const std::int32_t kind = r->Kind();
    const std::int32_t index = r->Index();
    SAUCONFNODE* s = GetConfigChannel(u, kind, index);
    if (s == nullptr) continue;
    const std::uint32_t caps = r->Flags();
    if (has(0x1) && (caps & conf_cap::kCopyLevels) != 0) {
      for (int f :
           {SAUCONFNODE::kVolume, SAUCONFNODE::kLevel2, SAUCONFNODE::kMute, SAUCONFNODE::kLevel3})
        r->SetU8(f, s->U8(f));
    }
    if (has(0x2) && (caps & conf_cap::kCopyPanGroup) != 0) {
      r->SetU8(SAUCONFNODE::kPan, s->U8(SAUCONFNODE::kPan));
      std::memcpy(r->At(SAUCONFNODE::kPanGroup), s->At(SAUCONFNODE::kPanGroup), 8);
    }
    if (kind == kAux || kind == kAuxPair) {
      std::int32_t input = -1;
      if (const SAUCONFNODE* in = ResolveInput(u, s)) {
        const std::int32_t ii = in->Index();
        switch (in->Kind()) {
          case kBus: {
            std::int32_t inputs = a->Count(kInput);
            if (kind == kAux && (caps & conf_cap::kSwitchableFormat) != 0 && s->StereoMode() == 1)
              inputs /= 2;
            input = inputs + ii;
            break;
          }
          case kBusPair:
            input = a->Count(kInputPair) + ii;
            break;
          case kInput:
            input = ii < a->Count(kInput) ? ii : -1;
            break;
          case kInputPair:
            input = ii < a->Count(kInputPair) ? ii : -1;
            break;
          default:
            break;
        }
      }
      r->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(input));
    }
    if ((caps & conf_cap::kSwitchableFormat) != 0 &&
        (s->Flags() & conf_cap::kSwitchableFormat) != 0) {
      if ((caps & conf_cap::kHasInput) != 0 && kind != kAux && kind != kAuxPair) {
        if (r->StereoMode() == 1 && s->StereoMode() != 1)
          r->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(r->Input() * 2));
        else if (r->StereoMode() != 1 && s->StereoMode() == 1)
          r->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(r->Input() / 2));
      }
      r->SetS8(SAUCONFNODE::kStereoMode, s->StereoMode());
      UpdateWideFlag(a, r);
    }
    if (has(0x8) && (caps & conf_cap::kHasOutput) != 0 &&
        (s->Flags() & conf_cap::kHasOutput) != 0) {
      const std::int32_t o = s->Output();
      const std::int32_t so_u = u->Count(kOutputPair);
      const std::int32_t so_a = a->Count(kOutputPair);
      std::int32_t out = -1;
      if (o < so_u) {
        out = o < so_a ? o : -1;
      } else if ((r->Flags() & conf_cap::kOutputToBus) != 0) {
        const std::int32_t moved = o - so_u + so_a;
        const std::int32_t busses =
            (r->Flags() & conf_cap::kBusPanCentred) != 0 ? a->Count(kBus) : a->Count(kBusPair);
        out = moved < so_a + busses ? moved : -1;
      }
      r->SetS16(SAUCONFNODE::kOutput, static_cast<std::int16_t>(out));
    }
    if (has(0x4) && (caps & conf_cap::kHasSends) != 0)
      CopySubRecords(dest_type, source_type, source_song, kind, index, kSend);
    if (has(0x80) && (caps & conf_cap::kHasSlots) != 0)
      CopySubRecords(dest_type, source_type, source_song, kind, index, kPlugin);
    if (has(0x2) && (caps & conf_cap::kCopyPanGroup) != 0)
      CopySubRecords(dest_type, source_type, source_song, kind, index, kPlugin2);
    if (has(0x200)) CopySubRecords(dest_type, source_type, source_song, kind, index, kRecPath);
    if (has(0x400)) CopySubRecords(dest_type, source_type, source_song, kind, index, kOutLink);
    if (has(0x800)) CopySubRecords(dest_type, source_type, source_song, kind, index, kTexts);
  }

  // 3. The destination's plug-in slots against its catalogue.
  if (GetAudioDriverObject(dest_type) != nullptr)
    CheckPluginSlots(GetDriverEngineRec(dest_type), dest(), nullptr);
  return 1;
}

// --- passes over all configurations ---

void ResetPanGroupByte() {
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    ForEachTableRecord(Reacquire(t), [](SAUCONFHEADER* r, std::int32_t) {
      if (IsConfChannelKind(r->Kind())) r->SetU8(SAUCONFNODE::kPanGroup + 2, 127);
    });
  }
}

void DetachUnusedInputs() {
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    SAUCONFNODE* node = Reacquire(t);
    if (node == nullptr) continue;
    for (std::int32_t i = 0;; ++i) {
      SAUCONFNODE* input = GetConfigChannel(node, kInput, i);
      if (input == nullptr) break;
      if (input->InUse() == 0) input->SetS16(SAUCONFNODE::kOutput, -1);
      SAUCONFNODE* pair = GetConfigChannel(node, kInputPair, i);
      if (pair != nullptr && pair->InUse() == 0) pair->SetS16(SAUCONFNODE::kOutput, -1);
    }
  }
}

void ClearConfigWorkMarks() {
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    SAUCONFNODE* node = Reacquire(t);
    if (node == nullptr) continue;
    node->SetWorkMark(0);
    ForEachTableRecord(node, [](SAUCONFHEADER* r, std::int32_t) { r->SetWorkMark(0); });
  }
}

// --- right channels of stereo tracks ---

namespace {

struct SelectionMarkContext {
  std::int16_t layer = 0;
  std::int32_t count = 0;
};

bool OnShownLayer(const CInstCommon* object, std::int16_t layer) {
  return layer == 0 || object->Layer() == layer || object->Layer() == 1;
}

std::int32_t MarkSelectedRecords(CInstCommon* object, void* context) {
  auto* c = static_cast<SelectionMarkContext*>(context);
  if (object->State() <= 0 || !OnShownLayer(object, c->layer)) return 0;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record == nullptr) return 0;
  record->SetWorkMark(record->WorkMark() | 1);
  ++c->count;
  return 1;
}

bool RightHalfNeeded(const AudioDriverTypeInfo* e, const SAUCONFNODE* stereo) {
  const bool interleaved = (e->features & driver_feature::kAlways8) != 0 &&
                           ((AudioConfigGlobals().ProgramOptionByte & 0x10) == 0 ||
                            (e->capability & conf_cap::kMonoPairs) != 0);
  if (interleaved) return false;
  return (e->features & driver_feature::kMultiChannelFiles) == 0 ||
         (stereo->Flags() & conf_cap::kRecordCapable) != 0;
}

struct RightChannelAnswer {
  std::int32_t answer = 0;
};

std::int32_t ApplyRightChannelAnswer(CInstCommon* object, void* context) {
  const std::int32_t answer = static_cast<RightChannelAnswer*>(context)->answer;
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, &config);
  if (record == nullptr) return 0;
  const std::int32_t i = record->Index();
  if (record->Kind() == kAudioPair && object->State() <= 0 && answer == 2) {
    const SAUCONFNODE* left = GetConfigChannel(config, kAudio, 2 * i);
    const SAUCONFNODE* right = GetConfigChannel(config, kAudio, 2 * i + 1);
    if ((left != nullptr && (left->WorkMark() & 1) != 0) ||
        (right != nullptr && (right->WorkMark() & 1) != 0))
      object->SetS8(env_offset::kState, 1);
  } else if (record->Kind() == kAudio && object->State() > 0 && answer == 1) {
    const SAUCONFNODE* stereo = GetConfigChannel(config, kAudioPair, i / 2);
    if (stereo == nullptr || (stereo->WorkMark() & 1) == 0) object->SetS8(env_offset::kState, 0);
  }
  return 0;
}

}  // namespace

std::int32_t ConfirmRemoveRightChannels() {
  ClearConfigWorkMarks();
  SelectionMarkContext marks;
  if (const EnvWindowView* w = Env().CurrentWindow) marks.layer = w->layer;
  ForEachEnvObject(&MarkSelectedRecords, &marks);
  if (marks.count == 0) return 0;
  std::int32_t needed = 0;
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    SAUCONFNODE* node = Reacquire(t);
    AudioDriverTypeInfo* e = GetDriverEngineRec(t);
    if (node == nullptr || e == nullptr) continue;
    for (std::int32_t i = 0; i < node->Count(kAudio); ++i) {
      const SAUCONFNODE* m = GetConfigChannel(node, kAudio, i);
      if (m == nullptr || (m->WorkMark() & 1) == 0) continue;
      const SAUCONFNODE* s = GetConfigChannel(node, kAudioPair, i / 2);
      if (s == nullptr || s->InUse() <= 0 || (s->WorkMark() & 1) != 0) continue;
      if (RightHalfNeeded(e, s)) ++needed;
    }
  }
  if (needed == 0) return 0;
  const std::int32_t answer = DoAlert(1, kRightChannelNeededAlert) & kAlertButtonMask;
  if (answer == 3) return -1;
  RightChannelAnswer context{answer};
  ForEachEnvObject(&ApplyRightChannelAnswer, &context);
  if (answer == 1) PostWindowCmd(266);
  return 0;
}

std::int32_t FindRightChannelObject(std::int32_t stereo_reference, std::int32_t other_reference) {
  const CInstCommon* first = CurrentSongEnvObject(stereo_reference);
  if (!IsAudioObject(first)) return -1;
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(first, &config);
  if (record == nullptr || record->Kind() != kAudioPair) return 0;
  const std::int32_t i = record->Index();
  const SAUCONFNODE* right = GetConfigChannel(config, kAudio, 2 * i + 1);
  const std::int32_t right_number =
      right != nullptr ? GetConfigRecordPosition(config, right) + 1 : -1;
  const CInstCommon* second = CurrentSongEnvObject(other_reference);
  if (IsAudioObject(second) && right_number > 0 &&
      AudioObjectChannelNumber(second) == right_number &&
      AudioObjectDriverType(second) == AudioObjectDriverType(first))
    return 0;
  const AudioDriverTypeInfo* e = GetDriverEngineRec(config->DriverType());
  if (e != nullptr && (e->features & driver_feature::kMultiChannelFiles) != 0) {
    const bool interleaved = (e->features & driver_feature::kAlways8) != 0 &&
                             ((AudioConfigGlobals().ProgramOptionByte & 0x10) == 0 ||
                              (e->capability & conf_cap::kMonoPairs) != 0);
    if (interleaved || (record->Flags() & conf_cap::kRecordCapable) == 0) return 0;
  }
  if (right_number <= 0) return 0;
  AudioConfigGlobals().FoundObject = 0;
  ChannelChangeContext probe;
  probe.driver_type = config->DriverType();
  probe.channel_number = right_number;
  ForEachEnvObject(&FindFirstOnChannel, &probe);
  return AudioConfigGlobals().FoundObject;
}

// --- recording ---

std::int8_t SettleAudioRecording() {
  AudioConfigState& s = AudioConfigGlobals();
  if (s.AudioRecordingState == 0) return 0;
  CSong* song = CurrentSong();
  if (s.AudioRecordingState < 0 && s.RecordModeWord == 1 && song != nullptr &&
      song->Byte(kSongAudioRecordByte) == 0 &&
      (!s.Services.PlayingDrivers || s.Services.PlayingDrivers() == 0)) {
    if (auto& h = s.Services.StopAudioDrivers) h();
  }
  if (s.AudioRecordingState != 0) {
    if (auto& h = s.Services.FlushUMessages) h();
  }
  return s.AudioRecordingState;
}

// --- audio-object callbacks ---

std::int32_t PropagateChangeFlags(CInstCommon* object, void* context) {
  const auto* c = static_cast<ChannelChangeContext*>(context);
  if (object == c->object) return 0;
  if (AudioObjectChannelNumber(object) != c->channel_number ||
      AudioObjectDriverType(object) != c->driver_type)
    return 0;
  AddPendingChangeFlags(object, c->flags);
  return 0;
}

std::int32_t FindFirstOnChannel(CInstCommon* object, void* context) {
  const auto* c = static_cast<ChannelChangeContext*>(context);
  AudioConfigState& s = AudioConfigGlobals();
  if (s.FoundObject != 0) return 0;
  if (AudioObjectChannelNumber(object) == c->channel_number &&
      AudioObjectDriverType(object) == c->driver_type)
    s.FoundObject = object->S32(env_offset::kOwnRef);
  return 0;
}

std::int32_t ShiftChannelNumbers(CInstCommon* object, void* context) {
  const auto* c = static_cast<ShiftChannelContext*>(context);
  if (AudioObjectDriverType(object) != c->driver_type) return 0;
  const std::int32_t n = AudioObjectChannelNumber(object);
  if (n < c->threshold) return 0;
  SetAudioObjectChannelNumber(object, n + c->delta);
  return 1;
}

std::int32_t ReplaceChannelNumber(CInstCommon* object, void* context) {
  auto* c = static_cast<ReplaceChannelContext*>(context);
  if (AudioObjectDriverType(object) != c->driver_type ||
      AudioObjectChannelNumber(object) != c->old_number)
    return 0;
  SetAudioObjectChannelNumber(object, c->new_number);
  ++c->counter;
  return 0;
}

std::int32_t CountObjectsPerDriver(CInstCommon* object, void* context) {
  auto* counters = static_cast<std::int32_t*>(context);
  const std::int8_t type = AudioObjectDriverType(object);
  object->SetS8(audio_object::kSavedDriverType, type);
  if (object->State() <= 0) return 0;
  if (type >= 0 && type < kConfDriverTypes) ++counters[type];
  return 1;
}

std::int32_t MoveObjectToCurrentDriver(CInstCommon* object, void* context) {
  if (context == nullptr || *static_cast<const std::int32_t*>(context) == 0) return 0;
  const std::int8_t saved = object->S8(audio_object::kSavedDriverType);
  const std::int8_t type = AudioObjectDriverType(object);
  if (saved != type && saved >= 0 && saved < kConfDriverTypes && type >= 0 &&
      type < kConfDriverTypes) {
    // The record the object had under its former driver type.
    SAUCONFNODE* old_config = Reacquire(saved);
    SAUCONFNODE* old = nullptr;
    const std::int32_t n = AudioObjectChannelNumber(object);
    if (old_config != nullptr && n > 0)
      old = static_cast<SAUCONFNODE*>(GetConfigRecordByIndex(old_config, n - 1));
    SAUCONFNODE* config = Reacquire(type);
    std::int32_t number = 0;
    if (old != nullptr && config != nullptr && IsConfChannelKind(old->Kind())) {
      if (SAUCONFNODE* same = GetConfigChannel(config, old->Kind(), old->Index())) {
        number = GetConfigRecordPosition(config, same) + 1;
        if ((same->Flags() & conf_cap::kSwitchableFormat) != 0 && same->InUse() <= 0)
          same->SetS8(SAUCONFNODE::kStereoMode, old->StereoMode());
      } else if ((config->Flags() & conf_cap::kMonoPairs) != 0 &&
                 (old->Kind() == kAudioPair || old->Kind() == kBusPair)) {
        if (SAUCONFNODE* mono = GetConfigChannel(config, old->Kind() - kStereo, old->Index() * 2)) {
          number = GetConfigRecordPosition(config, mono) + 1;
          mono->SetS8(SAUCONFNODE::kStereoMode, 1);
        }
      }
    }
    SetAudioObjectChannelNumber(object, number);
    object->SetS8(audio_object::kSavedDriverType, type);
  }
  if (object->State() <= 0) return 0;
  if (const SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr)) {
    const std::int32_t i = IsConfStereoKind(record->Kind()) ? record->Index() * 2 : record->Index();
    object->SetU8(audio_object::kChannelNibble, static_cast<std::uint8_t>(i & 0x0F));
  }
  if (auto& h = AudioConfigGlobals().Services.ResizeChannelStrip) return h(object) ? 1 : 0;
  return 0;
}

std::int32_t ShiftObjectChannels(std::int32_t driver_type, std::int32_t threshold,
                                 std::int32_t delta) {
  if (delta == 0) return 0;
  ShiftChannelContext context{threshold, driver_type, delta};
  return ForEachEnvObject(&ShiftChannelNumbers, &context);
}

}  // namespace pdx
