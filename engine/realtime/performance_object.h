// The performance object: the environment object (type 29) through which the
// performance layer plays the engine live. The performance layer compiles the
// current patch into it through the host interface: up to 32 keyboard-layer
// parts (port, channel, note and velocity range, transposition, velocity and
// expression tables, input filter, destination object) and up to 100
// controller mappings. The sequencer's event dispatch hands it every live
// MIDI event addressed to it (handler table entry 29).
//
// Threads. The set-up calls run on the main thread (under the host
// interface's song-context guard); the routing runs on the sequencer thread.
// The object's bytes in the song are the stored form and belong to the main
// thread; the routing never reads them. Instead each set-up is compiled into
// a native record that is published by one atomic pointer:
//  - PerformanceObjectReset opens a set-up; the parts, expressions and
//    mappings set after it are built aside in the song's bytes, and
//    PerformanceObjectActivate compiles and publishes the whole set-up at
//    once. Until then the routing keeps playing the previous set-up.
//  - A set-up call made outside such a bracket is published at once.
//  - A replaced record is retired; the main thread (engine idle and the next
//    publication) frees retired records once no routing is in progress.
// The routing path allocates nothing, takes no lock and does no I/O.
#pragma once

#include <atomic>
#include <cstdint>

namespace pdx {

class CSong;
struct CEv;
struct CInstCommon;

// --- the object's stored layout (big-endian, after the common header) ---
namespace perf_offset {
inline constexpr int kPartsChanged = 672;
inline constexpr int kResetFlag = 673;
inline constexpr int kSplitChangeCount = 674;
inline constexpr int kParts = 694;
inline constexpr int kMappings = 6436;
inline constexpr int kEnd = 19768;
}  // namespace perf_offset

inline constexpr int kPerformancePartCount = 32;      // plus a terminator slot
inline constexpr int kPerformanceMappingCount = 100;  // plus a terminator slot
inline constexpr int kPerformancePartSize = 174;
inline constexpr int kPerformanceMappingSize = 132;

// PerformancePart fields (offsets inside a part slot).
namespace perf_part {
inline constexpr int kDestination = 0;
inline constexpr int kInputPort = 4;
inline constexpr int kInputChannel = 8;
inline constexpr int kInputFilter = 12;
inline constexpr int kDelivered = 16;
inline constexpr int kDepth = 17;
inline constexpr int kLowNote = 18;
inline constexpr int kHighNote = 19;
inline constexpr int kLowNoteSmart = 20;
inline constexpr int kHighNoteSmart = 21;
inline constexpr int kEffectiveLowNote = 22;
inline constexpr int kEffectiveHighNote = 23;
inline constexpr int kLowVelocity = 24;
inline constexpr int kHighVelocity = 25;
inline constexpr int kLowVelocitySmart = 26;
inline constexpr int kHighVelocitySmart = 27;
inline constexpr int kTransposition = 30;
inline constexpr int kVelocityOffset = 31;
inline constexpr int kVelocityScaling = 32;
inline constexpr int kReserved33 = 33;
inline constexpr int kReference = 34;
inline constexpr int kExpressionInput = 42;
inline constexpr int kExpressionOutput = 44;
inline constexpr int kExpressionTable = 46;
}  // namespace perf_part

// PerformanceMapping fields (offsets inside a mapping slot).
namespace perf_mapping {
inline constexpr int kInputPort = 0;
inline constexpr int kInputChannel = 4;
inline constexpr int kInputStatus = 8;
inline constexpr int kInputData = 10;
inline constexpr int kCurrentValue = 12;
inline constexpr int kChangeMode = 16;
inline constexpr int kValueTableMode = 18;
inline constexpr int kOutputStatus = 20;
inline constexpr int kOutputPart = 22;
inline constexpr int kOutputSlot = 24;
inline constexpr int kOutputIndex = 26;
inline constexpr int kMinimum = 28;
inline constexpr int kMaximum = 32;
inline constexpr int kFullScale = 36;
inline constexpr int kFlags = 40;
inline constexpr int kReference = 116;
inline constexpr int kSecondReference = 120;
}  // namespace perf_mapping

// Input filter bits of a part.
inline constexpr std::uint32_t kPartFilterPitchBend = 0x01;
inline constexpr std::uint32_t kPartFilterSustain = 0x02;
inline constexpr std::uint32_t kPartFilterModulation = 0x04;
inline constexpr std::uint32_t kPartFilterPressure = 0x08;
inline constexpr std::uint32_t kPartFilterExpression = 0x10;
inline constexpr std::uint32_t kPartFilterNotes = 0x20;

// Mapping flag bits (the low byte is stored; 0x100 only steers the set-up).
inline constexpr std::int32_t kMappingPassThrough = 0x02;
inline constexpr std::int32_t kMappingOnRelease = 0x04;
inline constexpr std::int32_t kMappingIntoLayer = 0x08;
inline constexpr std::int32_t kMappingScale = 0x10;
inline constexpr std::int32_t kMappingKeepsValue = 0x100;

// Output parts of a mapping.
inline constexpr std::int16_t kMappingReportOnly = -1;
inline constexpr std::int16_t kMappingAllMatchingParts = -2;

// The value scale: a 7-bit value v is v << 24; pitch bend is 14 bits << 17.
inline constexpr std::int32_t kFullScaleValue = 0x7F000000;
inline constexpr std::int32_t kUnknownValue = static_cast<std::int32_t>(0x80000000u);

// The sequencer command that applies pending mapping values.
inline constexpr std::int32_t kMappingValueReportCommand = 25;

// --- the entry of the handler table (type 29) ---
// Routes one live event to the keyboard-layer parts and controller
// mappings, hands program changes to the host and reports activity. The
// event is restored to its incoming bytes before it returns. Sequencer
// thread; real-time safe.
void PerformanceObjectProcessEvent(CEv* event, CInstCommon* object);

// Makes the performance object's process-wide state, puts
// PerformanceObjectProcessEvent into entry 29 of the engine's handler table
// and installs the song hooks of the engine core (song switch, save, release)
// and the idle step. Main thread, before the sequencer routes (the
// sequencer's start-up calls it with the handlers it owns).
void InstallPerformanceObjectHandler();

// --- set-up (main thread; object index < 0: the current track's object) ---
void PerformanceObjectReset(std::int32_t object, std::int32_t flags);
void PerformanceObjectSetPart(std::int32_t object, std::int32_t part, std::int32_t ignored,
                              std::int32_t reference, std::int32_t destination, std::int32_t depth,
                              std::int32_t input_port, std::int32_t input_channel,
                              std::int32_t input_filter, std::int32_t low_note,
                              std::int32_t high_note, std::int32_t low_note_smart,
                              std::int32_t high_note_smart, std::int32_t low_velocity,
                              std::int32_t high_velocity, std::int32_t low_velocity_smart,
                              std::int32_t high_velocity_smart, std::int32_t transposition,
                              std::int32_t velocity_offset, std::int32_t velocity_scaling);
// `table` holds 128 bytes (null leaves the table as it is).
void PerformanceObjectSetExpression(std::int32_t object, std::int32_t part,
                                    std::int32_t input_controller, std::int32_t output_controller,
                                    const std::uint8_t* table);
void PerformanceObjectSetMapping(std::int32_t object, std::int32_t mapping, std::int32_t reference,
                                 std::int32_t second_reference, std::int32_t output_part,
                                 std::int32_t input_port, std::int32_t input_channel,
                                 std::int32_t input_status, std::int32_t input_data,
                                 std::int32_t output_status, std::int32_t output_slot,
                                 std::int32_t output_index, std::int32_t minimum,
                                 std::int32_t maximum, std::int32_t change_mode, std::int32_t flags,
                                 std::int32_t current_value);
// Accepted and ignored.
void PerformanceObjectSetMappingExtra(std::int32_t object, std::int32_t mapping,
                                      std::int32_t output_part, std::int32_t input_port,
                                      std::int32_t output_status, std::int32_t output_slot,
                                      std::int32_t output_index, std::int32_t minimum,
                                      std::int32_t maximum);
void PerformanceObjectActivate(std::int32_t object);
// 0 when the effective note ranges have not changed since the last call;
// otherwise writes two bytes (effective low, high) per part up to the
// terminator into `out` (room for 64 bytes) and returns 1.
std::int32_t PerformanceObjectInquireSmartSplits(std::int32_t object, std::uint8_t* out);
// Removes the remembered mapping values of the current song that belong to
// a destination object (when `object` is a performance object).
void PerformanceObjectForgetDestination(std::int32_t object, std::int32_t destination);

// MIDI tempo following: while set, the MIDI clock tracker applies each tempo
// it measures and stores it (beats per minute x 10000) with SetMidiTempo.
void SetFollowMidiTempo(std::int32_t flag);
std::int32_t GetFollowMidiTempo();
std::int32_t GetMidiTempo();
void SetMidiTempo(std::int32_t tempo);

// --- screen-control events (host interface, main thread) ---
// Queues an event (a main part and up to one extension part) for the
// performance object of the current song; the sequencer routes it at its
// next pass exactly as hardware input with port 0. False when the queue is
// full or there is no such object.
bool PerformanceObjectQueueEvent(std::int32_t object, const CEv* event, std::int32_t parts);
// Routes the queued events. Sequencer thread: called by the sequencer's main
// routine once a pass, after the MIDI input drain.
void PerformanceRunQueuedEvents();

// --- the sequencer's side ---
// The input hold the routing sets when the engine is overloaded: the MIDI
// input drain calls this first and, when it returns true, returns without
// reading the ring.
bool PerformanceInputHoldActive();
// Sequencer command 25: applies the pending mapping values.
void RunMappingValueReport();
// The refresh request a reset raises: true (and cleared) when the
// sequencer's play-back should refresh its event state.
bool PerformanceSequencerRefreshRequested();
// The object a handler is serving: the routing sets it to the destination
// before each delivery.
std::int32_t PerformanceCurrentObjectIndex();

// --- song hooks (main thread) ---
void RefreshSongMappingValues(CSong* song);  // the song that stops being current
void PrepareSongMappingValues(CSong* song);  // the song that becomes current
void ReloadMappingValues(CSong* song);       // song data handed over for the document
void ForgetSongMappingValues(CSong* song);   // the song's memory is released

// --- engine idle (main thread) ---
// Frees the replaced set-up records that no routing uses any more.
void PerformanceObjectIdle();

// --- host callbacks ---
// The engine document handle's activity callbacks, as the performance
// object calls them (from the sequencer thread). The host interface installs
// functions that forward to the current document's callback triples; a null
// entry is a callback that is not set. `object` is the performance object.
struct PerformanceHostHooks {
  // "midiActivityInput:mb0:mb1:mb2:data:refCon:"
  using InputActivityFn = void (*)(std::int32_t port, std::uint8_t mb0, std::uint8_t mb1,
                                   std::uint8_t mb2, CInstCommon* object, std::int64_t refcon);
  // "midiActivityOutput:imb0:imb1:imb2:mb0:mb1:mb2:data:layer:gindex:outPart:copyCount:refCon:"
  using OutputActivityFn = void (*)(std::int32_t port, std::uint8_t imb0, std::uint8_t imb1,
                                    std::uint8_t imb2, std::uint8_t mb0, std::uint8_t mb1,
                                    std::uint8_t mb2, CInstCommon* object, std::int32_t layer,
                                    std::int32_t gindex, std::int32_t out_part,
                                    std::int32_t copy_count, std::int64_t refcon);
  // "midiActivityMapping:imb0:imb1:imb2:mb0:mb1:mb2:data:gindex:outPart:copyCount:refCon:"
  using MappingActivityFn = void (*)(std::int32_t port, std::uint8_t imb0, std::uint8_t imb1,
                                     std::uint8_t imb2, std::uint8_t mb0, std::uint8_t mb1,
                                     std::uint8_t mb2, CInstCommon* object, std::int32_t gindex,
                                     std::int32_t out_part, std::int32_t copy_count,
                                     std::int64_t refcon);
  // "parameterInquiry:slot:parameter:": false when the callback is not set;
  // otherwise the 7-bit answer in *value.
  using ParameterInquiryFn = bool (*)(std::int32_t destination, std::int32_t slot,
                                      std::int32_t parameter, std::int32_t* value);
  // "programChange:"
  using ProgramChangeFn = void (*)(std::int32_t program);

  std::atomic<InputActivityFn> InputActivity{nullptr};
  std::atomic<OutputActivityFn> OutputActivity{nullptr};
  std::atomic<MappingActivityFn> MappingActivity{nullptr};
  std::atomic<ParameterInquiryFn> ParameterInquiry{nullptr};
  std::atomic<ProgramChangeFn> ProgramChange{nullptr};
};

// Services of other subsystems the performance object asks (installed by
// their owners; null gives the neutral answer stated beside each).
struct PerformanceEngineHooks {
  // Voices the instrument plug-in of an object's channel strip is playing;
  // -1 when there is none (null: -1).
  using VoiceCountFn = std::int32_t (*)(CSong* song, std::int32_t object);
  // The object's current value of the parameter an event addresses (31-bit
  // scale), kUnknownValue when it has none (null: unknown).
  using ObjectEventValueFn = std::int32_t (*)(CSong* song, std::int32_t object, const CEv* event);
  // The on/off state (0 or 1) of a plug-in slot of the object's channel
  // strip, -1 when there is no such slot (null: -1).
  using SlotStateFn = std::int32_t (*)(CSong* song, std::int32_t object, std::int32_t slot);
  // The user default "cpuPercentForVoiceLimitation" (false when not set).
  // (The engine load the voice limitation weighs is the audio driver's own
  // figure, GetPeakLoad, read directly: there is one source of it.)
  using VoiceLimitDefaultFn = bool (*)(std::int32_t* value);

  std::atomic<VoiceCountFn> GetInstrumentVoiceCount{nullptr};
  std::atomic<ObjectEventValueFn> QueryObjectEventValue{nullptr};
  std::atomic<SlotStateFn> GetChannelStripSlotState{nullptr};
  std::atomic<VoiceLimitDefaultFn> ReadVoiceLimitDefault{nullptr};
};

PerformanceHostHooks& PerformanceCallbacks();
PerformanceEngineHooks& PerformanceServices();

}  // namespace pdx
