// The song: one contiguous memory area that begins with the song record
// (a 3716-byte header, 36 boundary words cutting the rest into 34 tables of
// 32-bit slots), then the slot arrays, the blocks the slots point to, and
// the recording vector. Every object of the song is one block named by a
// table reference (the byte offset of its slot, index x 4).
//
// The area is a big-endian byte image. A stored word that holds an address
// inside the area holds an area address: kAreaBase + the offset from the
// area's start, the same base for every area, written as the relocation
// base at header byte 12. Only CSong converts between area addresses and
// host pointers; everything outside the area holds host pointers.
//
// The area never moves: it is backed by a reserved mapping that is
// committed as it grows, so host pointers into it stay valid until bytes
// are inserted or removed (which the memory primitive accounts for).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/endian.h"
#include "song/clock.h"
#include "song/event.h"
#include "song/sequence.h"

namespace pdx {

class CSongObjects;
struct CInstCommon;

// --- constants of the area ---
inline constexpr std::uint32_t kAreaBase = 0x10000000;
// The largest offset an area address can carry.
inline constexpr std::uint32_t kLargestAreaOffset = 0xFFFFFFFFu - kAreaBase;
// The stored null: no area address is 0 (the answer of a refused conversion).
inline constexpr std::uint32_t kNoAreaAddress = 0;
// Logged once per area after it refused to convert a pointer outside it: at
// once on the main thread, otherwise by the main thread's next refusal or
// when the area goes (real-time threads only count, they never log).
inline constexpr const char* kAreaAddressRefusedLog =
    "Damaged project! (pointer outside the song area refused)";
inline constexpr std::uint32_t kSongIdent = 0xABC04713;
inline constexpr std::uint32_t kSongIdentAlt = 0xABC04723;
inline constexpr std::uint32_t kSongIdentTornDown = 0xABC04712;
inline constexpr std::uint16_t kSongFormatVersion = 1424;

inline constexpr int kSongHeaderSize = 3716;
inline constexpr int kFirstBoundaryOffset = 3716;
inline constexpr int kBoundaryCount = 36;
inline constexpr int kTableCount = 34;
inline constexpr int kBoundary34Offset = 3852;
inline constexpr int kBoundary35Offset = 3856;
inline constexpr int kFirstSlotOffset = 3860;
// Bytes behind the used end that every move carries along.
inline constexpr int kUsedEndCarry = 32;
// Free space below the capacity end that is never handed out.
inline constexpr int kCapacityReserve = 256;
// Bytes of the allocation behind the capacity end that are never used.
inline constexpr int kAllocationTail = 64;
// The default sequence block: an 814-byte header and one end event.
inline constexpr int kDefaultBlockSize = 830;

// Header byte offsets.
namespace song_header {
inline constexpr int kIdent = 0;
inline constexpr int kCreation4 = 4;
inline constexpr int kCreation6 = 6;
inline constexpr int kCreation8 = 8;
inline constexpr int kBoundaryCountField = 10;
inline constexpr int kRelocationBase = 12;
inline constexpr int kRootFolderRef = 16;
inline constexpr int kEnvTableCache = 22;
inline constexpr int kSeqTableCache = 26;
inline constexpr int kUsedEnd = 30;
inline constexpr int kCapacityEnd = 34;
inline constexpr int kEditMark = 46;
inline constexpr int kAutomationFolder = 62;
inline constexpr int kCurrentObjectCache = 122;
inline constexpr int kSongObjects = 170;
inline constexpr int kFlagByte185 = 185;
inline constexpr int kKey = 227;
inline constexpr int kSaveFlags = 228;
inline constexpr int kRunFlag = 230;
inline constexpr int kEngineFlag = 234;
inline constexpr int kFrameRateIndex = 241;
inline constexpr int kFixedTempo = 282;
inline constexpr int kCurrentFolder = 290;
inline constexpr int kCurrentTrack = 294;
inline constexpr int kSecondCurrentTrack = 298;
inline constexpr int kCreation302 = 302;
inline constexpr int kCreation374 = 374;
inline constexpr int kPlaybackPosition = 384;
inline constexpr int kRootLaunchPosition = 464;
inline constexpr int kSongStart = 512;
inline constexpr int kRelocationScratch = 814;
inline constexpr int kCreation1086 = 1086;
inline constexpr int kSongPositionA = 1264;
inline constexpr int kSongPositionB = 1272;
}  // namespace song_header

// Tables by boundary number.
enum SongTable : std::int32_t {
  kNoTable = -1,
  kTableSignatures = 1,
  kTableTempo = 3,
  kTableTextStyles = 4,
  kTableTransforms = 10,
  kTableAudioFiles = 11,
  kTableScoreStyles = 12,
  kTableConfig = 14,
  kTableEventDefinitions = 15,
  kTableEvents16 = 16,
  kTableEvents17 = 17,
  kTableEnvObjects = 20,
  kTableMarkers = 22,
  kTableSequences = 23,
  kTableEvents25 = 25,
  kTableUndoSteps = 28,
  kTableTextRecords = 32,
};

// References of fixed entries.
inline constexpr std::int32_t kRootFolderRef = 4;
inline constexpr std::int32_t kMarkerListRef = 4;
inline constexpr std::int32_t kSongObjectsConfigRef = 224;
inline constexpr std::int32_t kSpecialConfigRef = 208;  // may carry a size value below 4
inline constexpr std::int32_t kConfigRef248 = 248;

// CSong::CreateSeq flags.
inline constexpr std::int32_t kCreateSeqNoDefault = 0x1;  // zero an 830-byte block
inline constexpr std::int32_t kCreateSeqAtFront = 0x2;    // place behind the sentinel block

// Which table an editor window lists (the fields of its window record that decide it).
struct WindowTableKey {
  std::uint16_t windowKind = 0;
  std::uint8_t displayFlags = 0;  // 0x20 marker list, 0x10 environment
  std::uint8_t listFlags = 0;     // bit 0: the tempo list window
  std::int16_t shownReference = 0;
};

// An event-list position handed to iterating code: {event, song, value}.
struct SongEventIterator {
  CEv* event = nullptr;
  CSong* song = nullptr;
  std::int32_t value = 0;
};

struct _VrTrack;

// Audio-file records (table 11): region count and 712-byte regions.
inline constexpr int kAudioFileRegionCount = 1036;
inline constexpr int kAudioFileFirstRegion = 1106;
inline constexpr int kAudioRegionSize = 712;
// Size of an audio-file record: its stored 16-bit size when positive, else
// 1106 + 712 x its region count.
std::uint32_t AudioBinFileSize(const std::uint8_t* block) noexcept;

class CSong {
 public:
  // Default address space reserved for one area.
  static constexpr std::size_t kDefaultReservation = std::size_t{256} << 20;
  // The smallest allocation that holds an empty song.
  static constexpr std::size_t kMinAllocation = 16384;

  // Reserves an area and commits `allocation` bytes of it (zeroed). Null
  // when the system refuses or the sizes are out of range.
  static std::unique_ptr<CSong> Allocate(std::size_t allocation,
                                         std::size_t reservation = kDefaultReservation);
  ~CSong();
  CSong(const CSong&) = delete;
  CSong& operator=(const CSong&) = delete;

  // Commits or releases memory at the end so that `allocation` bytes are
  // usable; the area does not move. False when it exceeds the reservation.
  bool Resize(std::size_t allocation);
  std::size_t AllocationSize() const noexcept { return allocation_; }
  std::size_t ReservedSize() const noexcept { return reserved_; }

  // --- area addresses ---
  // Every conversion is checked: a host pointer has an area address only
  // from the area's start up to one past its committed end, and a stored
  // word becomes a host pointer only when it names a byte inside the
  // committed area (or, for limits, its end). Nothing is ever cut to fit.
  std::uint8_t* Area() const noexcept { return base_; }
  // The area address of a pointer; false (and `*out` untouched) when the
  // pointer lies outside the area.
  bool TryAreaAddress(const void* p, std::uint32_t* out) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto start = reinterpret_cast<std::uintptr_t>(base_);
    if (at < start || at - start > allocation_ || at - start > kLargestAreaOffset) return false;
    *out = kAreaBase + static_cast<std::uint32_t>(at - start);
    return true;
  }
  // The area address of a pointer; a pointer outside the area is refused:
  // the answer is kNoAreaAddress (the stored null, which converts back to
  // no pointer), the refusal is counted and logged once per area.
  std::uint32_t ToAreaAddress(const void* p) const noexcept {
    std::uint32_t a = kNoAreaAddress;
    if (!TryAreaAddress(p, &a)) RefuseAreaAddress();
    return a;
  }
  // The host pointer of an area address; null outside the committed area.
  std::uint8_t* FromAreaAddress(std::uint32_t a) const noexcept {
    const std::uint32_t off = a - kAreaBase;
    return (a >= kAreaBase && off < allocation_) ? base_ + off : nullptr;
  }
  // As FromAreaAddress, but one past the committed end is accepted too
  // (for the ends of ranges: used end, sentinel, capacity end).
  std::uint8_t* FromAreaLimit(std::uint32_t a) const noexcept {
    const std::uint32_t off = a - kAreaBase;
    return (a >= kAreaBase && off <= allocation_) ? base_ + off : nullptr;
  }
  // Pointers refused by ToAreaAddress since the area was made.
  std::uint32_t RefusedAreaAddresses() const noexcept {
    return refused_addresses_.load(std::memory_order_relaxed);
  }
  bool Contains(const void* p) const noexcept {
    auto* b = static_cast<const std::uint8_t*>(p);
    return b >= base_ && b < base_ + allocation_;
  }

  // --- raw header and word access ---
  std::uint32_t Word(int offset) const noexcept { return base::LoadBE32(base_ + offset); }
  void SetWord(int offset, std::uint32_t v) noexcept { base::StoreBE32(base_ + offset, v); }
  std::int16_t Half(int offset) const noexcept { return base::LoadBES16(base_ + offset); }
  void SetHalf(int offset, std::int16_t v) noexcept { base::StoreBES16(base_ + offset, v); }
  std::int64_t Clock(int offset) const noexcept { return base::LoadBES64(base_ + offset); }
  void SetClock(int offset, std::int64_t v) noexcept { base::StoreBES64(base_ + offset, v); }
  std::uint8_t Byte(int offset) const noexcept { return base_[offset]; }
  void SetByte(int offset, std::uint8_t v) noexcept { base_[offset] = v; }

  std::uint32_t Ident() const noexcept { return Word(song_header::kIdent); }
  bool HasValidIdent() const noexcept { return Ident() == kSongIdent || Ident() == kSongIdentAlt; }
  // The edit mark (-1 edit open, 0 edited, 1 settled); shared with the sequencer.
  std::int8_t EditMark() const noexcept;
  void SetEditMark(std::int8_t mark) noexcept;
  // The transport-running byte (230); shared with the sequencer.
  std::uint8_t RunFlag() const noexcept;
  void SetRunFlag(std::uint8_t value) noexcept;

  std::uint8_t* UsedEnd() const noexcept { return FromAreaAddress(Word(song_header::kUsedEnd)); }
  void SetUsedEnd(const std::uint8_t* p) noexcept {
    SetWord(song_header::kUsedEnd, p ? ToAreaAddress(p) : 0);
  }
  std::uint8_t* CapacityEnd() const noexcept {
    return FromAreaAddress(Word(song_header::kCapacityEnd));
  }
  void SetCapacityEnd(const std::uint8_t* p) noexcept {
    SetWord(song_header::kCapacityEnd, ToAreaAddress(p));
  }

  // Boundary k (0-35) as an area address / host pointer.
  std::uint32_t BoundaryWord(int k) const noexcept { return Word(kFirstBoundaryOffset + 4 * k); }
  void SetBoundaryWord(int k, std::uint32_t a) noexcept {
    SetWord(kFirstBoundaryOffset + 4 * k, a);
  }
  std::uint8_t* Boundary(int k) const noexcept { return FromAreaAddress(BoundaryWord(k)); }
  void SetBoundary(int k, const std::uint8_t* p) noexcept { SetBoundaryWord(k, ToAreaAddress(p)); }
  std::uint32_t SentinelWord() const noexcept { return BoundaryWord(34); }
  std::uint8_t* Sentinel() const noexcept { return Boundary(34); }
  CSeq* SentinelSeq() const noexcept { return reinterpret_cast<CSeq*>(Sentinel()); }
  CSeq* RecVec() const noexcept { return reinterpret_cast<CSeq*>(Boundary(35)); }
  std::int32_t RootFolderRef() const noexcept {
    return static_cast<std::int32_t>(Word(song_header::kRootFolderRef));
  }
  std::int64_t SongStart() const noexcept { return Clock(song_header::kSongStart); }

  // --- tables ---
  static bool IsTable(std::int32_t table) noexcept { return table >= 0 && table < kTableCount; }
  // Slot count of a table (0 for a bad table or damaged boundaries).
  std::int32_t SlotCount(std::int32_t table) const noexcept;
  std::int32_t TableByteSize(std::int32_t table) const noexcept { return SlotCount(table) * 4; }
  // Host address of the slot of a reference; null outside the table.
  std::uint8_t* SlotAt(std::int32_t table, std::int32_t ref) const noexcept;
  // The block a slot holds (null when the slot holds no valid block address).
  std::uint8_t* SlotBlock(const std::uint8_t* slot) const noexcept;
  bool SlotIsEmpty(const std::uint8_t* slot) const noexcept {
    return base::LoadBE32(slot) == SentinelWord();
  }
  void SetSlotBlock(std::uint8_t* slot, const std::uint8_t* block) noexcept {
    base::StoreBE32(slot, ToAreaAddress(block));
  }
  // Whether an area address names a block (from the sentinel block to the used end).
  bool IsBlockAddress(std::uint32_t a) const noexcept {
    return a >= SentinelWord() && a < Word(song_header::kUsedEnd) && FromAreaAddress(a) != nullptr;
  }

  // --- generic lookups ---
  std::uint8_t* GetEntryRaw(std::int32_t table, std::int32_t ref) const noexcept;
  std::uint8_t* GetEntryOrSentinel(std::int32_t table, std::int32_t ref) const noexcept;
  // 0 event list with events, 1 present without events, 2 empty slot, 3 no slot.
  std::int32_t CheckEntry(std::int32_t table, std::int32_t ref) noexcept;
  std::uint8_t* NextBlockAbove(const std::uint8_t* address) const noexcept;
  std::uint32_t BlockSpan(const std::uint8_t* block) const noexcept;
  std::uint32_t GetBlockSizeValue(std::int32_t table, const std::uint8_t* block) const noexcept;
  bool IsEventTable(std::int32_t table, const std::uint8_t* block) const noexcept;
  static std::int32_t TableForWindow(const WindowTableKey& window) noexcept;
  static constexpr std::int32_t GetSeqTable() noexcept { return kTableSequences; }

  // --- typed lookups ---
  CSeq* GetSeq(std::int32_t ref) const noexcept {
    return reinterpret_cast<CSeq*>(GetEntryOrSentinel(kTableSequences, ref));
  }
  const CSeq* GetSeqConst(std::int32_t ref) const noexcept { return GetSeq(ref); }
  CSeq* GetSeqRecord(std::int32_t ref) const noexcept { return GetSeq(ref); }
  CSeq* GetSeqOrNull(std::int32_t ref) const noexcept {
    return reinterpret_cast<CSeq*>(GetEntryRaw(kTableSequences, ref));
  }
  CSeq* GetSeqOrNullB(std::int32_t ref) const noexcept { return GetSeqOrNull(ref); }
  std::uint8_t* GetAudioFile(std::int32_t ref) const noexcept {
    return (ref & ~0x7FFC) != 0 ? nullptr : GetEntryRaw(kTableAudioFiles, ref);
  }
  std::uint8_t* GetTempoListRaw(std::int32_t ref) const noexcept {
    return GetEntryRaw(kTableTempo, ref);
  }
  std::uint8_t* GetTable25Entry(std::int32_t ref) const noexcept {
    return GetEntryRaw(kTableEvents25, ref);
  }
  std::uint8_t* GetConfigObject(std::int32_t ref, std::uint32_t* size_out) noexcept;
  std::uint8_t* GetTextRecord(std::int32_t ref) noexcept;
  CSeq* GetSignatureList(std::int32_t ref) const noexcept {
    return reinterpret_cast<CSeq*>(GetEntryOrSentinel(kTableSignatures, ref));
  }
  // Entry 0 for a negative, unaligned or out-of-range reference.
  CInstCommon* GetEnvObject(std::int32_t ref) const noexcept;
  bool IsFolderEntry(std::int32_t table, std::int32_t ref) const noexcept;

  // --- derived lookups ---
  CTrackEntry* GetSeqTrack(std::int32_t seq_ref, std::int32_t n) const noexcept;
  CTrackEntry* GetSeqTrackByIndex(std::int32_t seq_ref, std::int16_t index) const noexcept;
  CSeq* GetRootSignatureList() const noexcept;
  CEv* GetSignatureEvents() const noexcept;
  CEv* GetRootFirstLaunch() const noexcept;
  std::uint8_t* GetAudioRegionOfLaunch(const CEv* launch) noexcept;
  std::uint8_t* ReplaceConfigObject(std::int32_t ref, std::uint32_t size);
  void DeleteEntry(std::int32_t table, std::int32_t ref);
  std::int32_t SyncTrackFlagForObject(CTrackEntry* entry, std::int32_t which, bool value,
                                      bool check);
  void RepairTrackObjectRefs() noexcept;
  // The stored-objects container lives beside the area (header byte 170 holds 0).
  void SetSongObjects(std::unique_ptr<CSongObjects> container) noexcept;
  CSongObjects* SongObjects() const noexcept { return song_objects_.get(); }
  void ReleaseSongObjects() noexcept;
  void CurrentTrackRef(_VrTrack* out) noexcept;
  void SelectRootTrack(std::int16_t index);
  std::int64_t GetSeqLength(std::int32_t ref) noexcept;
  std::int32_t GetSeqTrackObject(std::int32_t ref, std::int32_t n) const noexcept;
  CSeq* GetSeqEntryRawB(std::int32_t ref) const noexcept { return GetSeqOrNull(ref); }
  std::int32_t RootRegionBounds(std::int64_t* earliest, std::int64_t* latest);
  std::int32_t RootRegionBoundsB(std::int64_t* earliest, std::int64_t* latest);
  CEv* FindSelectedRootLaunch() const noexcept;
  CEv* FindSelectedRootLaunchOfKind(std::uint32_t kind) const noexcept;
  CEv* FindRootLaunchByTarget(std::uint32_t kind, std::int32_t unused, std::int32_t seq_ref,
                              std::int32_t file_ref, std::int32_t third) const noexcept;
  void RootFolderQuery(_VrTrack* out, std::int64_t index, std::int32_t mode);
  void RootFolderQueryB(std::vector<_VrTrack>* out);
  void RemovePodcastAuxTrack();
  void RepairLaunchParts();
  // Selects one event of a table entry (song/event_selection.h): toggles
  // with mode bit 0 (without bit 3), else selects it alone. The count.
  std::int32_t SelectEvent(std::int32_t table, std::int32_t ref, CEv* event, std::int32_t mode,
                           bool force);
  void Relocate();

  // --- blocks and table growth ---
  std::int32_t CreateSeq(std::uint8_t* slot, std::int32_t size, std::int32_t flags);
  std::uint8_t* AppendTableSlots(std::int32_t table, std::int32_t block_size, bool single);
  std::uint8_t* GrowTableTo(std::int32_t table, std::int32_t ref);
  // 0 when the slot exists or was made, 1 on failure.
  std::int32_t MakeSlot(std::int32_t table, std::int32_t ref);
  std::uint8_t* GetOrCreateEntry(std::int32_t table, std::int32_t ref, std::int32_t size);
  std::int32_t PurgeSeqEvents(std::int32_t table, std::int32_t ref, bool notify);
  CEv* GetEntryEvents(std::int32_t table, std::int32_t ref) noexcept;
  CEv* GetSeqEventsCached(std::int32_t ref) noexcept;
  CEv* GetSeqFirstMainEvent(std::int32_t ref) noexcept;
  CEv* GetTempoListEvents() noexcept { return GetEntryEvents(kTableTempo, 0); }
  // --- tempo (song/tempo.cpp); safe on the sequencer thread while no edit is open ---
  // The first tempo event of tempo list 0, or the calling thread's default
  // tempo event carrying the song's fixed tempo.
  CEv* GetTempoEvents() noexcept;
  // The tempo event in force at the position in the list (null: the song's
  // tempo list); null when that is no tempo event or the end event.
  CEv* GetTempoEventAt(std::int64_t position, CEv* list) noexcept;
  // As GetTempoEventAt through the tempo cache; never null.
  CEv* GetTempoEventAtCached(std::int64_t position) noexcept;
  CEv* GetMarkerEvents() noexcept { return GetEntryEvents(kTableMarkers, kMarkerListRef); }
  CEv* GetWindowEvents(const WindowTableKey& window) noexcept;
  void GetMarkerIterator(SongEventIterator* out) noexcept;

  // --- new song and recording vector ---
  // Builds an empty song in the area (capacity end already set).
  void Init(std::int32_t second_flag, std::int32_t no_objects);
  CEv* ClearRecVec(bool keep);
  CEv* ClearRecVecLocked();
  // Reads the song objects from the song (song/song_objects.h); `native`
  // is 0 when the block's data is byte-swapped.
  void InitSongObjects(std::int32_t native);
  void WriteSongObjects();
  void EnsureTable25Entry();

  // Walks an event list of this area up to its end marker without leaving
  // the used part of the area; null when no end marker is found.
  CEv* FindEndEvent(CEv* first) const noexcept;
  // First part of a block's event list (block + its fixed-part size).
  CEv* BlockEvents(std::uint8_t* block) const noexcept;

 private:
  CSong(std::uint8_t* base, std::size_t reserved, std::size_t allocation);
  std::uint8_t* SlotContentPtr(const std::uint8_t* slot) const noexcept;
  void RestoreBoundariesAfterGrowth(std::int32_t table, std::uint32_t first_new_slot) noexcept;
  void RefuseAreaAddress() const noexcept;

  std::uint8_t* base_;
  std::size_t reserved_;
  std::size_t allocation_;
  std::unique_ptr<CSongObjects> song_objects_;
  void LogRefusedAddressesOnce() const noexcept;
  mutable std::atomic<std::uint32_t> refused_addresses_{0};
  mutable std::atomic<bool> refusal_logged_{false};
};

// --- flat forms on the current song ---
// The current song is the main thread's: it swaps it (CurrentSongScope) and
// only it reads it. Code that may run on a sequencer, MIDI or audio thread
// reads EventProcessingSong instead.
CSong* CurrentSong() noexcept;
void SetCurrentSong(CSong* song) noexcept;
// The song whose objects event processing reaches: the playing song,
// published atomically; on the main thread, while no song plays, the
// current song (immediate sends before a song plays). Never the current
// song on another thread.
CSong* EventProcessingSong() noexcept;
// Makes a song the current song for a scope and restores the previous one.
class CurrentSongScope {
 public:
  explicit CurrentSongScope(CSong* song) noexcept;
  ~CurrentSongScope();
  CurrentSongScope(const CurrentSongScope&) = delete;
  CurrentSongScope& operator=(const CurrentSongScope&) = delete;

 private:
  CSong* previous_;
};

CEv* FirstEventOfBlock(std::uint8_t* block) noexcept;
std::uint8_t* GetSongTableEntry(std::int32_t table, std::int32_t ref) noexcept;
std::uint8_t* GetSongTableEntryOrSentinel(std::int32_t table, std::int32_t ref) noexcept;
std::int32_t CheckSongEntry(std::int32_t table, std::int32_t ref) noexcept;
CSeq* GetSequenceBlock(std::int32_t ref) noexcept;
CEv* GetSequenceEvents(std::int32_t table, std::int32_t ref) noexcept;
std::int32_t PurgeSeqEvents(std::int32_t table, std::int32_t ref, bool notify);
// Data address (block + 16) and size of a configuration entry of the current song.
std::uint8_t* GetConfigBlob(std::int32_t ref, std::uint32_t* size_out) noexcept;
void SetConfigBlob(std::int32_t ref, const void* data, std::uint32_t size);
std::int32_t SetSongPositionA(std::int64_t position);
std::int32_t SetSongPositionB(std::int64_t position);
void SetSongSaveFlags(CSong* song, bool asking);
// Writes the song objects into the song; without a song the default
// container is written into the current song.
void WriteSongObjects(CSong* song);
// The first launch from the given one on that launches the sequence (MIDI
// launch, kind bit 1) or the audio file (audio launch, kind bit 2); the
// empty event list when there is none.
CEv* FindLaunchByTargetFrom(CEv* launch, std::uint32_t kind, std::int32_t unused,
                            std::int32_t seq_ref, std::int32_t file_ref,
                            std::int32_t third) noexcept;
// The environment object's block as bytes (null stays null).
inline std::uint8_t* EnvObjectBytes(CInstCommon* object) noexcept {
  return reinterpret_cast<std::uint8_t*>(object);
}
// The first main event of a sequence of the current song whose position is
// not before the clock (the end marker when there is none).
CEv* FindSequenceEventAt(std::int32_t seq_ref, std::int32_t clock_high,
                         std::uint32_t clock_low) noexcept;
// Applies a check to every event of a block up to its end event.
void ForEachEventOfBlock(std::uint8_t* block, const std::function<void(CEv*)>& check);

}  // namespace pdx
