// Services of other engine subsystems that saving, loading, checking and
// switching projects call by name. The subsystems that own them install
// their implementations in Engine().Hooks.Project; until one does, each
// flat call below does the neutral thing stated beside its hook, so
// projects can be saved, loaded and repaired (and tested) on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pdx {

class CSong;
class SongMemory;
struct CEv;
struct DocStruct;

struct ProjectServiceHooks {
  // --- waiting ---
  // installed by the engine core services
  // Waits a number of ticks (sixtieths of a second) on the process clock;
  // tests and tools install a recorder or nothing.
  std::function<void(std::uint32_t ticks)> WaitTicks;  // sleeps

  // --- saving ---
  // installed by the audio engine and sequencer
  std::function<void(CSong* song)> PerformancePreSave;  // nothing
  // installed by project checks and conversion
  std::function<std::int32_t()> MarkAllSongBlocks;      // 0
  // installed by the audio engine and sequencer
  std::function<void()> AudioRecordPreSave;             // nothing
  // installed by the plug-in host
  std::function<void()> ApplyCoreAudioConfig;           // nothing
  // installed by the audio bin and sample editor
  std::function<void()> AudioBinPreSave;                // nothing

  // --- loading ---
  // installed by the engine window toolkit
  std::function<void()> BeginProgressScope;  // nothing
  std::function<void()> EndProgressScope;    // nothing
  // installed by project checks and conversion
  // The old-layout converter (format versions up to 1399).
  std::function<void(CSong* area)> RelocateOldProject;                    // CSong::Relocate
  std::function<void(CSong* area, std::int32_t flag)> ConvertOldProject;  // nothing
  // A new song memory that replaces the loaded one, or null.
  std::function<std::unique_ptr<SongMemory>(CSong* area, std::int32_t converted,
                                            std::int32_t flag)>
      ConvertOldProjectMemory;                                              // null
  // installed by takes and comping
  std::function<void(std::int32_t root)> UpgradeTakeFolders;                // nothing
  // installed by project checks and conversion
  std::function<void(CSong* area)> PostLoadCleanup;                         // nothing
  std::function<void(CSong* song, std::int32_t flag)> FixEnvObjectDisplay;  // nothing
  // installed by score drawing and fonts
  std::function<void(std::int32_t root)> RefreshRootLaunches;               // nothing
  // installed by event and score editing
  std::function<void()> ScoreLoadRefresh;                                   // nothing
  std::function<void()> ScoreLoadFinish;                                    // nothing
  // installed by the audio bin and sample editor
  std::function<std::int32_t(std::int32_t flags)> CheckStereoRegions;       // 0
  // installed by the environment and audio configuration
  // The audio configurations of the song: converted after a stream in the
  // other byte order was turned, and read into the running engine's form
  // by the check after every load (the audio configuration installs both).
  std::function<void()> SwapSongAudioConfigurations;         // nothing
  std::function<std::int32_t()> ReadAllAudioConfigurations;  // 0
  std::function<void()> CollectTrackObjects;                 // nothing
  // installed by the song model
  std::function<void()> ResolvePendingTrackRef;              // nothing

  // --- making a song the top song ---
  // installed by the undo system
  std::function<void(std::int32_t type, std::int32_t flag)> MakeUndoStep;  // nothing
  // installed by the audio engine and sequencer
  std::function<void(CSong* song)> ReleaseTopPerformance;                  // nothing
  // installed by project checks and conversion
  std::function<void(std::int32_t count)> FlushSongOutputA;                // nothing
  std::function<void(std::int32_t count)> FlushSongOutputB;                // nothing
  // installed by the audio bin and sample editor
  std::function<void(CSong* song)> TopSongAudioRelease;                    // nothing
  std::function<void(CSong* song)> TopSongAudioAttach;                     // nothing
  // installed by the audio engine and sequencer
  std::function<void(std::int32_t flag)> FreePlayCursors;                  // nothing
  std::function<void(CSong* song, std::int32_t state)> SetSongTimerState;  // nothing
  // Detaches the sequencer from its song (default: hold it off, wait up to
  // 3000 ms for it to be idle, forget the playing song).
  std::function<void()> DetachSequencerSong;
  // installed by project checks and conversion
  std::function<void()> UnlockSharedHandle;                           // nothing
  std::function<void()> GetDocSetting;                                // nothing
  std::function<void(std::int32_t flag)> ResetPortState;              // nothing
  // installed by the song model
  std::function<void()> SyncSongTracks;                               // nothing
  // installed by project checks and conversion
  std::function<void(std::int32_t index)> SetSampleRateIndex;         // nothing
  // installed by the audio engine and sequencer
  std::function<void(std::int32_t tempo, CSong* song)> SetSongTempo;  // nothing
  std::function<void()> RecordSetupReset;                             // nothing
  std::function<void(std::int32_t mode)> RecordModeSet;               // nothing
  std::function<void(CSong* song)> AttachPerformance;                 // nothing
  // installed by the environment and audio configuration
  std::function<void(std::int32_t flag)> RefreshInstrumentNames;      // nothing
  // installed by the undo system
  std::function<void()> UpdateUndoRedoTitles;                         // nothing

  // --- finishing a load ---
  // installed by the environment and audio configuration
  std::function<void(std::int32_t root)> SyncInstrumentSelection;              // nothing
  std::function<void(std::int32_t reader)> MidiQueueGetEvent;                  // nothing
  std::function<void()> ReadSyncSettings;                                      // nothing
  std::function<void(std::int32_t flag)> LoadOption2Action;                    // nothing
  std::function<void(std::int32_t flag)> LoadOption4Action;                    // nothing
  // installed by the audio engine and sequencer
  std::function<void(std::int32_t high, std::uint32_t low)> StartTransportAt;  // nothing
  // installed by event and score editing
  std::function<void()> StartPostLoadDelay;                                    // nothing
  std::function<void()> SyncTempoListCursor;                                   // nothing

  // --- project check and repair ---
  // The sequence an audio launch names (-1 when none).
  std::function<std::int32_t(const CEv* launch)> GetLaunchSeqChecked;  // its sequence word
  // installed by arrange editing
  std::function<void(std::int32_t ref, std::int32_t a, std::int32_t b, std::int32_t c)>
      PrepareSequenceDelete;  // nothing

  // --- project lifecycle ---
  // installed by the undo system
  // Whether a song area is one of the undo copies.
  std::function<bool(const CSong* song)> IsUndoSongCopy;  // false
  // installed by MIDI files and event naming
  // The Standard MIDI File import check of a document just read: 0, 1 (the
  // song memory was replaced by the imported song) or 3 (import failed).
  std::function<std::int32_t(DocStruct* document)> ImportMidiFileIfAny;
  // installed by the audio engine and sequencer
  std::function<void()> RefreshSongEngineState;                       // nothing
  // installed by the undo system
  std::function<void()> RelocateUndoAndClipboard;                     // nothing
  // installed by event and score editing
  std::function<void(std::int32_t styles)> RebuildStaffStyles;        // nothing
  // installed by score drawing and fonts
  std::function<void()> ClearScoreObjectCache;                        // nothing
  std::function<void(std::uint32_t encoding)> SetEngineTextEncoding;  // nothing
  // installed by the engine window toolkit
  // The window toolkit's busy flag.
  std::function<bool()> ToolkitBusy;          // false
  // installed by the audio bin and sample editor
  std::function<void()> UpdatePreviewVolume;  // nothing
  // installed by the engine window toolkit
  // The window-kind project method.
  std::function<std::int32_t(std::int32_t argument)> DocumentWindowKind;  // 0
};

// --- the flat names the project code calls ---
void EngineWaitTicks(std::uint32_t ticks);
void PerformancePreSave(CSong* song);
std::int32_t MarkAllSongBlocks();
void AudioRecordPreSave();
void ApplyCoreAudioConfig();
void AudioBinPreSave();
void BeginProgressScope();
void EndProgressScope();
void RelocateOldProject(CSong* area);
void ConvertOldProject(CSong* area, std::int32_t flag);
std::unique_ptr<SongMemory> ConvertOldProjectMemory(CSong* area, std::int32_t converted,
                                                    std::int32_t flag);
void UpgradeTakeFolders(std::int32_t root);
void PostLoadCleanup(CSong* area);
void FixEnvObjectDisplay(CSong* song, std::int32_t flag);
void RefreshRootLaunches(std::int32_t root);
void ScoreLoadRefresh();
void ScoreLoadFinish();
std::int32_t CheckStereoRegions(std::int32_t flags);
// The audio configuration's byte-order conversion and reading of the
// current song (the forms the loader calls).
void ConvertLoadedAudioConfigurations();
std::int32_t ReadLoadedAudioConfigurations();
void CollectTrackObjects();
void ResolvePendingTrackRef();
void MakeUndoStep(std::int32_t type, std::int32_t flag);
void ReleaseTopPerformance(CSong* song);
void FlushSongOutputA(std::int32_t count);
void FlushSongOutputB(std::int32_t count);
void TopSongAudioRelease(CSong* song);
void TopSongAudioAttach(CSong* song);
void FreePlayCursors(std::int32_t flag);
void SetSongTimerState(CSong* song, std::int32_t state);
void DetachSequencerSong();
void UnlockSharedHandle();
void GetDocSetting();
void ResetPortState(std::int32_t flag);
void SyncSongTracks();
void SetSampleRateIndex(std::int32_t index);
void SetSongTempo(std::int32_t tempo, CSong* song);
void RecordSetupReset();
void RecordModeSet(std::int32_t mode);
void AttachPerformance(CSong* song);
void RefreshInstrumentNames(std::int32_t flag);
void UpdateUndoRedoTitles();
void SyncInstrumentSelection(std::int32_t root);
void MidiQueueGetEvent(std::int32_t reader);
void ReadSyncSettings();
void LoadOption2Action(std::int32_t flag);
void LoadOption4Action(std::int32_t flag);
void StartTransportAt(std::int32_t high, std::uint32_t low);
void StartPostLoadDelay();
void SyncTempoListCursor();
std::int32_t GetLaunchSeqChecked(const CEv* launch);
void PrepareSequenceDelete(std::int32_t ref, std::int32_t a, std::int32_t b, std::int32_t c);
bool IsUndoSongCopy(const CSong* song);
std::int32_t ImportMidiFileIfAny(DocStruct* document);
void RefreshSongEngineState();
void RelocateUndoAndClipboard();
void RebuildStaffStyles(std::int32_t styles);
void ClearScoreObjectCache();
void SetEngineTextEncoding(std::uint32_t encoding);
bool ToolkitBusy();
void UpdatePreviewVolume();
std::int32_t DocumentWindowKind(std::int32_t argument);

}  // namespace pdx
