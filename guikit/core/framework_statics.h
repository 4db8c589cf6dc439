// The framework's start-up objects: the program's own resource records
// (made on first use or by the framework start, from the bytes the build
// generated), the shared rasteriser buffer, the font registry and the two
// built-in fonts it loads before any resource plug-in. The framework
// shutdown takes them down again in a fixed order; nothing depends on the
// order in which the program's files were linked. Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/resources.h"

namespace pdx::guikit {

// The program's own record of that name, made on first use; null when it
// has none.
const GResFormat* GetBuiltInResource(const char* name);
// The records in their order of construction, made on first use.
std::size_t BuiltInResourceCount();
const GResFormat* BuiltInResourceAt(std::size_t index);

// The view framework's flag word: 0 until the framework starts, which sets
// bits 0 and 1; editors read, save, set and clear bit 1.
std::uint32_t& ViewFrameworkFlags();

// The framework's start: the rasteriser's tables, the program's records
// registered by name, the font registry as the ports' font lookup, the
// fonts "arial" and "u004322t" loaded, the random generator seeded once
// from the system tick count (sixtieths of a second since start) and bits
// 0 and 1 of the flag word set. True when both fonts loaded.
bool StartFrameworkStatics();
// The framework's shutdown: the four effect-editor records first, then the
// other five (the last made first), each taken out of the registry by
// name; then the font registry; then the rasteriser's cell buffer.
void ShutdownFrameworkStatics();

}  // namespace pdx::guikit
