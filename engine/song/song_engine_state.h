// The song model's share of the engine state: the words whose types the
// song library defines (event caches, selection memory, current meter,
// range deletion, persistent-object stack, key tuning, object-type
// handlers and the sequencer's play cursors). It hangs off the engine
// state (EngineState::Song), so ResetEngineState() starts it fresh too.
#pragma once

#include <memory>
#include <vector>

#include "base/engine_state.h"
#include "song/event_range_deletion.h"
#include "song/event_refs.h"
#include "song/event_selection.h"
#include "song/object_handlers.h"
#include "song/play_cursor.h"
#include "song/signatures.h"
#include "song/song_state.h"
#include "song/tuning.h"

namespace pdx {

struct SongEngineState {
  // The engine's clock-and-event slot (registered while it holds an event).
  CEvClockRef EventClockSlot;
  // Event-list caches of the current song and the engine's event-pointer caches.
  SongEventCaches EventCaches;

  // --- play cursors (sequencer start-up, core/sequencer_init.h) ---
  // The sequencer's play cursors (pool made at sequencer start-up).
  PlayCursor* PlayCursorHead = nullptr;
  // The play-cursor pool: one allocation, its free list (through `next`)
  // and the end of the active list (PlayCursorHead is its head).
  std::unique_ptr<PlayCursor[]> PlayCursorPool;
  PlayCursor* PlayCursorFree = nullptr;
  PlayCursor* PlayCursorTail = nullptr;

  // The current-meter record (SetCurrentMeter).
  CurrentMeterRecord CurrentMeter;
  // The selection-change memory, the selection counts and flags.
  SelectionState SelectionMemory;
  // The deletion mark and folder mode of the range deletion.
  RangeDeletionState RangeDeletion;

  // The open objects of the running serialisation, innermost last.
  std::vector<PersistRecord> PersistHeaderStack;
  // The per-key tuning table of the current song and its change flags.
  KeyTuningState KeyTuning;
  // Idle hook, edit mode and object-type handlers.
  ObjectHandlerState ObjectHandlers;
};

// The song model's state of the current engine (made on first use, on the
// main thread before any engine thread runs, like the engine state itself).
SongEngineState& SongEngine();

}  // namespace pdx
