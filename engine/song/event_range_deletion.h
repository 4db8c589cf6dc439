// Deleting every event of a table entry that lies in a position range,
// including the events inside the regions of folders. Events are only
// marked deleted here; the purge removes them (at once when the engine's
// purge flag is set, otherwise later).
#pragma once

#include <cstdint>

namespace pdx {

inline constexpr const char* kTooDeepStructureAlert = "[3][Too deep Structure!][OK]";
// Deepest nesting of folders the deletion follows.
inline constexpr std::int32_t kMaxStructureDepth = 40;
// The smallest region a folder-mode deletion works with.
inline constexpr std::int32_t kMinFolderRegionTicks = 37440;

// Above 40 shows "[3][Too deep Structure!][OK]"; true when too deep.
bool CheckStructureDepth(std::int32_t depth);

// Marks the events of the entry in [start, end) deleted, recursing into
// the sequences that MIDI regions play (at depth 0 only selected regions).
void DeleteEventsInRange(std::int32_t table, std::int32_t ref, std::int64_t start, std::int64_t end,
                         std::int32_t depth, std::int32_t notify);
// Empties a folder: every event of the sequence (made a folder first when
// it is none) outside its regions' own ranges is deleted.
void DeleteFolderEventsFrom(std::int32_t seq_ref);

// The two flags of the deletion (a block of the engine state).
struct RangeDeletionState {
  // Cleared at the start of a top-level call, set whenever an event is marked.
  bool DeletionMark = false;
  // Set only while DeleteFolderEventsFrom runs.
  bool FolderMode = false;
};

}  // namespace pdx
