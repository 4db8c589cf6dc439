// Access to the song's tables, sequences and environment objects, with one
// rule for bad references: by operation they yield 0 (or null), the song's
// sentinel block, the object at reference 0, or the shared empty event list,
// never a pointer outside the song.
//
// The current song is what editing code works on; the active song is the
// song the sequencer plays (the engine's playing song). The operations on
// the active song are the ones the sequencer thread uses. Pointers handed
// out are valid until song memory next moves. Tables are named by their
// number (song/song.h); several operations of this family already live in
// the song layer (GetSequenceBlock, GetSongTableEntry,
// GetSongTableEntryOrSentinel, CheckSongEntry, GetSequenceEvents) and in the
// engine core (CheckStructureDepth, EraseEventChecked, GetLaunchSeqChecked).
#pragma once

#include <cstdint>

#include "song/song.h"

namespace pdx {

struct CInstCommon;
struct WindowTableKey;

CSeq* GetSequenceBlockOrNull(std::int32_t reference) noexcept;
std::uint8_t* GetEngineSongTableEntry(std::int32_t table, std::int32_t reference) noexcept;
std::uint8_t* GetEngineSongEntry(std::int32_t table, std::int32_t reference) noexcept;
std::uint8_t* GetSongEntryRaw(CSong* song, std::int32_t table, std::int32_t reference) noexcept;
std::uint8_t* GetSongEntry(CSong* song, std::int32_t table, std::int32_t reference) noexcept;
// The address of the table slot itself, or null.
std::uint8_t* GetSongTableSlot(CSong* song, std::int32_t table, std::int32_t reference) noexcept;
std::int32_t CheckEntryInSong(CSong* song, std::int32_t table, std::int32_t reference) noexcept;
CEv* GetSongSequenceEvents(CSong* song, std::int32_t table, std::int32_t reference) noexcept;
CInstCommon* GetEnvObject(std::int32_t reference) noexcept;
CInstCommon* GetEngineSongEnvObject(std::int32_t reference) noexcept;
CInstCommon* GetSongEnvObject(CSong* song, std::int32_t reference) noexcept;
// Caches the sequence as the current one; its first event (the shared
// empty list for a bad reference, with the cache cleared).
CEv* SelectSequence(std::int32_t reference) noexcept;
CEv* FirstEventOfSequence(std::int32_t reference) noexcept;
CEv* FirstEventOfWindowSequence() noexcept;
CEv* GetWindowTableEvents(const WindowTableKey& window) noexcept;
std::int32_t GetFensterTable(const WindowTableKey& window) noexcept;
// Removes an event with its extension parts from the current song; a
// region launch inside sequence `container` (not negative) takes its
// launched sequence with it. The end marker is never removed.
void RemoveEvent(CEv* event, std::int32_t container);
std::int32_t IsFolderSequence(std::int32_t reference) noexcept;
std::int32_t IsFolderEntry(std::int32_t table, std::int32_t reference) noexcept;
std::int32_t IsFolderLaunchEvent(const CEv* event) noexcept;
std::uint8_t* GetMidiLaunchTableEntry(std::int32_t table, const CEv* event) noexcept;
std::uint8_t* GetLaunchTableEntry(std::int32_t table, const CEv* event) noexcept;
CSeq* GetLaunchedSequenceBlock(const CEv* event) noexcept;
std::int32_t IsInstrumentObject(const CInstCommon* object) noexcept;
std::int32_t IsSongValid(const CSong* song) noexcept;
std::int32_t IsCurrentSongValid() noexcept;
void InitMidiRegionBlock(std::uint8_t* block) noexcept;

}  // namespace pdx
