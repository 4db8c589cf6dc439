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

#include "base/alert_types.h"
#include "base/engine_hooks.h"
#include "base/engine_idle.h"
#include "base/host_application.h"
#include "base/message_queue.h"
#include "base/window_context.h"

namespace pdx {

// The real-time engine's process-wide words (realtime/realtime_state.h).
struct RealtimeEngineState;
// An engine document (core/engine_documents.h).
struct DocStruct;
// The environment's and the sequencer command channel's words
// (environment/env_state.h, realtime/sequencer_state.h).
struct EnvironmentState;
struct SequencerEngineState;
// The performance object's set-ups and memories (realtime/performance_state.h).
struct PerformanceEngineState;
// The host interface's engine-wide words (hostapi/host_state.h).
struct HostInterfaceState;
// The audio configuration's and the audio objects' words
// (environment/audio_config_state.h).
struct AudioConfigState;
// The audio drivers' engine records and words (environment/driver_records.h).
struct DriverRecordState;
// The song model's share: event caches, selection, signatures, tuning,
// object-type handlers, range deletion and play cursors
// (song/song_engine_state.h).
struct SongEngineState;
// The settings folders and the remembered folders (core/support_folders.h).
struct FolderState;

struct EngineState {
  // --- fields are added by topic below; keep each topic's block together ---

  // --- The song model (song/song_engine_state.h) ---
  // Its words whose types the song library defines, made on first use.
  std::shared_ptr<SongEngineState> Song;
  // --- end of the song model ---

  // --- Real-time audio engine (realtime/realtime_state.h) ---
  // Worker count, load records, device lists, the driver's preference
  // words and the other process-wide words of the audio driver, made on
  // first use. Drivers hold a reference, so the words outlive a reset that
  // happens while a driver still exists.
  std::shared_ptr<RealtimeEngineState> Realtime;
  // The engine records of the 13 audio driver types, the active list and
  // the words of driver start, stop, errors, monitor and files, made on
  // first use; destroying them closes any driver still installed.
  std::shared_ptr<DriverRecordState> AudioDrivers;
  // --- end of real-time audio engine ---

  // --- Environment, MIDI input and the sequencer's event path
  //     (environment/env_state.h, realtime/sequencer_state.h) ---
  // Object types, creation and cable globals, the MIDI client and input
  // ring, the event-forwarding words; the command channel, the sequencer's
  // timer tasks and drain. Made on first use on the main thread, before any
  // MIDI or sequencer thread runs.
  std::shared_ptr<EnvironmentState> Environment;
  std::shared_ptr<SequencerEngineState> Sequencer;
  // Published performance-object set-ups, note, controller and mapping value
  // memories and the performance callbacks; made on the main thread before
  // the sequencer routes (InstallPerformanceObjectHandler).
  std::shared_ptr<PerformanceEngineState> Performance;
  // The audio-object chain and change summary, the configuration-changed
  // mark and the services the audio configuration calls, made on first use.
  std::shared_ptr<AudioConfigState> AudioConfig;
  // --- end of environment ---

  // --- Host interface (hostapi/host_state.h) ---
  // The start count, the loading counter, the load meters and the other
  // words of the flat host interface, made on first use.
  std::shared_ptr<HostInterfaceState> HostInterface;
  // --- end of host interface ---

  // --- Alerts and error texts (base/alerts.h) ---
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
  // What the host application answers (base/host_application.h).
  HostApplication HostApp;
  // --- end of alerts ---

  // --- Song memory, edit bracket, song tables and song objects
  //     (song/song_memory.h, song/song_object_table.h, song/song.h) ---
  // The current song (set by the host-interface guard), the song the
  // sequencer plays, and the song made current for playback. The sequencer
  // reads the playing song only inside its run (SequencerTryBeginRun); the
  // main thread changes the two shared pointers only while it holds the
  // sequencer off (SequencerHoldScope), so a song is never switched or
  // freed under a running pass.
  CSong* CurrentSong = nullptr;
  std::atomic<CSong*> PlayingSong{nullptr};
  std::atomic<CSong*> TopSong{nullptr};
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
  // While above 0, quiet-aware alerts are not shown.
  std::int16_t QuietAlertCount = 0;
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

  // --- Sequencer start-up and shutdown (core/sequencer_init.h) ---
  // (The timer task and its routine slot (base/engine_timer_task.cpp) and
  // the emergency-stop flags (core/sequencer_init.cpp) are process-wide:
  // the timer thread and the crash handler read them without going
  // through the engine state; SequencerInit and SequencerShutdown reset them.)
  // 1 once SequencerInit has run; back to 0 after SequencerShutdown.
  std::int16_t SequencerInitDone = 0;
  // Set and cleared by the audio-recording code; shutdown clears it.
  std::atomic<std::int32_t> EngineRunFlag{0};
  // (The play cursors and their pool are the song model's: SongEngine().)
  // The engine clock's ratio and the 24-bit clock scale made from it.
  std::int32_t ClockNumerator = 0;
  std::int32_t ClockDenominator = 0;
  std::int32_t ClockScale = 0xFFFFFF;
  // The MIDI clock state.
  std::uint8_t MidiClockByte = 0;
  std::int16_t MidiClockWord = -1;
  // (The current recording record is the song data's CurrentRecordingRecord.)
  // The record lock and the refresh request of ForwardRecordCommand.
  std::uint8_t RecordLock = 0;
  std::uint8_t RefreshRequest = 0;
  // --- end of sequencer start-up ---

  // --- Key and time signatures (song/signatures.h) ---
  // (The current-meter record is the song model's: SongEngine().)
  // Inserting time: ask before adding a filler meter; without asking, add
  // one when this is 1. The answer of the last question.
  bool FillerMeterAsk = true;
  std::int32_t FillerMeterAuto = 0;
  std::int16_t FillerMeterAnswer = 0;
  // The score's current key code (C major).
  std::uint8_t ScoreCurrentKey = 7;
  // --- end of key and time signatures ---

  // --- Event search and selection, regions, range deletion
  //     (song/event_search.h, song/event_selection.h, song/regions.h,
  //     song/event_range_deletion.h) ---
  // (The selection memory and the range deletion's state are the song
  // model's: SongEngine().)
  // The parent folder found by the last FindLaunchOfSeq / FindLaunchOfSeqRef.
  std::int32_t LastParentSeqRef = -1;
  // The launch a region name is being stored for (registered while set).
  CEv* RegionNameLaunch = nullptr;
  // Deleted events are purged at once (otherwise by a later purge).
  bool PurgeDeletionsAtOnce = true;
  // Preference: no suffixes (" Alias") are appended to sequence names.
  bool NoNameSuffixes = false;
  // --- end of event search and selection ---

  // --- Song data, engine documents, project lifecycle and repair
  //     (core/song_data_stream.h, core/engine_documents.h,
  //     core/project_lifecycle.h, core/project_repair.h) ---
  // The document list (newest first), the current document, the document
  // whose activation failed (retried on its next selection), the document
  // that was current when the newest one was created, and the one most
  // recently brought to the front.
  DocStruct* DocumentListHead = nullptr;
  DocStruct* CurrentDocument = nullptr;
  DocStruct* RetryDocument = nullptr;
  DocStruct* DocumentBeforeCreate = nullptr;
  DocStruct* LastFrontDocument = nullptr;
  // A room request for the current document while AdjustSongMemory runs.
  std::int32_t SongMemoryRequest = 0;
  // Raised by MarkSongChanged; consumed by the message processing.
  std::uint32_t SongChangedSignal = 0;
  // The largest size a song memory may take (0: only the area's
  // reservation limits it).
  std::size_t SongMemoryLimit = 0;
  // Bytes of song data handed in for the load in progress (0: unknown).
  std::size_t LoadedDataSize = 0;
  // The transport byte (230) and run-time byte (244) of the song just
  // loaded, kept for AfterProjectLoad; set after the first AfterProjectLoad.
  std::uint8_t LoadSavedTransport = 0;
  std::uint8_t LoadSavedRunTime = 0;
  bool AfterLoadRanOnce = false;
  // Set when the top song changes while another song plays.
  std::uint8_t SongSwitchByte = 0;
  // The engine's current 80-byte recording record.
  std::array<std::uint8_t, 80> CurrentRecordingRecord{};
  // The time of 3840 ticks and of the song's end less 38400 ticks (SMPTE
  // units) in the top song.
  std::int64_t SongTimeRangeStart = 0;
  std::int64_t SongTimeRangeEnd = 0;
  // Preferences: run the audio bin's step before saving; never restart the
  // transport after a load; the value written at byte 2680 of converted
  // old projects.
  bool AudioBinSaveOption = false;
  bool NoTransportAfterLoad = false;
  std::uint32_t OldProjectConversionSetting = 0;
  // The project check: the answer to the "Damaged project!" question, the
  // once-per-run crossfade notice, the sequence questions left in this run
  // of the program, whether sequence problems are asked about at all, and
  // the trimming run's state.
  std::int32_t RepairAnswer = 0;
  std::uint8_t RepairNoticePending = 0;
  std::int16_t RepairQuestionsLeft = 5;
  std::int32_t AskBeforeRepair = 0;
  std::int32_t TrimOnce = 0;
  // --- end of song data and projects ---

  // --- Engine message queue (base/message_queue.h) ---
  // The double message buffer, its used size and the processing words
  // (UMsgDepth, UMsgSkip, TrackingMode, EnginePhase).
  UMessageQueueState MessageQueue;
  // --- end of engine message queue ---

  // --- Window context and redraw (base/window_context.h) ---
  // The current window context, the hover result, the update mask and the
  // other words of the engine's window passes.
  EngineWindowState Windows;
  // --- end of window context ---

  // --- Engine idle pass and deferred calls (base/engine_idle.h) ---
  // The deferred-call ring, the engine lock and the idle counters.
  EngineIdleState Idle;
  // --- end of engine idle ---

  // (The persistent objects' header stack, the key tuning and the
  // object-type handlers are the song model's: SongEngine().)

  // --- Support folders, strings and remembered folders
  //     (core/support_folders.h, base/cstring_copy.h, core/remembered_folders.h) ---
  // The settings locations and the folders last chosen per purpose, made
  // on first use.
  std::shared_ptr<FolderState> Folders;
  // The script the engine's byte strings are in (UTF-8).
  std::int16_t SystemScript = 0x7E;
  // --- end of support folders ---
};

// --- start-up creation ---
// The engine state, and every library's part of it, is made on the main
// thread before any engine thread exists: by StartEngineState (the
// program's start, engine start-up, sequencer initialisation) or by
// ResetEngineState (a test's fresh engine). Nothing is made lazily from
// whichever thread comes first: a use before start-up is a programming
// error. Debug builds fail clearly on it (a line naming what was used,
// then abort); other builds log the line and make the state on the spot.

// The engine's state. Made at start-up (see above).
EngineState& Engine();
// Makes the state and all registered parts unless they exist. Main thread,
// before any engine thread runs.
void StartEngineState();
// Replaces the state (and all registered parts) by fresh ones. Only when
// no engine thread runs.
void ResetEngineState();
// Drops the state; the next use must follow a new start. Only when no
// engine thread runs (tests of the start-up rule use it).
void DiscardEngineState();
// Whether the state exists.
bool EngineStateMade() noexcept;

// A library whose part of the state hangs off EngineState (a shared_ptr
// field) registers the part's maker once, at static initialisation, from
// the file that holds the part's accessor; every start and reset makes the
// registered parts in the order they registered. True (for a static
// initialiser); at most kMaxEngineStateParts makers.
using EngineStatePartMaker = void (*)();
inline constexpr int kMaxEngineStateParts = 16;
bool RegisterEngineStatePart(EngineStatePartMaker make) noexcept;
// Called by a part's accessor that found its part missing, before it makes
// it: silent while the state starts or resets; otherwise the use came
// before start-up (the failure described above, naming the part).
void CheckEngineStatePartUse(const char* part);
// The line of a use before start-up.
inline constexpr const char* kEngineStateUsedBeforeStartLog = "Engine state used before start-up: ";

}  // namespace pdx
