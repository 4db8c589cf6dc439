// The performance object's routines shared between its topics: the live
// routing, the note memory and smart splits, the controller mappings and the
// mapping value memory. Everything marked "routing" runs on the routing
// thread (the sequencer's), inside a PerformanceReadSection, and allocates
// nothing.
#pragma once

#include <array>
#include <cstdint>

#include "realtime/performance_state.h"

namespace pdx {

class CSong;
struct CEv;
struct CInstCommon;

// --- event bytes ---
inline std::uint8_t EvStatus(const CEv* e) noexcept {
  return e->bytes[7];
}
inline std::uint8_t EvFamily(const CEv* e) noexcept {
  return e->bytes[7] & 0xF0;
}
inline std::uint8_t EvChannel(const CEv* e) noexcept {
  return e->bytes[7] & 0x0F;
}
inline std::uint8_t EvData1(const CEv* e) noexcept {
  return e->bytes[11];
}
inline std::uint8_t EvData2(const CEv* e) noexcept {
  return e->bytes[12];
}
inline void EvSetChannel(CEv* e, std::int32_t channel) noexcept {
  e->bytes[7] = static_cast<std::uint8_t>((e->bytes[7] & 0xF0) | (channel & 0x0F));
}
inline bool EvIsNoteOff(const CEv* e) noexcept {
  return EvFamily(e) == 0x80 || (EvFamily(e) == 0x90 && EvData2(e) == 0);
}
inline bool EvIsController(const CEv* e, std::int32_t number) noexcept {
  return EvFamily(e) == 0xB0 && EvData1(e) == number;
}

// --- routing (performance_routing.cpp) ---
// The port of the event being dispatched.
std::int32_t RoutingInputPort() noexcept;
void DeliverToPart(PerformanceSetup& setup, CInstCommon* object, CEv* event,
                   std::int32_t part_index, std::int32_t port, PerfMapping* mapping,
                   const CEv& incoming, std::int32_t copy);
void DeliverToParts(PerformanceSetup& setup, CInstCommon* object, CEv* event, std::int32_t port,
                    PerfMapping* mapping, std::int32_t match_port, std::int32_t match_channel,
                    const CEv& incoming);
// Applies the part's input filter and hands the event to the destination.
void SendToDestination(CSong* song, CEv* event, std::int32_t destination, std::uint32_t filter);
// Hands an event to a destination object above 1 through the handler table.
void DispatchToDestination(CSong* song, CEv* event, std::int32_t destination);
std::int32_t MeasureEngineLoad(bool force);
void ReduceDestinationVoices(CSong* song, std::int32_t destination, std::int32_t count);
void LoadVoiceLimitPreference();
void ReportMappingActivity(std::int32_t port, const CEv& in, const CEv& out, CInstCommon* object,
                           std::int32_t gindex, std::int32_t out_part, std::int32_t copy,
                           std::int64_t refcon);
inline std::int64_t MappingRefcon(const PerfMapping& m) noexcept {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.reference)) << 32) |
      static_cast<std::uint32_t>(m.second_reference));
}

// --- note memory and smart splits (performance_splits.cpp) ---
// A negative input note records into the sustain list.
void RememberNoteDestination(NoteDestinationMemory& memory, std::int32_t now,
                             std::int32_t input_port, std::int32_t input_channel,
                             std::int32_t input_note, std::int32_t output_note,
                             std::int32_t destination, std::int32_t output_channel);
// Frees the expired entries met and returns the first entry still held for
// the port and input channel, or null.
NoteDestinationEntry* FindHeldEntry(NoteDestinationList& list, std::int32_t now, std::int32_t port,
                                    std::int32_t channel);
// True when the list holds an entry for the destination that is held or has
// not expired (expired entries met are freed).
bool HasLiveEntry(NoteDestinationList& list, std::int32_t now, std::int32_t destination);
// Moves the effective note ranges after a note-on for `note` was routed;
// bit i of `delivered` is set when part i received it.
void SmartSplitUpdate(PerformanceSetup& setup, NoteDestinationMemory& memory, std::int32_t now,
                      std::int32_t note, std::uint64_t delivered);
// The engine's millisecond clock `ms` later (31 bits, never 0).
std::int32_t MilliLater(std::int32_t now, std::int32_t ms) noexcept;

// --- controller mappings (performance_mappings.cpp) ---
std::int32_t GetEventScaledValue(const CEv* event) noexcept;
void SetEventScaledValue(CEv* event, std::int32_t value) noexcept;
// Scales an input value (31-bit scale) into lo..hi.
std::int32_t ScaleMappingRange(std::int32_t x, std::int32_t lo, std::int32_t hi) noexcept;
// Sets the mapping's current value to x and returns the scaled value.
std::int32_t ScaleMappingValue(std::int32_t x, PerfMapping& mapping) noexcept;
// Rewrites the event into a mapping's output. `mapping` (may be null) takes
// back an output status changed to the plug-in parameter family; `part`
// (may be null) gives the expression table.
void BuildMappedEvent(CEv* event, PerfMapping* mapping, std::int32_t status, std::int32_t slot,
                      std::int32_t index, std::int32_t value, const PerfPart* part) noexcept;
bool PerformanceObjectMatchMappings(PerformanceSetup& setup, CInstCommon* object, CEv* event,
                                    std::int32_t port);
void ApplyMapping(PerformanceSetup& setup, CInstCommon* object, CEv* event, PerfMapping& mapping,
                  std::int32_t port);
void RecordControllerState(PerformanceEngineState& state, const CEv* event, std::int32_t port);
// The remembered value of a mapping's input (31-bit scale); false when it
// was never received or the status keeps no value.
bool ReadControllerState(PerformanceEngineState& state, std::int32_t input_port,
                         std::int32_t input_channel, std::int32_t input_status,
                         std::int32_t input_data, std::int32_t* value);

// --- mapping value memory (performance_value_memory.cpp) ---
inline constexpr int kMaxMappingDestinations = kPerformancePartCount + 1;
// Fills `out` with the mapping's destination objects, ended by -1; returns
// their number.
std::int32_t GetMappingDestinations(const PerformanceSetup& setup, const PerfMapping& mapping,
                                    std::array<std::int32_t, kMaxMappingDestinations + 1>& out);
// The value tracking a stored mapping starts (main thread, on the set-up
// decoded from the object's bytes; may change the mapping's current value).
void TrackMappingValue(PerformanceSetup& setup, PerfMapping& mapping, CSong* song);
std::int32_t ReadDestinationValue(CSong* song, MappingValueRecord& record);
std::int32_t RefreshMappingValues(CSong* song);
std::int32_t RefreshRememberedValues(CSong* song, bool use_current);
std::int32_t ApplyMappingValues();
void RequestMappingValueReport();
void ForgetMappingValues(CSong* song, std::int32_t destination);
// The recall action of a mapping (output slot negative, output index 17).
void RecallRememberedMappingValues(CSong* song);
// The song's key, 0 when it has none.
std::uint32_t SongMappingKey(const CSong* song) noexcept;
// Gives the song a key when it has none; true when it was given one now.
bool EnsureSongMappingKey(CSong* song);

// --- set-up (performance_object.cpp) ---
// Publishes a set-up for every performance object of the song that has none.
void PublishSongPerformanceObjects(CSong* song);
// Retires the song's set-ups (the song is going away).
void ReleaseSongPerformanceObjects(CSong* song);

}  // namespace pdx
