// Process-wide engine state. Every global of the engine lives here, under
// the name the engine knows it by, so a test can start from a fresh engine
// with ResetEngineState(). Each topic keeps its fields in its own block.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/alert_types.h"
#include "core/host_application.h"
#include "core/engine_hooks.h"
#include "core/play_cursor.h"
#include "song/event_refs.h"
#include "song/song_state.h"

namespace pdx {

struct EngineState {
  // --- fields are added by topic below; keep each topic's block together ---

  // --- Alerts and error texts (core/alerts.h) ---
  // Set from the moment an alert starts being built until it has closed.
  std::uint8_t AlertShowing = 0;
  // Modal sections in progress; an alert adds one for its whole duration.
  // While it is not zero the host's idle entry returns at once and the
  // engine message queue is not processed.
  std::int16_t ModalHoldCount = 0;
  // Kept free while no alert is open, so an alert can still be shown when
  // memory runs out; allocated by the first alert of the run.
  AlertReserveBlock AlertMemoryReserve;
  bool AlertMemoryReserveStarted = false;
  // Nesting of the low-memory warning (no warning from inside the warning).
  std::int16_t LowMemoryWarningNesting = 0;
  // The host's alert-text callback (none until the host registers one).
  AlertTextCallback AlertTextHandler;
  // Shows the panels; null means the headless responder.
  AlertResponder* AlertResponderInUse = nullptr;
  // Allocates the memory reserve; null means std::malloc (tests replace it).
  AlertReserveAllocator AlertReserveAllocate = nullptr;
  // What "^P" stands for (given to the engine at start).
  std::string ProgramName{"Pendralux"};
  // The program's strings table: translations by key.
  std::map<std::string, std::string, std::less<>> AlertStringsTable;
  // What the host application answers (core/host_application.h).
  HostApplication HostApp;
  // --- end of alerts ---

  // --- Song memory, edit bracket, song tables and song objects
  //     (core/song_memory.h, core/song_object_table.h, song/song.h) ---
  // The current song (set by the host-interface guard), the song the
  // sequencer plays, and the song made current for playback.
  CSong* CurrentSong = nullptr;
  CSong* PlayingSong = nullptr;
  CSong* TopSong = nullptr;
  // Open song edits over all songs, and the sequencer's busy word (-1 while
  // its main routine is not running). Shared with the sequencer thread.
  std::atomic<std::int16_t> SongEditNesting{0};
  std::atomic<std::int16_t> SequencerBusy{-1};
  // Set to 1 whenever the memory primitive refuses a request.
  std::int16_t SongMemError = 0;
  // Makes the window layer look up the field under the mouse again.
  std::int16_t HoverFieldStale = 0;
  // Event or block addresses that editing and drawing code keeps across
  // calls that may move song memory; the memory primitive moves them.
  std::array<std::uint8_t*, 7> ParkedSongPointers{};
  // Registered event-pointer variables (see song/event_refs.h).
  std::vector<CEv**> EventReferences;
  // The engine's clock-and-event slot (registered while it holds an event).
  CEvClockRef EventClockSlot;
  // The sequencer's play cursors (pool made at sequencer start-up).
  PlayCursor* PlayCursorHead = nullptr;
  // While above 0, quiet-aware alerts are not shown.
  std::int16_t QuietAlertCount = 0;
  // Event-list caches of the current song and the engine's event-pointer caches.
  SongEventCaches EventCaches;
  // The last tempo event found (cleared whenever song memory moves).
  CEv* TempoCache = nullptr;
  // The environment object the engine keeps as its current object.
  std::int16_t CurrentObjectRef = 0;
  // Set while a new song's stored-objects container is being built.
  std::int16_t ObjectConstructionFlag = 0;
  // The engine's activity word (2: no questions asked while saving).
  std::int32_t EngineActivity = 0;
  // Preference: track mute and second switch follow the channel strip.
  bool TrackSwitchesFollowChannelStrip = false;
  // Preference: duplicated sequences get " *copied" appended to their name.
  bool CopyMarkOption = false;
  // Set when a copy ran out of memory.
  std::int16_t CopyOverflow = 0;
  // Bit 0 marks a changed track list.
  std::int32_t SongStateWord = 0;
  // Sequence references reserved for recording (ended by -1), the values
  // handed out with them, and the song the list belongs to.
  std::array<std::int32_t, 17> ReservedSeqList{-1};
  std::array<std::int16_t, 16> ReservedSeqValues{};
  CSong* ReservedSeqSong = nullptr;
  // The sequence slot that shows the recording vector (below 1: none).
  std::int32_t RecVecSeqRef = 0;
  // Default-track set-up of a new song.
  std::int32_t DefaultTrackObjectRef = 0;
  std::int32_t AudioTrackCount = 4;
  std::int32_t TrackObjectStart = 1;
  std::int32_t DefaultInstrumentRef = 0;
  // Tempo-list reference of the last tempo event made and its edit deadline.
  std::int32_t TempoListRefWord = 0;
  std::uint32_t TempoEditDeadline = 0;
  // The audio-file block found by the last region lookup of the current song.
  std::uint8_t* CurrentAudioFileBlock = nullptr;
  // Services of other subsystems (filled in by their owners).
  EngineHooks Hooks;
  // --- end of song memory ---
};

// The engine's state (created on first use).
EngineState& Engine();
// Replaces the state by a fresh one. Only when no engine thread runs.
void ResetEngineState();

}  // namespace pdx
