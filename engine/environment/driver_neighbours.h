// What the driver records, channel control, driver start and stop, the
// monitor, start-up and the driver's files use of the engine's other
// subsystems that are not built yet: the plug-in host (configuration
// compile, catalogue, channel mix reset), the audio bin and sampler side,
// the audio-file layer, the plug-in view layer, the tempo map, progress
// windows and the host's odds. Each is a flat function that forwards to a
// hook of the driver state, which the owning subsystem installs; until one
// does, each call does the neutral thing stated beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "environment/driver_records.h"

namespace pdx {

struct DriverNeighbourHooks {
  // --- plug-in host layer and configuration ---
  // installed by the plug-in host
  // (driver type or -1, mode, changed item or none, change code) -> < 0 refused.
  std::function<std::int32_t(std::int32_t type, std::int32_t mode, void* item,
                             std::int32_t change)>
      AudioCompileJob;                                          // 0
  std::function<void(std::int32_t type)> BuildPluginCatalogue;  // nothing
  std::function<void(EngineChannel*)> UpdateConfigRecordState;  // nothing
  // Checks the song's configuration against a driver that just opened.
  std::function<void(std::int32_t type)> CheckConfigAgainstDriver;  // nothing
  // installed by the environment and audio configuration
  // Record channels counted again (audio objects; 0 when none).
  std::function<std::int32_t()> DisableAllRecordChannels;    // 0
  std::function<void()> CollectAudioObjectChanges;           // nothing
  std::function<void(std::int32_t type)> RebuildDriverSolo;  // nothing
  // Another enabled Audio channel records the same input: the engine's
  // record-conflict notice (only while its option is set).
  std::function<void(EngineChannel*)> PostRecordConflictNotice;  // nothing
  // installed by the plug-in host
  // The effective channel format code of a record (default: 2 for a stereo
  // kind, else 1).
  std::function<std::int32_t(SAUCONFNODE* channel)> EffectiveFormatOf;
  // installed by the environment and audio configuration
  // The Input channel of a speaker in the song's input map (-1 none).
  std::function<std::int32_t(std::int32_t speaker)> InputMapEntry;  // -1
  // installed by the plug-in host
  // Refreshes the configuration's plug-in state before priming.
  std::function<void()> RefreshPluginState;  // nothing
  // The built-in plug-in registry, installed by the plug-in host: acquire
  // answers its entry count, create makes the plug-in object of an entry,
  // release-object deletes one.
  std::function<std::int32_t()> AcquirePluginRegistry;              // 0
  std::function<void()> ReleasePluginRegistry;                      // nothing
  std::function<CPLUGIN*(std::int32_t index)> CreateBuiltInPlugin;  // null
  std::function<void(CPLUGIN* object)> ReleaseBuiltInPlugin;        // nothing

  // --- audio bin, sampler and files ---
  // installed by the audio bin and sample editor
  // Flushes pending audio-bin changes; 1 when it stopped playback.
  std::function<std::int32_t()> UpdateAudioBinState;                              // 0
  std::function<void()> AudioBinDriversStarting;                                  // nothing
  // installed by the sampler
  std::function<void()> ScanSamplerInstruments;                                   // nothing
  std::function<bool()> SamplerPresent;                                           // false
  // installed by the audio bin and sample editor
  std::function<void()> ShutDownSamplerSide;                                      // nothing
  std::function<void(const char* name)> SetSampleEditUndoName;                    // nothing
  // installed by the sampler
  std::function<void(std::int32_t open, std::int32_t force)> SamplerLoadBracket;  // counts
  // installed by the audio-file layer
  // Visits every open song with the audio-file refresh callback.
  std::function<void()> RefreshSongAudioFiles;        // nothing
  std::function<std::int32_t()> StartAudioFileLayer;  // 0
  std::function<std::int32_t()> StopAudioFileLayer;   // 0
  // installed by the audio bin and sample editor
  // Whether any open song uses a file / the file system reports it busy.
  std::function<bool(std::span<const std::uint8_t> spec)> SongsUseFile;    // false
  // installed by the song model
  std::function<bool(std::span<const std::uint8_t> spec)> IsFileSpecBusy;  // false
  // installed by the audio-file layer
  // True when two file specifications name the same file (default: same
  // volume, parent folder and name).
  std::function<bool(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)>
      CompareFileSpecs;
  // installed by the audio engine and sequencer
  // The play region of a file the driver holds (the driver object has no
  // per-file region of its own; the streaming installs this).
  std::function<void(AudioDriverTypeInfo* rec, DriverFileItem item, std::int64_t start,
                     std::int64_t end)>
      SetDriverFileRegion;  // nothing
  // Whether a file item is a record file of the engine.
  std::function<bool(DriverFileItem)> IsRecordFile;  // false

  // --- recording and punch ---
  std::function<void()> SizeRecordStateHandle;  // nothing
  std::function<void()> CloseAllRecordFiles;    // nothing
  std::function<void()> StopPunchOnTheFly;      // clears the engine's punch flag
  std::function<void()> TellPunchRecording;     // nothing

  // --- sequencer, tempo, positions ---
  // Brings the playing song's position up to date (the sequencer's part).
  std::function<void()> UpdateSongPosition;  // nothing
  // The sample position of a song position (64-bit) under the tempo map.
  std::function<std::int64_t(std::int64_t position)> SamplePositionOf;  // 0
  // The song position reached after `samples` from `position`.
  std::function<std::int64_t(std::int64_t position, std::int64_t samples)> PositionAfterSamples;
  std::function<void()> RebuildTempoMap;         // nothing
  std::function<void()> SetSequencerTempo;       // nothing
  std::function<void()> NotifySequencerLatency;  // nothing
  std::function<void()> ResetSampleTimeMapping;  // nothing
  std::function<void()> AudioPostStartHook;      // nothing
  // Sends the sequencer a locate (command 23) with three position pairs and
  // waits for it.
  std::function<void(std::int64_t a, std::int64_t b, std::int64_t c)> LocateSequencer;

  // --- windows, progress and the host ---
  // installed by the host interface
  std::function<void(const std::string& text)> SetStatusText;  // nothing
  std::function<void()> ClearStatusText;                       // nothing
  // installed by the engine window toolkit
  std::function<void(const std::string& title)> OpenProgress;  // nothing
  std::function<void()> CloseProgress;                         // nothing
  std::function<void(std::int64_t samples)> AdvanceProgress;   // nothing
  std::function<bool()> ProgressShowing;                       // false
  std::function<bool()> ProgressModal;                         // false
  std::function<bool()> IsCancelRequested;                     // false
  std::function<void()> HandleProgressEvents;                  // nothing
  // installed by project checks and conversion
  std::function<void()> ServicePendingRequests;                // nothing
  std::function<void()> CheckProcessorPowerMode;               // nothing
  // installed by the plug-in views
  std::function<void()> RunPluginViewUpdate;                   // nothing
  // installed by takes and comping
  std::function<void()> TakeRegionForFile;                     // nothing
  // The take layer's play region for a file's audio-bin index.
  std::function<void(std::int32_t bin_index, std::int64_t start, std::int64_t end)>
      SetTakeFileRegion;  // nothing
  // installed by the audio bin and sample editor
  // Rebuilds a file's specification; 0 on success.
  std::function<std::int32_t(void* file)> RebuildFileSpec;  // 0
  std::function<void(void* file)> HandFileToAudioBin;       // nothing
  // installed by project checks and conversion
  // The driver type's display name.
  std::function<std::string(std::int32_t type)> GetAudioDriverName;  // "Core Audio", "Driver n"
};

DriverNeighbourHooks& DriverHooks();

// --- the flat names ---
// (ApplyCoreAudioConfig is base/project_services.h's.)
std::int32_t AudioCompileJob(std::int32_t type, std::int32_t mode, void* item, std::int32_t change);
void BuildPluginCatalogue(std::int32_t type);
void UpdateConfigRecordState(EngineChannel* channel);
// Sets the channel's pan (10), volume (7) and value 24 through its value
// handler: pan 127 for an odd index else 0, volume 90 for Output, Bus and
// Master channels else 0.
void ResetChannelMix(EngineChannel* channel);
// Calls the channel's value handler with (what, value, (value & 127) << 24)
// when the channel has an owner; the value is kept to 8 bits for 7 and to
// 7 bits otherwise.
std::int32_t SendChannelValue(EngineChannel* channel, std::int32_t what, std::int32_t value);
// Flips the record's service bit and services each device entry marked for it.
void CoreAudioDeviceService(AudioDriverTypeInfo* rec);
// Counts its calls; the engine's first-use initialisation runs on the first.
void EngineFirstUseInit();
std::int32_t UpdateAudioBinState();
void SamplerLoadBracket(std::int32_t open, std::int32_t force);
std::int32_t StartAudioFileLayer();
std::int32_t StopAudioFileLayer();
void RunPluginViewUpdate();
std::string GetAudioDriverName(std::int32_t type);
// The display name of a driver type ("Core Audio" for type 1).
std::string GetAudioDriverTypeName(std::int32_t type);
// The nesting count of the sampler's long operations.
std::int32_t SamplerLoadNesting();

}  // namespace pdx
