// The host interface's engine-wide words. They live in the engine state
// (Engine().HostInterface), so every test starts from a fresh engine; the
// words engine threads read (the current handle, the callback read
// sections) are process-wide atomics instead (hostapi/host_frame.cpp,
// hostapi/callback_grace.cpp). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostapi/channel_calls.h"
#include "hostapi/host_callbacks.h"
#include "hostapi/plugin_calls.h"
#include "hostapi/undo_calls.h"
#include "toolbox/compat/files.h"

namespace pdx {

class CSong;
struct ImageResourceRegistry;

// A smoothed load value and the tick of its last update.
struct LoadMeter {
  std::int16_t value = 0;
  std::uint32_t updated_tick = 0;
  bool ever_updated = false;
};
inline constexpr int kCoreLoadMeterCount = 8;

struct HostInterfaceState {
  // --- engine start-up, idle and shutdown ---
  // EngineStartup calls minus EngineShutdown calls.
  std::int32_t StartCount = 0;
  // The program name of the start record.
  std::string ProgramName;
  std::array<LoadMeter, kCoreLoadMeterCount> CoreLoadMeters{};
  LoadMeter TotalLoadMeter;
  // The computer keyboard's velocity offset.
  std::int32_t KeyboardVelocityOffset = 0;
  // Set by MakeEmptyEngineString.
  std::uint8_t EngineStringFlag = 0;
  // installed by tests only
  // The engine's optional test hook (0 from it means "passed").
  std::int32_t (*EngineTestHook)() = nullptr;
  // The file locations the start record named, closed by an empty one.
  std::vector<FSSpec> FileLocations;
  // The image resources loaded at start.
  std::shared_ptr<ImageResourceRegistry> ImageResources;
  // Set by every idle pass that ran for a document.
  std::uint8_t IdlePass = 0;
  // installed by tests only
  // The raw loads the meters read (a test seam; null: the real-time
  // engine's; -1 asks for the total).
  std::int16_t (*RawLoadForTesting)(std::int32_t processor) = nullptr;
  // installed by the application (SetEngineStatusTextCallback)
  // The host's status-text callback and the last text handed to it.
  void* StatusTarget = nullptr;
  const char* StatusSelector = nullptr;
  void (*StatusFunction)(void* target, const char* selector, const char* text) = nullptr;
  std::string StatusText;
  // The engine preferences were given their defaults.
  bool EnginePreferencesLoaded = false;

  // --- audio devices ---
  // The device indices GetSelectedAudioDevice found last.
  std::int16_t SelectedOutputDevice = 0;
  std::int16_t SelectedInputDevice = 0;

  // --- document song data ---
  // Raised while ReadDocumentSongData works; EngineIdle does nothing then.
  std::int16_t LoadingCounter = 0;
  // Set by the document around a save.
  std::int32_t SavingDocument = 0;
  // The song tempo StoreSongTempo kept.
  std::int32_t StoredSongTempo = 0;
  // The engine byte SetEngineByte63760 stores.
  std::uint8_t EngineByte63760 = 0;

  // --- callbacks ---
  std::uint8_t HostFlagByte = 0;
  std::uint8_t PendingFlag = 0;
  HostTransportReport TransportReport;

  // --- performance object ---
  // The smart-split pairs of the last inquiry (32 pairs of low and high
  // note); pairs past the active parts keep older values.
  std::array<std::uint8_t, 64> SmartSplitBuffer{};

  // --- transport ---
  // The follow-MIDI-tempo flag and the MIDI-clock tempo were given their
  // starting values (1 and 120 BPM) in this engine.
  bool MidiTempoDefaultsApplied = false;
  // The transport state of each song the host drives: song end, cycle and
  // locators, and the key commands' on/off states. The song model keeps
  // no such words yet; until it does they live here, per song.
  struct SongTransport {
    std::int64_t songEnd = 0;  // 0: not set (the song start plus 200 bars)
    bool cycleOn = false;
    std::int64_t leftLocator = 0;
    std::int64_t rightLocator = 0;
    bool paused = false;
    bool recording = false;
    bool rewinding = false;
    bool forwarding = false;
  };
  std::vector<std::pair<const CSong*, SongTransport>> Transports;
  // The last key command run and when (engine milliseconds), for the
  // double-press rule; DoublePresses counts the double presses noted.
  std::int32_t LastKeyCommand = -1;
  std::int32_t LastKeyCommandTime = 0;
  std::int32_t DoublePresses = 0;
  // installed by the audio engine and sequencer (issue 14): null does
  // nothing.
  void (*ScheduleRecordStart)(std::int32_t delay_milliseconds) = nullptr;
  // installed by the audio engine and sequencer (issue 14): discrete
  // note-offs on every output and a reset of the MIDI outputs; null does
  // nothing.
  void (*SendDiscreteNoteOffs)() = nullptr;

  // --- channels ---
  ChannelEngineHooks ChannelHooks;
  // Input monitoring changed while the audio was not running: applied when
  // the audio starts.
  bool DeferredMonitoring = false;

  // --- undo ---
  HostUndoHooks UndoHooks;
  std::int16_t RedrawFlag = 0;

  // --- plug-ins ---
  PluginEngineHooks PluginHooks;

  // --- channel-strip settings ---
  std::int32_t (*ChannelStripLoader)(std::int32_t instance, std::uint8_t* data, std::int32_t size,
                                     std::int32_t mode) = nullptr;
  std::vector<std::uint8_t> ChannelStripClipboard;
  std::string ChannelStripFullPath;

  // --- environment-object data blocks ---
  // The environment keeps no data blocks of its own yet; until it does
  // they live here, per song and object (not saved with the song).
  struct ObjectData {
    const CSong* song = nullptr;
    std::int32_t object = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<ObjectData> ObjectDataBlocks;
};

// The words of the current engine (made on first use).
HostInterfaceState& HostGlobals();

}  // namespace pdx
