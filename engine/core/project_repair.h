// The project check: a song that was loaded, converted or edited by faulty
// code may hold damaged structure - boundary words out of order, slots
// outside the block area, sequence blocks with impossible sizes, launch
// events naming missing sequences, sequences nothing launches, blocks whose
// size disagrees with their contents. The check repairs what it finds in
// place and asks the user where the repair loses data.
//
// Every walk here stays inside the song's used part: event lists are read
// only up to an end event found below the used end, and sizes that run
// past it count as damage.
#pragma once

#include <cstdint>

#include "song/song.h"

namespace pdx {

// --- texts ---
inline constexpr const char* kIllegalSequenceAlert = "[3][Illegal Sequence (1)][Repair|Quit]";
inline constexpr const char* kIllegalRegionAlert = "[3][Illegal Region (2)][Repair|OK]";
inline constexpr const char* kMinorProblemAlert = "[3][Minor problem in data (3)][Repair|OK]";
inline constexpr const char* kCouldNotFindEntryAlert = "[1][Couldn\\U2019t find entry!][Cancel]";
inline constexpr const char* kRepairMethodQuestion =
    "[1][Damaged project!|Repair Method:][Encapsulate|Repair]";
inline constexpr const char* kCrossfadeConversionNotice =
    "[1][Converting Audio Regions for crossfade format.|This may take a while in case a lot of "
    "regions are used.][OK]";
inline constexpr const char* kTryRepairRegionQuestion = "[1][Try to repair Region?][Cancel|Repair]";
// Written with the warning number.
inline constexpr const char* kSongWarningLogFormat = "Song Warning number {}. Please report.";

// The pair of words (at 644 and 648) that marks a block the check removes
// without asking.
inline constexpr std::int32_t kDiscardMark644 = -360448;
inline constexpr std::uint32_t kDiscardMark648 = 0x06000000;
// The marker a sound sequence carries at byte 550.
inline constexpr std::uint8_t kSequenceMarker = 0x3C;
// The largest value of the 16-bit word at byte 548.
inline constexpr std::int16_t kLargestWord548 = 8000;
// Bit 0x02 of the repair-flags word (byte 2688): a sequence problem was reported.
inline constexpr std::uint32_t kRepairFlagSequenceProblem = 0x02;
// Buttons of the repair-method question.
inline constexpr std::int32_t kRepairEncapsulate = 1;

// The whole check of the current song (called with 0 after a load).
void CheckAndRepairProject(std::int32_t remove_unreachable);
// Checks the boundary words and slots and repairs the slots and the root
// reference; logs one line when something was found. Returns the warning
// number (0: sound).
std::int32_t CheckSongStructure(CSong* song, std::int32_t odd_only);
// 1 when the sequence block is sound, else 0 after reporting or repairing.
std::int32_t CheckSequenceBlock(std::uint8_t* block);
// Walks the launch events of a folder sequence and repairs them, recursing
// into the folders it launches.
void RepairFolder(std::int32_t seq_ref);
// Make blocks as long as their contents.
void TrimBlock(std::int32_t table, std::uint8_t* block);
void TrimTableBlocks(std::int32_t table);
void TrimAllTables();

// The result of TryRepairRegion: 1 when the sequence is sound; otherwise
// the button chosen, and after a repair (2) the new sequence.
struct RegionRepairResult {
  std::int32_t result = 0;
  CSeq* sequence = nullptr;
};
RegionRepairResult TryRepairRegion(std::int32_t seq_ref);
// 1 when an existing sequence was deleted, 0 when there was none.
std::int32_t DeleteSequenceIfPresent(std::int32_t seq_ref);
// 0 for a reference that is not negative and a multiple of 4; else the
// alert and 1.
std::int32_t CheckRegionNumber(std::int32_t ref);

// Visit marks (bit 0 of the flags word at byte 544) of the check's walk.
// Sets bits 0x0003 on every sequence of the table; the slot count.
std::int32_t MarkAllSequencesUnvisited(std::int32_t table);
// 1 when the block was visited already; else clears its mark and gives 0.
std::int32_t ClearVisitMark(std::uint8_t* block);
std::int32_t ClearVisitMarkOf(std::int32_t seq_ref);
// 3 at or past the end of the environment-object table, 2 when the slot
// holds the same object as entry 0 (entry 0 included), else 0.
std::int32_t CheckEnvSlot(std::int32_t offset);
// Empties a slot of the table: it names the sentinel block, or in the
// environment-object table the object of entry 0.
void EmptyTableSlot(CSong* song, std::int32_t table, std::uint8_t* slot);
// Marks an event deleted (status 0); null is ignored.
void EraseEventChecked(CEv* event);

}  // namespace pdx
