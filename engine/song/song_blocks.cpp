// Creating and growing song blocks, adding slots to tables, creating
// entries on demand and the event-list views of table entries.
#include <cstring>
#include <limits>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/quiet_alerts.h"
#include "song/song.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/static_data.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::StoreBE32;
using base::StoreBES16;

inline constexpr const char* kIllegalBlockSizeAlert =
    "[1][Error|CSong::CreateSeq - Illegal block size][OK]";
inline constexpr const char* kRunningOutOfRegionsAlert = "[1][Running out of Regions][Cancel]";
inline constexpr const char* kCouldNotCreateRegionOutOfMemoryAlert =
    "[1][Couldn\\U2019t create Region.|Out of memory][Cancel]";

}  // namespace

std::int32_t CSong::CreateSeq(std::uint8_t* slot, std::int32_t size, std::int32_t flags) {
  CurrentSongScope scope(this);
  if (size <= 1) {
    size = kDefaultBlockSize;
  } else if ((size & 1) != 0) {
    size += 1;
  }
  const std::uint32_t content = LoadBE32(slot);
  if (content == SentinelWord() || !IsBlockAddress(content)) {
    std::uint8_t* at = (flags & kCreateSeqAtFront) != 0 ? NextBlockAbove(Sentinel()) : Boundary(35);
    std::int32_t result = -1;
    if (at != nullptr) {
      SongEditScope edit;
      {
        QuietAlertScope quiet;
        result = ins(at, size);
      }
      if (result == 0) {
        SetSlotBlock(slot, at);
        if (size == kDefaultBlockSize && (flags & kCreateSeqNoDefault) == 0) {
          InitDefaultSequence(at);
        } else {
          std::memset(at, 0, static_cast<std::size_t>(size));
          WriteBlockSize(at, static_cast<std::uint32_t>(size));
        }
      }
    }
    if (result != 0) {
      AlertUnlessQuiet(1, kCouldNotCreateRegionAlert);
      return -1;
    }
    return 1;
  }

  std::uint8_t* block = FromAreaAddress(content);
  std::int16_t value = LoadBES16(block);
  if (size <= 32767 && value != kSizeEscape) {
    if (value == 0) {
      if (const std::uint8_t* next = NextBlockAbove(block)) {
        const auto distance = next - block;
        if (distance >= 1 && distance <= 32767) {
          value = static_cast<std::int16_t>(distance);
          StoreBES16(block, value);
        }
      }
    } else if (value < 0) {
      // A damaged size value takes the span to the next block first.
      const std::uint32_t span = BlockSpan(block);
      value = static_cast<std::int16_t>(span >= 2 && span <= 32767 ? span : 4096);
      StoreBES16(block, value);
    }
    const std::int32_t current = value;
    if (size == kDefaultBlockSize && current == 814) return 0;
    const std::int32_t grow = size - current;
    if (grow <= 0) return 0;
    SongEditScope edit;
    if (SongMemInsert(block + current, grow) == 0) {
      block = SlotBlock(slot);
      std::memset(block + current, 0, static_cast<std::size_t>(grow));
      StoreBES16(block, static_cast<std::int16_t>(current + grow));
    }
    return 0;
  }

  if (value != kSizeEscape) {
    std::uint16_t current = static_cast<std::uint16_t>(value);
    const bool special = slot == SlotAt(kTableConfig, kSpecialConfigRef);
    if (value >= 0 && value <= 3 && !special) {
      DoAlert(1, kIllegalBlockSizeAlert);
      current = 4;
    }
    StoreBE32(block + 4, current);
    StoreBES16(block, kSizeEscape);
  }
  const std::uint32_t current = LoadBE32(block + 4);
  const std::int64_t grow = static_cast<std::int64_t>(size) - current;
  if (grow <= 0) return 0;
  SongEditScope edit;
  if (SongMemInsert(block + current, static_cast<std::int32_t>(grow)) == 0) {
    block = SlotBlock(slot);
    std::memset(block + current, 0, static_cast<std::size_t>(grow));
    StoreBE32(block + 4, current + static_cast<std::uint32_t>(grow));
  }
  return 0;
}

void CSong::RestoreBoundariesAfterGrowth(std::int32_t table,
                                         std::uint32_t first_new_slot) noexcept {
  // The insert moved every boundary at or above the insertion address,
  // also this table's start when it was empty and the boundaries of empty
  // tables in front of it.
  if (BoundaryWord(table) > first_new_slot) SetBoundaryWord(table, first_new_slot);
  for (int k = table - 1; k >= 0; --k) {
    if (BoundaryWord(k) <= first_new_slot) break;
    SetBoundaryWord(k, first_new_slot);
  }
}

std::uint8_t* CSong::AppendTableSlots(std::int32_t table, std::int32_t block_size, bool single) {
  if (!IsTable(table)) return nullptr;
  CurrentSongScope scope(this);
  const std::int32_t bytes = single ? 4 : 200;
  SongEditScope edit;
  std::uint8_t* at = Boundary(table + 1);
  if (at == nullptr || ins(at, bytes) != 0) return nullptr;
  const std::uint32_t sentinel = SentinelWord();
  for (std::int32_t i = 0; i < bytes; i += 4) StoreBE32(at + i, sentinel);
  RestoreBoundariesAfterGrowth(table, ToAreaAddress(at));
  if (block_size != 0) {
    const std::int32_t flags = table == kTableUndoSteps ? kCreateSeqAtFront : 0;
    if (CreateBlockInSlot(at, block_size, flags) != 1) {
      AlertUnlessQuiet(1, kNotEnoughMemoryForObjectAlert);
      return nullptr;
    }
  }
  return at;
}

std::uint8_t* CSong::GrowTableTo(std::int32_t table, std::int32_t ref) {
  if (!IsTable(table) || ref < 0) return nullptr;
  const std::int64_t n = ref / 4 - SlotCount(table);
  if (n == 0) return AppendTableSlots(table, 0, true);
  if (n < 0) return SlotAt(table, ref);
  CurrentSongScope scope(this);
  const std::int64_t bytes = (n + 1) * 4;
  if (bytes > std::numeric_limits<std::int32_t>::max()) {
    AlertUnlessQuiet(1, kInsOutOfMemoryAlert);
    Engine().SongMemError = 1;
    return nullptr;
  }
  SongEditScope edit;
  std::uint8_t* at = Boundary(table + 1);
  if (at == nullptr || ins(at, static_cast<std::int32_t>(bytes)) != 0) return nullptr;
  const std::uint32_t sentinel = SentinelWord();
  for (std::int64_t i = 0; i < bytes; i += 4) StoreBE32(at + i, sentinel);
  RestoreBoundariesAfterGrowth(table, ToAreaAddress(at));
  return at;
}

std::int32_t CSong::MakeSlot(std::int32_t table, std::int32_t ref) {
  if (ref > 0x7FFFFF00) {
    DoAlert(1, kRunningOutOfRegionsAlert);
    return 1;
  }
  if (ref < 0) return 1;
  if (CheckEntry(table, ref) != 3) return 0;
  if (GrowTableTo(table, ref) == nullptr) {
    AlertUnlessQuiet(1, kCouldNotCreateRegionOutOfMemoryAlert);
    return 1;
  }
  return 0;
}

std::uint8_t* CSong::GetOrCreateEntry(std::int32_t table, std::int32_t ref, std::int32_t size) {
  CurrentSongScope scope(this);
  if (table == kTableEnvObjects) {
    const std::int32_t check = CheckEntry(table, ref);
    if (check == 0 || check == 1) return GetEntryRaw(table, ref);
  }
  if (MakeSlot(table, ref) != 0) return nullptr;
  std::uint8_t* slot = SlotAt(table, ref);
  if (slot == nullptr) return nullptr;
  CreateSeq(slot, size, table == kTableUndoSteps ? kCreateSeqAtFront : 0);
  std::uint8_t* block = SlotBlock(slot);
  return block != nullptr ? block : Sentinel();
}

std::int32_t CSong::PurgeSeqEvents(std::int32_t table, std::int32_t ref, bool notify) {
  std::uint8_t* block = GetEntryRaw(table, ref);
  if (block == nullptr) return 0;
  CurrentSongScope scope(this);
  if (CompactEvents(BlockEvents(block)) == 0) return 0;
  if (notify) PostWindowUMessage(521, ref);
  return 1;
}

CEv* CSong::GetEntryEvents(std::int32_t table, std::int32_t ref) noexcept {
  const bool current = Engine().CurrentSong == this;
  if (ref >= 0) {
    const std::int32_t check = CheckEntry(table, ref);
    if (check == 0 || check == 1) {
      std::uint8_t* block = GetEntryRaw(table, ref);
      if (current) SongEngine().EventCaches.LastBlock = block;
      return FirstEventOfBlock(block);
    }
  }
  if (current) SongEngine().EventCaches.LastBlock = nullptr;
  return EmptyEventList();
}

CEv* CSong::GetSeqEventsCached(std::int32_t ref) noexcept {
  SongEventCaches& caches = SongEngine().EventCaches;
  const bool current = Engine().CurrentSong == this;
  CSeq* seq = (ref & ~0x7FFFFFFC) != 0 ? nullptr : GetSeqOrNullB(ref);
  if (seq == nullptr) {
    if (current) {
      caches.SeqBlock = nullptr;
      caches.TrackEntries = nullptr;
      caches.SeqRef = 65535;
    }
    return EmptyEventList();
  }
  if (current) {
    caches.SeqRef = ref;
    caches.SeqBlock = seq;
    caches.TrackEntries = reinterpret_cast<CTrackEntry*>(seq->bytes + CSeq::kFirstTrack);
  }
  return GetSeqEvents(seq);
}

CEv* CSong::GetSeqFirstMainEvent(std::int32_t ref) noexcept {
  return SkipExtParts(GetSeqEventsCached(ref));
}

CEv* CSong::GetWindowEvents(const WindowTableKey& window) noexcept {
  return GetEntryEvents(TableForWindow(window), window.shownReference);
}

void CSong::GetMarkerIterator(SongEventIterator* out) noexcept {
  out->event = GetMarkerEvents();
  out->song = this;
  out->value = 0;
}

}  // namespace pdx
