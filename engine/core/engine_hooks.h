// Services of the engine's other subsystems that song memory, the song
// model and the song objects call by name. The subsystems that own them
// install their implementations in the hook table of the engine state;
// until one does, each call does the neutral thing stated beside it, so
// the lower layers run (and are tested) on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/message_queue.h"
#include "core/project_services.h"

namespace pdx {

class CSong;
struct CEv;
struct CSeq;
struct CTrackEntry;
struct EditorWindowInfo;
struct EditorGeometry;
struct EngineImage;
struct NodeBox;
struct WindowNode;

struct EngineHooks {
  // Services that saving, loading, checking and switching projects call
  // (core/project_services.h).
  ProjectServiceHooks Project;

  // --- sequencer and real-time engine ---
  // installed by the audio engine and sequencer
  std::function<void()> WakeSequencerTask;  // primes the engine's timer task
  std::function<void(std::int32_t code)> SendSequencerCommand;                    // nothing
  std::function<void(CSong*)> ReleaseSongPerformance;                             // nothing
  std::function<void(std::int32_t mode, std::int32_t flag)> StopTransport;        // nothing
  std::function<std::int32_t()> WaitForSequencerDefault;                          // 0
  std::function<std::int32_t(std::int32_t code)> PostWindowCmd;                   // 0
  std::function<void(std::int32_t code, std::int32_t value)> PostWindowUMessage;  // nothing
  std::function<void(std::int16_t track, std::int32_t folder, std::int32_t flag)> SetCurrentTrack;
  std::function<void(CEv* events, std::uint8_t* object)> DispatchEventToObject;  // nothing
  std::function<std::int32_t(std::int32_t)> FindFreeSeqRef;  // first empty sequence slot
  std::function<void()> NewSongTransportDefaults;            // nothing
  // Hands a position set through SetSongPositionA/B to the recorded-event merge.
  std::function<std::int32_t(std::int64_t position)> MergeRecordedEvents;  // 0

  // --- engine message queue (core/message_queue.h): the engine consumers
  //     of the read buffer, in the order the dispatch calls them ---
  std::function<void()> RecordingMessageConsumer;  // nothing
  // installed by the engine core services
  std::function<void()> ProjectMessageConsumer;    // nothing
  // installed by the host interface
  std::function<void()> HostMessageConsumer;       // nothing
  // installed by the audio engine and sequencer
  std::function<void()> SelectionFollowUp;         // nothing
  // installed by event and score editing
  // The engine's first and second event caches, and the selection-notify byte.
  std::function<void()> ResetFirstEventCache;   // nothing
  std::function<void()> ResetSecondEventCache;  // nothing
  std::function<void()> ClearSelectionNotify;   // nothing
  // installed by the audio engine and sequencer
  // The sequencer's display tick and the window code's pre-processing hook.
  std::function<void()> SequencerDisplayTick;  // nothing
  // installed by the engine window toolkit
  std::function<void()> PreMessageHook;        // nothing
  // Hands the read buffer to every engine window's handlers (message pass).
  std::function<void()> RunWindowMessagePass;  // a plain walk of the current window
  // installed by the engine core services
  // The modal event pump: mode 1 waits for the button's release, 0 for a
  // press; non-zero when it happened.
  std::function<std::int32_t(std::int32_t mode)> ModalEventPump;  // 1

  // --- window layer, views and drawing (core/window_context.h); services
  //     of the window toolkit, the drawing code and the field code ---
  std::function<void*()> GetCurrentFenster;                 // null
  // installed by the engine window toolkit
  std::function<std::int32_t(void* editor)> FensterKind;    // 0
  std::function<bool(void* editor, EditorGeometry* out)> GetEditorGeometry;  // false
  std::function<bool()> HasEngineView;                      // false
  std::function<bool(NodeBox* out)> GetViewBounds;          // false
  // installed by the song model
  std::function<void(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)>
      SetNeedsDisplayRect;                                  // nothing
  // installed by the engine window toolkit
  std::function<void()> RedrawView;                         // nothing
  std::function<bool(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)>
      ViewNeedsDisplayInRect;                               // true
  std::function<bool(void* window)> WindowNeedsDisplay;     // false
  std::function<void(void* window)> DisplayWindowNow;       // nothing
  // installed by event and score editing
  std::function<void(std::int32_t flag)> RefreshScoreView;  // nothing
  // installed by score drawing and fonts
  std::function<void()> RefreshEditorView;                  // nothing
  // installed by event and score editing
  std::function<void()> RedrawFollowUp;                     // nothing
  // installed by the engine window toolkit
  std::function<void()> PushViewHostValues;                 // nothing
  std::function<void()> ApplyWindowColors;                  // nothing
  // installed by the engine core services
  std::function<void(std::uint8_t font)> ResetTextFont;     // nothing
  std::function<void(std::uint8_t font)> SetTextFont;       // nothing
  // installed by score drawing and fonts
  std::function<void()> SetColorsAndHilite;                 // nothing
  std::function<void(std::int32_t style)> SetTextStyle;     // nothing
  // installed by the engine window toolkit
  // Clip of the drawing context: save (a token), set, restore.
  std::function<std::int32_t()> SaveClip;                   // 0
  std::function<void(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)>
      SetClipRect;                                          // nothing
  std::function<void(std::int32_t token)> RestoreClip;      // nothing
  std::function<void(const WindowNode* field, std::int32_t x, std::int32_t y,
                     std::uint8_t* value)>
      DrawField;                                            // nothing
  // installed by score drawing and fonts
  std::function<std::shared_ptr<EngineImage>(const std::string& path)> CreateImageFromFile;  // null
  std::function<void(EngineImage* image, float x, float y, float w, float h)> DrawImage;
  // installed by the engine window toolkit
  std::function<void(std::int32_t* x, std::int32_t* y)> GetMousePosition;  // 0, 0
  std::function<void()> StampIdleTime;                      // nothing
  std::function<void(std::int32_t duration)> SysBeep;       // nothing

  // --- engine idle pass (core/engine_idle.h) ---
  // installed by the audio engine and sequencer
  std::function<void()> RealtimeIdleStep;                   // nothing
  // installed by the engine window toolkit
  std::function<void()> WindowUpdatePass;                   // DisplayIfNeeded of the current window
  // installed by the environment and audio configuration
  // Notes the sequence the front editor shows and posts message 158 when
  // it or the current song changed.
  std::function<void(std::int32_t flag)> RefreshInstrumentNames;  // nothing
  // installed by the engine window toolkit
  // The focused engine window's idle handler, and the host's window-idle
  // notification that is handed it.
  std::function<void*()> FocusedWindowIdleHandler;          // null
  // installed by the application
  std::function<void(void* handler)> HostWindowIdle;        // nothing
  // The host's update of an engine window (empty in this program).
  std::function<void(const void* window)> HostWindowUpdate;  // nothing
  // installed by event and score editing
  std::function<void()> ClearEditCommandState;              // nothing
  // installed by the audio bin and sample editor
  std::function<void()> AudioBinWindowCheck;                // nothing

  // --- object-type handlers (song/object_handlers.h) ---
  // installed by the audio engine and sequencer
  std::function<void(std::int32_t argument)> MidiInputQueueCommand;  // nothing
  // installed by the environment and audio configuration
  // Sends one MIDI event to an environment object's destination.
  std::function<void(std::int32_t object_ref, std::int32_t sender, const void* source,
                     std::int32_t detail, std::int32_t status, std::int32_t data1,
                     std::int32_t data2, std::int32_t flags, std::int32_t mode,
                     std::int32_t cable)>
      SendEventToObject;  // nothing
  // installed by the audio engine and sequencer
  // Posts a window command with two values to the current window.
  std::function<void(std::uint32_t code, UMsgWord further1, UMsgWord further2)>
      PostWindowCmd2;  // nothing
  // installed by the engine window toolkit
  // The current window's content rectangle (left, top, right, bottom).
  std::function<void(std::int32_t* rect)> WindowContentRect;  // 0, 0, 0, 0
  std::function<void(std::int32_t keys, std::int32_t x, std::int32_t y)> DrawKeyboardKeys;
  std::function<void(std::uint8_t* object)> FrameKeyboardBorder;
  std::function<void(std::uint8_t* object)> TrackKeyboardMouse;
  std::function<void(std::uint8_t* object)> DrawMonitorBackground;
  std::function<void(std::uint8_t* object)> ScrollMonitor;
  std::function<void(std::uint8_t* object, std::int32_t value, bool flag)> DrawMonitorValue;
  std::function<bool(std::uint8_t* object)> MonitorVisible;  // true
  // installed by MIDI files and event naming
  std::function<std::string(std::int32_t value, std::int32_t format)> EventValueText;
  // installed by the engine window toolkit
  // The field setter of song memory (a byte field).
  std::function<void(std::uint8_t* field, std::int32_t value)> SetFieldByte;  // stores the byte

  // --- environment (track switches that follow the channel strip) ---
  // installed by the environment and audio configuration
  std::function<std::int32_t(std::int32_t object)> GetChannelStripMute;              // -1: no strip
  std::function<std::int32_t(std::int32_t object)> GetChannelStripSwitch2;           // -1
  std::function<std::int32_t(std::int32_t object, bool on)> SetChannelStripMute;     // -1
  std::function<std::int32_t(std::int32_t object, bool on)> SetChannelStripSwitch2;  // -1
  std::function<std::int32_t(std::int32_t object)> GetFreezeState;  // 0: not frozen
  // The channel record of an audio object (kind at byte 4, name at byte 60).
  std::function<const std::uint8_t*(const std::uint8_t* object)> GetAudioObjectConfigRecordOf;
  // The first environment object of a kind, or null.
  std::function<std::uint8_t*(std::int32_t kind)> FindEnvObjectOfKind;

  // --- plug-ins, audio bin, score ---
  // installed by the plug-in host
  std::function<void()> ReleasePluginObjectsForSong;
  std::function<void()> EnsureEventDefinitions;
  // installed by the audio bin and sample editor
  std::function<void()> ReleaseSongAudioBinState;
  // installed by event and score editing
  std::function<void()> ReleaseSongScoreState;
  std::function<void(CEv* event, std::int32_t flag)> PreviewEventInCurrentWindow;
  std::function<void(std::int32_t flag)> ScoreLoadFixup;
  // installed by score drawing and fonts
  std::function<void()> EnsureScoreStyles;

  // --- region and track editing ---
  // installed by arrange editing
  std::function<CEv*(std::int32_t folder, std::int64_t position, std::int32_t seq,
                     std::int32_t track,
                     std::int32_t flags)>
      InsertRegionLaunch;  // null
  std::function<void(std::int32_t folder, std::int32_t from, std::int32_t to, std::int32_t flag)>
      ShiftTrackLaunches;
  // installed by the song model
  std::function<std::int32_t(std::int32_t folder, std::int32_t track, std::int64_t from,
                             std::int64_t to)>
      SelectEventsInClockRange;  // the range selection of the sequence table
  // installed by arrange editing
  std::function<std::int32_t(std::int32_t folder, std::int32_t flag)> ProcessSelectedLaunches;  // 0
  std::function<void(std::int32_t ref, std::int32_t flag)> UpdateSeqFromLaunches;
  // installed by MIDI files and event naming
  std::function<void(std::int32_t track, std::int32_t folder)> RemoveTrackLaunches;
  // installed by arrange editing
  std::function<void(std::int32_t ref)> UpdateLaunchEventsFromTracks;
  std::function<void(std::int32_t ref, std::int32_t flag)> UpdateLoopedRegions;
  // installed by event and score editing
  std::function<void(CSong* source, const CSeq* source_block, CSeq* copy)> FixCopiedSequenceRefs;
  std::function<std::int32_t(std::int32_t folder, std::int32_t track, std::int32_t notify)>
      DeleteTrack;
  // installed by arrange editing
  // Region extent of a launch: start and end positions (defaults: the
  // launch's position and position + region length).
  std::function<void(CEv* launch, std::int32_t folder, CSong* song, std::int64_t* a,
                     std::int64_t* b)>
      RegionExtent;
  std::function<std::int64_t(CEv* launch)> LaunchStartOffset;  // 0
  // Rebuilds a launch whose parts are not in their standard layout.
  std::function<void(CEv* launch)> RepairLaunch;  // nothing

  // --- tracks and names ---
  // installed by MIDI files and event naming
  // Track-state alert; code 2 = tracks of one object disagree. Default:
  // "[1][Current track is frozen.][Cancel]", result 2.
  std::function<std::int32_t(std::int32_t code, CTrackEntry* entry, std::int32_t flag)>
      AlertTrackLocked;
  std::function<std::int32_t(std::int32_t track, std::int32_t folder)>
      GetOrMakeTrackNameObject;                                                    // 0
  // installed by project checks and conversion
  std::function<void(std::int32_t text_ref, const char* text)> SetTextRecordText;  // nothing
  // installed by score drawing and fonts
  // Translation of a key (the key itself when untranslated).
  std::function<std::string(const char* key)> LocalizedCString;

  // --- editor windows, selection and regions (used by song/event_selection,
  //     song/regions, core/event_range_deletion) ---
  // installed by the engine window toolkit
  // Fills what the selection code needs of the current editor window;
  // false when there is none.
  std::function<bool(EditorWindowInfo* out)> GetCurrentEditorWindow;  // false
  // installed by the audio engine and sequencer
  // The five-value post: (code, target, value, further 1, further 2) in the
  // 32-byte layout of posted messages (target 8, song 12, value 16,
  // further values 20 and 24).
  std::function<UMESSAGE*(std::uint32_t code, UMsgWord target, std::int32_t value,
                          UMsgWord further1, UMsgWord further2)>
      PostUMessageTo2;  // the same record, posted without the poster's folding
  // installed by the engine core services
  // Flushes the song's pending accumulated change notification.
  std::function<void(CSong* song)> FlushSongChangeAccumulator;  // nothing
  // installed by arrange editing
  // The object-group bits of a launch tested against an object's selection
  // mask (bit 0x10000: the launch belongs to the group).
  std::function<std::int32_t(std::int32_t mask, const CEv* launch)> LaunchGroupTest;  // 0
  // installed by event and score editing
  // The song-relative start of a launch for range selection.
  std::function<std::int64_t(const CEv* launch)> GetLaunchDisplayStart;  // song-relative position
  // The clock distance that a number of samples covers from a position.
  std::function<std::int64_t(std::int64_t position, std::int64_t samples, std::int32_t rate)>
      PositionAfterSampleTime;  // at 120 beats a minute
  // installed by the audio engine and sequencer
  // The song's sample rate.
  std::function<std::int32_t(CSong* song)> SongSampleRate;  // 44100
  // installed by event and score editing
  // Redraws the selection of the current editor window.
  std::function<std::int32_t()> RefreshWindowSelection;  // 0
  // installed by the host interface
  // The key (0-11) of a region from its launch's third part; above 11: none.
  std::function<std::int32_t(const CEv* third_part, CSong* song)> GetRegionKey;  // 12
  // installed by the environment and audio configuration
  // The audio object registered under a reference (null when none).
  std::function<void*(std::int32_t ref)> LookupAudioObject;  // null
  // installed by project checks and conversion
  // Text objects of the song's text-record table: a new (or reused) one at
  // a reference named by the text (-1 on failure), its text as a byte
  // block, and a private copy of a shared one (its reference).
  std::function<std::int32_t(std::int32_t ref, const char* name)> NewMarkerText;  // -1
  std::function<void(std::int32_t ref, const void* data, std::int32_t length)> SetMarkerTextBytes;
  // installed by arrange editing
  std::function<std::int32_t(std::int32_t ref)> UnshareTrackObject;  // the reference
  // installed by event and score editing
  // Inserts a track into a folder's track list; the new track number.
  std::function<std::int32_t(std::int32_t folder, std::int32_t track)> InsertTrack;
  // installed by arrange editing
  // Prepares a sequence as a folder (mode 3 before it is emptied).
  std::function<void(std::int32_t seq_ref, std::int32_t mode)> PrepareFolder;  // nothing
  // installed by MIDI files and event naming
  // The position and length formatters: zero-terminated texts of fewer
  // than 40 characters in the current song's bars and beats.
  std::function<void(char* buffer, const CEv* event, std::int32_t length_high,
                     std::uint32_t length_low)>
      FormatEventPosition;  // plain 4/4 bars and beats
  std::function<void(char* buffer, std::int32_t ticks, std::uint32_t fraction)>
      FormatLength;  // plain 4/4 bars and beats

  // --- input state ---
  // installed by the engine core services
  std::function<std::int32_t()> GetEngineModifiers;  // 0
  // installed by the engine window toolkit
  std::function<void()> CheckInputIdle;              // nothing

  // --- sequencer start-up and shutdown (core/sequencer_init.h): services
  //     of the start-up status line, undo, the sampler, the MIDI drivers,
  //     the audio engine, recording and the sequencer thread ---
  // installed by the host interface
  std::function<void(const char* key)> SetStatusTextLocalized;  // nothing
  std::function<void()> ClearStatusText;                        // nothing
  // installed by the undo system
  std::function<void()> InitUndoTitles;                         // nothing
  // installed by the audio engine and sequencer
  std::function<void()> ScanSamplerInstruments;                 // nothing
  // installed by the environment and audio configuration
  // The MIDI driver check: the engine's MIDI client with its ports
  // "Corlo Input port" and "Corlo Output port".
  std::function<void()> CheckMidiDrivers;                                // nothing
  // installed by the engine window toolkit
  std::function<void(std::int32_t a, std::int32_t b)> CalibrateToAudio;  // nothing
  // installed by the audio engine and sequencer
  // The sequencer's main routine, run by the engine's timer task.
  std::function<void()> SequencerThreadMain;      // nothing
  // installed by project checks and conversion
  std::function<void()> ReleasePendingMidiBlock;  // nothing
  // installed by the engine window toolkit
  std::function<void()> CloseAudioFileResources;  // nothing
  // installed by the audio engine and sequencer
  std::function<void()> StopAudioEngine;          // nothing
  // installed by the environment and audio configuration
  std::function<void()> CloseMidiDriver;          // nothing
  // The MIDI driver's mode word (16: the engine's MIDI client runs).
  std::function<std::int32_t()> MidiDriverMode;  // 0: no driver
  // installed by the audio engine and sequencer
  std::function<void()> StopRecordingEngine;     // nothing
  // installed by project checks and conversion
  std::function<void()> ReleaseMidiTimers;       // nothing
  // installed by the audio engine and sequencer
  // The audio-recording command that ForwardRecordCommand hands a value to.
  std::function<void(std::int32_t value)> AudioRecordCommand;  // nothing
  // installed by arrange editing
  // Lets the arrangement refresh its state up to the later locator after
  // the meters changed.
  std::function<void()> RefreshArrangeToLocators;  // nothing
  // installed by the engine window toolkit
  // The signature dialog for a key or meter of a signature list.
  std::function<void(CEv* event, std::int32_t table, bool select)> ShowSignatureDialog;  // nothing

  // --- host interface (hostapi/document_song_data.h): services the
  //     document song-data calls ask of the arrangement, the audio
  //     configuration and the audio engine ---
  // installed by arrange editing
  // Lets every region take over the key of the song's key events.
  std::function<void()> UpdateRegionKeys;  // nothing
  // Transposes every region of the song's sequence tree by semitones.
  std::function<void(std::int32_t semitones)> TransposeAllRegions;  // nothing
  // installed by the environment and audio configuration
  // Stores a file location (volume, folder, length-prefixed name) in the
  // kind-3 record of the Core Audio configuration's first Audio channel,
  // made when missing; 0, or 1 when it cannot be made.
  std::function<std::int32_t(std::int16_t volume, std::int32_t folder, const std::uint8_t* name)>
      StoreConfigurationFileLocation;  // unset: 1
  // installed by the audio engine and sequencer
  // One pass of the audio engine over its driver records.
  std::function<void()> RefreshAudioDrivers;  // nothing
};

// The flat names the engine calls. Each forwards to its hook or does the
// neutral thing.
void WakeSequencerTask();
void SendSequencerCommand(std::int32_t code);
void ReleaseSongPerformance(CSong* song);
void StopTransport(std::int32_t mode, std::int32_t flag);
std::int32_t WaitForSequencerDefault();
std::int32_t PostWindowCmd(std::int32_t code);
void PostWindowUMessage(std::int32_t code, std::int32_t value);
void SetCurrentTrack(std::int16_t track, std::int32_t folder, std::int32_t flag);
void DispatchEventToObject(CEv* events, std::uint8_t* object);
std::int32_t FindFreeSeqRef(std::int32_t flag);
void NewSongTransportDefaults();
std::int32_t MergeRecordedEvents(std::int64_t position);
std::int32_t GetChannelStripMute(std::int32_t object);
std::int32_t GetChannelStripSwitch2(std::int32_t object);
std::int32_t SetChannelStripMute(std::int32_t object, bool on);
std::int32_t SetChannelStripSwitch2(std::int32_t object, bool on);
std::int32_t GetFreezeState(std::int32_t object);
const std::uint8_t* GetAudioObjectConfigRecordOf(const std::uint8_t* object);
std::uint8_t* FindEnvObjectOfKind(std::int32_t kind);
void ReleasePluginObjectsForSong();
void EnsureEventDefinitions();
void ReleaseSongAudioBinState();
void ReleaseSongScoreState();
void PreviewEventInCurrentWindow(CEv* event, std::int32_t flag);
void ScoreLoadFixup(std::int32_t flag);
void EnsureScoreStyles();
CEv* InsertRegionLaunch(std::int32_t folder, std::int64_t position, std::int32_t seq,
                        std::int32_t track, std::int32_t flags);
void ShiftTrackLaunches(std::int32_t folder, std::int32_t from, std::int32_t to, std::int32_t flag);
std::int32_t SelectEventsInClockRange(std::int32_t folder, std::int32_t track, std::int64_t from,
                                      std::int64_t to);
std::int32_t ProcessSelectedLaunches(std::int32_t folder, std::int32_t flag);
void UpdateSeqFromLaunches(std::int32_t ref, std::int32_t flag);
void RemoveTrackLaunches(std::int32_t track, std::int32_t folder);
void UpdateLaunchEventsFromTracks(std::int32_t ref);
void UpdateLoopedRegions(std::int32_t ref, std::int32_t flag);
void FixCopiedSequenceRefs(CSong* source, const CSeq* source_block, CSeq* copy);
std::int32_t DeleteTrack(std::int32_t folder, std::int32_t track, std::int32_t notify);
void RegionExtent(CEv* launch, std::int32_t folder, CSong* song, std::int64_t* a, std::int64_t* b);
std::int64_t LaunchStartOffset(CEv* launch);
void RepairLaunch(CEv* launch);
std::int32_t AlertTrackLocked(std::int32_t code, CTrackEntry* entry, std::int32_t flag);
std::int32_t GetOrMakeTrackNameObject(std::int32_t track, std::int32_t folder);
void SetTextRecordText(std::int32_t text_ref, const char* text);
std::string LocalizedCString(const char* key);
bool GetCurrentEditorWindow(EditorWindowInfo* out);
void FlushSongChangeAccumulator(CSong* song);
std::int32_t LaunchGroupTest(std::int32_t mask, const CEv* launch);
std::int64_t GetLaunchDisplayStart(const CEv* launch);
std::int64_t PositionAfterSampleTime(std::int64_t position, std::int64_t samples,
                                     std::int32_t rate);
std::int32_t SongSampleRate(CSong* song);
std::int32_t RefreshWindowSelection();
std::int32_t GetRegionKey(const CEv* third_part, CSong* song);
void* LookupAudioObject(std::int32_t ref);
std::int32_t NewMarkerText(std::int32_t ref, const char* name);
void SetMarkerTextBytes(std::int32_t ref, const void* data, std::int32_t length);
std::int32_t UnshareTrackObject(std::int32_t ref);
std::int32_t InsertTrack(std::int32_t folder, std::int32_t track);
void PrepareFolder(std::int32_t seq_ref, std::int32_t mode);
// Buffers hold at least 40 characters.
inline constexpr int kFormatBufferSize = 40;
void FormatEventPosition(char* buffer, const CEv* event, std::int32_t length_high,
                         std::uint32_t length_low);
void FormatLength(char* buffer, std::int32_t ticks, std::uint32_t fraction);
std::int32_t GetEngineModifiers();
void CheckInputIdle();
// Pumps one tracking event; mode 1 reports the button's release, 0 a press.
std::int32_t ModalEventPump(std::int32_t mode);

// Sequencer start-up and shutdown services (see the hooks above).
void SetStatusTextLocalized(const char* key);
void ClearStatusText();
void InitUndoTitles();
void ScanSamplerInstruments();
void CheckMidiDrivers();
void CalibrateToAudio(std::int32_t a, std::int32_t b);
void SequencerThreadMain();
void ReleasePendingMidiBlock();
void CloseAudioFileResources();
void StopAudioEngine();
void CloseMidiDriver();
std::int32_t MidiDriverMode();
void StopRecordingEngine();
void ReleaseMidiTimers();
void AudioRecordCommand(std::int32_t value);
void RefreshArrangeToLocators();
void ShowSignatureDialog(CEv* event, std::int32_t table, bool select);

}  // namespace pdx
