// Song memory: the one primitive through which a song's area changes size
// (`ins`), its wrappers, the song edit bracket that holds the sequencer off
// while the area changes, and the operations that attach, measure, move
// and tear down song areas.
//
// Addresses are host pointers into the current song's area. `ins` keeps
// every pointer into the area valid: the boundary words and slots, the
// parked song pointers, the registered event references and the play
// cursors of the sequencer.
//
// The edit bracket and the sequencer: an editor raises SongEditNesting and
// then waits (up to 5000 ms on the process clock) for SequencerBusy to drop
// to -1; the sequencer raises SequencerBusy and then checks the nesting
// count once more, backing off when an edit opened in between. Both words
// are sequentially consistent atomics, so the two sides never work on the
// song at the same time unless the 5000 ms wait ran out, which is logged.
#pragma once

#include <cstdint>

#include "song/song.h"

namespace pdx {

// --- the memory primitive and its wrappers (0 success, -1 refused) ---
std::int32_t ins(std::uint8_t* address, std::int32_t count);
std::int32_t SongMemInsert(std::uint8_t* address, std::int32_t count);
std::int32_t SongMemRemove(std::uint8_t* address, std::int32_t count);
std::int32_t SongMemInsertZeroed(std::uint8_t* address, std::int32_t count);
// Inserts n cleared main parts.
std::int32_t InsertEvents(std::uint8_t* address, std::int32_t n);
std::int32_t InsertRawEvents(std::uint8_t* address, std::int32_t n);

// The alert texts of the primitive.
inline constexpr const char* kInsOutOfMemoryAlert = "[1][Out of Memory!][Cancel]";
inline constexpr const char* kSongMemInsertAlert =
    "[1][Out of memory!|Couldn\\U2019t insert or delete data][Cancel]";
inline constexpr const char* kIllegalAddressLog = "Damaged project! (ins: illegal adress)";
inline constexpr const char* kDirtyCorrectionLog = "Internal Correction ('dirty()')";
inline constexpr const char* kEditTimeoutLog =
    "Song edit opened while the sequencer was still busy after 5000 ms";
// How long an opening edit waits for the sequencer.
inline constexpr std::uint32_t kSequencerWaitMilliseconds = 5000;

// --- the edit bracket ---
void MarkSongEditOpen(CSong* song);
void MarkSongEditClosed(CSong* song);
void BeginSongEdit();
void CloseSongEditLevel();
void EndSongEdit();
void RefreshSongPointersOf(CSong* song);
void RefreshSongPointers();
void CacheSongTablePointers(CSong* song);

// One level of the song edit bracket for a scope (BeginSongEdit / EndSongEdit).
class SongEditScope {
 public:
  SongEditScope() { BeginSongEdit(); }
  ~SongEditScope() { EndSongEdit(); }
  SongEditScope(const SongEditScope&) = delete;
  SongEditScope& operator=(const SongEditScope&) = delete;
};

// One level of the edit mark bracket of a song (MarkSongEditOpen /
// MarkSongEditClosed): closing leaves the mark settled.
class SongEditMarkScope {
 public:
  explicit SongEditMarkScope(CSong* song) : song_(song) { MarkSongEditOpen(song_); }
  ~SongEditMarkScope() { MarkSongEditClosed(song_); }
  SongEditMarkScope(const SongEditMarkScope&) = delete;
  SongEditMarkScope& operator=(const SongEditMarkScope&) = delete;

 private:
  CSong* song_;
};

// Holds the sequencer off for a scope without touching any edit mark: one
// nesting level, and on the first level the wait for a run in progress.
// The main thread switches, detaches or frees the playing song only under
// it (or under an open edit).
class SequencerHoldScope {
 public:
  SequencerHoldScope();
  ~SequencerHoldScope();
  SequencerHoldScope(const SequencerHoldScope&) = delete;
  SequencerHoldScope& operator=(const SequencerHoldScope&) = delete;
};

// Makes a song (or none) the playing song and the top song, with the
// sequencer held off.
void SetPlayingAndTopSong(CSong* song);

// --- the sequencer's side of the bracket ---
// How an attempt to start a run of the sequencer ended.
enum class SequencerEntry {
  kHeldOff,  // an edit is open: nothing may touch the song
  kOverlap,  // another run is in progress (on this thread or another)
  kRun,      // the run may work on the playing song until SequencerEndRun
};
// Called at the start of every piece of sequencer work that reads the
// playing song or its bytes: raises the busy word and checks the nesting
// count on both sides of it. Only kRun leaves the busy word raised; it
// must be followed by SequencerEndRun.
SequencerEntry SequencerBeginRun();
// True when SequencerBeginRun answers kRun.
bool SequencerTryBeginRun();
void SequencerEndRun();

// --- area management ---
void AttachSongMemory(CSong* song, std::size_t allocation_size);
void unbuild_memory();
std::int32_t SongHasRoom(std::int32_t n);
std::int32_t TopSongLowOnMemory();

// --- block operations ---
// Byte offset of the first slot of the table holding the value, or -1.
std::int32_t FindTableEntry(CSong* song, std::int32_t table, const std::uint8_t* value);
std::int32_t GetTableByteSize(CSong* song, std::int32_t table);
// The largest boundary word or slot below the address (null when none).
std::uint8_t* FindContainingBlock(CSong* song, const std::uint8_t* address);
std::uint32_t GetStoredBlockSize(CSong* song, const std::uint8_t* block);
std::uint32_t GetBlockSize(CSong* song, std::int32_t table, const std::uint8_t* block);
// The magic word at byte 10 of every audio configuration record.
inline constexpr std::uint16_t kConfigRecordMagic = 0x1234;
// For a block of the configuration table that is measured by its own
// records rather than by a 16-bit size value (an audio configuration,
// which begins with its top node's 32-bit size, and the block at reference
// 248): the size those records give; 0 for any other block.
std::uint32_t ConfigBlockContentSize(CSong* song, const std::uint8_t* block);
// 0 moved or already in place, 1 failure.
std::int32_t MoveBlockToEnd(std::int32_t table, std::int32_t ref, bool behind_sentinel);
std::int32_t ClearEventList(std::uint8_t* block);

// --- small engine services the primitive relies on ---
// Sets the engine's event-pointer caches to one neutral record.
void ResetEventCaches();
// The neutral record the caches point to after a reset.
CEv* NeutralEventRecord();

// Processes with the current window's event and object pointers parked, so
// that processing that moves song memory moves them too.
void ProcessUMessagesKeepingPointers();

}  // namespace pdx
