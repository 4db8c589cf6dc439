// The sequencer's play cursors as the memory primitive sees them. The
// sequencer keeps a singly linked list of cursors sorted by position,
// ended by a static end cursor; a cursor that reads events out of song
// memory holds the address of its next event, which moves with the song's
// memory.
#pragma once

#include <cstdint>

#include "song/event.h"

namespace pdx {

struct PlayCursor;
using PlayCursorHandler = void (*)(PlayCursor* cursor);

// Bit 0 of the flag byte: the cursor is active.
inline constexpr std::uint8_t kPlayCursorActive = 0x01;
// Bit 0x04 of byte 5 of the event image: the cursor reads its events out
// of song memory.
inline constexpr std::uint8_t kPlayCursorReadsSong = 0x04;

struct PlayCursor {
  PlayCursor* next = nullptr;
  std::int64_t position = 0;
  std::uint8_t flags = 0;
  PlayCursorHandler handler = nullptr;
  CEv image{};
  // The cursor's next event in song memory.
  CEv* event = nullptr;
};

// The static cursor that ends every list.
PlayCursor* PlayCursorEnd();
// The handler that does nothing; given to a cursor whose event was removed.
void EmptyPlayCursorHandler(PlayCursor* cursor);

}  // namespace pdx
