#include "realtime/performance_object.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "realtime/performance_internal.h"
#include "realtime/sequencer_state.h"
#include "song/song.h"

namespace pdx {

// ---------------------------------------------------------------------------
// State

void PerfPart::SetEffLow(std::int32_t v) noexcept {
  effective_low.store(static_cast<std::int8_t>(std::clamp(v, 0, 127)), std::memory_order_relaxed);
}

void PerfPart::SetEffHigh(std::int32_t v) noexcept {
  effective_high.store(static_cast<std::int8_t>(std::clamp(v, 0, 127)), std::memory_order_relaxed);
}

NoteDestinationMemory::NoteDestinationMemory() {
  for (NoteDestinationList& list : notes) list[0].destination = -1;
  sustain[0].destination = -1;
}

PerformanceEngineState::PerformanceEngineState() = default;

PerformanceEngineState::~PerformanceEngineState() {
  for (PerformanceSlot& slot : Slots) delete slot.live.exchange(nullptr);
}

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kPerformancePart = RegisterEngineStatePart(+[] { PerformanceState(); });
}  // namespace

PerformanceEngineState& PerformanceState() {
  std::shared_ptr<PerformanceEngineState>& p = Engine().Performance;
  if (!p) {
    CheckEngineStatePartUse("performance");
    p = std::make_shared<PerformanceEngineState>();
  }
  return *p;
}

PerformanceEngineState* PerformanceStateIfMade() noexcept {
  return Engine().Performance.get();
}

PerformanceHostHooks& PerformanceCallbacks() {
  return PerformanceState().Callbacks;
}

PerformanceEngineHooks& PerformanceServices() {
  return PerformanceState().Services;
}

void InstallPerformanceObjectHandler() {
  PerformanceEngineState& s = PerformanceState();
  ObjectHandlers()[kEnvPerformance] = &PerformanceObjectProcessEvent;
  if (s.HooksInstalled) return;
  s.HooksInstalled = true;
  // The song handling's hooks: a song stops or starts being the engine's
  // song, its data is handed over for saving, its memory is released.
  EngineHooks& hooks = Engine().Hooks;
  hooks.Project.ReleaseTopPerformance = &RefreshSongMappingValues;
  hooks.Project.AttachPerformance = &PrepareSongMappingValues;
  hooks.Project.PerformancePreSave = &ReloadMappingValues;
  hooks.ReleaseSongPerformance = &ForgetSongMappingValues;
  // Replaced set-ups are also freed at the engine's idle pass.
  std::function<void()> previous = hooks.RealtimeIdleStep;
  hooks.RealtimeIdleStep = [previous] {
    if (previous) previous();
    PerformanceObjectIdle();
  };
}

std::int32_t PerformanceMilliClock() noexcept {
  return static_cast<std::int32_t>((base::MicrosecondsNow() / 1000) & 0x7FFFFFFF);
}

CInstCommon* PerformanceSongObject(const CSong* song, std::int32_t ref) noexcept {
  if (song == nullptr || ref < 0 || (ref & 3) != 0) return nullptr;
  if (ref >= song->SlotCount(kTableEnvObjects) * 4) return nullptr;
  return song->GetEnvObject(ref);
}

std::int32_t CurrentTrackObjectRef(const CSong* song) noexcept {
  if (song == nullptr) return -1;
  std::int32_t track = static_cast<std::int32_t>(song->Word(song_header::kCurrentTrack));
  if (track == 0) track = static_cast<std::int32_t>(song->Word(song_header::kSecondCurrentTrack));
  const auto folder = static_cast<std::int32_t>(song->Word(song_header::kCurrentFolder));
  return song->GetSeqTrackObject(folder, track);
}

// ---------------------------------------------------------------------------
// Finding published set-ups

PerformanceSetup* FindLiveSetupByRef(PerformanceEngineState& s, const CSong* song,
                                     std::int32_t ref) noexcept {
  for (PerformanceSlot& slot : s.Slots) {
    PerformanceSetup* setup = slot.live.load(std::memory_order_seq_cst);
    if (setup != nullptr && setup->song == song && setup->object_ref == ref) return setup;
  }
  return nullptr;
}

PerformanceSetup* FindLiveSetup(PerformanceEngineState& s, const CInstCommon* object) noexcept {
  // Only set-ups of the song the event processing serves are looked into.
  const CSong* song = EventProcessingSong();
  if (song == nullptr || !song->Contains(object)) return nullptr;
  for (PerformanceSlot& slot : s.Slots) {
    PerformanceSetup* setup = slot.live.load(std::memory_order_seq_cst);
    if (setup == nullptr || setup->song != song) continue;
    if (PerformanceSongObject(song, setup->object_ref) == object) return setup;
  }
  return nullptr;
}

PerformanceSlot* SlotOfSetup(PerformanceEngineState& s, const PerformanceSetup* setup) noexcept {
  for (PerformanceSlot& slot : s.Slots)
    if (slot.live.load(std::memory_order_acquire) == setup) return &slot;
  return nullptr;
}

namespace {

using namespace perf_part;
namespace pm = perf_mapping;

std::uint8_t* PartBytes(CInstCommon* o, int i) {
  return o->At(perf_offset::kParts + i * kPerformancePartSize);
}
const std::uint8_t* PartBytes(const CInstCommon* o, int i) {
  return o->At(perf_offset::kParts + i * kPerformancePartSize);
}
std::uint8_t* MappingBytes(CInstCommon* o, int i) {
  return o->At(perf_offset::kMappings + i * kPerformanceMappingSize);
}
const std::uint8_t* MappingBytes(const CInstCommon* o, int i) {
  return o->At(perf_offset::kMappings + i * kPerformanceMappingSize);
}

std::int8_t S8(const std::uint8_t* p, int off) {
  return static_cast<std::int8_t>(p[off]);
}
void Put8(std::uint8_t* p, int off, std::int32_t v) {
  p[off] = static_cast<std::uint8_t>(v);
}
std::int16_t S16(const std::uint8_t* p, int off) {
  return base::LoadBES16(p + off);
}
void Put16(std::uint8_t* p, int off, std::int32_t v) {
  base::StoreBES16(p + off, static_cast<std::int16_t>(v));
}
std::int32_t S32(const std::uint8_t* p, int off) {
  return base::LoadBES32(p + off);
}
void Put32(std::uint8_t* p, int off, std::int32_t v) {
  base::StoreBES32(p + off, v);
}

// The performance object named by a set-up call, with its song and
// reference; null when it is not a performance object of the current song
// (or its block is too short to hold the performance fields).
CInstCommon* ResolveObject(std::int32_t index, CSong** song_out, std::int32_t* ref_out) {
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return nullptr;
  const std::int32_t ref = index < 0 ? CurrentTrackObjectRef(song) : index;
  CInstCommon* o = PerformanceSongObject(song, ref);
  if (o == nullptr || o->Type() != kEnvPerformance) return nullptr;
  if (o->BlockSize() < static_cast<std::uint32_t>(perf_offset::kEnd)) return nullptr;
  *song_out = song;
  *ref_out = ref;
  return o;
}

PerformanceSlot* FindSlot(PerformanceEngineState& s, const CSong* song, std::int32_t ref) {
  for (PerformanceSlot& slot : s.Slots)
    if (slot.in_use && slot.song == song && slot.ref == ref) return &slot;
  return nullptr;
}

PerformanceSlot* FindOrMakeSlot(PerformanceEngineState& s, CSong* song, std::int32_t ref,
                                const CInstCommon* o) {
  if (PerformanceSlot* slot = FindSlot(s, song, ref)) return slot;
  for (PerformanceSlot& slot : s.Slots) {
    if (slot.in_use) continue;
    slot.in_use = true;
    slot.song = song;
    slot.ref = ref;
    slot.building = false;
    slot.split_changes.store(o->U16(perf_offset::kSplitChangeCount), std::memory_order_relaxed);
    return &slot;
  }
  static bool logged = false;
  if (!logged) {
    base::SystemLog("Performance object not published: more than 16 performance objects");
    logged = true;
  }
  return nullptr;
}

// Takes what the routing changed into the object's bytes, so a set-up call
// builds on the state the routing left.
void SyncLiveIntoBytes(PerformanceSlot* slot, CInstCommon* o) {
  if (slot == nullptr) return;
  const PerformanceSetup* live = slot->live.load(std::memory_order_acquire);
  o->SetU16(perf_offset::kSplitChangeCount, slot->split_changes.load(std::memory_order_relaxed));
  if (live == nullptr) return;
  o->SetU8(perf_offset::kPartsChanged, live->parts_changed.load(std::memory_order_relaxed));
  for (int i = 0; i <= kPerformancePartCount; ++i) {
    std::uint8_t* p = PartBytes(o, i);
    Put8(p, kEffectiveLowNote, live->parts[i].EffLow());
    Put8(p, kEffectiveHighNote, live->parts[i].EffHigh());
  }
  for (int i = 0; i <= kPerformanceMappingCount; ++i) {
    std::uint8_t* m = MappingBytes(o, i);
    Put32(m, pm::kCurrentValue, live->mappings[i].Current());
    Put16(m, pm::kOutputStatus, live->mappings[i].OutputStatus());
  }
}

void Retire(PerformanceEngineState& s, PerformanceSetup* old) {
  if (old != nullptr) s.Retired.emplace_back(old);
}

void FreeRetired(PerformanceEngineState& s) {
  if (!s.Retired.empty() && s.Readers.load(std::memory_order_seq_cst) == 0) s.Retired.clear();
}

void Publish(PerformanceEngineState& s, PerformanceSlot* slot, CInstCommon* o) {
  if (slot == nullptr) return;
  // What earlier set-ups left behind goes first, so the list stays short
  // even without idle passes.
  FreeRetired(s);
  std::unique_ptr<PerformanceSetup> fresh = DecodePerformanceSetup(o, slot->song, slot->ref);
  fresh->split_changes = &slot->split_changes;
  Retire(s, slot->live.exchange(fresh.release(), std::memory_order_seq_cst));
}

// One set-up call: the performance object it names (null: none), with its
// song, reference and slot; unless a set-up is being built, the routing's
// state is taken into the object's bytes first and Finish publishes them.
struct SetupCall {
  SetupCall(PerformanceEngineState& state, std::int32_t object) : s(state) {
    o = ResolveObject(object, &song, &ref);
    if (o == nullptr) return;
    slot = FindOrMakeSlot(s, song, ref, o);
    if (slot != nullptr && !slot->building) SyncLiveIntoBytes(slot, o);
  }
  void Finish() {
    if (slot != nullptr && !slot->building) Publish(s, slot, o);
  }

  PerformanceEngineState& s;
  CSong* song = nullptr;
  std::int32_t ref = 0;
  CInstCommon* o = nullptr;
  PerformanceSlot* slot = nullptr;
};

}  // namespace

std::unique_ptr<PerformanceSetup> DecodePerformanceSetup(const CInstCommon* o, CSong* song,
                                                         std::int32_t ref) {
  auto s = std::make_unique<PerformanceSetup>();
  s->song = song;
  s->object_ref = ref;
  s->parts_changed.store(o->U8(perf_offset::kPartsChanged), std::memory_order_relaxed);
  s->reset_flag = o->U8(perf_offset::kResetFlag);
  for (int i = 0; i <= kPerformancePartCount; ++i) {
    const std::uint8_t* p = PartBytes(o, i);
    PerfPart& part = s->parts[i];
    part.destination = i == kPerformancePartCount ? 0 : S32(p, kDestination);
    part.input_port = S32(p, kInputPort);
    part.input_channel = S32(p, kInputChannel);
    part.input_filter = static_cast<std::uint32_t>(S32(p, kInputFilter));
    part.depth = S8(p, kDepth);
    part.low = S8(p, kLowNote);
    part.high = S8(p, kHighNote);
    part.low_smart = S8(p, kLowNoteSmart);
    part.high_smart = S8(p, kHighNoteSmart);
    part.effective_low.store(S8(p, kEffectiveLowNote), std::memory_order_relaxed);
    part.effective_high.store(S8(p, kEffectiveHighNote), std::memory_order_relaxed);
    part.low_velocity = S8(p, kLowVelocity);
    part.high_velocity = S8(p, kHighVelocity);
    part.low_velocity_smart = S8(p, kLowVelocitySmart);
    part.high_velocity_smart = S8(p, kHighVelocitySmart);
    part.transposition = S8(p, kTransposition);
    part.velocity_offset = S8(p, kVelocityOffset);
    part.velocity_scaling = S8(p, kVelocityScaling);
    part.reference = S32(p, kReference);
    part.expression_input = S16(p, kExpressionInput);
    part.expression_output = S16(p, kExpressionOutput);
    std::memcpy(part.expression_table.data(), p + kExpressionTable, 128);
  }
  for (int i = 0; i <= kPerformanceMappingCount; ++i) {
    const std::uint8_t* m = MappingBytes(o, i);
    PerfMapping& map = s->mappings[i];
    map.input_port = S32(m, pm::kInputPort);
    map.input_channel = S32(m, pm::kInputChannel);
    map.input_status = i == kPerformanceMappingCount ? -1 : S16(m, pm::kInputStatus);
    map.input_data = S16(m, pm::kInputData);
    map.current.store(S32(m, pm::kCurrentValue), std::memory_order_relaxed);
    map.change_mode = S16(m, pm::kChangeMode);
    map.table_mode = m[pm::kValueTableMode];
    map.output_status.store(S16(m, pm::kOutputStatus), std::memory_order_relaxed);
    map.output_part = S16(m, pm::kOutputPart);
    map.output_slot = S16(m, pm::kOutputSlot);
    map.output_index = S16(m, pm::kOutputIndex);
    map.minimum = S32(m, pm::kMinimum);
    map.maximum = S32(m, pm::kMaximum);
    map.full_scale = S32(m, pm::kFullScale);
    map.flags = m[pm::kFlags];
    map.reference = S32(m, pm::kReference);
    map.second_reference = S32(m, pm::kSecondReference);
  }
  return s;
}

// ---------------------------------------------------------------------------
// Set-up calls

void PerformanceObjectReset(std::int32_t object, std::int32_t flags) {
  PerformanceEngineState& s = PerformanceState();
  if (!s.VoiceLimitLoaded) {
    s.VoiceLimitLoaded = true;
    LoadVoiceLimitPreference();
    auto& center = foundation::NotificationCenter::Default();
    s.VoiceLimitObserver = foundation::ScopedObserver(
        center, center.AddObserver("NSUserDefaultsDidChangeNotification", nullptr,
                                   [](const foundation::Notification&) {
                                     if (PerformanceStateIfMade() != nullptr)
                                       LoadVoiceLimitPreference();
                                   }));
  }
  SetupCall call(s, object);
  CInstCommon* const o = call.o;
  if (o == nullptr) return;
  o->SetU8(perf_offset::kResetFlag, static_cast<std::uint8_t>(flags & 1));
  s.SequencerRefreshRequest.store(1, std::memory_order_release);
  for (int i = 0; i <= kPerformancePartCount; ++i) {
    std::uint8_t* p = PartBytes(o, i);
    Put32(p, kDestination, 0);
    Put32(p, kInputPort, 0);
    Put32(p, kInputChannel, 0);
    Put32(p, kInputFilter, 0);
    Put8(p, kDelivered, 0);
    Put8(p, kTransposition, 0);
    Put8(p, kVelocityOffset, 0);
    Put8(p, kVelocityScaling, 0);
    Put8(p, kReserved33, 0);
    Put32(p, kReference, 0);
    Put16(p, kExpressionInput, 11);
    Put16(p, kExpressionOutput, 11);
    for (int n = 0; n < 128; ++n) p[kExpressionTable + n] = static_cast<std::uint8_t>(n);
  }
  for (int i = 0; i <= kPerformanceMappingCount; ++i)
    Put16(MappingBytes(o, i), pm::kInputStatus, -1);
  // What follows is built aside until the activation publishes it.
  if (call.slot != nullptr) call.slot->building = true;
}

void PerformanceObjectSetPart(std::int32_t object, std::int32_t part, std::int32_t /*ignored*/,
                              std::int32_t reference, std::int32_t destination, std::int32_t depth,
                              std::int32_t input_port, std::int32_t input_channel,
                              std::int32_t input_filter, std::int32_t low_note,
                              std::int32_t high_note, std::int32_t low_note_smart,
                              std::int32_t high_note_smart, std::int32_t low_velocity,
                              std::int32_t high_velocity, std::int32_t low_velocity_smart,
                              std::int32_t high_velocity_smart, std::int32_t transposition,
                              std::int32_t velocity_offset, std::int32_t velocity_scaling) {
  PerformanceEngineState& s = PerformanceState();
  SetupCall call(s, object);
  CInstCommon* const o = call.o;
  if (o == nullptr) return;
  const int n = std::clamp(part, 0, kPerformancePartCount - 1);
  if (destination < 0) {
    // The object's own output of the same number.
    const std::uint8_t* cable = o->Cable(n);
    destination = cable != nullptr ? CableDestination(cable) : 0;
  }
  std::uint8_t* p = PartBytes(o, n);
  Put32(p, kDestination, destination);
  Put8(p, kDepth, depth);
  Put32(p, kInputPort, input_port);
  Put32(p, kInputChannel, input_channel);
  Put32(p, kInputFilter, input_filter);
  Put8(p, kLowNote, low_note);
  Put8(p, kHighNote, high_note);
  Put8(p, kEffectiveLowNote, low_note);
  Put8(p, kEffectiveHighNote, high_note);
  Put8(p, kLowNoteSmart, low_note_smart);
  Put8(p, kHighNoteSmart, high_note_smart);
  Put8(p, kLowVelocity, low_velocity);
  Put8(p, kHighVelocity, high_velocity);
  Put8(p, kLowVelocitySmart, low_velocity_smart);
  Put8(p, kHighVelocitySmart, high_velocity_smart);
  Put8(p, kTransposition, transposition);
  Put8(p, kVelocityOffset, velocity_offset);
  Put8(p, kVelocityScaling, velocity_scaling - 64);
  Put32(p, kReference, reference);
  o->SetU8(perf_offset::kPartsChanged, 1);
  Put32(PartBytes(o, kPerformancePartCount), kDestination, 0);
  call.Finish();
}

void PerformanceObjectSetExpression(std::int32_t object, std::int32_t part,
                                    std::int32_t input_controller, std::int32_t output_controller,
                                    const std::uint8_t* table) {
  PerformanceEngineState& s = PerformanceState();
  SetupCall call(s, object);
  CInstCommon* const o = call.o;
  if (o == nullptr) return;
  std::uint8_t* p = PartBytes(o, std::clamp(part, 0, kPerformancePartCount - 1));
  Put16(p, kExpressionInput, input_controller);
  Put16(p, kExpressionOutput, output_controller);
  if (table != nullptr) std::memcpy(p + kExpressionTable, table, 128);
  Put32(PartBytes(o, kPerformancePartCount), kDestination, 0);
  call.Finish();
}

void PerformanceObjectSetMapping(std::int32_t object, std::int32_t mapping, std::int32_t reference,
                                 std::int32_t second_reference, std::int32_t output_part,
                                 std::int32_t input_port, std::int32_t input_channel,
                                 std::int32_t input_status, std::int32_t input_data,
                                 std::int32_t output_status, std::int32_t output_slot,
                                 std::int32_t output_index, std::int32_t minimum,
                                 std::int32_t maximum, std::int32_t change_mode, std::int32_t flags,
                                 std::int32_t current_value) {
  PerformanceEngineState& s = PerformanceState();
  SetupCall call(s, object);
  CInstCommon* const o = call.o;
  if (o == nullptr) return;
  const int n = std::clamp(mapping, 0, kPerformanceMappingCount - 1);
  Put16(MappingBytes(o, kPerformanceMappingCount), pm::kInputStatus, -1);

  auto family = [](std::int32_t status) {
    const std::int32_t f = status & 0xF0;
    return f == 0x80 ? 0x90 : f;
  };
  input_status = family(input_status);
  output_status = family(output_status);
  if ((flags & kMappingPassThrough) != 0) {
    output_part = kMappingAllMatchingParts;
    if (output_status == 0) {
      output_status = input_status;
      output_index = input_data;
    }
  }
  if (maximum < 0) maximum = kFullScaleValue;

  std::uint8_t* m = MappingBytes(o, n);
  Put32(m, pm::kInputPort, input_port);
  Put32(m, pm::kInputChannel, input_channel);
  Put16(m, pm::kInputStatus, input_status);
  Put16(m, pm::kInputData, input_data);
  Put32(m, pm::kCurrentValue, (flags & kMappingKeepsValue) != 0 ? current_value : 0);
  Put16(m, pm::kChangeMode, change_mode);
  m[pm::kValueTableMode] = static_cast<std::uint8_t>((flags >> 5) & 7);
  Put16(m, pm::kOutputStatus, output_status);
  Put16(m, pm::kOutputPart, output_part);
  Put16(m, pm::kOutputSlot, output_slot);
  Put16(m, pm::kOutputIndex, output_index);
  Put32(m, pm::kMinimum, minimum);
  Put32(m, pm::kMaximum, maximum);
  Put32(m, pm::kFullScale, kFullScaleValue);
  m[pm::kFlags] = static_cast<std::uint8_t>(flags);
  Put32(m, pm::kReference, reference);
  Put32(m, pm::kSecondReference, second_reference);

  const std::uint8_t table_mode = m[pm::kValueTableMode];
  if ((table_mode == 2 || table_mode == 3) && call.song != nullptr) {
    // The value tracking runs on the object as it now stands; it may set
    // the mapping's current value.
    std::unique_ptr<PerformanceSetup> draft = DecodePerformanceSetup(o, call.song, call.ref);
    TrackMappingValue(*draft, draft->mappings[n], call.song);
    Put32(m, pm::kCurrentValue, draft->mappings[n].Current());
  }
  call.Finish();
}

void PerformanceObjectSetMappingExtra(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t) {}

void PerformanceObjectActivate(std::int32_t object) {
  PerformanceEngineState& s = PerformanceState();
  SetupCall call(s, object);
  CInstCommon* const o = call.o;
  if (o == nullptr) return;
  o->SetU8(perf_offset::kPartsChanged, 0);
  if (call.slot != nullptr) call.slot->split_changes.fetch_add(1, std::memory_order_relaxed);
  o->SetU16(perf_offset::kSplitChangeCount,
            static_cast<std::uint16_t>(o->U16(perf_offset::kSplitChangeCount) + 1));
  for (int i = 0; i <= kPerformancePartCount; ++i) {
    std::uint8_t* p = PartBytes(o, i);
    p[kEffectiveLowNote] = p[kLowNote];
    p[kEffectiveHighNote] = p[kHighNote];
  }
  o->SetU8(perf_offset::kResetFlag, 0);
  if (call.slot != nullptr) {
    call.slot->building = false;
    Publish(s, call.slot, o);
  }
  RequestMappingValueReport();
}

std::int32_t PerformanceObjectInquireSmartSplits(std::int32_t object, std::uint8_t* out) {
  PerformanceEngineState& s = PerformanceState();
  CSong* song = nullptr;
  std::int32_t ref = 0;
  CInstCommon* o = ResolveObject(object, &song, &ref);
  if (o == nullptr) return 0;
  PerformanceSlot* slot = FindSlot(s, song, ref);
  std::uint16_t count;
  if (slot != nullptr) {
    count = slot->split_changes.exchange(0, std::memory_order_relaxed);
  } else {
    count = o->U16(perf_offset::kSplitChangeCount);
  }
  o->SetU16(perf_offset::kSplitChangeCount, 0);
  if (count == 0) return 0;
  const PerformanceSetup* live =
      slot != nullptr ? slot->live.load(std::memory_order_acquire) : nullptr;
  for (int i = 0; i < kPerformancePartCount; ++i) {
    const std::uint8_t* p = PartBytes(o, i);
    if (S32(p, kDestination) <= 0) break;
    if (out == nullptr) continue;
    if (live != nullptr && !(slot->building)) {
      out[2 * i] = static_cast<std::uint8_t>(live->parts[i].EffLow());
      out[2 * i + 1] = static_cast<std::uint8_t>(live->parts[i].EffHigh());
    } else {
      out[2 * i] = p[kEffectiveLowNote];
      out[2 * i + 1] = p[kEffectiveHighNote];
    }
  }
  return 1;
}

void PerformanceObjectForgetDestination(std::int32_t object, std::int32_t destination) {
  CSong* song = nullptr;
  std::int32_t ref = 0;
  if (ResolveObject(object, &song, &ref) == nullptr) return;
  ForgetMappingValues(song, destination);
}

void SetFollowMidiTempo(std::int32_t flag) {
  PerformanceState().FollowMidiTempo.store(flag, std::memory_order_relaxed);
}

std::int32_t GetFollowMidiTempo() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  return s != nullptr ? s->FollowMidiTempo.load(std::memory_order_relaxed) : 0;
}

std::int32_t GetMidiTempo() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  return s != nullptr ? s->MidiTempo.load(std::memory_order_relaxed) : 0;
}

void SetMidiTempo(std::int32_t tempo) {
  if (PerformanceEngineState* s = PerformanceStateIfMade())
    s->MidiTempo.store(tempo, std::memory_order_relaxed);
}

bool PerformanceSequencerRefreshRequested() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  return s != nullptr && s->SequencerRefreshRequest.exchange(0, std::memory_order_acq_rel) != 0;
}

std::int32_t PerformanceCurrentObjectIndex() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  return s != nullptr ? s->CurrentObjectIndex.load(std::memory_order_relaxed) : 0;
}

// ---------------------------------------------------------------------------
// Songs coming and going

void PublishSongPerformanceObjects(CSong* song) {
  if (song == nullptr) return;
  PerformanceEngineState& s = PerformanceState();
  const std::int32_t slots = song->SlotCount(kTableEnvObjects);
  for (std::int32_t i = 0; i < slots; ++i) {
    CInstCommon* o = PerformanceSongObject(song, 4 * i);
    if (o == nullptr || o->Type() != kEnvPerformance) continue;
    if (o->BlockSize() < static_cast<std::uint32_t>(perf_offset::kEnd)) continue;
    if (FindSlot(s, song, 4 * i) != nullptr) continue;
    Publish(s, FindOrMakeSlot(s, song, 4 * i, o), o);
  }
}

void ReleaseSongPerformanceObjects(CSong* song) {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr || song == nullptr) return;
  for (PerformanceSlot& slot : s->Slots) {
    if (!slot.in_use || slot.song != song) continue;
    Retire(*s, slot.live.exchange(nullptr, std::memory_order_seq_cst));
    slot.in_use = false;
    slot.building = false;
    slot.song = nullptr;
  }
}

void PerformanceObjectIdle() {
  if (PerformanceEngineState* s = PerformanceStateIfMade()) FreeRetired(*s);
}

// ---------------------------------------------------------------------------
// Events queued by the host for the sequencer

bool PerformanceObjectQueueEvent(std::int32_t object, const CEv* event, std::int32_t parts) {
  if (event == nullptr) return false;
  PerformanceEngineState& s = PerformanceState();
  CSong* song = nullptr;
  std::int32_t ref = 0;
  if (ResolveObject(object, &song, &ref) == nullptr) return false;
  const std::uint32_t w = s.QueueWritten.load(std::memory_order_relaxed);
  if (w - s.QueueRead.load(std::memory_order_acquire) >= kQueuedEventCapacity) return false;
  QueuedPerformanceEvent& q = s.Queue[w % kQueuedEventCapacity];
  q.song = song;
  q.object_ref = ref;
  q.parts[0] = event[0];
  if (parts >= 2 && event[1].IsExt()) {
    q.parts[1] = event[1];
    q.parts[2].InitEndMarker();
  } else {
    q.parts[1].InitEndMarker();
    q.parts[2].InitEndMarker();
  }
  s.QueueWritten.store(w + 1, std::memory_order_release);
  WakeSequencerTask();
  return true;
}

void PerformanceRunQueuedEvents() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr) return;
  std::uint32_t r = s->QueueRead.load(std::memory_order_relaxed);
  const std::uint32_t w = s->QueueWritten.load(std::memory_order_acquire);
  SequencerEngineState& seq = Seq();
  while (r != w) {
    QueuedPerformanceEvent& q = s->Queue[r % kQueuedEventCapacity];
    // Only the song the sequencer serves is touched; an event for a song
    // that is no longer played is dropped.
    if (q.song != nullptr && q.song == ActiveSong()) {
      if (CInstCommon* o = PerformanceSongObject(q.song, q.object_ref)) {
        if (o->Type() == kEnvPerformance) {
          const std::uint16_t saved_port = seq.PortBeingProcessed;
          seq.PortBeingProcessed = 0;
          Env().DispatchBudget = 400;
          PerformanceObjectProcessEvent(q.parts.data(), o);
          seq.PortBeingProcessed = saved_port;
        }
      }
    }
    ++r;
    s->QueueRead.store(r, std::memory_order_release);
  }
}

}  // namespace pdx
