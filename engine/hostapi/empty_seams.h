// The listing of the engine's seams that are still empty: every seam table
// visited by name with its owner, grouped by owner, and logged once at the
// engine's start-up where the listing is enabled (debug builds, or the
// program's user default "DEBUG"), so a subsystem that never installed its
// part is seen in the log rather than heard as silence. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/seam_tables.h"

namespace pdx {

// The empty seams of one owner, in the order they were visited.
struct EmptySeams {
  std::string owner;
  std::vector<std::string> names;
};

// Visits every seam of the running engine: the hook tables, then the plain
// stand-ins.
void ForEachEngineSeam(const SeamVisitor& visit);
// The empty seams grouped by owner, owners in the order first met.
std::vector<EmptySeams> ListEmptySeams();
// The number of empty seams of an owner in a listing (0 when not listed).
std::size_t EmptySeamCount(const std::vector<EmptySeams>& listing, std::string_view owner);
// Logs one line per owner, "Empty seams (<owner>): A, B, ...", and returns
// the listing it logged.
std::vector<EmptySeams> LogEmptySeams();

// Whether the engine start-up logs the listing: on in debug builds; the
// program turns it on for the user default "DEBUG".
void SetEmptySeamListing(bool on);
bool EmptySeamListing();

}  // namespace pdx
