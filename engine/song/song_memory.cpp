#include "song/song_memory.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/quiet_alerts.h"
#include "base/system_log.h"
#include "song/play_cursor.h"
#include "song/song_engine_state.h"
#include "song/song_objects.h"
#include "song/tempo_cache.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::StoreBE32;

// Waits until the sequencer's busy word has dropped, at most 5000 ms on
// the process clock; logs when the wait ran out.
void WaitForSequencerIdle() {
  EngineState& e = Engine();
  if (e.SequencerBusy.load() < 0) return;
  const base::HostTime start = base::HostTimeNow();
  const base::HostTime limit = base::MillisecondsToHostTime(kSequencerWaitMilliseconds);
  while (e.SequencerBusy.load() >= 0) {
    if (base::HostTimeNow() - start >= limit) {
      base::SystemLog(kEditTimeoutLog);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void WaitTicks(int ticks) {
  base::WaitPoint wp;
  base::Clock& clock = base::ProcessClock();
  clock.SleepUntil(wp, clock.Now() + static_cast<base::HostTime>(ticks) * 1'000'000'000ull / 60);
}

CEv g_neutral_record[5];

// Moves the play cursors that read events at or above the address.
void MovePlayCursors(std::uint8_t* address, std::int32_t count, std::uint8_t* used_end) {
  EngineState& e = Engine();
  PlayCursor* head = SongEngine().PlayCursorHead;
  const bool list_in_use = head != nullptr && head != PlayCursorEnd();
  CSong* playing = e.PlayingSong.load();
  if (playing == nullptr && !list_in_use) return;
  const std::int8_t saved_mark = playing != nullptr ? playing->EditMark() : 0;
  if (playing != nullptr) playing->SetEditMark(-1);
  bool disabled = false;
  for (PlayCursor* c = head; c != nullptr && c != PlayCursorEnd(); c = c->next) {
    if ((c->flags & kPlayCursorActive) == 0 || (c->image.bytes[5] & kPlayCursorReadsSong) == 0)
      continue;
    auto* at = reinterpret_cast<std::uint8_t*>(c->event);
    if (at < address || at >= used_end) continue;
    if (count < 0 && at < address - count) {
      // Its next event is being removed: it must not read the freed bytes.
      c->handler = EmptyPlayCursorHandler;
      disabled = true;
    }
    c->event = reinterpret_cast<CEv*>(at + count);
  }
  if (playing != nullptr) playing->SetEditMark(saved_mark);
  if (disabled) {
    SendSequencerCommand(1);
    SendSequencerCommand(4);
  }
}

}  // namespace

// --- the primitive ---

std::int32_t ins(std::uint8_t* address, std::int32_t count) {
  if (count == 0) return 0;
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) {
    e.SongMemError = 1;
    return -1;
  }
  const std::uint32_t used = song->Word(song_header::kUsedEnd);
  const std::uint32_t capacity = song->Word(song_header::kCapacityEnd);
  // The used end and the capacity end are stored words: they convert only
  // when they lie inside the area with the carried bytes behind the used
  // end, else nothing is moved.
  std::uint8_t* const used_host = song->FromAreaLimit(used);
  std::uint8_t* const capacity_host = song->FromAreaLimit(capacity);
  if (used_host == nullptr || capacity_host == nullptr || capacity < used ||
      used - kAreaBase + std::uint64_t{kUsedEndCarry} > song->AllocationSize()) {
    base::SystemLog(kIllegalAddressLog);
    e.SongMemError = 1;
    return -1;
  }
  const auto room = static_cast<std::int32_t>(capacity - used - kCapacityReserve);
  if (count > room) {
    AlertUnlessQuiet(1, kInsOutOfMemoryAlert);
    e.SongMemError = 1;
    return -1;
  }
  std::uint32_t a = kNoAreaAddress;
  const bool inside = song->TryAreaAddress(address, &a);
  const std::uint32_t carried =
      used - a + kUsedEndCarry;  // bytes from the address to the carry's end
  // A removal may not reach past the carried bytes behind the used end.
  const bool beyond =
      count < 0 && static_cast<std::uint32_t>(-static_cast<std::int64_t>(count)) > carried;
  if (!inside || a < kAreaBase + kFirstSlotOffset || a > used || beyond) {
    base::SystemLog(kIllegalAddressLog);
    e.SongMemError = 1;
    return -1;
  }
  if (e.SongEditNesting.load() == 0 && count > 0) base::SystemLog(kDirtyCorrectionLog);
  MarkSongEditOpen(song);
  ResetTempoCache();

  const auto delta = static_cast<std::uint32_t>(count);
  // Boundary words and slots (empty slots hold the sentinel's address and
  // move with boundary 34 and the sentinel block).
  std::uint8_t* words_end = song->FromAreaLimit(song->SentinelWord());
  if (words_end == nullptr || words_end > used_host) words_end = used_host;
  for (std::uint8_t* w = song->Area() + kFirstBoundaryOffset; w < words_end; w += 4) {
    const std::uint32_t v = LoadBE32(w);
    if (v >= a) StoreBE32(w, v + delta);
  }
  // Parked pointers and registered event references up to the capacity end.
  for (std::uint8_t*& p : e.ParkedSongPointers) {
    if (p != nullptr && p >= address && p <= capacity_host) p += count;
  }
  for (CEv** var : e.EventReferences) {
    auto* at = reinterpret_cast<std::uint8_t*>(*var);
    if (at != nullptr && at >= address && at <= capacity_host)
      *var = reinterpret_cast<CEv*>(at + count);
  }
  MovePlayCursors(address, count, used_host);

  // The move itself comes last.
  if (count > 0) {
    song->SetWord(song_header::kUsedEnd, used + delta);
    std::memmove(address + count, address, carried);
  } else {
    std::memmove(address, address - count, carried - static_cast<std::uint32_t>(-count));
    song->SetWord(song_header::kUsedEnd, used + delta);
  }
  EndSongEdit();
  return 0;
}

std::int32_t SongMemInsert(std::uint8_t* address, std::int32_t count) {
  MarkSongEditOpen(CurrentSong());
  const std::int32_t result = ins(address, count);
  EndSongEdit();
  if (result != 0) AlertUnlessQuiet(1, kSongMemInsertAlert);
  return result;
}

std::int32_t SongMemRemove(std::uint8_t* address, std::int32_t count) {
  return SongMemInsert(address, -count);
}

std::int32_t SongMemInsertZeroed(std::uint8_t* address, std::int32_t count) {
  const std::int32_t result = ins(address, count);
  if (result == 0 && count >= 1) std::memset(address, 0, static_cast<std::size_t>(count));
  return result;
}

std::int32_t InsertEvents(std::uint8_t* address, std::int32_t n) {
  const std::int32_t result = SongMemInsert(address, 16 * n);
  if (result == 0) {
    auto* parts = reinterpret_cast<CEv*>(address);
    for (std::int32_t i = 0; i < n; ++i) parts[i].Init(1);
  }
  return result;
}

std::int32_t InsertRawEvents(std::uint8_t* address, std::int32_t n) {
  return SongMemInsert(address, 16 * n);
}

// --- the edit bracket ---

void MarkSongEditOpen(CSong* song) {
  EngineState& e = Engine();
  if (e.SongEditNesting.fetch_add(1) + 1 != 1) return;
  WaitForSequencerIdle();
  CheckInputIdle();
  if (song != nullptr) song->SetEditMark(-1);
}

void MarkSongEditClosed(CSong* song) {
  EngineState& e = Engine();
  const std::int16_t level = e.SongEditNesting.load();
  if (level <= 0) return;
  // The last level settles the mark before the sequencer may look again.
  if (level == 1 && song != nullptr) song->SetEditMark(1);
  e.SongEditNesting.fetch_sub(1);
}

void BeginSongEdit() {
  MarkSongEditOpen(CurrentSong());
}

void CloseSongEditLevel() {
  MarkSongEditClosed(CurrentSong());
}

void EndSongEdit() {
  EngineState& e = Engine();
  const std::int16_t level = e.SongEditNesting.load();
  if (level <= 0) {
    e.HoverFieldStale = 1;
    return;
  }
  CSong* song = e.CurrentSong;
  if (level == 1) {
    // Still holding the last level: refresh what the sequencer reads.
    ResetEventCaches();
    if (song != nullptr) {
      CacheSongTablePointers(song);
      song->SetEditMark(0);
    }
  }
  e.SongEditNesting.fetch_sub(1);
  if (level == 1 && song != nullptr) WakeSequencerTask();
  e.HoverFieldStale = 1;
}

void RefreshSongPointersOf(CSong* song) {
  EngineState& e = Engine();
  if (e.SongEditNesting.load() != 0) return;
  SequencerHoldScope hold;
  ResetEventCaches();
  CacheSongTablePointers(song);
  if (song != nullptr) song->SetEditMark(0);
}

void RefreshSongPointers() {
  RefreshSongPointersOf(CurrentSong());
}

void CacheSongTablePointers(CSong* song) {
  if (song == nullptr) return;
  song->SetWord(song_header::kEnvTableCache, song->BoundaryWord(kTableEnvObjects));
  std::uint8_t* slot = song->SlotAt(kTableEnvObjects, Engine().CurrentObjectRef);
  if (slot == nullptr) slot = song->SlotAt(kTableEnvObjects, 0);
  song->SetWord(song_header::kCurrentObjectCache, slot != nullptr ? LoadBE32(slot) : 0);
  song->SetWord(song_header::kSeqTableCache, song->BoundaryWord(kTableSequences));
}

SequencerHoldScope::SequencerHoldScope() {
  if (Engine().SongEditNesting.fetch_add(1) == 0) WaitForSequencerIdle();
}

SequencerHoldScope::~SequencerHoldScope() {
  Engine().SongEditNesting.fetch_sub(1);
}

void SetPlayingAndTopSong(CSong* song) {
  EngineState& e = Engine();
  SequencerHoldScope hold;
  e.PlayingSong.store(song);
  e.TopSong.store(song);
}

SequencerEntry SequencerBeginRun() {
  EngineState& e = Engine();
  if (e.SongEditNesting.load() != 0) return SequencerEntry::kHeldOff;
  if (e.SequencerBusy.fetch_add(1) + 1 != 0) {
    e.SequencerBusy.fetch_sub(1);
    return SequencerEntry::kOverlap;
  }
  // An edit may have opened between the first look and raising the busy
  // word; it is waiting for the word to drop, so step back.
  if (e.SongEditNesting.load() != 0) {
    e.SequencerBusy.fetch_sub(1);
    return SequencerEntry::kHeldOff;
  }
  return SequencerEntry::kRun;
}

bool SequencerTryBeginRun() {
  return SequencerBeginRun() == SequencerEntry::kRun;
}

void SequencerEndRun() {
  Engine().SequencerBusy.fetch_sub(1);
}

// --- area management ---

void AttachSongMemory(CSong* song, std::size_t allocation_size) {
  if (song == nullptr) return;
  EngineState& e = Engine();
  e.CurrentSong = song;
  if (allocation_size > song->AllocationSize()) allocation_size = song->AllocationSize();
  song->SetCapacityEnd(song->Area() + allocation_size - kAllocationTail);
  song->Relocate();
  song->ClearRecVecLocked();
  CacheSongTablePointers(song);
}

void unbuild_memory() {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  ReleaseSongPerformance(song);
  if (!song->HasValidIdent()) {
    base::SystemLog("Didn't unbuild_memory");
    e.CurrentSong = nullptr;
    return;
  }
  ReleaseSongScoreState();
  ReleaseSongAudioBinState();
  PreviewEventInCurrentWindow(nullptr, 0);
  if (song == e.TopSong.load()) {
    StopTransport(0, 0);
    WaitTicks(4);
    WaitForSequencerDefault();
    {
      // The mark and the pointers change with the sequencer held off: a
      // pass in progress ends first, and a later one finds no song.
      SequencerHoldScope hold;
      song->SetEditMark(-1);
      WaitTicks(4);
      ReleasePluginObjectsForSong();
      e.PlayingSong.store(nullptr);
      e.TopSong.store(nullptr);
    }
    PostUMessage4(175, 0, 0, song);
  }
  RetireSongMessages(song);
  song->SetWord(song_header::kIdent, kSongIdentTornDown);
  song->ReleaseSongObjects();
  e.CurrentSong = nullptr;
}

std::int32_t SongHasRoom(std::int32_t n) {
  const CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  const auto room = static_cast<std::int32_t>(song->Word(song_header::kCapacityEnd) -
                                              song->Word(song_header::kUsedEnd) - kCapacityReserve);
  return room > n ? 1 : 0;
}

std::int32_t TopSongLowOnMemory() {
  const CSong* top = Engine().TopSong.load();
  if (top == nullptr) return 0;
  return top->Word(song_header::kUsedEnd) > top->Word(song_header::kCapacityEnd) - 6456 ? 1 : 0;
}

// --- block operations ---

std::int32_t FindTableEntry(CSong* song, std::int32_t table, const std::uint8_t* value) {
  std::uint32_t v = kNoAreaAddress;
  if (song == nullptr || value == nullptr || !song->TryAreaAddress(value, &v)) return -1;
  const std::int32_t slots = song->SlotCount(table);
  for (std::int32_t i = 0; i < slots; ++i) {
    if (LoadBE32(song->SlotAt(table, 4 * i)) == v) return 4 * i;
  }
  return -1;
}

std::int32_t GetTableByteSize(CSong* song, std::int32_t table) {
  return song != nullptr ? song->TableByteSize(table) : 0;
}

std::uint8_t* FindContainingBlock(CSong* song, const std::uint8_t* address) {
  if (song == nullptr) return nullptr;
  std::uint32_t a = kNoAreaAddress;
  if (!song->TryAreaAddress(address, &a)) return nullptr;
  std::uint32_t best = 0;
  std::uint8_t* end = song->FromAreaLimit(song->SentinelWord());
  if (end == nullptr) end = song->Area() + song->AllocationSize();
  std::uint8_t* used = song->UsedEnd();
  if (used != nullptr && end > used) end = used;
  for (std::uint8_t* w = song->Area() + kFirstBoundaryOffset; w + 4 <= end; w += 4) {
    const std::uint32_t v = LoadBE32(w);
    if (v < a && v > best) best = v;
  }
  return best != 0 ? song->FromAreaAddress(best) : nullptr;
}

std::uint32_t GetStoredBlockSize(CSong* song, const std::uint8_t* block) {
  return song->BlockSpan(block);
}

std::uint32_t ConfigBlockContentSize(CSong* song, const std::uint8_t* block) {
  // An audio configuration: its top node's total length and the end record.
  if (base::LoadBE16(block + 10) == kConfigRecordMagic) return LoadBE32(block + 16) + 14;
  const std::uint8_t* slot248 = song->SlotAt(kTableConfig, kConfigRef248);
  if (slot248 != nullptr && LoadBE32(slot248) == song->ToAreaAddress(block))
    return LoadBE32(block + 32);
  return 0;
}

std::uint32_t GetBlockSize(CSong* song, std::int32_t table, const std::uint8_t* block) {
  const std::int16_t value = base::LoadBES16(block);
  if (value < 4 && value != kSizeEscape) {
    if (value == -32768 && table == kTableAudioFiles) return AudioBinFileSize(block);
    if (table == kTableConfig) {
      if (const std::uint32_t size = ConfigBlockContentSize(song, block)) return size;
    }
    std::uint8_t* next = song->NextBlockAbove(block);
    return next != nullptr ? static_cast<std::uint32_t>(next - block) : 0;
  }
  if (song->IsEventTable(table, block)) {
    CEv* end = song->FindEndEvent(song->BlockEvents(const_cast<std::uint8_t*>(block)));
    if (end != nullptr) return static_cast<std::uint32_t>(end->bytes + 16 - block);
  }
  return ReadBlockSize(block);
}

std::int32_t MoveBlockToEnd(std::int32_t table, std::int32_t ref, bool behind_sentinel) {
  CSong* song = CurrentSong();
  if (song == nullptr) return 1;
  std::uint8_t* block = song->GetEntryRaw(table, ref);
  if (block == nullptr) return 1;
  const std::uint32_t size = GetBlockSize(song, table, block);
  std::uint8_t* destination;
  if (behind_sentinel) {
    std::uint8_t* sentinel = song->Sentinel();
    CEv* end = song->FindEndEvent(song->BlockEvents(sentinel));
    if (end == nullptr) return 1;
    destination = end->bytes + 16;
    if (sentinel + GetStoredBlockSize(song, sentinel) != destination) return 1;
  } else {
    destination = song->Boundary(35);
    if (destination == nullptr) return 1;
  }
  if (block == destination) return 0;
  MarkSongEditOpen(song);
  if (ins(destination, static_cast<std::int32_t>(size)) != 0) {
    EndSongEdit();
    return 1;
  }
  EndSongEdit();
  std::uint8_t* slot = song->SlotAt(table, ref);
  block = song->GetEntryRaw(table, ref);
  if (slot == nullptr || block == nullptr) return 1;
  std::memmove(destination, block, size);
  song->SetSlotBlock(slot, destination);
  ins(block, -static_cast<std::int32_t>(size));
  return 0;
}

std::int32_t ClearEventList(std::uint8_t* block) {
  CSong* song = CurrentSong();
  if (song == nullptr || block == nullptr) return -1;
  CEv* first = song->BlockEvents(block);
  CEv* end = song->FindEndEvent(first);
  if (end == nullptr || end == first) return 0;
  return SongMemInsert(first->bytes, -static_cast<std::int32_t>((end - first) * 16));
}

// --- small services ---

CEv* NeutralEventRecord() {
  static const bool initialised = [] {
    for (CEv& part : g_neutral_record) part.InitEndMarker();
    return true;
  }();
  (void)initialised;
  return g_neutral_record;
}

void ResetEventCaches() {
  CEv* neutral = NeutralEventRecord();
  for (CEv*& p : SongEngine().EventCaches.EventPointers) p = neutral;
}

// --- play cursors ---

PlayCursor* PlayCursorEnd() {
  static PlayCursor end;
  return &end;
}

void EmptyPlayCursorHandler(PlayCursor*) {}

void ProcessUMessagesKeepingPointers() {
  EngineState& e = Engine();
  WindowContext& c = e.Windows.Context;
  std::uint8_t* const event_before = c.currentValue;
  std::uint8_t* const object_before = c.currentObject;
  std::uint8_t*& event_slot = e.ParkedSongPointers[5];
  std::uint8_t*& object_slot = e.ParkedSongPointers[6];
  std::uint8_t* const saved_event_slot = event_slot;
  std::uint8_t* const saved_object_slot = object_slot;
  event_slot = event_before;
  object_slot = object_before;
  CSong* const song = e.CurrentSong;
  ProcessUMessages();
  auto in_song = [song](const std::uint8_t* p) { return song != nullptr && song->Contains(p); };
  if (event_slot != event_before && in_song(event_before)) c.currentValue = event_slot;
  if (object_slot != object_before && in_song(object_before)) c.currentObject = object_slot;
  event_slot = saved_event_slot;
  object_slot = saved_object_slot;
}

}  // namespace pdx
