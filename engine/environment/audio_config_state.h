// The process-wide words of the audio configuration and the audio objects:
// the audio-object chain and its change summary, the configuration-changed
// mark, the freeze mark, the program options the configuration reads, and
// the services of the engine's other subsystems that the configuration
// code calls. They live in the engine state (Engine().AudioConfig), so
// every test starts from a fresh engine. Main thread only.
//
// A service whose owner is not built yet is a hook here; until its owner
// installs it, its flat function does the neutral thing stated beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "environment/inline_operations.h"

namespace pdx {

struct SAUCONFHEADER;
struct SAUCONFNODE;
struct SAUCONFSEND;
struct CInstCommon;
struct EngineChannel;
struct AudioDriverTypeInfo;

struct AudioConfigServices {
  // --- routing (channel routing and formats) ---
  // installed by the environment and audio configuration
  // The record a channel's input, output or send names; null when none.
  std::function<SAUCONFNODE*(SAUCONFNODE* top, SAUCONFNODE* channel)> ResolveInput;
  std::function<SAUCONFNODE*(SAUCONFNODE* top, SAUCONFNODE* channel)> ResolveOutput;
  std::function<SAUCONFNODE*(SAUCONFNODE* top, SAUCONFNODE* channel, const SAUCONFSEND* send)>
      ResolveSendDestination;
  // Recomputes a channel's wide flag (capability 0x40000).
  std::function<void(SAUCONFNODE* top, SAUCONFNODE* channel)> UpdateWideFlag;
  // The Aux channel that returns a Bus (null: none).
  std::function<SAUCONFNODE*(SAUCONFNODE* top, SAUCONFNODE* bus)> FindBusReturn;

  // --- plug-in host and settings ---
  // installed by the plug-in host
  // Adds n Aux channel records when the configuration has room (nothing).
  std::function<void(SAUCONFNODE* config, std::int32_t n)> AddAuxChannels;
  // Applies the configuration's mute, solo and send switches to the engine
  // channels of a driver type (nothing).
  std::function<void(std::int32_t driver_type, std::int32_t flag)> UpdateEngineChannels;
  // Whether a channel's freeze file of a stamp exists (false).
  std::function<bool(EngineChannel* channel, std::int32_t stamp)> FreezeFileExists;
  // A channel's freeze stamp changed from the old one (nothing).
  std::function<void(EngineChannel* channel, std::int32_t old_stamp)> FreezeStampChanged;

  // --- song model ---
  // installed by the song model
  // Moves (mode 0) an object's automation of a plug-in slot to another (0).
  std::function<std::int32_t(std::int32_t mode, std::int32_t object, std::int32_t slot,
                             std::int32_t new_object, std::int32_t new_slot)>
      MoveSlotAutomation;
  // Detaches an object from its tracks and sequences (nothing).
  std::function<void(std::int32_t reference)> DetachObjectFromTracks;

  // --- environment and strips ---
  // installed by the environment and audio configuration
  // Makes an audio object for a channel (driver type, kind, index); its
  // reference, 0 on failure.
  std::function<std::int32_t(std::int32_t driver_type, std::int32_t kind, std::int32_t index)>
      CreateAudioObject;
  // installed by MIDI files and event naming
  // Closes the strip gap an object leaves (nothing).
  std::function<void(std::int32_t reference)> CloseStripGap;
  // installed by the environment and audio configuration
  // Removes a strip's insert plug-ins and setting sub-records and resets
  // its routing flags (nothing).
  std::function<void(std::int32_t reference)> ClearChannelStrip;
  // Removes an object from the object table (seqdelete of its slot).
  std::function<void(std::int32_t reference)> RemoveObject;
  // Recomputes a strip's frame; true when the object became smaller (false).
  std::function<bool(CInstCommon* object)> ResizeChannelStrip;
  // installed by the audio engine and sequencer
  // Asks every strip to refresh with a change code (nothing).
  std::function<void(std::int32_t code)> RequestStripRefresh;
  // installed by the environment and audio configuration
  // Sends a strip controller (3 solo, 7 volume, 9 mute, ...) of an object (nothing).
  std::function<void(std::int32_t reference, std::int32_t controller, std::int32_t value,
                     std::uint32_t change_flags)>
      SendStripController;
  // installed by the engine window toolkit
  // Brings the Mixer window's strip list up to date when it is open (nothing).
  std::function<void()> UpdateMixerStripList;
  // installed by MIDI files and event naming
  // Applies a record-enable state to the linked members of an object's
  // groups (nothing).
  std::function<void(std::int32_t reference, std::uint32_t property, std::int32_t value)>
      SetLinkedObjectsAttribute;
  // installed by the engine window toolkit
  // Invalidates the strip's window (nothing).
  std::function<void()> InvalidateStripWindow;
  // The window record-enable notices go to (0: the current window).
  std::function<UMsgWord()> RecordingWindow;
  // Whether the current window is the program's global window record.
  std::function<bool()> CurrentWindowIsGlobal;

  // --- tracks and recording ---
  // installed by arrange editing
  // The track that uses an object (FindTrackInSeqs; selects it), -1 none.
  std::function<std::int32_t(std::int32_t reference)> FindTrackInSeqs;
  // The track number that uses an object, -1 none.
  std::function<std::int32_t(std::int32_t reference)> TrackOfObject;
  // The current track's audio channel (-1: none).
  std::function<std::int32_t()> CurrentTrackAudioChannel;
  // installed by the audio engine and sequencer
  // Switches recording of Audio channels of a driver record; the number
  // of channels whose state changed (0).
  std::function<std::int32_t(AudioDriverTypeInfo* record, EngineChannel* channel,
                             EngineChannel* partner, std::int32_t state, std::int32_t all,
                             std::int32_t alerts)>
      SetRecordEnable;
  // installed by project checks and conversion
  // Prepares or ends recording on a channel that is not an Audio channel.
  std::function<void(EngineChannel* channel, EngineChannel* partner, const char* name,
                     std::int32_t flag)>
      SwitchChannelRecording;
  // installed by the audio engine and sequencer
  // Whether a driver type's driver can be used; shows its not-available
  // alert when it cannot (true when the record has a driver).
  std::function<bool(std::int32_t driver_type)> IsAudioDriverAvailable;
  // Stops the drivers (nothing) and flushes the engine messages.
  std::function<void()> StopAudioDrivers;
  // installed by the engine core services
  std::function<void()> FlushUMessages;
  // installed by the audio engine and sequencer
  // The driver object's answer to an instrument query (0).
  std::function<std::int32_t(EngineChannel* channel, std::int32_t query)> InstrumentQuery;

  // --- clock and guards ---
  // installed by the engine window toolkit
  // The current date and time in seconds since 1904 (for freeze stamps).
  std::function<std::uint32_t()> CurrentDateTime;
  // installed by takes and comping
  // The song's freeze guard: true while freezing is impossible (false).
  std::function<bool()> FreezeGuard;
  // installed by the audio engine and sequencer
  // The driver latency update after the configuration was read (0).
  std::function<std::int32_t()> UpdateDriverLatencies;
};

struct AudioConfigState {
  AudioConfigState();
  ~AudioConfigState();
  AudioConfigState(const AudioConfigState&) = delete;
  AudioConfigState& operator=(const AudioConfigState&) = delete;

  // --- the audio-object chain ---
  // First object's reference; -1 rebuild, -2 the song has no audio object.
  std::int32_t ChainHead = -1;
  // OR of the flags collected in the last pass.
  std::uint32_t ChangeSummary = 0;
  // The object FindFirstOnChannel found (0: none).
  std::int32_t FoundObject = 0;

  // --- marks and options ---
  // The configuration-changed mark (MarkConfigChanged).
  std::uint16_t ConfigChangedMark = 0;
  // Set once a freeze was switched on in this run.
  bool FreezeSetMark = false;
  // The alternative plug-in slot layout option of the engine core.
  std::uint32_t EngineSlotLayoutOption = 0;
  // The program option byte read by the right-channel and interleaved-pair
  // questions (bit 0x10).
  std::uint8_t ProgramOptionByte = 0;
  // The record mode word and the audio recording state byte.
  std::int16_t RecordModeWord = 0;
  std::int8_t AudioRecordingState = 0;
  // The program's mouse-tracking mode while a click is handled.
  std::int16_t MouseTrackingMode = 0;

  // Buffers of configuration records outside a song (ScopedConfigBuffer).
  std::vector<std::span<std::uint8_t>> Buffers;

  AudioConfigServices Services;
  // The drawing layer's services of the shared inline operations.
  DrawingServices Drawing;
};

// The state of the current engine (made on first use; installs the hooks
// of core/engine_hooks.h that the audio configuration serves).
AudioConfigState& AudioConfigGlobals();

// --- the flat forms of the services (neutral when no hook is set) ---
SAUCONFNODE* ResolveInput(SAUCONFNODE* top, SAUCONFNODE* channel);
SAUCONFNODE* ResolveOutput(SAUCONFNODE* top, SAUCONFNODE* channel);
SAUCONFNODE* ResolveSendDestination(SAUCONFNODE* top, SAUCONFNODE* channel,
                                    const SAUCONFSEND* send);
void UpdateWideFlag(SAUCONFNODE* top, SAUCONFNODE* channel);
SAUCONFNODE* FindBusReturn(SAUCONFNODE* top, SAUCONFNODE* bus);
std::int32_t MoveSlotAutomation(std::int32_t mode, std::int32_t object, std::int32_t slot,
                                std::int32_t new_object, std::int32_t new_slot);

// --- services of the plug-in host layer that the configuration uses ---
// (The audio compile job is realtime/driver_neighbours.h's AudioCompileJob.)
void AddAuxChannels(SAUCONFNODE* config, std::int32_t n);
void UpdateEngineChannels(std::int32_t driver_type, std::int32_t flag);
bool FreezeFileExists(EngineChannel* channel, std::int32_t stamp);
// Sets the configuration-changed mark to the value when it is 0.
void MarkConfigChanged(std::uint16_t value);
// Rebuilds a configuration's solo state: every record's mute byte keeps
// only bit 0; a record in use keeps its solo bits (only its safe bit 0x02
// when another record is the exclusive one), a record not in use loses
// them. Returns the number of soloed records with capability 0x2000.
std::int32_t RebuildSoloState(SAUCONFNODE* config, SAUCONFNODE* exclusive, std::int32_t flag);

// The numbering of channel routing that the least forms of the routing
// services use: an input index names Input (65) channels, and for an Aux
// (66) channel continues with the Bus (69) channels (the Input count plus
// the Bus index); a stereo input index names Input pairs (73) and then Bus
// pairs (77). An output index names Output (68) channels and then Bus (69)
// channels; a stereo output names Output pairs (76) and then Bus pairs
// (77). A send destination of a mono channel numbers 68, 69, 76, 77 in this
// order; of a stereo channel 76, then 77.
SAUCONFNODE* DefaultResolveInput(SAUCONFNODE* top, SAUCONFNODE* channel);
SAUCONFNODE* DefaultResolveOutput(SAUCONFNODE* top, SAUCONFNODE* channel);
SAUCONFNODE* DefaultResolveSendDestination(SAUCONFNODE* top, SAUCONFNODE* channel,
                                           const SAUCONFSEND* send);
// Sets capability 0x40000 when the channel carries two or more channels
// (a stereo kind, a mono kind used as stereo, or a channel count above 1).
void DefaultUpdateWideFlag(SAUCONFNODE* top, SAUCONFNODE* channel);

}  // namespace pdx
