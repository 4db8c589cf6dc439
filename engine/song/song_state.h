// Small records of the song model that the engine state holds.
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

class CSong;
struct CEv;
struct CSeq;
struct CTrackEntry;

// The event-list caches of the current song, rewritten on every lookup of
// it, and the engine's event-pointer caches, reset to a neutral record
// whenever song memory may have moved.
struct SongEventCaches {
  // The current sequence (65535 when none), its block and its track entries.
  std::int32_t SeqRef = 65535;
  CSeq* SeqBlock = nullptr;
  CTrackEntry* TrackEntries = nullptr;
  // The block last served by CSong::GetEntryEvents.
  std::uint8_t* LastBlock = nullptr;
  // Event pointers kept by the event code; never null once reset.
  std::array<CEv*, 3> EventPointers{};
};

}  // namespace pdx
