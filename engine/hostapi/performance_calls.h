// The performance object's set-up through the host interface: the calls the
// performance controller makes on every patch change (reset, parts,
// expression tables, mappings, activation), the smart-split inquiry and the
// notice that an environment object was deleted.
//
// Every call takes the song-context guard for its whole length. An
// instance identifier below 0 selects the object of the song's current
// track. Without a current song, or when the identifier names no object of
// type 29, a call has no effect (and answers 0 or -1 where it answers).
// Part and mapping numbers out of range are clamped, never refused.
//
// A set-up opened by ResetPendraluxObject is built aside and published to
// the sequencer thread whole by ActivatePendraluxObject: a half-filled
// patch never plays.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "hostapi/host_frame.h"

namespace pdx {

// The current low and high note of one keyboard-layer part.
struct _VRSMARTPAIR {
  std::int8_t low = 0;
  std::int8_t high = 0;
};
static_assert(sizeof(_VRSMARTPAIR) == 2);
inline constexpr int kSmartPairCount = 32;

// The identifier of the current track's object when it is a performance
// object, else -1.
std::int32_t GetPendraluxObjectGInstID(VRDOCUMENT* handle);
// Bit 0 of flags: the set-up is a reset (mappings of pick-up mode 2 do not
// restore their remembered values until the activation).
void ResetPendraluxObject(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t flags);
// refCon is passed as two words, high word first; only the low word is
// kept with the part.
void SetPendraluxObjectPart(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t part_number,
                            std::uint32_t ref_con_high, std::uint32_t ref_con_low,
                            std::int32_t destination, std::int32_t depth, std::int32_t input_port,
                            std::int32_t input_channel, std::int32_t input_filter,
                            std::int8_t lowest_note, std::int8_t highest_note,
                            std::int8_t lowest_note_smart, std::int8_t highest_note_smart,
                            std::int8_t lowest_vel, std::int8_t highest_vel,
                            std::int8_t lowest_vel_smart, std::int8_t highest_vel_smart,
                            std::int8_t trp, std::int8_t vel, std::int8_t velocity_scaling);
void SetPendraluxMapping(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t mapping_number,
                         std::uint32_t ref_con_high, std::uint32_t ref_con_low,
                         std::int32_t output_part, std::int32_t input_port,
                         std::int32_t input_channel, std::int32_t midi_byte0,
                         std::int32_t midi_byte1, std::int32_t out_midi_byte0,
                         std::int32_t output_slot, std::int32_t output_index,
                         std::int32_t minimal_value, std::int32_t maximal_value,
                         std::int32_t change_mode, std::int32_t flags, std::int32_t current_value);
// Accepted; the engine's handler has no effect.
void SetPendraluxMappingExtra(VRDOCUMENT* handle, std::int32_t instance_id,
                              std::int32_t mapping_number, std::int32_t out_part,
                              std::int32_t in_port, std::int32_t out_midi_byte0,
                              std::int32_t output_slot, std::int32_t output_index,
                              std::int32_t minimal_value, std::int32_t maximal_value);
// expression_table: 128 bytes, read only (null leaves the table as it is).
void SetPendraluxExpression(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t part_number,
                            std::int32_t in_controller_number, std::int32_t out_controller_number,
                            const std::uint8_t* expression_table);
void ActivatePendraluxObject(VRDOCUMENT* handle, std::int32_t instance_id);
// 1 when the current ranges changed since the last inquiry: all 32 pairs
// of the host interface's buffer are copied to out_smart_list (pairs past
// the active parts keep what the buffer held before). 0 otherwise, and the
// list is not touched.
std::int32_t InquireSmartSplits(VRDOCUMENT* handle, std::int32_t instance_id,
                                _VRSMARTPAIR* out_smart_list);
// Forgets the remembered mapping values of the current song whose
// destination is the deleted object (a negative identifier: every object).
void PendraluxGInstDeleted(VRDOCUMENT* handle, std::int32_t instance_id,
                           std::int32_t deleted_instance_id);

}  // namespace pdx
