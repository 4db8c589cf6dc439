#include "hostapi/performance_calls.h"

#include <cstring>

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "hostapi/host_state.h"
#include "realtime/performance_object.h"
#include "realtime/performance_state.h"
#include "song/song.h"

namespace pdx {

std::int32_t GetPendraluxObjectGInstID(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  const CSong* song = Engine().CurrentSong;
  if (song == nullptr) return -1;
  const std::int32_t ref = CurrentTrackObjectRef(song);
  const CInstCommon* object = PerformanceSongObject(song, ref);
  if (object == nullptr || object->Type() != kEnvPerformance) return -1;
  return ref;
}

void ResetPendraluxObject(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t flags) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return;
  PerformanceObjectReset(instance_id, flags);
}

void SetPendraluxObjectPart(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t part_number,
                            std::uint32_t ref_con_high, std::uint32_t ref_con_low,
                            std::int32_t destination, std::int32_t depth, std::int32_t input_port,
                            std::int32_t input_channel, std::int32_t input_filter,
                            std::int8_t lowest_note, std::int8_t highest_note,
                            std::int8_t lowest_note_smart, std::int8_t highest_note_smart,
                            std::int8_t lowest_vel, std::int8_t highest_vel,
                            std::int8_t lowest_vel_smart, std::int8_t highest_vel_smart,
                            std::int8_t trp, std::int8_t vel, std::int8_t velocity_scaling) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return;
  PerformanceObjectSetPart(instance_id, part_number, static_cast<std::int32_t>(ref_con_high),
                           static_cast<std::int32_t>(ref_con_low), destination, depth, input_port,
                           input_channel, input_filter, lowest_note, highest_note,
                           lowest_note_smart, highest_note_smart, lowest_vel, highest_vel,
                           lowest_vel_smart, highest_vel_smart, trp, vel, velocity_scaling);
}

void SetPendraluxMapping(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t mapping_number,
                         std::uint32_t ref_con_high, std::uint32_t ref_con_low,
                         std::int32_t output_part, std::int32_t input_port,
                         std::int32_t input_channel, std::int32_t midi_byte0,
                         std::int32_t midi_byte1, std::int32_t out_midi_byte0,
                         std::int32_t output_slot, std::int32_t output_index,
                         std::int32_t minimal_value, std::int32_t maximal_value,
                         std::int32_t change_mode, std::int32_t flags, std::int32_t current_value) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return;
  PerformanceObjectSetMapping(instance_id, mapping_number, static_cast<std::int32_t>(ref_con_high),
                              static_cast<std::int32_t>(ref_con_low), output_part, input_port,
                              input_channel, midi_byte0, midi_byte1, out_midi_byte0, output_slot,
                              output_index, minimal_value, maximal_value, change_mode, flags,
                              current_value);
}

void SetPendraluxMappingExtra(VRDOCUMENT* handle, std::int32_t instance_id,
                              std::int32_t mapping_number, std::int32_t out_part,
                              std::int32_t in_port, std::int32_t out_midi_byte0,
                              std::int32_t output_slot, std::int32_t output_index,
                              std::int32_t minimal_value, std::int32_t maximal_value) {
  CSongContextGuard guard(handle);
  PerformanceObjectSetMappingExtra(instance_id, mapping_number, out_part, in_port, out_midi_byte0,
                                   output_slot, output_index, minimal_value, maximal_value);
}

void SetPendraluxExpression(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t part_number,
                            std::int32_t in_controller_number, std::int32_t out_controller_number,
                            const std::uint8_t* expression_table) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return;
  PerformanceObjectSetExpression(instance_id, part_number, in_controller_number,
                                 out_controller_number, expression_table);
}

void ActivatePendraluxObject(VRDOCUMENT* handle, std::int32_t instance_id) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return;
  PerformanceObjectActivate(instance_id);
}

std::int32_t InquireSmartSplits(VRDOCUMENT* handle, std::int32_t instance_id,
                                _VRSMARTPAIR* out_smart_list) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return 0;
  // The engine writes the pairs of the active parts only; the rest of the
  // buffer keeps what it held.
  auto& buffer = HostGlobals().SmartSplitBuffer;
  if (PerformanceObjectInquireSmartSplits(instance_id, buffer.data()) == 0) return 0;
  if (out_smart_list != nullptr) std::memcpy(out_smart_list, buffer.data(), buffer.size());
  return 1;
}

void PendraluxGInstDeleted(VRDOCUMENT* handle, std::int32_t instance_id,
                           std::int32_t deleted_instance_id) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return;
  PerformanceObjectForgetDestination(instance_id, deleted_instance_id < 0 ? -1 : deleted_instance_id);
}

}  // namespace pdx
