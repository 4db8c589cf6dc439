// The tempo lookup's caches: the last tempo event found and the SMPTE range
// of the song last converted. The main thread and the sequencer thread both
// convert positions, so each thread keeps its own caches; every move of song
// memory retires all of them at once through a process-wide generation.
#pragma once

#include <cstdint>

namespace pdx {

class CSong;
struct CEv;

// Retires every thread's tempo and SMPTE range caches. Called by the memory
// primitive whenever song memory moves.
void ResetTempoCache();

// --- the calling thread's caches (used by the tempo conversions) ---

// The cached tempo event for the song, or null when this thread has none
// that is still current.
CEv* CachedTempoEvent(const CSong* song) noexcept;
void StoreCachedTempoEvent(const CSong* song, CEv* event) noexcept;

// The SMPTE units of the song's earliest and latest convertible positions.
struct SmpteRange {
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
};
// True and the range when this thread holds a current one for the song.
bool CachedSmpteRange(const CSong* song, SmpteRange* out) noexcept;
void StoreSmpteRange(const CSong* song, const SmpteRange& range) noexcept;

}  // namespace pdx
