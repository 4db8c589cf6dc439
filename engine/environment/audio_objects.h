// Audio objects: channel strip objects (environment object type 17) and
// their binding to a channel record of one driver type's audio
// configuration, and through its kind and index to the driver's engine
// channel. How an object finds its record and engine channel and how
// objects are found for a channel; picking a free channel and making an
// object for it; numbering a new object; releasing one; the change flags
// that tell the strip display and the engine what changed, collected along
// the chain of audio objects; and the channel states switched through an
// object: freeze, record enable, mute, solo and input monitoring.
//
// Main thread only (user actions, the environment window, the driver
// monitor's idle pass); no lock is taken.
#pragma once

#include <cstdint>

#include "environment/audio_config_records.h"
#include "environment/audio_object_record.h"
#include "environment/env_object.h"

namespace pdx {

struct EngineChannel;

inline constexpr const char* kInsertInArrangeFirstAlert =
    "[1][Please insert \\U201C%s\\U201D in arrange window first.][OK]";

// --- fields of an audio object ---
inline std::int16_t AudioObjectChannelNumber(const CInstCommon* o) {
  return o->S16(audio_object::kChannelNumber);
}
inline void SetAudioObjectChannelNumber(CInstCommon* o, std::int32_t n) {
  o->SetS16(audio_object::kChannelNumber, static_cast<std::int16_t>(n));
}
inline std::int8_t AudioObjectDriverType(const CInstCommon* o) {
  return o->S8(audio_object::kDriverType);
}
inline void SetAudioObjectDriverType(CInstCommon* o, std::int32_t t) {
  o->SetS8(audio_object::kDriverType, static_cast<std::int8_t>(t));
}
inline bool IsAudioObject(const CInstCommon* o) {
  return o != nullptr && o->Type() == 17;
}

// --- binding and lookup ---
// The engine channel of a record in its driver type's engine record, null
// when there is none.
EngineChannel* EngineChannelOfRecord(std::int32_t driver_type, const SAUCONFNODE* record);
// The first audio object (table order) whose record has the kind and index
// and whose driver type matches; its reference, 0 when none.
std::int32_t FindObjectOfChannel(std::int32_t kind, std::int32_t index, std::int32_t driver_type);
// The first audio object bound to that exact record; -1 when none.
std::int32_t FindObjectOfRecord(const SAUCONFNODE* record);
// The audio object whose record reaches the engine Audio channel of that
// number; 0 when none.
std::int32_t FindObjectOfEngineChannel(std::int32_t driver_type, std::int32_t number);
// -1 when no other audio object has the same channel number and driver
// type; else the track number that uses the first such object.
std::int32_t FindOtherObjectOnChannel(const CInstCommon* object);

// --- channel choice and creation ---
// A used-list callback: (listArg1, listArg2, i) -> a reference, negative at
// the end.
using UsedChannelList = std::int32_t (*)(std::int32_t arg1, std::int32_t arg2, std::int32_t i);
void MarkUsedChannels(std::int32_t driver_type, std::int32_t kind, bool with_signal_flow);
void PropagateChannelMarks(SAUCONFNODE* config, SAUCONFNODE* record, std::int32_t depth);
void MarkSignalFlow(std::int32_t driver_type);
std::int32_t PickFreeChannel(std::int32_t kind, std::int32_t driver_type,
                             std::int32_t subtype_filter, UsedChannelList used_list,
                             std::int32_t list_arg1, std::int32_t list_arg2,
                             std::int32_t* first_index);
std::int32_t CountFreeChannels(std::int32_t kind, std::int32_t driver_type,
                               std::int32_t subtype_filter, UsedChannelList used_list,
                               std::int32_t list_arg1, std::int32_t list_arg2);
std::int32_t GetOrCreateAudioChannelObject(std::int32_t kind, std::int32_t driver_type,
                                           std::int32_t* created, std::int32_t subtype_filter,
                                           UsedChannelList used_list, std::int32_t list_arg1,
                                           std::int32_t list_arg2);
// A new channel strip object bound to the record of a kind and index of a
// driver type; its reference, or 0 (no song, no such record).
std::int32_t CreateObjectForChannel(std::int32_t driver_type, std::int32_t kind,
                                    std::int32_t index);
void InitAudioObject(CInstCommon* object);
std::int32_t ReleaseAudioChannel(std::int32_t reference);
void ClearInstrumentMidiChannels();
std::int32_t HasKind2Records();

// --- change flags ---
void CollectAudioObjectChanges();
std::int32_t ForEachAudioObject(std::int32_t (*callback)(CInstCommon* object));
// Adds flags to an object's pending change word.
void AddPendingChangeFlags(CInstCommon* object, std::uint32_t flags);

// --- channel states ---
SAUCONFNODE* IsFreezableChannel(SAUCONFNODE* record);
SAUCONFNODE* GetFreezableChannelOf(std::int32_t reference);
std::int32_t IsChannelFrozen(SAUCONFNODE* record);
// GetFreezeState (base/engine_hooks.h) answers through this.
std::int32_t AudioObjectFreezeState(std::int32_t reference);
std::int32_t SetFreezeState(std::int32_t reference, std::int32_t on);
std::int32_t GetAudioRecordEnable(std::int32_t reference);
std::int32_t SetAudioRecordEnable(std::int32_t reference, std::int32_t alerts);
std::int32_t SetDriverChannelRecordEnable(std::int32_t driver_type, std::int32_t number);
// The click on a strip's record button (the strip's object).
void ToggleRecordEnable(std::int32_t reference);
std::int16_t DisableAllRecordChannels();
std::int32_t GetMuteState(std::int32_t reference);
std::int32_t SetMuteState(std::int32_t reference, std::int32_t on);
std::int32_t GetSoloState(std::int32_t reference);
std::int32_t SetSoloState(std::int32_t reference, std::int32_t on);
std::int32_t UnmuteAll(std::int32_t options);
void ClearAllSolos();
void RebuildDriverSolo(std::int32_t driver_type);
std::int32_t GetInputMonitor(std::int32_t reference);
std::int32_t SetInputMonitor(std::int32_t reference, std::int32_t on);
std::int32_t ClearInputMonitor(CInstCommon* object);
// The strip's input-monitoring button of an object.
void ToggleInputMonitor(std::int32_t reference);
void UpdateFrozenChannelUse();

// Installs the audio objects' services into the hooks of the environment,
// the engine core and the driver records (called when the audio
// configuration's state is made).
void InstallAudioObjectHooks();

}  // namespace pdx
