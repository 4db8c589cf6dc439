#include "song/song_object_table.h"

#include <cstring>
#include <string>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/quiet_alerts.h"
#include "base/system_log.h"
#include "song/event_copy.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::StoreBE32;

constexpr std::size_t kReservedSeqMax = 16;

// The reference of a slot of a table, or -1.
std::int32_t RefOfSlot(const CSong* song, std::int32_t table, const std::uint8_t* slot) {
  if (slot == nullptr) return -1;
  return static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(table));
}

// Whether the reserved-sequence list of the current song names the reference.
bool IsReservedSeq(const CSong* song, std::int32_t ref) {
  const EngineState& e = Engine();
  if (e.ReservedSeqSong != song) return false;
  for (std::int32_t entry : e.ReservedSeqList) {
    if (entry == -1) break;
    if (entry == -2) continue;
    if (entry == ref || -entry == ref) return true;
  }
  return false;
}

std::uint32_t FixedPartSize(CSong* song, std::int32_t table, const std::uint8_t* block) {
  if (song->IsEventTable(table, block)) return ReadBlockSize(block);
  return GetBlockSize(song, table, block);
}

}  // namespace

// --- objects ---

std::uint8_t* CreateSongObject(std::int32_t table, std::int32_t size) {
  CSong* song = CurrentSong();
  if (song == nullptr || !CSong::IsTable(table)) return nullptr;
  const std::int32_t slots = song->SlotCount(table);
  for (std::int32_t i = 0; i < slots; ++i) {
    std::uint8_t* slot = song->SlotAt(table, 4 * i);
    if (!song->SlotIsEmpty(slot)) continue;
    if (table == kTableSequences && IsReservedSeq(song, 4 * i)) continue;
    std::int32_t result;
    {
      SongEditScope edit;
      result = song->CreateSeq(slot, size, table == kTableUndoSteps ? kCreateSeqAtFront : 0);
    }
    if (result != 1) {
      AlertUnlessQuiet(1, kNotEnoughMemoryForObjectAlert);
      return nullptr;
    }
    return slot;
  }
  // A size of 0 still makes a block (the default one), as in a free slot.
  return song->AppendTableSlots(table, size != 0 ? size : 1, false);
}

std::uint8_t* CreateSequence() {
  return CreateSongObject(kTableSequences, 1);
}

std::int32_t CreateSequenceRef() {
  std::uint8_t* slot = CreateSequence();
  return slot != nullptr ? RefOfSlot(CurrentSong(), kTableSequences, slot) : -1;
}

std::int32_t CreateNamedFolder(const char* name) {
  const std::int32_t ref = CreateSequenceRef();
  if (ref < 0) return 0;
  CSeq* seq = CurrentSong()->GetSeq(ref);
  seq->SetKindFlags(CSeq::kKindFolder);
  seq->SetLocalizedName(name);
  return ref;
}

std::uint8_t* GetOrCreateSongObject(std::int32_t table, std::int32_t ref, std::int32_t size) {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetOrCreateEntry(table, ref, size) : nullptr;
}

CSeq* GetOrCreateSequence(std::int32_t ref) {
  return reinterpret_cast<CSeq*>(GetOrCreateSongObject(kTableSequences, ref, 0));
}

std::uint8_t* GetOrCreateMarkerList(std::int32_t ref) {
  return GetOrCreateSongObject(kTableMarkers, ref, 0);
}

std::int32_t CreateBlockInSlot(std::uint8_t* slot, std::int32_t size, std::int32_t flags) {
  CSong* song = CurrentSong();
  return song != nullptr ? song->CreateSeq(slot, size, flags) : -1;
}

std::int32_t seqdelete(std::int32_t table, std::int32_t ref) {
  if (ref < 0 || (ref & 3) != 0) {
    DoAlert(1, kIllegalRegionNumberAlert, ref);
    return 3;
  }
  CSong* song = CurrentSong();
  if (song == nullptr) return 3;
  const std::int32_t check = song->CheckEntry(table, ref);
  if (check > 1) return check;
  std::uint8_t* slot = song->SlotAt(table, ref);
  std::uint8_t* block = song->SlotBlock(slot);
  if (block == nullptr) return 3;
  const std::int16_t value16 = base::LoadBES16(block);
  const std::int64_t value = value16 == kSizeEscape ? static_cast<std::int64_t>(LoadBE32(block + 4))
                                                    : static_cast<std::int64_t>(value16);
  // Audio-file records carry -32768 and measure themselves. So do the
  // configuration blocks whose first word is not a 16-bit size at all (an
  // audio configuration begins with a 32-bit size, so the word reads 0):
  // they are freed to the next block like any block the size value does
  // not describe.
  const bool audio_record = value16 == -32768 && table == kTableAudioFiles;
  const bool config_record = table == kTableConfig && value16 >= 0 && value16 < 4 &&
                             ConfigBlockContentSize(song, block) != 0;
  MarkSongEditOpen(song);
  if (value < 1 && !audio_record && !config_record) {
    base::SystemLog(kSeqdeleteSizeLog);
  } else {
    std::uint32_t size = GetBlockSize(song, table, block);
    if (!audio_record && (value < 60 || value > 120)) size = GetStoredBlockSize(song, block);
    ins(block, -static_cast<std::int32_t>(size));
  }
  if (table == kTableEnvObjects) {
    const std::uint8_t* first = song->SlotAt(kTableEnvObjects, 0);
    StoreBE32(slot, first != nullptr ? LoadBE32(first) : song->SentinelWord());
  } else {
    StoreBE32(slot, song->SentinelWord());
  }
  EndSongEdit();
  return 0;
}

std::int32_t DeleteSequence(std::int32_t ref) {
  return seqdelete(kTableSequences, ref);
}

std::int32_t CheckSequenceRef(std::int32_t ref) {
  return CheckSongEntry(kTableSequences, ref);
}

std::int32_t SwapTableSlots(std::int32_t table, std::int32_t a, std::int32_t b) {
  CSong* song = CurrentSong();
  if (song == nullptr || song->CheckEntry(table, a) > 1 || song->CheckEntry(table, b) > 1) return 1;
  std::uint8_t* sa = song->SlotAt(table, a);
  std::uint8_t* sb = song->SlotAt(table, b);
  const std::uint32_t va = LoadBE32(sa);
  StoreBE32(sa, LoadBE32(sb));
  StoreBE32(sb, va);
  return 0;
}

std::int32_t CopySongBlock(CSong* source, std::int32_t source_table, std::int32_t source_ref,
                           std::int32_t destination_table, std::int32_t destination_ref) {
  CSong* song = CurrentSong();
  if (song == nullptr) return 1;
  if ((source_ref & 3) != 0 || (destination_ref & 3) != 0) return 0;
  CSong* from = source != nullptr ? source : song;
  std::uint8_t* src = from->GetEntryRaw(source_table, source_ref);
  std::uint8_t* dst = song->GetEntryRaw(destination_table, destination_ref);
  if (src == nullptr || dst == nullptr) return 0;
  const std::uint32_t src_size = FixedPartSize(from, source_table, src);
  const std::uint32_t dst_size = FixedPartSize(song, destination_table, dst);
  if (src_size != dst_size) {
    const auto diff = static_cast<std::int32_t>(src_size - dst_size);
    SongEditScope edit;
    // Grow or shrink at the end of the destination's part.
    if (ins(dst + (diff > 0 ? dst_size : src_size), diff) != 0) return 1;
    src = from->GetEntryRaw(source_table, source_ref);
    dst = song->GetEntryRaw(destination_table, destination_ref);
    if (src == nullptr || dst == nullptr) return 1;
  }
  std::memmove(dst, src, src_size);
  if (destination_table == kTableSequences) {
    FixCopiedSequenceRefs(from, reinterpret_cast<const CSeq*>(src), reinterpret_cast<CSeq*>(dst));
  }
  return 0;
}

std::int32_t DuplicateObject(CSong* source, std::int32_t source_table, std::int32_t source_ref,
                             std::int32_t destination_table, std::int32_t destination_ref,
                             std::int32_t flags) {
  CSong* song = CurrentSong();
  if (song == nullptr) return -1;
  CSong* from = source != nullptr ? source : song;
  const std::uint8_t* src = from->GetEntryRaw(source_table, source_ref);
  if (src == nullptr) return -1;
  const std::int32_t size = ((flags & 0x1) != 0 || from->IsEventTable(source_table, src))
                                ? 1
                                : static_cast<std::int32_t>(GetBlockSize(from, source_table, src));
  std::int32_t destination = -1;
  if (destination_ref >= 0) {
    const std::int32_t check = song->CheckEntry(destination_table, destination_ref);
    if (check >= 2 || (destination_table == kTableTextStyles && check == 1)) {
      const std::uint8_t* block = song->GetOrCreateEntry(destination_table, destination_ref, size);
      if (block != nullptr && block != song->Sentinel()) destination = destination_ref;
    }
  }
  if (destination < 0) {
    std::uint8_t* slot = CreateSongObject(destination_table, size);
    if (slot == nullptr) {
      AlertUnlessQuiet(1, kCouldNotCreateRegionAlert);
      return -1;
    }
    destination = RefOfSlot(song, destination_table, slot);
  }
  if (CopySongBlock(source, source_table, source_ref, destination_table, destination) != 0)
    return -1;
  if ((flags & 0x1) != 0) {
    if (Engine().CopyMarkOption) {
      auto* copy = reinterpret_cast<CSeq*>(song->GetEntryRaw(destination_table, destination));
      const char* name = reinterpret_cast<const char*>(copy->bytes + CSeq::kNameLead);
      std::string text(name, ::strnlen(name, 32));
      text += " *copied";
      copy->SetNameWithUnicode(text.c_str(), 32);
    }
    const std::int32_t copied = CopyEvents(source, source_table, source_ref, destination_table,
                                           destination, 0, 0, (flags & 0x6030) | 0x4C0);
    if (copied == -1) {
      seqdelete(destination_table, destination);
      return -1;
    }
    if (destination_table == kTableSequences && song->IsFolderEntry(kTableSequences, destination)) {
      UpdateLaunchEventsFromTracks(destination);
      UpdateLoopedRegions(destination, 0);
    }
  }
  return destination;
}

// --- reserved sequences ---

void ClearReservedSeqs() {
  EngineState& e = Engine();
  e.ReservedSeqList.fill(0);
  e.ReservedSeqList[0] = -1;
  e.ReservedSeqValues.fill(0);
  e.ReservedSeqSong = nullptr;
}

void ReserveSequences() {
  ClearReservedSeqs();
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr || song != e.TopSong.load()) return;
  e.ReservedSeqSong = song;
  for (;;) {
    std::size_t n = 0;
    const std::int32_t slots = song->SlotCount(kTableSequences);
    for (std::int32_t i = 0; i < slots && n < kReservedSeqMax; ++i) {
      if (song->SlotIsEmpty(song->SlotAt(kTableSequences, 4 * i))) e.ReservedSeqList[n++] = -4 * i;
    }
    e.ReservedSeqList[n] = -1;
    if (n >= kReservedSeqMax) return;
    // Not enough free slots: add 32 at the end of the sequence table.
    BeginSongEdit();
    std::uint8_t* at = song->Boundary(kTableSequences + 1);
    if (at == nullptr || ins(at, 128) != 0) {
      EndSongEdit();
      DoAlert(1, kLowMemoryMasterPointersAlert);
      return;
    }
    const std::uint32_t first = song->ToAreaAddress(at);
    if (song->BoundaryWord(kTableSequences) > first) song->SetBoundaryWord(kTableSequences, first);
    const std::uint32_t sentinel = song->SentinelWord();
    for (int i = 0; i < 128; i += 4) StoreBE32(at + i, sentinel);
    for (int k = kTableSequences - 1; k >= 0; --k) {
      if (song->BoundaryWord(k) > first) song->SetBoundaryWord(k, first);
    }
    EndSongEdit();
  }
}

std::int32_t ReservedSeqsWithin(std::int32_t n) {
  const EngineState& e = Engine();
  if (e.ReservedSeqList[0] == -1) return 0;
  std::int32_t open = 0;
  for (std::int32_t entry : e.ReservedSeqList) {
    if (entry == -1) break;
    if (entry < -2) ++open;
  }
  return open <= n ? 1 : 0;
}

std::int32_t NextFilledReservedSeq(std::int32_t* index) {
  const EngineState& e = Engine();
  if (e.ReservedSeqSong != e.CurrentSong) return -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(kReservedSeqMax); ++i) {
    const std::int32_t entry = e.ReservedSeqList[static_cast<std::size_t>(i)];
    if (entry == -1) break;
    if (entry > 0 && i > *index) {
      *index = i;
      return entry;
    }
  }
  return -1;
}

std::int32_t TakeFilledReservedSeq(std::int16_t* value) {
  EngineState& e = Engine();
  if (e.ReservedSeqSong != e.CurrentSong) return -1;
  for (std::size_t i = 0; i < kReservedSeqMax; ++i) {
    const std::int32_t entry = e.ReservedSeqList[i];
    if (entry == -1) break;
    if (entry > 0) {
      e.ReservedSeqList[i] = -2;
      if (value != nullptr) *value = e.ReservedSeqValues[i];
      return entry;
    }
  }
  return -1;
}

void ShowRecordingAsSequence() {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr || song != e.TopSong.load()) return;
  SongEditScope edit;
  e.RecVecSeqRef = FindFreeSeqRef(0);
  if (e.RecVecSeqRef < 0 || static_cast<std::int32_t>(song->Word(song_header::kCurrentFolder)) <= 0)
    return;
  std::uint8_t* slot = song->SlotAt(kTableSequences, e.RecVecSeqRef);
  CSeq* rec_vec = song->RecVec();
  if (slot == nullptr || rec_vec == nullptr) return;
  song->SetSlotBlock(slot, rec_vec->bytes);
  StoreBE32(rec_vec->bytes + CSeq::kWord752, song->Word(song_header::kCurrentFolder));
  base::StoreBES16(rec_vec->bytes + CSeq::kObjectRef, e.CurrentObjectRef);
}

void HideRecordingSequence() {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr || e.RecVecSeqRef < 1) return;
  std::uint8_t* slot = song->SlotAt(kTableSequences, e.RecVecSeqRef);
  CSeq* rec_vec = song->RecVec();
  if (slot != nullptr && rec_vec != nullptr && LoadBE32(slot) == song->ToAreaAddress(rec_vec)) {
    StoreBE32(slot, song->SentinelWord());
  }
}

std::int32_t FindFreeSeqRef(std::int32_t flag) {
  if (const auto& hook = Engine().Hooks.FindFreeSeqRef) return hook(flag);
  const CSong* song = CurrentSong();
  if (song == nullptr) return -1;
  const std::int32_t slots = song->SlotCount(kTableSequences);
  for (std::int32_t i = 0; i < slots; ++i) {
    if (song->SlotIsEmpty(song->SlotAt(kTableSequences, 4 * i))) return 4 * i;
  }
  return -1;
}

}  // namespace pdx
