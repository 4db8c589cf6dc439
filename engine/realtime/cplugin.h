// CPLUGIN: the engine's plug-in object. Every plug-in in a channel strip,
// whatever its origin, is one of these to the audio engine: the driver
// links it into a stream's chain, renders it, posts timed parameter
// changes to it and hands it MIDI. The interface lives with the driver (the
// plug-in host's wrappers derive from it; the driver never includes them).
//
// Every request answers neutrally unless a subclass overrides it.
// Parameter 0 of every plug-in is the engine's bypass switch (0 enabled,
// 1 bypassed); the parameter count includes it.
//
// Threads: the renderer (a slot's thread) reads the chain links, the state
// flags and the pending queue; the main thread links and unlinks; any
// thread may post a parameter message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "realtime/automation_pool.h"

namespace pdx {

// A bus the engine hands to a plug-in: its channel format and its channel
// buffers indexed by speaker identifier.
struct EnginePluginBus {
  std::int32_t format = 0;
  float* const* speakers = nullptr;
  std::int32_t speakerCount = 0;  // entries of `speakers`
};
// The input list: bus count, a further word (0 allows in-place), buses.
struct EnginePluginInputs {
  std::int32_t count = 0;
  std::int32_t word = 0;
  const EnginePluginBus* buses = nullptr;
};
struct EnginePluginOutputs {
  std::int32_t count = 0;
  const EnginePluginBus* buses = nullptr;
};
// The engine's MIDI event record: the time is its second word.
struct EngineMidiEvent {
  std::int32_t word0 = 0;
  std::int32_t time = 0;
  std::uint8_t status = 0;  // with the channel
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::int8_t value = 0;
};

using EngineParameterCallback = void (*)(void* context, std::int32_t index, std::int32_t kind);

inline constexpr std::int32_t MakerCode(const char (&code)[5]) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(code[0]) << 24) | (static_cast<std::uint32_t>(code[1]) << 16) |
      (static_cast<std::uint32_t>(code[2]) << 8) | static_cast<std::uint32_t>(code[3]));
}

class CAudioDriver;
class MDStream;

// State flag bits.
inline constexpr std::int32_t kPluginBypassed = 1;
inline constexpr std::int32_t kPluginRegrouping = 2;
inline constexpr std::int32_t kPluginActive = 4;
inline constexpr std::int32_t kPluginUnassigned = 8;
// Option bit: bypass changes mark the owner's plan changed.
inline constexpr std::int32_t kPluginBypassChangesPlan = 2;

struct CPLUGIN {
  CPLUGIN();
  virtual ~CPLUGIN() = default;
  CPLUGIN(const CPLUGIN&) = delete;
  CPLUGIN& operator=(const CPLUGIN&) = delete;

  virtual std::int32_t GetName(std::int32_t size, char* buffer);
  virtual std::int32_t GetLongName(std::int32_t size, char* buffer);
  virtual std::int32_t GetProperty(std::int32_t selector);
  virtual std::int32_t GetParameterName(std::int32_t i, std::int32_t size, char* buffer);
  virtual std::int32_t GetParameterGroup(std::int32_t i, std::int32_t size, char* buffer);
  virtual std::int16_t GetParameterValueText(std::int32_t i, std::int32_t size, char* buffer,
                                             std::int32_t step);
  virtual std::int32_t ParameterStepFromText(std::int32_t i, std::string_view text,
                                             std::int32_t* step);
  virtual std::uint32_t GetParameterFlags(std::int32_t i);
  virtual std::int16_t GetParameterUnitText(std::int32_t i, std::int32_t size, char* buffer);
  virtual std::int32_t GetParameterStepCount(std::int32_t i);
  virtual std::int32_t GetParameterDefaultStep(std::int32_t i);
  virtual std::int32_t GetParameterStep(std::int32_t i);
  virtual std::int32_t SetParameterStep(std::int32_t i, std::int32_t step);
  virtual std::int32_t GetProgramCount() { return 0; }
  virtual std::int32_t GetProgramName(std::int32_t, std::int32_t, char*) { return -1; }
  virtual std::int32_t GetProgram() { return 0; }
  virtual std::int32_t SetProgram(std::int32_t) { return 0; }
  virtual std::int32_t GetSettingsChunk(void*) { return 0; }
  virtual std::int32_t RestoreSettings(const void*, std::int32_t, std::int32_t) { return -1; }
  virtual std::int32_t IsOwnSettings(const void*, std::int32_t) { return 0; }
  virtual void GetEditorSize(std::int32_t* width, std::int32_t* height);
  virtual std::int32_t OpenEditor(void*, std::int32_t) { return -1; }
  virtual std::int32_t CloseEditor() { return -1; }
  virtual void SetViewState(std::int32_t) {}
  virtual std::int32_t GetEditorImage(std::int32_t, std::int32_t, void**) { return 0; }
  virtual void SetChangeCallback(EngineParameterCallback callback, void* context);
  virtual std::int32_t GetFileReferences(void*) { return 0; }
  virtual std::int32_t SetFileReferences(void*) { return 0; }
  virtual std::int32_t GetConfigBusCount(std::int32_t, bool) { return 0; }
  virtual std::int32_t GetConfigBusFormat(std::int32_t, bool, std::int32_t) { return 0; }
  virtual void Process(const EnginePluginInputs&, const EnginePluginOutputs&, std::int32_t,
                       std::int32_t, const float*) {}
  virtual std::int32_t Reset() { return 0; }
  virtual void* GetInnerObject() { return nullptr; }
  virtual std::int32_t Initialise(std::int32_t, double, std::int32_t) { return -108; }
  virtual void SelectConfiguration(std::int32_t a, std::int32_t b, std::int32_t index);
  virtual void SetTempo(float) {}
  virtual std::int32_t GetStatusWord() { return 0; }
  virtual void MidiEvent(const EngineMidiEvent&) {}
  virtual std::int32_t Idle() { return 0; }
  virtual void EditorOpened(void*) {}
  virtual void EditorClosed(void*) {}
  virtual void SetActive(std::int32_t active) { activeWord = active; }

  // --- the engine's own operations ---
  // Queues a change of parameter `index` to `value` at `sample_time`
  // (rounded down to 32 frames); -1 without owner, for a negative time, in
  // offline state 1 or without a free node; 0 also when a stale change is
  // dropped.
  virtual std::int32_t PostParameterMessage(std::int32_t index, std::int32_t value,
                                            std::int32_t sample_time);
  // Chooses the stream (kind, index) of the owner as side-chain source.
  virtual std::int32_t SetSideChain(std::int32_t kind, std::int32_t index, std::int32_t mode);
  virtual void SetSpeakerThrough(std::int32_t, bool) {}
  virtual bool GetSpeakerThrough(std::int32_t) { return false; }
  virtual void SetSpeakerGroup(std::int32_t, std::int32_t) {}
  virtual std::int32_t GetSpeakerGroup(std::int32_t) { return 0; }
  virtual bool CanAttach(CAudioDriver*, CPLUGIN* /*chain head*/, std::int32_t /*position*/) {
    return true;
  }
  // Operation 49: plug-ins touch their memory before they are needed.
  virtual void TouchMemory() {}
  // The configuration of channels: a configuration >= 0 reads the buses
  // of that configuration; below 0 one bus in and out of the given counts.
  // (The built-in wrapper overrides SelectConfiguration and calls this.)
  void SetChannelConfiguration(std::int32_t inputs, std::int32_t outputs,
                               std::int32_t configuration);
  void Activate();
  void Deactivate();

  // The owner as the driver it is.
  CAudioDriver* OwnerDriver() const { return static_cast<CAudioDriver*>(owner); }
  bool Bypassed() const {
    return (stateFlags.load(std::memory_order_relaxed) & kPluginBypassed) != 0;
  }

  // Identity and state words.
  std::int32_t pluginID = 0;
  std::int32_t makerCode = 0;
  std::int32_t instrumentWord = 0;
  std::int32_t stateWordA = 0;
  std::int32_t stateWordB = 0;
  std::int32_t inPlaceWord = 0;
  std::int32_t parameterCount = 0;
  std::int32_t activeWord = 0;
  std::int32_t storedWord557 = 0;
  std::int32_t selectedConfiguration = -1;
  // The audio driver (CAudioDriver) whose chain holds the plug-in; null
  // while it is in none.
  void* owner = nullptr;
  EngineParameterCallback changeCallback = nullptr;
  void* changeContext = nullptr;

  // --- the engine's words ---
  std::int32_t optionFlags = 1;
  MDStream* sideChainSource = nullptr;
  std::int32_t sideChainMode = 0;
  AutomationQueue pending;  // timed parameter changes
  std::atomic<std::int32_t> stateFlags{0};
  std::atomic<CPLUGIN*> next{nullptr};  // the chain
  std::int32_t engineWord = 0;
  // 1 while the plug-in renders or its changes are applied.
  std::atomic<std::int32_t> renderingFlag{0};
  std::int32_t resetFlag = 0;
  std::int32_t resetOnResume = 0;
  std::int32_t chainWord = 0;
  std::int32_t inputChannels = 1;
  std::int32_t outputChannels = 1;
  std::int32_t configurationIndex = 0;
  std::int32_t inputBusCount = 0;
  std::int32_t inputBusFormats[2] = {0, 0};
  std::int32_t outputBusCount = 0;
  std::int32_t outputBusFormats[16] = {};
  std::uint32_t creationTick = 0;
  std::int32_t wordMinusOne = -1;
  std::int32_t wordThree = 3;
  std::int32_t stereoOutputMask = -1;
  // The renderer's words: the host flag word (bit 1 set when an offline
  // plan does not need the plug-in) and the processed flag.
  std::atomic<std::int32_t> hostFlags{0};
  // The tempo mailbox: a tempo posted by the driver, handed to SetTempo on
  // the renderer's thread before the next render (0: none).
  std::atomic<float> tempoMailbox{0.0f};
  std::int32_t processedFlag = 0;
};

// Links `plugin` into the chain at `*head` after `position` links (0 or
// less: at the head; past the end: appended), with a Reset; -50 when the
// plug-in refuses the chain (its owner stays set).
std::int32_t AttachToChain(CPLUGIN* plugin, CAudioDriver* driver, std::atomic<CPLUGIN*>* head,
                           std::int32_t position);
// Unlinks it; waits while it still renders (at most 600 ticks). -1 when it
// is not in the chain; -2 when it was unlinked but still renders after the
// wait (the caller must not free it).
std::int32_t DetachFromChain(CPLUGIN* plugin, std::atomic<CPLUGIN*>* head);
std::int32_t GetProcessingCount(const CPLUGIN* plugin);
// A hosted unit reported a change: selector 525 with a nonzero answer
// marks the owner's processing plan changed.
void OnPluginPropertyChanged(CPLUGIN* plugin, std::int32_t selector);
// `value` with `decimals` places after the point (at most 15 characters).
void FormatFixedPoint(char* buffer, std::int32_t value, std::int32_t decimals);

}  // namespace pdx
