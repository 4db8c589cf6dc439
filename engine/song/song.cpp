#include "song/song.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "base/alerts.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "foundation/run_loop.h"
#include "song/regions.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/song_objects.h"
#include "song/track_handle.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::StoreBE32;

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t RoundUpToPage(std::size_t n) {
  const std::size_t page = PageSize();
  return (n + page - 1) / page * page;
}

// Area addresses must stay 32-bit.
constexpr std::size_t kMaxReservation = std::size_t{0xF0000000u};

}  // namespace

std::uint32_t AudioBinFileSize(const std::uint8_t* block) noexcept {
  const std::int16_t stored = base::LoadBES16(block);
  if (stored > 0) return static_cast<std::uint32_t>(stored);
  const std::int32_t count = base::LoadBES32(block + kAudioFileRegionCount);
  return kAudioFileFirstRegion +
         kAudioRegionSize * static_cast<std::uint32_t>(count < 0 ? 0 : count);
}

// --- the area ---

CSong::CSong(std::uint8_t* base, std::size_t reserved, std::size_t allocation)
    : base_(base), reserved_(reserved), allocation_(allocation) {}

std::unique_ptr<CSong> CSong::Allocate(std::size_t allocation, std::size_t reservation) {
  if (allocation < kMinAllocation) return nullptr;
  if (reservation < allocation) reservation = allocation;
  reservation = RoundUpToPage(reservation);
  if (reservation > kMaxReservation) return nullptr;
  void* p =
      ::mmap(nullptr, reservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* base = static_cast<std::uint8_t*>(p);
  if (::mprotect(base, RoundUpToPage(allocation), PROT_READ | PROT_WRITE) != 0) {
    ::munmap(base, reservation);
    return nullptr;
  }
  return std::unique_ptr<CSong>(new CSong(base, reservation, allocation));
}

void CSong::RefuseAreaAddress() const noexcept {
  // A pointer outside the area is a damaged size or offset: never cut to
  // 32 bits and stored. One line per area is enough to find it; threads
  // other than the main thread (the sequencer, the audio engine) only count.
  refused_addresses_.fetch_add(1, std::memory_order_relaxed);
  if (foundation::RunLoop::IsMainThread()) LogRefusedAddressesOnce();
}

void CSong::LogRefusedAddressesOnce() const noexcept {
  if (refused_addresses_.load(std::memory_order_relaxed) != 0 &&
      !refusal_logged_.exchange(true, std::memory_order_relaxed))
    base::SystemLog(kAreaAddressRefusedLog);
}

CSong::~CSong() {
  // Refusals counted on other threads are told before the area goes.
  LogRefusedAddressesOnce();
  // The container is released before the area goes away; nothing else
  // keeps pointers into it.
  song_objects_.reset();
  EngineState& e = Engine();
  if (e.CurrentSong == this) e.CurrentSong = nullptr;
  if (e.PlayingSong.load() == this || e.TopSong.load() == this) {
    // Still known to the sequencer: let a pass in progress end before the
    // area goes away.
    SequencerHoldScope hold;
    CSong* self = this;
    e.PlayingSong.compare_exchange_strong(self, nullptr);
    self = this;
    e.TopSong.compare_exchange_strong(self, nullptr);
  }
  if (e.ReservedSeqSong == this) e.ReservedSeqSong = nullptr;
  ::munmap(base_, reserved_);
}

bool CSong::Resize(std::size_t allocation) {
  if (allocation < kMinAllocation || allocation > reserved_) return false;
  const std::size_t old_pages = RoundUpToPage(allocation_);
  const std::size_t new_pages = RoundUpToPage(allocation);
  if (new_pages > old_pages) {
    if (::mprotect(base_ + old_pages, new_pages - old_pages, PROT_READ | PROT_WRITE) != 0)
      return false;
  } else if (new_pages < old_pages) {
    ::madvise(base_ + new_pages, old_pages - new_pages, MADV_DONTNEED);
    ::mprotect(base_ + new_pages, old_pages - new_pages, PROT_NONE);
  }
  allocation_ = allocation;
  return true;
}

std::int8_t CSong::EditMark() const noexcept {
  std::atomic_ref<std::uint8_t> mark(base_[song_header::kEditMark]);
  return static_cast<std::int8_t>(mark.load());
}

void CSong::SetEditMark(std::int8_t value) noexcept {
  std::atomic_ref<std::uint8_t> mark(base_[song_header::kEditMark]);
  mark.store(static_cast<std::uint8_t>(value));
}

std::uint8_t CSong::RunFlag() const noexcept {
  return std::atomic_ref<std::uint8_t>(base_[song_header::kRunFlag])
      .load(std::memory_order_acquire);
}

void CSong::SetRunFlag(std::uint8_t value) noexcept {
  std::atomic_ref<std::uint8_t>(base_[song_header::kRunFlag])
      .store(value, std::memory_order_release);
}

// --- tables and slots ---

std::int32_t CSong::SlotCount(std::int32_t table) const noexcept {
  if (!IsTable(table)) return 0;
  const std::uint32_t b0 = BoundaryWord(table);
  const std::uint32_t b1 = BoundaryWord(table + 1);
  if (b1 <= b0 || b0 < kAreaBase + kFirstSlotOffset || b1 > SentinelWord()) return 0;
  return static_cast<std::int32_t>((b1 - b0) / 4);
}

std::uint8_t* CSong::SlotAt(std::int32_t table, std::int32_t ref) const noexcept {
  if (!IsTable(table) || ref < 0) return nullptr;
  const std::uint32_t b0 = BoundaryWord(table);
  const std::uint32_t b1 = BoundaryWord(table + 1);
  if (b0 < kAreaBase + kFirstSlotOffset) return nullptr;
  const std::uint64_t slot = std::uint64_t{b0} + static_cast<std::uint32_t>(ref);
  if (slot >= b1 || slot >= SentinelWord()) return nullptr;
  return FromAreaAddress(static_cast<std::uint32_t>(slot));
}

std::uint8_t* CSong::SlotContentPtr(const std::uint8_t* slot) const noexcept {
  const std::uint32_t v = LoadBE32(slot);
  return IsBlockAddress(v) ? FromAreaAddress(v) : nullptr;
}

std::uint8_t* CSong::SlotBlock(const std::uint8_t* slot) const noexcept {
  return slot != nullptr ? SlotContentPtr(slot) : nullptr;
}

// --- generic lookups ---

std::uint8_t* CSong::GetEntryRaw(std::int32_t table, std::int32_t ref) const noexcept {
  const std::uint8_t* slot = SlotAt(table, ref);
  if (slot == nullptr || SlotIsEmpty(slot)) return nullptr;
  return SlotContentPtr(slot);
}

std::uint8_t* CSong::GetEntryOrSentinel(std::int32_t table, std::int32_t ref) const noexcept {
  if ((ref & ~0x7FFC) != 0) return Sentinel();
  const std::uint8_t* slot = SlotAt(table, ref);
  if (slot == nullptr) return Sentinel();
  std::uint8_t* block = SlotContentPtr(slot);
  return block != nullptr ? block : Sentinel();
}

std::int32_t CSong::CheckEntry(std::int32_t table, std::int32_t ref) noexcept {
  if (ref < 0 || ref >= TableByteSize(table)) return 3;
  const std::uint8_t* slot = SlotAt(table, ref);
  if (slot == nullptr) return 3;
  if (SlotIsEmpty(slot)) return 2;
  std::uint8_t* block = SlotContentPtr(slot);
  if (block == nullptr) return 2;
  const std::int16_t value = base::LoadBES16(block);
  if (value < 0) {
    if (value == kSizeEscape) return 1;
    if (value == -32768 && table == kTableAudioFiles) return 1;
    if (table == kTableConfig && ref == kSpecialConfigRef) return 1;
    // Damage: the span to the next block stands in for the size value.
    const std::uint32_t span = BlockSpan(block);
    base::StoreBES16(block, static_cast<std::int16_t>(span >= 2 && span <= 32767 ? span : 4096));
  }
  if (!IsEventTable(table, block)) return 1;
  CEv* first = BlockEvents(block);
  return first->IsEnd() ? 1 : 0;
}

std::uint8_t* CSong::NextBlockAbove(const std::uint8_t* address) const noexcept {
  std::uint32_t a = kNoAreaAddress;
  if (!TryAreaAddress(address, &a)) return nullptr;
  std::uint32_t best = 0xFFFFFFFFu;
  // The words end at the sentinel or the used end, whichever comes first;
  // a limit that lies outside the area ends them at the area's end.
  const std::uint8_t* const area_end = base_ + allocation_;
  const std::uint8_t* end = FromAreaLimit(SentinelWord());
  const std::uint8_t* used = FromAreaLimit(Word(song_header::kUsedEnd));
  if (end == nullptr) end = area_end;
  if (used != nullptr && end > used) end = used;
  for (const std::uint8_t* w = base_ + kFirstBoundaryOffset; w + 4 <= end; w += 4) {
    const std::uint32_t v = LoadBE32(w);
    if (v > a && v < best) best = v;
  }
  return best == 0xFFFFFFFFu ? nullptr : FromAreaAddress(best);
}

std::uint32_t CSong::BlockSpan(const std::uint8_t* block) const noexcept {
  if (const std::uint8_t* next = NextBlockAbove(block))
    return static_cast<std::uint32_t>(next - block);
  return ReadBlockSize(block);
}

std::uint32_t CSong::GetBlockSizeValue(std::int32_t table,
                                       const std::uint8_t* block) const noexcept {
  const std::int16_t value = base::LoadBES16(block);
  if (value > 3) return static_cast<std::uint32_t>(value);
  if (value == -32768 && table == kTableAudioFiles) return AudioBinFileSize(block);
  if (value == kSizeEscape) return LoadBE32(block + 4);
  return 2;
}

bool CSong::IsEventTable(std::int32_t table, const std::uint8_t* block) const noexcept {
  switch (table) {
    case kTableSignatures:
    case kTableTempo:
    case kTableEvents16:
    case kTableEvents17:
    case kTableMarkers:
    case kTableSequences:
    case kTableEvents25:
      return true;
    case kTableConfig: {
      const std::uint32_t a = ToAreaAddress(block);
      for (std::int32_t ref : {16, 76, 228}) {
        const std::uint8_t* slot = SlotAt(kTableConfig, ref);
        if (slot != nullptr && LoadBE32(slot) == a) return true;
      }
      return false;
    }
    case kTableEnvObjects:
      return (block[154] & 0x40) != 0;
    default:
      return false;
  }
}

std::int32_t CSong::TableForWindow(const WindowTableKey& window) noexcept {
  if (window.windowKind == 34) return kTableSignatures;
  if ((window.displayFlags & 0x20) != 0) return kTableMarkers;
  if ((window.listFlags & 0x01) != 0) return kTableTempo;
  if ((window.displayFlags & 0x10) != 0) return kTableEnvObjects;
  return kTableSequences;
}

// --- typed lookups ---

std::uint8_t* CSong::GetConfigObject(std::int32_t ref, std::uint32_t* size_out) noexcept {
  std::uint8_t* block = GetEntryRaw(kTableConfig, ref);
  if (size_out != nullptr)
    *size_out = block != nullptr ? GetBlockSize(this, kTableConfig, block) : 0;
  return block;
}

std::uint8_t* CSong::GetTextRecord(std::int32_t ref) noexcept {
  if ((ref & ~0x7FFFFFFC) != 0) return nullptr;
  const std::int32_t check = CheckEntry(kTableTextRecords, ref);
  if (check != 0 && check != 1) return nullptr;
  return GetEntryRaw(kTableTextRecords, ref);
}

CInstCommon* CSong::GetEnvObject(std::int32_t ref) const noexcept {
  const std::int32_t slots = SlotCount(kTableEnvObjects);
  if (slots == 0) return nullptr;
  if (ref < 0 || (ref & 3) != 0 || ref >= slots * 4) ref = 0;
  const std::uint8_t* slot = SlotAt(kTableEnvObjects, ref);
  return reinterpret_cast<CInstCommon*>(slot != nullptr ? FromAreaAddress(LoadBE32(slot))
                                                        : nullptr);
}

bool CSong::IsFolderEntry(std::int32_t table, std::int32_t ref) const noexcept {
  const auto* seq = reinterpret_cast<const CSeq*>(GetEntryOrSentinel(table, ref));
  return seq != nullptr && seq->IsFolder();
}

// --- derived lookups ---

CTrackEntry* CSong::GetSeqTrack(std::int32_t seq_ref, std::int32_t n) const noexcept {
  if (n < 1) return nullptr;
  CSeq* seq = GetSeq(seq_ref);
  return seq != nullptr ? seq->GetTrackEntry(n - 1) : nullptr;
}

CTrackEntry* CSong::GetSeqTrackByIndex(std::int32_t seq_ref, std::int16_t index) const noexcept {
  return GetSeqTrack(seq_ref, index + 1);
}

CSeq* CSong::GetRootSignatureList() const noexcept {
  return GetSignatureList(GetSeq(RootFolderRef())->GetSignatureRef());
}

CEv* CSong::GetSignatureEvents() const noexcept {
  return FirstEventOfBlock(GetRootSignatureList()->bytes);
}

CEv* CSong::GetRootFirstLaunch() const noexcept {
  return FirstLaunchFrom(GetSeqEvents(GetSeq(RootFolderRef())));
}

std::uint8_t* CSong::GetAudioRegionOfLaunch(const CEv* launch) noexcept {
  EngineState& e = Engine();
  const bool current = e.CurrentSong == this;
  std::uint8_t* region = nullptr;
  std::uint8_t* file = nullptr;
  if (launch->IsAudioLaunch()) {
    file = GetAudioFile(launch->GetLaunchFileRef());
    const std::int32_t index = launch->GetLaunchThirdWord();
    if (file != nullptr && index >= 0 && index < base::LoadBES32(file + kAudioFileRegionCount)) {
      std::uint8_t* candidate =
          file + kAudioFileFirstRegion + static_cast<std::size_t>(index) * kAudioRegionSize;
      const std::uint8_t* used = UsedEnd();
      if (used != nullptr && candidate + kAudioRegionSize <= used) region = candidate;
    }
  }
  if (current) e.CurrentAudioFileBlock = region != nullptr ? file : nullptr;
  return region;
}

std::uint8_t* CSong::ReplaceConfigObject(std::int32_t ref, std::uint32_t size) {
  CurrentSongScope scope(this);
  if (CheckEntry(kTableConfig, ref) < 2) seqdelete(kTableConfig, ref);
  return GetOrCreateEntry(kTableConfig, ref, static_cast<std::int32_t>((size + 1) & ~1u));
}

void CSong::DeleteEntry(std::int32_t table, std::int32_t ref) {
  CurrentSongScope scope(this);
  seqdelete(table, ref);
}

namespace {

// Calls fn(entry) for every track entry of every sequence of the song.
template <typename Fn>
void ForEachTrackEntry(CSong& song, Fn&& fn) {
  const std::int32_t slots = song.SlotCount(kTableSequences);
  for (std::int32_t i = 0; i < slots; ++i) {
    auto* seq = reinterpret_cast<CSeq*>(song.GetEntryRaw(kTableSequences, 4 * i));
    if (seq == nullptr) continue;
    const std::int32_t tracks = seq->CountTracks(0);
    for (std::int32_t t = 0; t < tracks; ++t) {
      if (!fn(seq->GetTrackEntry(t))) return;
    }
  }
}

bool TrackBit(const CTrackEntry* e, std::int32_t which) {
  return which == 0 ? e->IsMute() : e->IsSwitch2();
}

}  // namespace

std::int32_t CSong::SyncTrackFlagForObject(CTrackEntry* entry, std::int32_t which, bool value,
                                           bool check) {
  const std::int32_t object = entry->GetEnvObject();
  const bool own = TrackBit(entry, which);
  if (check) {
    bool conflict = false;
    ForEachTrackEntry(*this, [&](CTrackEntry* other) {
      if (other != entry && other->GetEnvObject() == object && TrackBit(other, which) != own)
        conflict = true;
      return !conflict;
    });
    if (conflict) {
      AlertTrackLocked(2, entry, 0);
      return -1;
    }
  }
  std::int32_t changed = 0;
  ForEachTrackEntry(*this, [&](CTrackEntry* other) {
    if (other != entry && other->GetEnvObject() == object && TrackBit(other, which) != value) {
      if (which == 0) {
        other->SetMuteBit(value);
      } else {
        other->SetSwitch2Bit(value);
      }
      ++changed;
    }
    return true;
  });
  return changed;
}

void CSong::RepairTrackObjectRefs() noexcept {
  ForEachTrackEntry(*this, [](CTrackEntry* e) {
    const std::int32_t ref = e->GetEnvObject();
    if (ref < 0 || (ref & 3) != 0) e->SetEnvObject(0);
    return true;
  });
}

void CSong::SetSongObjects(std::unique_ptr<CSongObjects> container) noexcept {
  song_objects_ = std::move(container);
  // The stored field never holds a host pointer.
  SetWord(song_header::kSongObjects, 0);
}

void CSong::ReleaseSongObjects() noexcept {
  song_objects_.reset();
}

void CSong::CurrentTrackRef(_VrTrack* out) noexcept {
  const auto first = static_cast<std::int32_t>(Word(song_header::kCurrentTrack));
  const std::int32_t track =
      first != 0 ? first : static_cast<std::int32_t>(Word(song_header::kSecondCurrentTrack));
  out->song = this;
  out->folder = static_cast<std::int32_t>(Word(song_header::kCurrentFolder));
  out->index = static_cast<std::int64_t>(track) - 1;
  out->mode = 0;
}

void CSong::SelectRootTrack(std::int16_t index) {
  SetCurrentTrack(static_cast<std::int16_t>(index + 1), RootFolderRef(), 0);
}

std::int64_t CSong::GetSeqLength(std::int32_t ref) noexcept {
  CSeq* seq = GetSeq(ref);
  if (seq == nullptr) return 0;
  const std::int64_t raw = base::LoadBES64(seq->bytes + CSeq::kLength756);
  const std::int64_t length = TSignedPureLength(raw);
  if (raw != length && reinterpret_cast<std::uint8_t*>(seq) != Sentinel()) {
    base::StoreBES64(seq->bytes + CSeq::kLength756, length);
  }
  return length;
}

std::int32_t CSong::GetSeqTrackObject(std::int32_t ref, std::int32_t n) const noexcept {
  CSeq* seq = GetSeqOrNull(ref);
  if (seq == nullptr || n < 1) return -1;
  const CTrackEntry* entry = seq->GetTrackEntry(n - 1);
  return entry != nullptr ? entry->GetEnvObject() : -1;
}

namespace {

std::int32_t RootBounds(CSong& song, bool with_offset, std::int64_t* earliest,
                        std::int64_t* latest) {
  std::int64_t lo = -TicksToClock(0x3FFFFFFF);
  std::int64_t hi = TicksToClock(0x3FFFFFFF);
  const std::uint8_t* used = song.UsedEnd();
  for (CEv* launch = song.GetRootFirstLaunch(); !launch->IsEnd() && launch->bytes < used;
       launch = FirstLaunchFrom(launch->NextMain())) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    RegionExtent(launch, song.RootFolderRef(), &song, &a, &b);
    std::int64_t position = launch->GetPosition();
    if (with_offset) position = ClockSub(position, LaunchStartOffset(launch));
    const std::int64_t da = ClockSub(a, position);
    const std::int64_t db = ClockSub(b, position);
    if (da <= 0 && da > lo) lo = da;
    if (db >= 0 && db < hi) hi = db;
  }
  *earliest = lo;
  *latest = hi;
  return 1;
}

}  // namespace

std::int32_t CSong::RootRegionBounds(std::int64_t* earliest, std::int64_t* latest) {
  return RootBounds(*this, true, earliest, latest);
}

std::int32_t CSong::RootRegionBoundsB(std::int64_t* earliest, std::int64_t* latest) {
  return RootBounds(*this, false, earliest, latest);
}

CEv* CSong::FindSelectedRootLaunch() const noexcept {
  const std::uint8_t* used = UsedEnd();
  for (CEv* l = GetRootFirstLaunch(); !l->IsEnd() && l->bytes < used;
       l = FirstLaunchFrom(l->NextMain())) {
    if (l->IsSelected()) return l;
  }
  return EmptyEventList();
}

CEv* CSong::FindSelectedRootLaunchOfKind(std::uint32_t kind) const noexcept {
  const std::uint8_t* used = UsedEnd();
  for (CEv* l = GetRootFirstLaunch(); !l->IsEnd() && l->bytes < used;
       l = FirstLaunchFrom(l->NextMain())) {
    if (l->IsSelected() && l->GetLaunchKind() == kind) return l;
  }
  return EmptyEventList();
}

CEv* FindLaunchByTargetFrom(CEv* launch, std::uint32_t kind, std::int32_t, std::int32_t seq_ref,
                            std::int32_t file_ref, std::int32_t third) noexcept {
  for (CEv* l = FirstLaunchFrom(launch); !l->IsEnd(); l = FirstLaunchFrom(l->NextMain())) {
    if ((kind & kLaunchKindMidi) != 0 && l->IsMidiLaunch() && l->GetLaunchSeq() == seq_ref)
      return l;
    if ((kind & kLaunchKindAudio) != 0 && l->IsAudioLaunch() && l->GetLaunchFileRef() == file_ref &&
        l->GetLaunchThirdWord() == third) {
      return l;
    }
  }
  return EmptyEventList();
}

CEv* CSong::FindRootLaunchByTarget(std::uint32_t kind, std::int32_t unused, std::int32_t seq_ref,
                                   std::int32_t file_ref, std::int32_t third) const noexcept {
  return FindLaunchByTargetFrom(GetRootFirstLaunch(), kind, unused, seq_ref, file_ref, third);
}

void CSong::RootFolderQuery(_VrTrack* out, std::int64_t index, std::int32_t mode) {
  MakeTrackHandle(out, GetSeq(RootFolderRef()), this, index, mode);
}

void CSong::RootFolderQueryB(std::vector<_VrTrack>* out) {
  ListTrackHandles(out, GetSeq(RootFolderRef()), this);
}

void CSong::RemovePodcastAuxTrack() {
  CurrentSongScope scope(this);
  const std::int32_t root = RootFolderRef();
  for (std::int32_t n = 1; n <= GetSeq(root)->CountTracks(0);) {
    CTrackEntry* entry = GetSeqTrack(root, n);
    bool removed = false;
    if (entry != nullptr && GetTrackName(entry) == "Podcast Track") {
      const std::uint8_t* object = EnvObjectBytes(GetEnvObject(entry->GetEnvObject()));
      if (object != nullptr && object[81] == 17) {
        const std::uint8_t* record = GetAudioObjectConfigRecordOf(object);
        if (record != nullptr && base::LoadBES32(record + 4) == 66 &&
            std::strncmp(reinterpret_cast<const char*>(record + 60), " Aux 1", 7) == 0) {
          removed = DeleteTrack(root, n, 1) >= 0;
        }
      }
    }
    if (!removed) ++n;
  }
}

void CSong::RepairLaunchParts() {
  CurrentSongScope scope(this);
  const std::int32_t slots = SlotCount(kTableSequences);
  for (std::int32_t i = 0; i < slots; ++i) {
    auto* seq = reinterpret_cast<CSeq*>(GetEntryRaw(kTableSequences, 4 * i));
    if (seq == nullptr) continue;
    CEv* end = FindEndEvent(GetSeqEvents(seq));
    if (end == nullptr) continue;
    for (CEv* ev = SkipExtParts(GetSeqEvents(seq)); ev < end; ev = ev->NextMain()) {
      if (!ev->IsLaunch()) continue;
      const bool audio = ev->IsAudioLaunch();
      const bool standard =
          audio
              ? (ev[1].GetExtType() == Type_LengthExtEv && ev[2].GetExtType() == Type_AudioLaunch &&
                 ev[3].GetExtType() == Type_RealsExtEv && ev[4].GetExtType() == Type_LengthExtEv)
              : (ev[1].GetExtType() == Type_LengthExtEv &&
                 ev[2].GetExtType() == Type_PrivateExtEv && ev[3].GetExtType() == Type_RealsExtEv);
      if (standard) continue;
      RepairLaunch(ev);
      if (audio && ev[2].IsExt() && ev[3].IsExt() && ev[4].IsExt()) {
        ev[2].SetExtType(Type_AudioLaunch);
        ev[3].SetExtType(Type_RealsExtEv);
        ev[4].SetExtType(Type_LengthExtEv);
      }
    }
  }
}

void CSong::Relocate() {
  SetWord(song_header::kRelocationScratch, 0);
  const std::uint32_t base = Word(song_header::kRelocationBase);
  const std::uint32_t delta = kAreaBase - base;
  if (delta == 0) return;
  if (base == 0) {
    SetWord(song_header::kRelocationBase, kAreaBase);
    return;
  }
  if (Half(song_header::kBoundaryCountField) != kBoundaryCount) {
    DoAlert(1, "[3][Wrong Version!][Abort]");
    return;
  }
  SetWord(song_header::kRelocationBase, kAreaBase);
  for (int k = 0; k < kBoundaryCount; ++k) SetBoundaryWord(k, BoundaryWord(k) + delta);
  std::uint32_t end = SentinelWord() - kAreaBase;
  if (end > allocation_) end = static_cast<std::uint32_t>(allocation_);
  for (std::uint32_t off = kFirstSlotOffset; off + 4 <= end; off += 4) {
    const std::uint32_t v = Word(static_cast<int>(off));
    if (v != 0) SetWord(static_cast<int>(off), v + delta);
  }
}

CEv* CSong::FindEndEvent(CEv* first) const noexcept {
  if (first == nullptr) return nullptr;
  if (!Contains(first)) return first->IsEnd() ? first : nullptr;
  const std::uint8_t* used = UsedEnd();
  if (used == nullptr) return nullptr;
  for (CEv* p = first; p->bytes <= used; ++p) {
    if (p->IsEnd()) return p;
  }
  return nullptr;
}

CEv* CSong::BlockEvents(std::uint8_t* block) const noexcept {
  return reinterpret_cast<CEv*>(block + ReadBlockSize(block));
}

// --- the current song ---

CSong* CurrentSong() noexcept {
  return Engine().CurrentSong;
}
CSong* EventProcessingSong() noexcept {
  EngineState& e = Engine();
  if (CSong* playing = e.PlayingSong.load()) return playing;
  return foundation::RunLoop::IsMainThread() ? e.CurrentSong : nullptr;
}

void SetCurrentSong(CSong* song) noexcept {
  Engine().CurrentSong = song;
}

CurrentSongScope::CurrentSongScope(CSong* song) noexcept : previous_(Engine().CurrentSong) {
  Engine().CurrentSong = song;
}
CurrentSongScope::~CurrentSongScope() {
  Engine().CurrentSong = previous_;
}

CEv* FirstEventOfBlock(std::uint8_t* block) noexcept {
  if (block == nullptr) return EmptyEventList();
  return SkipExtParts(reinterpret_cast<CEv*>(block + ReadBlockSize(block)));
}

std::uint8_t* GetSongTableEntry(std::int32_t table, std::int32_t ref) noexcept {
  const CSong* song = CurrentSong();
  return song != nullptr ? song->GetEntryRaw(table, ref) : nullptr;
}

std::uint8_t* GetSongTableEntryOrSentinel(std::int32_t table, std::int32_t ref) noexcept {
  const CSong* song = CurrentSong();
  return song != nullptr ? song->GetEntryOrSentinel(table, ref) : nullptr;
}

std::int32_t CheckSongEntry(std::int32_t table, std::int32_t ref) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->CheckEntry(table, ref) : 3;
}

CSeq* GetSequenceBlock(std::int32_t ref) noexcept {
  const CSong* song = CurrentSong();
  return song != nullptr ? song->GetSeq(ref) : nullptr;
}

CEv* GetSequenceEvents(std::int32_t table, std::int32_t ref) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetEntryEvents(table, ref) : EmptyEventList();
}

std::int32_t PurgeSeqEvents(std::int32_t table, std::int32_t ref, bool notify) {
  CSong* song = CurrentSong();
  return song != nullptr ? song->PurgeSeqEvents(table, ref, notify) : 0;
}

std::uint8_t* GetConfigBlob(std::int32_t ref, std::uint32_t* size_out) noexcept {
  CSong* song = CurrentSong();
  std::uint8_t* block = song != nullptr ? song->GetEntryRaw(kTableConfig, ref) : nullptr;
  if (block == nullptr) {
    if (size_out != nullptr) *size_out = 0;
    return nullptr;
  }
  const std::uint32_t size = GetBlockSize(song, kTableConfig, block);
  if (size_out != nullptr) *size_out = size >= 16 ? size - 16 : 0;
  return block + 16;
}

void SetConfigBlob(std::int32_t ref, const void* data, std::uint32_t size) {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  if (song->CheckEntry(kTableConfig, ref) < 2) seqdelete(kTableConfig, ref);
  std::uint8_t* block =
      GetOrCreateSongObject(kTableConfig, ref, static_cast<std::int32_t>((size + 16 + 1) & ~1u));
  if (block != nullptr && block != song->Sentinel() && data != nullptr)
    std::memcpy(block + 16, data, size);
}

std::int32_t SetSongPositionA(std::int64_t position) {
  if (CSong* song = CurrentSong()) song->SetClock(song_header::kSongPositionA, position);
  return MergeRecordedEvents(position);
}

std::int32_t SetSongPositionB(std::int64_t position) {
  if (CSong* song = CurrentSong()) song->SetClock(song_header::kSongPositionB, position);
  return MergeRecordedEvents(position);
}

CEv* FindSequenceEventAt(std::int32_t seq_ref, std::int32_t clock_high,
                         std::uint32_t clock_low) noexcept {
  const CSong* song = CurrentSong();
  if (song == nullptr) return EmptyEventList();
  return SkipEventsBefore(GetSeqEvents(song->GetSeq(seq_ref)), MakeClock(clock_high, clock_low));
}

void ForEachEventOfBlock(std::uint8_t* block, const std::function<void(CEv*)>& check) {
  CSong* song = CurrentSong();
  if (song == nullptr || block == nullptr) return;
  CEv* end = song->FindEndEvent(song->BlockEvents(block));
  if (end == nullptr) return;
  for (CEv* ev = SkipExtParts(song->BlockEvents(block)); ev < end; ev = ev->NextMain()) check(ev);
}

}  // namespace pdx
