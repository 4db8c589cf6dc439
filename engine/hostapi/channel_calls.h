// Channel operations of the host interface: channel values chosen by a
// value selector (volume, pan, mute, solo, routing, meters, icon, input
// monitoring, freeze ...), read from the channel's record in the song's
// Core Audio configuration and written either into the record or, for
// volume, pan, mute and solo, as control events sent to the channel's
// environment object at once, exactly as automation would send them.
//
// A channel is named by the instance identifier of its environment
// object. An identifier that names no channel record answers 2 and
// changes nothing. Every call takes the song-context guard.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/host_frame.h"

namespace pdx {

struct CInstCommon;

// Value selectors.
namespace channel_value {
inline constexpr std::int32_t kSolo = 3;
inline constexpr std::int32_t kVolume = 7;
inline constexpr std::int32_t kMute = 9;
inline constexpr std::int32_t kPan = 10;
inline constexpr std::int32_t kLevelMeter1 = 30;
inline constexpr std::int32_t kLevelMeter2 = 31;
inline constexpr std::int32_t kChannels = 32;
inline constexpr std::int32_t kLevelCount = 33;
inline constexpr std::int32_t kInputRelative = 34;
inline constexpr std::int32_t kInputAbsolute = 35;
inline constexpr std::int32_t kIcon = 37;
inline constexpr std::int32_t kVolume127 = 38;
inline constexpr std::int32_t kPan127 = 39;
inline constexpr std::int32_t kInputMonitor = 40;
inline constexpr std::int32_t kFreeze = 41;
inline constexpr std::int32_t kOutputAbsolute = 42;
inline constexpr std::int32_t kOutputRelative = 43;
inline constexpr std::int32_t kCanTranspose = 44;
inline constexpr std::int32_t kInputLevelMeter1 = 257;
inline constexpr std::int32_t kInputLevelMeter2 = 258;
inline constexpr std::int32_t kInputBypass = 259;
inline constexpr std::int32_t kLowLatency = 260;
}  // namespace channel_value

// Control numbers of SendChannelControl: 3 solo, 7 volume, 9 mute, 10 pan,
// 28 + n the level of send slot n.
inline constexpr std::int32_t kSendLevelControl = 28;
inline constexpr std::int32_t kSendSlotCount = 8;

// The Core Audio driver's requests for a driver channel.
inline constexpr std::int32_t kDriverRequestInputMonitor = 264;
inline constexpr std::int32_t kDriverRequestLowLatency = 269;
inline constexpr std::int32_t kDriverRequestInputBypass = 270;

// Builds one control event at the current song position and hands it to
// the channel's environment object at once. Numbers 7, 8 and 10 are sent
// as controllers (status 0xB0), every other number as the engine's fader
// event (status 0x50) with the number as data byte. The value is
// value x 0x7F000000 (negative values give 0); for pan (10) it is
// p << 24 with p = (int)(value x 64) + 64 (+ 63 for a positive product),
// limited to 0..127.
void SendChannelControl(CInstCommon* object, std::int32_t number, float value);
// The 32-bit value SendChannelControl sends for a number and value.
std::uint32_t ChannelControlValue(std::int32_t number, float value);

// 0, or 2 for an unknown channel or selector. Both outputs (each may be
// null) are set to 0 first.
std::int32_t GetChannelValue(VRDOCUMENT* handle, std::int32_t instance_id, float* out_float,
                             std::int32_t* out_integer, std::int32_t selector);
// 0, or 2 for an unknown channel, selector or a value out of range.
std::int32_t SetChannelValue(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t unused,
                             std::int32_t integer, std::int32_t selector, float value);

std::int32_t GetNumSendSlots(VRDOCUMENT* handle);  // 8

// Send selectors: 0 the bus (relative to the configuration's first bus),
// 1 the level, 2 pre-fader, 3 mute.
namespace send_value {
inline constexpr std::int32_t kBus = 0;
inline constexpr std::int32_t kLevel = 1;
inline constexpr std::int32_t kPreFader = 2;
inline constexpr std::int32_t kMute = 3;
}  // namespace send_value
// 0, or 2 for an unknown channel or selector. Without a send: bus -1,
// level, pre-fader and mute 0.
std::int32_t GetSendValue(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t slot,
                          float* out_float, std::int32_t* out_integer, std::int32_t selector);
// 0; 2 for an unknown channel or selector, a bus out of range or no send
// for pre-fader and mute; 8 when the engine could not apply the change
// (a new send is then removed again, a pre-fader switch restored).
std::int32_t SetSendValue(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t slot,
                          std::int32_t bus, std::int32_t selector, float value);
// The kind code of the channel's record, 0 when none.
std::int32_t GetChannelType(VRDOCUMENT* handle, std::int32_t instance_id);
// The record's number within its kind, -1 when none.
std::int32_t GetChannelIndexWithGInstID(VRDOCUMENT* handle, std::int32_t instance_id);
// The instance identifier of the record of that kind and number (0 when
// the kind is not one environment objects use, -1 when no object uses it).
std::int32_t GetGInstIDWithType(VRDOCUMENT* handle, std::int32_t type, std::int32_t index);

// --- channel life ---
// Answers, for i = 0, 1, 2 ..., the instance identifier of a channel the
// performance layer holds; -1 ends the list.
using ChannelInUseFn = std::int32_t (*)(std::int32_t context1, std::int32_t context2,
                                        std::int32_t i);
// A channel of the kind at the next free index, initialised; a result
// below 1 (nothing made) is answered as it is.
std::int32_t CreateChannel(VRDOCUMENT* handle, std::int32_t type, std::int32_t channels,
                           ChannelInUseFn in_use, std::int32_t context1, std::int32_t context2);
// The channel of that kind and index: its object, made when none uses the
// record. -1 when the configuration has no such record; 0 when the in-use
// list already holds it (it is then left as it is); else the initialised
// channel's identifier.
std::int32_t CreateChannelAtIndex(VRDOCUMENT* handle, std::int32_t type, std::int32_t index,
                                  std::int32_t channels, ChannelInUseFn in_use,
                                  std::int32_t context1, std::int32_t context2);
// No sends, the channel count, unmuted, no input, no monitoring, input
// bypass on, no output, volume 0, pan centre, no marker.
void InitNewChannel(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t channels);
// Clears the channel's routing and sends and deletes its environment
// object; the configuration record stays (free for the next channel of
// its kind, so that an undone deletion finds it again). 0, or 2 for an
// unknown channel.
std::int32_t DeleteChannel(VRDOCUMENT* handle, std::int32_t instance_id);
// Calls fn(context1, context2, id) for every channel record used by
// exactly one environment object.
using AudioObjectFn = void (*)(std::int32_t context1, std::int32_t context2,
                               std::int32_t instance_id);
void IterateAudioObjects(VRDOCUMENT* handle, AudioObjectFn fn, std::int32_t context1,
                         std::int32_t context2);
// 1 when no record is used more than once; otherwise 0 and a report of
// one line per shared record (at most 1,024 characters) in *text.
std::int32_t CheckAudioObjectUse(VRDOCUMENT* handle, std::string* text);
// The number of change groups set in the object's change word; *flags
// gets the word when the number is not 0, else 0.
std::int32_t GetParameterChangeFlags(VRDOCUMENT* handle, std::int32_t instance_id,
                                     std::int32_t* flags);
// Waits for the sequencer and applies a pending solo change. 0.
std::int32_t FlushSoloEvents(VRDOCUMENT* handle);

// --- MIDI ---
// An event of status 0x51 with the mapping number and the value (0 for a
// negative value, else value x 0x7F000000) to the object at once; a
// negative reference names the current track's object.
void SendPendraluxAutomation(VRDOCUMENT* handle, std::int32_t object_reference,
                             std::int32_t mapping_number, float value);
// Three bytes as one event to the object at once.
void SendMidiToObject(VRDOCUMENT* handle, std::int32_t object_reference, std::int32_t status,
                      std::int32_t data1, std::int32_t data2, std::int32_t port);
// Empties the engine's MIDI event queue.
void MidiQueueReset(VRDOCUMENT* handle);
// 1 when an event was taken from the queue: its status, first data byte
// and the low byte of its second data word; a note-on of velocity 0 comes
// back as a note-off of velocity 64.
std::int32_t GetNextMidiQueueEvent(VRDOCUMENT* handle, std::uint8_t* status, std::uint8_t* data1,
                                   std::uint8_t* data2);
// 1 for a note event taken from the queue (any negative position): 128 or
// 144 without the channel, the note and the velocity. 0 otherwise.
std::int32_t GetQueueNoteEvent(std::int32_t unused, std::int32_t position, std::int32_t* status,
                               std::int32_t* note, std::int32_t* velocity);

// --- markers ---
std::int32_t GetChannelMarker(VRDOCUMENT* handle, std::int32_t instance_id);
void SetChannelMarker(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t value);
void CopyChannelMarker(VRDOCUMENT* handle, std::int32_t unused, std::int32_t target,
                       std::int32_t source);

// Services of the audio engine these calls ask (installed by the audio
// engine and sequencer, issue 14; null gives the neutral answer beside
// each).
struct ChannelEngineHooks {
  // The level reading (31-bit scale) of meter 0 or 1 of a channel record:
  // 0.
  std::int32_t (*LevelReading)(const std::uint8_t* record, std::int32_t meter) = nullptr;
  // A Core Audio driver request for a channel record's driver channel;
  // false when the driver channel is missing or the request failed. For a
  // read, *value receives the answer. (null: fails.)
  bool (*DriverRequest)(const std::uint8_t* record, std::int32_t request, std::int32_t* value,
                        bool write) = nullptr;
  // Whether the engine's audio is running: false.
  bool (*AudioRunning)() = nullptr;
  // Reconfigures the audio engine for a driver type after a routing
  // change; false when the engine refused (null: accepted).
  bool (*Reconfigure)(std::int32_t driver_type) = nullptr;
  // Applies a pending solo change (after the sequencer has been waited
  // for): nothing.
  void (*ApplyPendingSolo)() = nullptr;
};
ChannelEngineHooks& ChannelServices();

}  // namespace pdx
