// The core library's memory module: zero-filled blocks for the records the
// host interface hands out (document handles, track handles). The module
// counts the blocks it has handed out and not yet taken back, so tests and
// the shutdown can tell that every block came home.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx::korvath {

// Starts the module; later calls do nothing. Blocks may be allocated before
// it, but the engine start calls it before anything else.
void InitMemoryModule();
bool MemoryModuleStarted();

// A zero-filled block of count x size bytes, or null when the product
// overflows or the system refuses. A request for 0 bytes gives a valid
// block of its own.
void* AllocateZeroed(std::size_t count, std::size_t size);
// Takes a block back; null is ignored.
void FreeBlock(void* block);

// Blocks handed out and not yet freed.
std::int64_t LiveBlockCount();

}  // namespace pdx::korvath
