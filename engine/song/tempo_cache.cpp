#include "song/tempo_cache.h"

#include <atomic>

namespace pdx {

namespace {

// Bumped on every move of song memory. A thread's cache entry is current
// only while it carries the generation it was stored under, so a reset on
// the main thread retires the sequencer thread's entries without touching
// them (no shared mutable cache, no lock).
std::atomic<std::uint64_t> g_generation{1};

struct ThreadTempoCache {
  const CSong* tempo_song = nullptr;
  CEv* tempo_event = nullptr;
  std::uint64_t tempo_generation = 0;

  const CSong* range_song = nullptr;
  SmpteRange range;
  std::uint64_t range_generation = 0;
};

thread_local ThreadTempoCache t_cache;

std::uint64_t Generation() noexcept {
  return g_generation.load(std::memory_order_acquire);
}

}  // namespace

void ResetTempoCache() {
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

CEv* CachedTempoEvent(const CSong* song) noexcept {
  const ThreadTempoCache& c = t_cache;
  if (song == nullptr || c.tempo_song != song || c.tempo_generation != Generation()) return nullptr;
  return c.tempo_event;
}

void StoreCachedTempoEvent(const CSong* song, CEv* event) noexcept {
  ThreadTempoCache& c = t_cache;
  c.tempo_song = song;
  c.tempo_event = event;
  c.tempo_generation = Generation();
}

bool CachedSmpteRange(const CSong* song, SmpteRange* out) noexcept {
  const ThreadTempoCache& c = t_cache;
  if (song == nullptr || c.range_song != song || c.range_generation != Generation()) return false;
  *out = c.range;
  return true;
}

void StoreSmpteRange(const CSong* song, const SmpteRange& range) noexcept {
  ThreadTempoCache& c = t_cache;
  c.range_song = song;
  c.range = range;
  c.range_generation = Generation();
}

}  // namespace pdx
