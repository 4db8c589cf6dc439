// Plug-in information and parameter calls of the host interface: which
// plug-ins exist (the Core Audio driver's catalogue), which one sits in a
// channel's slot, putting, moving and copying plug-ins, and reading and
// writing plug-in parameters and settings through size-checked records.
//
// Results: 0 done, 2 a bad argument or a missing channel, slot or record
// (a record of the wrong size is refused before anything is read), 7 a
// slot or catalogue entry that does not exist.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "hostapi/host_frame.h"

namespace pdx {

struct CPLUGIN;
struct EnginePluginInstance;

inline constexpr std::int32_t kPluginSlotCount = 15;

// What a catalogue entry or a slot's plug-in is. Pointer-sized `reference`
// (the entry the record was made from); checked against its real size.
struct _VRPlugInInfo {
  std::int32_t cbSize = sizeof(_VRPlugInInfo);
  std::int32_t numInputs = 0;
  std::int32_t numOutputs = 0;
  std::int32_t numOutBuses = 0;
  std::int32_t fInstrument = 0;  // 0x8000000 for an instrument
  std::int32_t fIsCorloPlugIn = 0;
  std::int32_t manufacturerID = 0;
  std::int32_t productID = 0;
  std::int32_t plugInID = 0;
  std::int32_t plugInIndex = 0;
  std::int8_t fIsLoaded = 0;
  std::int32_t fCurrent = 0;
  const void* reference = nullptr;
  char name[64] = {};
  char shortName[12] = {};
};

// One parameter value in or out. Pointer-sized `setting` and `extra`.
struct _VRPluginParameter {
  std::int32_t size = sizeof(_VRPluginParameter);
  std::int32_t selector = 0;
  std::int32_t longValue = 0;
  float floatValue = 0.0f;
  void* setting = nullptr;
  char text[64] = {};
  const void* extra = nullptr;
};

// Parameter selectors.
namespace plugin_selector {
inline constexpr std::int32_t kValue = 0x10000000;
inline constexpr std::int32_t kMaximum = 0x10000001;
inline constexpr std::int32_t kNormalized = 0x10000002;
inline constexpr std::int32_t kValueText = 0x10000003;
inline constexpr std::int32_t kValueLimit = 0x10000004;
inline constexpr std::int32_t kMinimum = 0x10000005;
inline constexpr std::int32_t kFlags = 0x10000009;
inline constexpr std::int32_t kAutomatable = 0x1000000A;
inline constexpr std::int32_t kReadOnly = 0x1000000B;
inline constexpr std::int32_t kHidden = 0x1000000C;
inline constexpr std::int32_t kFlags81 = 0x1000000D;
inline constexpr std::int32_t kParameterCount = 0x1000000E;
inline constexpr std::int32_t kBypass = 0x1000000F;
inline constexpr std::int32_t kSettingName = 0x10000012;
inline constexpr std::int32_t kSlotWord136 = 0x10000015;
inline constexpr std::int32_t kOwnEditor = 0x10000016;
inline constexpr std::int32_t kProcessDelay = 0x10000018;
inline constexpr std::int32_t kPresetCount = 0x10000019;
inline constexpr std::int32_t kSelectPreset = 0x1000001B;
inline constexpr std::int32_t kCurrentPreset = 0x1000001C;
}  // namespace plugin_selector

std::int32_t GetNumPlugIns(VRDOCUMENT* handle, std::int32_t instance, std::int32_t kind);
std::int32_t GetNumSlots(VRDOCUMENT* handle, std::int32_t instance);  // 15
std::int32_t GetPlugInInfo(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                           std::int32_t index, _VRPlugInInfo* info);
std::int32_t GetPlugInInfoEx(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                             std::int32_t index, _VRPlugInInfo* info, std::int32_t catalogue);
// The slot's plug-in: its catalogue entry when it has one, else its slot
// record (0); an empty slot answers 7 with -1 codes and empty names.
std::int32_t GetCurPlugInInfo(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                              _VRPlugInInfo* info);
std::int32_t GetCurPlugInInfoEx(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                _VRPlugInInfo* info, std::int32_t catalogue);
// Index -1 empties the slot; otherwise the info must be the catalogue
// entry's record for the index (its `reference`).
std::int32_t SetPlugInWithIndex(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                std::int32_t index, const _VRPlugInInfo* info, std::int32_t open);
std::int32_t SetPlugInWithIndexEx(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                  std::int32_t index, const _VRPlugInInfo* info,
                                  std::int32_t open, std::int32_t catalogue);
// Inserting after the source slot raises the target slot by one.
std::int32_t MovePlugInWithIndex(VRDOCUMENT* handle, std::int32_t source, std::int32_t sourceSlot,
                                 std::int32_t target, std::int32_t targetSlot,
                                 std::int32_t insert);
std::int32_t CopyPlugInWithIndex(VRDOCUMENT* handle, std::int32_t source, std::int32_t sourceSlot,
                                 std::int32_t target, std::int32_t targetSlot,
                                 std::int32_t insert);
std::int32_t GetPlugInParameter(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                std::int32_t parameter, _VRPluginParameter* record);
std::int32_t SetPlugInParameter(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                std::int32_t parameter, _VRPluginParameter* record);
// The editor window of the slot's plug-in. 0, or 2 for a missing channel.
std::int32_t OpenPlugIn(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot);
std::int32_t TogglePlugIn(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot);
std::int32_t ClosePlugIn(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot);

// Services of the plug-in host and the audio engine (installed by the
// audio engine and sequencer, issue 14, and the plug-in windows; null
// gives the neutral answer beside each).
struct PluginEngineHooks {
  // The slot's plug-in instance of a channel (null: the real-time engine's
  // own lookup of the playing song's channel).
  EnginePluginInstance* (*FindSlotInstance)(std::int32_t instance, std::int32_t slot) = nullptr;
  // Makes the engine's slots follow the channel's slot records after a
  // put, move, copy or removal; false when the engine refused (null:
  // accepted).
  bool (*SlotsChanged)(std::int32_t instance) = nullptr;
  // The editor window of a slot: mode 0 open, 1 close, 2 toggle (null:
  // nothing).
  void (*PluginWindow)(std::int32_t instance, std::int32_t slot, std::int32_t mode) = nullptr;
};
PluginEngineHooks& PluginServices();

}  // namespace pdx
