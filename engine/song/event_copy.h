// Copying the events of one table entry into another.
#pragma once

#include <cstdint>

namespace pdx {

class CSong;

// Copy options.
inline constexpr std::int32_t kCopyAllEvents = 0x400;      // else only the selected ones
inline constexpr std::int32_t kCopyEvenWhenEmpty = 0x200;  // go on when nothing is to be copied

inline constexpr const char* kCopyEventsAlert =
    "[1][Not enough Memory!|Couldn\\U2019t copy these Events!][Abort]";

// Copies the events of (source song or the current one, source table,
// source reference) into (destination table, destination reference) of
// the current song, each moved by the offset, keeping the destination in
// time order. A negative destination reference creates a new entry.
// Returns the destination reference; -2 when there was nothing to copy
// (unless kCopyEvenWhenEmpty); -1 on failure after the alert, with the
// copy-overflow flag set. Copying launched sequences along with launch
// events belongs to the region commands and is not done here.
std::int32_t CopyEvents(CSong* source, std::int32_t source_table, std::int32_t source_ref,
                        std::int32_t destination_table, std::int32_t destination_ref,
                        std::int32_t offset_high, std::uint32_t offset_low, std::int32_t options);

}  // namespace pdx
