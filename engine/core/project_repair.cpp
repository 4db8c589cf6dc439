#include "core/project_repair.h"

#include <array>
#include <cstring>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "base/system_log.h"
#include "core/new_song_contents.h"
#include "core/song_data_stream.h"
#include "song/block_header.h"
#include "song/event_search.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::LoadBES32;
using base::StoreBE32;

constexpr std::uint16_t kVisitBits = 0x0003;
constexpr std::uint16_t kVisitMark = 0x0001;
constexpr int kWord548 = 548;
constexpr int kMarker550 = 550;
constexpr int kWord644 = 644;
constexpr int kWord648 = 648;
// Extension types of a standard audio launch's parts 1 to 4.
constexpr std::array<std::int32_t, 5> kAudioLaunchParts{0, Type_LengthExtEv, Type_AudioLaunch,
                                                        Type_RealsExtEv, Type_LengthExtEv};
constexpr std::int32_t kAudioLaunchPartCount = 5;
// The tables TrimAllTables trims, in order.
constexpr std::array<std::int32_t, 26> kTrimOrder{
    23, 20, 10, 14, 17, 0, 1, 2, 3, 4, 5, 32, 7, 8, 9, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 24};

std::uint64_t UsedEndOffset(const CSong* song) {
  const std::uint32_t used = song->Word(song_header::kUsedEnd);
  if (used < kAreaBase) return 0;
  const std::uint64_t off = used - kAreaBase;
  return off < song->AllocationSize() ? off : 0;
}

// The block's offset in the area (the block lies inside it).
std::uint64_t OffsetOf(const CSong* song, const void* p) {
  return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(p) - song->Area());
}

// The end event of the event list that starts `first_offset` bytes into the
// block, found at or below the used end; null when there is none.
CEv* BoundedEnd(const CSong* song, const std::uint8_t* block, std::uint64_t first_offset) {
  const std::uint64_t used = UsedEndOffset(song);
  const std::uint64_t start = OffsetOf(song, block) + first_offset;
  if (used == 0 || start > used) return nullptr;
  for (std::uint64_t p = start; p <= used; p += 16) {
    auto* ev = reinterpret_cast<CEv*>(song->Area() + p);
    if (ev->IsEnd()) return ev;
  }
  return nullptr;
}

// The sequence's header size when the header and its events start inside
// the used part of the song; 0 otherwise.
std::uint32_t SafeHeaderSize(const CSong* song, const std::uint8_t* block) {
  const std::uint32_t size = ReadBlockSize(block);
  const std::uint64_t used = UsedEndOffset(song);
  const std::uint64_t at = OffsetOf(song, block);
  if (size < CSeq::kFirstTrack || at + size > used) return 0;
  return size;
}

// Number of parts of the event (main part and its extension parts) up to the end.
int PartsOf(const CEv* ev, const CEv* end) {
  int n = 1;
  while (ev + n < end && ev[n].IsExt()) ++n;
  return n;
}

// The marker '<' of a sound sequence: the byte at 550, or the low byte of
// the 16-bit value 60 that the default sequence header keeps there.
bool HasSequenceMarker(const std::uint8_t* block) {
  return block[kMarker550] == kSequenceMarker ||
         base::LoadBE16(block + kMarker550) == kSequenceMarker;
}

std::int32_t TrackByteCount(const std::uint8_t* block) {
  const std::int16_t v = LoadBES16(block + CSeq::kTrackBytes16);
  return v == kSizeEscape ? LoadBES32(block + CSeq::kTrackBytes32) : v;
}

// Turns an old audio launch into the crossfade layout: five parts, the
// third of type 188, the fifth of type 137. Room is made behind its own
// parts, so the event after it is never overwritten. Returns the offset of
// the launch in its block (unchanged).
void ConvertCrossfadeLaunch(CSong* song, std::int32_t seq_ref, std::uint64_t ev_offset) {
  EngineState& e = Engine();
  if (e.RepairNoticePending != 0) {
    e.RepairNoticePending = 0;
    DoAlert(1, kCrossfadeConversionNotice);
  }
  std::uint8_t* block = song->GetEntryRaw(kTableSequences, seq_ref);
  if (block == nullptr) return;
  CEv* end = BoundedEnd(song, block, SafeHeaderSize(song, block));
  auto* ev = reinterpret_cast<CEv*>(block + ev_offset);
  if (end == nullptr || ev >= end) return;
  const int parts = PartsOf(ev, end);
  if (parts < kAudioLaunchPartCount) {
    std::uint8_t* at = ev[parts].bytes;
    if (SongMemInsert(at, 16 * (kAudioLaunchPartCount - parts)) != 0) return;
    block = song->GetEntryRaw(kTableSequences, seq_ref);
    if (block == nullptr) return;
    ev = reinterpret_cast<CEv*>(block + ev_offset);
    for (int i = parts; i < kAudioLaunchPartCount; ++i) ev[i].InitExtPart(kAudioLaunchParts[i]);
  }
  ev[2].SetExtType(Type_AudioLaunch);
  if (parts >= kAudioLaunchPartCount) ev[4].SetExtType(Type_LengthExtEv);
}

}  // namespace

// --- visit marks and small checks ---

std::int32_t MarkAllSequencesUnvisited(std::int32_t table) {
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  const std::int32_t slots = song->SlotCount(table);
  for (std::int32_t i = 0; i < slots; ++i) {
    std::uint8_t* block = song->GetEntryRaw(table, 4 * i);
    if (block == nullptr || block == song->Sentinel()) continue;
    auto* seq = reinterpret_cast<CSeq*>(block);
    seq->SetFlagWord544(static_cast<std::uint16_t>(seq->GetFlagWord544() | kVisitBits));
  }
  return slots;
}

std::int32_t ClearVisitMark(std::uint8_t* block) {
  if (block == nullptr) return 1;
  auto* seq = reinterpret_cast<CSeq*>(block);
  const std::uint16_t flags = seq->GetFlagWord544();
  if ((flags & kVisitMark) == 0) return 1;
  seq->SetFlagWord544(static_cast<std::uint16_t>(flags & ~kVisitMark));
  return 0;
}

std::int32_t ClearVisitMarkOf(std::int32_t seq_ref) {
  CSong* song = CurrentSong();
  return song != nullptr ? ClearVisitMark(song->GetEntryRaw(kTableSequences, seq_ref)) : 1;
}

std::int32_t CheckEnvSlot(std::int32_t offset) {
  CSong* song = CurrentSong();
  if (song == nullptr || offset < 0 || offset >= song->TableByteSize(kTableEnvObjects)) return 3;
  const std::uint8_t* slot = song->SlotAt(kTableEnvObjects, offset);
  const std::uint8_t* first = song->SlotAt(kTableEnvObjects, 0);
  if (slot == nullptr || first == nullptr) return 3;
  return LoadBE32(slot) == LoadBE32(first) ? 2 : 0;
}

void EmptyTableSlot(CSong* song, std::int32_t table, std::uint8_t* slot) {
  if (table == kTableEnvObjects) {
    const std::uint8_t* first = song->SlotAt(kTableEnvObjects, 0);
    StoreBE32(slot, first != nullptr ? LoadBE32(first) : song->SentinelWord());
  } else {
    StoreBE32(slot, song->SentinelWord());
  }
}

void EraseEventChecked(CEv* event) {
  if (event != nullptr) event->SetStatus(0);
}

std::int32_t CheckRegionNumber(std::int32_t ref) {
  if (ref >= 0 && (ref & 3) == 0) return 0;
  DoAlert(1, kIllegalRegionNumberAlert, ref);
  return 1;
}

std::int32_t DeleteSequenceIfPresent(std::int32_t seq_ref) {
  if (CheckSequenceRef(seq_ref) >= 2) return 0;
  DeleteSequence(seq_ref);
  return 1;
}

// --- the structure ---

std::int32_t CheckSongStructure(CSong* song, std::int32_t odd_only) {
  if (song == nullptr) return 0;
  std::int32_t w = 0;
  const std::uint32_t first_slot = kAreaBase + kFirstSlotOffset;
  const std::uint32_t capacity = song->Word(song_header::kCapacityEnd);
  const std::uint32_t b34 = song->BoundaryWord(34);
  const std::uint32_t b35 = song->BoundaryWord(35);
  std::uint32_t previous = first_slot;
  for (int k = 0; k < kBoundaryCount; ++k) {
    const std::uint32_t v = song->BoundaryWord(k);
    if (k < 35) {
      const std::uint32_t next = song->BoundaryWord(k + 1);
      const bool misaligned = odd_only != 0 ? (v & 1) != 0 : (v & 3) != 0;
      if (v < previous || v > next || misaligned) w = 2;
    } else if (!(v > b34) || !(v < capacity) || (v & 1) != 0) {
      w = 1;
    }
    previous = v;
  }
  if (b34 < first_slot || b34 >= b35 || (b34 & 1) != 0) w = 3;
  // Slots: the walk never leaves the committed area, whatever boundary 34 says.
  std::uint64_t slots_end = b34 >= kAreaBase ? std::uint64_t{b34} - kAreaBase : 0;
  if (slots_end > song->AllocationSize()) slots_end = song->AllocationSize();
  for (std::uint64_t off = kFirstSlotOffset; off + 4 <= slots_end; off += 4) {
    const std::uint32_t v = song->Word(static_cast<int>(off));
    if (v < b34 || v > b35 || (v & 1) != 0) {
      song->SetWord(static_cast<int>(off), b34);
      w = 4;
    }
  }
  if (song->Word(song_header::kRootFolderRef) != static_cast<std::uint32_t>(kRootFolderRef)) {
    song->SetWord(song_header::kRootFolderRef, kRootFolderRef);
    w = 5;
  }
  if (w != 0) base::SystemLogF(kSongWarningLogFormat, w);
  return w;
}

// --- sequences ---

std::int32_t CheckSequenceBlock(std::uint8_t* block) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return 0;
  const char* problem = nullptr;
  bool repair_now = false;
  if (block == nullptr) {
    problem = kIllegalSequenceAlert;
  } else {
    const std::uint32_t size = ReadBlockSize(block);
    const std::int32_t tracks = TrackByteCount(block);
    const std::uint64_t used = UsedEndOffset(song);
    const std::uint64_t at = OffsetOf(song, block);
    // A header or track list that runs past the song's used end is as
    // illegal as one that is too short.
    const bool outside = at + CSeq::kFirstTrack > used || at + size > used ||
                         (tracks > 0 && at + CSeq::kFirstTrack + std::uint64_t(tracks) > used);
    const std::int16_t word548 = LoadBES16(block + kWord548);
    if (size < CSeq::kFirstTrack || tracks < 0 || (tracks & 1) != 0 || outside) {
      problem = kIllegalSequenceAlert;
    } else if (word548 > kLargestWord548 || (word548 & 1) != 0) {
      problem = kIllegalRegionAlert;
    }
    const bool readable = at + kWord648 + 4 <= song->AllocationSize();
    if (readable && !HasSequenceMarker(block)) {
      if (block == song->Sentinel()) {
        base::StoreBE16(block + kMarker550, kSequenceMarker);
      } else {
        problem = kMinorProblemAlert;
        const bool marked = LoadBES32(block + kWord644) == kDiscardMark644 &&
                            LoadBE32(block + kWord648) == kDiscardMark648;
        repair_now = marked || e.AskBeforeRepair == 0;
      }
    }
  }
  if (problem == nullptr) return 1;
  if (!repair_now) {
    song->SetWord(song_data::kRepairFlags,
                  song->Word(song_data::kRepairFlags) | kRepairFlagSequenceProblem);
    if (e.RepairQuestionsLeft == 0) return 0;
    --e.RepairQuestionsLeft;
    if ((DoAlert(2, problem) & kAlertButtonMask) != 1) return 0;
  }
  const std::int32_t ref = FindTableEntry(song, kTableSequences, block);
  if (ref < 0) {
    DoAlert(1, kCouldNotFindEntryAlert);
  } else if (ref != 0) {
    StoreBE32(song->SlotAt(kTableSequences, ref), song->SentinelWord());
  }
  return 0;
}

void RepairFolder(std::int32_t seq_ref) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  std::uint8_t* block = song->GetEntryRaw(kTableSequences, seq_ref);
  if (block == nullptr) return;
  const std::uint32_t header = SafeHeaderSize(song, block);
  if (header == 0) return;
  CEv* end = BoundedEnd(song, block, header);
  if (end == nullptr) return;

  std::uint64_t offset = header;
  // Looks the folder up again after memory may have moved.
  auto refresh = [&]() {
    block = song->GetEntryRaw(kTableSequences, seq_ref);
    if (block == nullptr) return false;
    const std::uint32_t h = SafeHeaderSize(song, block);
    end = h != 0 ? BoundedEnd(song, block, h) : nullptr;
    return end != nullptr;
  };
  for (;;) {
    auto* ev = reinterpret_cast<CEv*>(block + offset);
    if (ev >= end) return;
    const int parts = PartsOf(ev, end);
    if (ev->IsExt()) {
      offset += 16;
      continue;
    }
    const std::uint64_t next = offset + 16 * static_cast<std::uint64_t>(parts);
    const std::uint8_t status = ev->GetStatus();
    if ((status & 0xF0) != 0x20) {
      offset = next;
      continue;
    }
    if (parts < 3) {
      if (e.RepairAnswer == 0)
        e.RepairAnswer = DoAlert(1, kRepairMethodQuestion) & kAlertButtonMask;
      if (e.RepairAnswer == kRepairEncapsulate) {
        base::StoreBE64(ev->bytes, static_cast<std::uint64_t>(MakeClock(0x3FFFFFFF, 0xFFFF0000)));
        return;
      }
      EraseEventChecked(ev);
      offset = next;
      continue;
    }
    if (status == 0x24) {
      std::uint64_t after = next;
      if (ev[2].GetExtType() != Type_AudioLaunch) {
        ConvertCrossfadeLaunch(song, seq_ref, offset);
        if (!refresh()) return;
        ev = reinterpret_cast<CEv*>(block + offset);
        after = offset + 16 * static_cast<std::uint64_t>(PartsOf(ev, end));
      }
      const std::int32_t launched = GetLaunchSeqChecked(ev);
      if (launched >= 0 && CheckSequenceRef(launched) < 2 && ClearVisitMarkOf(launched) == 0)
        CheckSequenceBlock(song->GetEntryRaw(kTableSequences, launched));
      if (song->GetAudioRegionOfLaunch(ev) == nullptr) EraseEventChecked(ev);
      offset = after;
      continue;
    }
    if (status == 0x28) {
      offset = next;
      continue;
    }
    if (status != 0x20) {
      EraseEventChecked(ev);
      offset = next;
      continue;
    }
    const std::int32_t launched = ev->GetLaunchSeq();
    if (launched < 0 || (launched & 3) != 0 || CheckSequenceRef(launched) >= 2) {
      EraseEventChecked(ev);
      offset = next;
      continue;
    }
    if (ClearVisitMarkOf(launched) == 1) {
      EraseEventChecked(ev);
      offset = next;
      continue;
    }
    if (CheckSequenceBlock(song->GetEntryRaw(kTableSequences, launched)) == 1) {
      RepairFolder(launched);
      if (!refresh()) return;
    } else {
      if (CheckSequenceRef(launched) < 2)
        StoreBE32(song->SlotAt(kTableSequences, launched), song->SentinelWord());
      EraseEventChecked(reinterpret_cast<CEv*>(block + offset));
    }
    offset = next;
  }
}

// --- trimming ---

void TrimBlock(std::int32_t table, std::uint8_t* block) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr || block == nullptr || table == kTableConfig) return;
  // The recording vector and anything above it are no table blocks.
  if (song->ToAreaAddress(block) >= song->BoundaryWord(35)) return;
  const std::uint32_t stored = GetStoredBlockSize(song, block);
  const std::uint32_t real = GetBlockSize(song, table, block);
  if (stored == real) return;
  if (e.TrimOnce == 0) return;
  if (e.TrimOnce < 0) {
    e.TrimOnce = 1;
    song->ClearRecVec(false);
  }
  if (stored > real && real > 2) {
    SongMemInsert(block + real, -static_cast<std::int32_t>((stored - real) & ~1u));
    return;
  }
  // The sentinel stands for every empty slot; it is never removed.
  if (block == song->Sentinel()) return;
  const std::int32_t ref = FindTableEntry(song, table, block);
  if (ref < 0) return;
  if (ins(block, -static_cast<std::int32_t>(stored)) != 0) return;
  if (std::uint8_t* slot = song->SlotAt(table, ref)) EmptyTableSlot(song, table, slot);
}

void TrimTableBlocks(std::int32_t table) {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  for (std::int32_t i = 0; i < song->SlotCount(table); ++i) {
    const std::int32_t ref = 4 * i;
    if (table == kTableEnvObjects) {
      if (CheckEnvSlot(ref) != 0) continue;
    } else {
      const std::uint8_t* slot = song->SlotAt(table, ref);
      if (slot == nullptr || song->SlotIsEmpty(slot)) continue;
    }
    TrimBlock(table, song->GetEntryRaw(table, ref));
  }
}

void TrimAllTables() {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  e.TrimOnce = -1;
  TrimBlock(kTableSequences, song->Sentinel());
  for (std::int32_t table : kTrimOrder) TrimTableBlocks(table);
}

// --- the whole check ---

void CheckAndRepairProject(std::int32_t remove_unreachable) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  CheckSongStructure(song, 0);
  MarkAllSequencesUnvisited(kTableSequences);
  e.RepairNoticePending = 1;
  e.RepairAnswer = 0;
  RepairFolder(song->RootFolderRef());
  const auto automation = static_cast<std::int32_t>(song->Word(song_header::kAutomationFolder));
  if (automation > 0) RepairFolder(automation);
  RepairFolder(0);
  for (std::int32_t ref = 8; ref < song->TableByteSize(kTableSequences); ref += 4) {
    std::uint8_t* block = song->GetEntryRaw(kTableSequences, ref);
    if (block == nullptr || block == song->Sentinel() || ref == automation) continue;
    if ((reinterpret_cast<CSeq*>(block)->GetFlagWord544() & kVisitMark) == 0) continue;
    if (remove_unreachable != 0)
      SongMemInsert(block, -static_cast<std::int32_t>(GetBlockSize(song, kTableSequences, block)));
    if (std::uint8_t* slot = song->SlotAt(kTableSequences, ref))
      EmptyTableSlot(song, kTableSequences, slot);
  }
  TrimAllTables();
  song->RepairTrackObjectRefs();
}

RegionRepairResult TryRepairRegion(std::int32_t seq_ref) {
  RegionRepairResult out;
  CSong* song = CurrentSong();
  if (song == nullptr) return out;
  if (CheckSequenceBlock(song->GetEntryRaw(kTableSequences, seq_ref)) == 1) {
    out.result = 1;
    return out;
  }
  out.result = DoAlert(1, kTryRepairRegionQuestion) & kAlertButtonMask;
  if (out.result != 2) return out;
  PrepareSequenceDelete(seq_ref, 1, 1, 1);
  DeleteSequence(seq_ref);
  if (seq_ref == 0) {
    MakeTrashFolder();
    out.sequence = song->GetSeqOrNull(0);
  } else {
    out.sequence = GetOrCreateSequence(seq_ref);
  }
  return out;
}

}  // namespace pdx
