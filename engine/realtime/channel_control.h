// Engine channel control: the per-kind value handlers (volume, pan and
// expression with the program's pan laws), the assignment handlers that
// give a channel its source, output and input, the sends, record enable of
// Audio channels, the meter query hook and plug-in latency compensation.
//
// Every handler remembers what it last sent, so an unchanged value is not
// sent again, and keeps its state only when the driver took the change, so
// a refused change is tried again by the next request.
//
// Threads: the main thread or the sequencer (event processing); the driver
// operations they call are the driver's own synchronisation point.
#pragma once

#include <cstdint>
#include <utility>

#include "environment/driver_records.h"

namespace pdx {

// Value requests.
inline constexpr std::int32_t kValueVolume = 7;
inline constexpr std::int32_t kValuePan = 10;
inline constexpr std::int32_t kValueExpression = 11;
inline constexpr std::int32_t kValueReset24 = 24;

// Channel flag bits the handlers read.
namespace channel_flag {
inline constexpr std::uint32_t kHasInput = 0x2;
inline constexpr std::uint32_t kHasOutput = 0x20;
inline constexpr std::uint32_t kStereoSwitchable = 0x80;
inline constexpr std::uint32_t kRecordCapable = 0x200;
inline constexpr std::uint32_t kBusPanLaw = 0x8000;
}  // namespace channel_flag

// The pan-law gains of a fine volume v at pan p (0..127) in mode 0
// (balance), 1 or 2 (power laws). Mode 0 uses a 64-bit product.
std::pair<std::uint32_t, std::uint32_t> PanLawGains(std::uint32_t v, std::int32_t pan,
                                                    std::int32_t mode);
// The pan law in effect: the playing song's, else the current song's, else 0.
std::int32_t CurrentPanLawMode();

// --- value handlers ---
std::int32_t MixValueHandler(EngineChannel* channel, std::int32_t what, std::int32_t value,
                             std::uint32_t fine);
std::int32_t InputValueHandler(EngineChannel* channel, std::int32_t what, std::int32_t value,
                               std::uint32_t fine);
std::int32_t OutputValueHandler(EngineChannel* channel, std::int32_t what, std::int32_t value,
                                std::uint32_t fine);
std::int32_t BusValueHandler(EngineChannel* channel, std::int32_t what, std::int32_t value,
                             std::uint32_t fine);
std::int32_t AudioValueHandler(EngineChannel* channel, std::int32_t what, std::int32_t value,
                               std::uint32_t fine);

// --- assignment handlers (source: the feeding object's channel record) ---
std::int32_t InputAssignHandler(EngineChannel* channel, SAUCONFNODE* source);
std::int32_t AuxAssignHandler(EngineChannel* channel, SAUCONFNODE* source);
std::int32_t ChannelAssignHandler(EngineChannel* channel, SAUCONFNODE* source);
std::int32_t BusAssignHandler(EngineChannel* channel, SAUCONFNODE* source);

// The output shared by every kind: only while the channel has flag 0x20.
void SetChannelOutput(EngineChannel* channel, SAUCONFNODE* source);

// --- sends ---
// Hook 2: the send's destination from a send setting record (null: none).
// 1 when the destination number is not negative.
std::int32_t AssignSend(ChannelSend* send, SAUCONFNODE* source, const SAUCONFSEND* send_setting);
std::int32_t SendLevelHandler(ChannelSend* send, std::int32_t what, std::int32_t value,
                              std::uint32_t fine, std::int32_t extra);

// --- record enable ---
// 1 when the channel ends enabled.
std::int32_t EnableRecordChannel(EngineChannel* channel);
// 0 when it was not enabled, else 1.
std::int32_t DisableRecordChannel(EngineChannel* channel);

// --- plug-in slots and meters ---
// Slot 32 is the instrument slot; any other the insert of that slot number.
EnginePluginInstance* GetChannelPluginSlot(std::int32_t object_reference, std::int32_t slot);
// Hook 0: the meter level of one speaker (0 unless the driver meters).
std::int32_t QueryChannelSpeakers(AudioDriverTypeInfo* rec, SAUCONFNODE* record,
                                  std::int32_t speaker);
// The largest speaker level of an audio object (reference) of the current
// song whose record has flag 0x20000.
std::int32_t MaxSpeakerLevel(std::int32_t object_reference);
// The speaker mask of a channel format code 1..8 (0 for others).
std::uint32_t SpeakerMaskOfFormat(std::int32_t format);

// --- latency ---
void ComputeChannelLatency(AudioDriverTypeInfo* rec, EngineChannel* channel);
void UpdateLatencyCompensation();
void UpdateOutputLatency();
void ReleaseChannelFile(AudioDriverTypeInfo* rec, EngineChannel* channel);

// Every Audio and Inst channel of every active driver gets state -1; the
// transport's start position becomes -1:0.
void ResetChannelStates();

}  // namespace pdx
