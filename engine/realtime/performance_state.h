// The performance object's process-wide state and its compiled set-up.
//
// A PerformanceSetup is the routing's native copy of one performance
// object's parts and mappings. It is built on the main thread from the
// object's stored bytes and published through its slot's atomic pointer;
// from then on only the routing writes it, and only the fields the routing
// owns (the effective note ranges, the parts-changed flag, the mappings'
// current values and output statuses), which are atomics because the main
// thread reads them back (smart-split inquiry, the next set-up).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/notification_center.h"
#include "realtime/performance_object.h"
#include "song/event.h"

namespace pdx {

class CSong;
struct CInstCommon;

// --- the compiled set-up ---

struct PerfPart {
  std::int32_t destination = 0;
  std::int32_t input_port = 0;
  std::int32_t input_channel = 0;
  std::uint32_t input_filter = 0;
  std::int8_t depth = 0;
  std::int8_t low = 0, high = 0;
  std::int8_t low_smart = 0, high_smart = 0;
  std::atomic<std::int8_t> effective_low{0}, effective_high{0};
  std::int8_t low_velocity = 0, high_velocity = 0;
  std::int8_t low_velocity_smart = 0, high_velocity_smart = 0;
  std::int8_t transposition = 0;
  std::int8_t velocity_offset = 0;
  std::int8_t velocity_scaling = 0;
  std::int32_t reference = 0;
  std::int16_t expression_input = 11;
  std::int16_t expression_output = 11;
  std::array<std::uint8_t, 128> expression_table{};

  std::int32_t EffLow() const noexcept { return effective_low.load(std::memory_order_relaxed); }
  std::int32_t EffHigh() const noexcept { return effective_high.load(std::memory_order_relaxed); }
  // Effective ranges stay note numbers (0 to 127) whatever the smart values.
  void SetEffLow(std::int32_t v) noexcept;
  void SetEffHigh(std::int32_t v) noexcept;
};

struct PerfMapping {
  std::int32_t input_port = 0;
  std::int32_t input_channel = 0;
  std::int16_t input_status = -1;
  std::int16_t input_data = 0;
  std::atomic<std::int32_t> current{0};
  std::int16_t change_mode = 0;
  std::uint8_t table_mode = 0;
  std::atomic<std::int16_t> output_status{0};
  std::int16_t output_part = 0;
  std::int16_t output_slot = 0;
  std::int16_t output_index = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t full_scale = kFullScaleValue;
  std::uint8_t flags = 0;
  std::int32_t reference = 0;
  std::int32_t second_reference = 0;

  std::int32_t Current() const noexcept { return current.load(std::memory_order_relaxed); }
  void SetCurrent(std::int32_t v) noexcept { current.store(v, std::memory_order_relaxed); }
  std::int16_t OutputStatus() const noexcept {
    return output_status.load(std::memory_order_relaxed);
  }
};

struct PerformanceSetup {
  // Which object this is: the routing checks both before using it.
  CSong* song = nullptr;
  std::int32_t object_ref = 0;
  // The slot's split change count (set when published).
  std::atomic<std::uint16_t>* split_changes = nullptr;
  std::atomic<std::uint8_t> parts_changed{0};
  std::uint8_t reset_flag = 0;
  std::array<PerfPart, kPerformancePartCount + 1> parts;
  std::array<PerfMapping, kPerformanceMappingCount + 1> mappings;
};

// Reads the stored form (bytes from 672) into a fresh set-up.
std::unique_ptr<PerformanceSetup> DecodePerformanceSetup(const CInstCommon* object, CSong* song,
                                                         std::int32_t ref);

// One published performance object. The slot is found by (song, object
// reference); `live` is what the routing reads.
struct PerformanceSlot {
  std::atomic<PerformanceSetup*> live{nullptr};
  // Incremented whenever effective ranges may have changed (routing and
  // activation); read and cleared by the smart-split inquiry.
  std::atomic<std::uint16_t> split_changes{0};
  // Main thread only.
  CSong* song = nullptr;
  std::int32_t ref = 0;
  bool in_use = false;
  bool building = false;  // between a reset and its activation
};
inline constexpr int kPerformanceSlotCount = 16;

// --- note memory ---

struct NoteDestinationEntry {
  std::int32_t destination = 0;  // 0 free, -1 end of the list
  std::int32_t expiry = 0;       // engine milliseconds; 0 = still held
  std::uint8_t output_note = 0;
  std::uint8_t output_channel = 0;
  std::uint8_t input_channel = 0;
  std::uint8_t input_port = 0;
};
inline constexpr int kNoteListEntries = 21;  // 20 usable and an end marker
using NoteDestinationList = std::array<NoteDestinationEntry, kNoteListEntries>;

struct NoteDestinationMemory {
  NoteDestinationMemory();
  std::array<NoteDestinationList, 128> notes;
  NoteDestinationList sustain;
};

// --- controller memory (values stored + 1; 0 = never received) ---

struct ControllerStateSlot {
  std::array<std::atomic<std::uint8_t>, 128> controllers{};
  std::atomic<std::uint16_t> pitch_bend{0};
  std::atomic<std::uint8_t> pressure{0};
};
inline constexpr int kControllerPortBlocks = 32;
inline constexpr int kControllerChannelSlots = 17;  // 16 channels and "any"

// --- mapping value memory ---

struct MappingValueRecord {
  std::atomic<std::uint32_t> song_key{0};
  std::atomic<std::int32_t> destination{0};  // -1 free, 0 end of the table
  std::atomic<std::int32_t> output_status{0};
  std::atomic<std::int32_t> output_slot{0};
  std::atomic<std::int32_t> reference{0};
  std::atomic<std::uint16_t> flags{0};
  std::atomic<std::int16_t> output_index{0};
  std::atomic<std::int32_t> remembered{kUnknownValue};
  std::atomic<std::int32_t> current{kUnknownValue};
  std::atomic<std::int32_t> to_apply{kUnknownValue};
};
inline constexpr int kMappingValueRecords = 1000;
inline constexpr std::uint16_t kMappingValuePending = 0x0001;

struct SongKeyEntry {
  std::atomic<CSong*> song{nullptr};
  std::atomic<std::uint32_t> key{0};
};
inline constexpr int kSongKeyEntries = 64;

// --- events queued by the host for the sequencer ---

struct QueuedPerformanceEvent {
  CSong* song = nullptr;
  std::int32_t object_ref = 0;
  std::array<CEv, 3> parts{};  // the event, its extension, an end marker
};
inline constexpr std::uint32_t kQueuedEventCapacity = 128;

struct PerformanceEngineState {
  PerformanceEngineState();
  ~PerformanceEngineState();
  PerformanceEngineState(const PerformanceEngineState&) = delete;
  PerformanceEngineState& operator=(const PerformanceEngineState&) = delete;

  PerformanceHostHooks Callbacks;
  PerformanceEngineHooks Services;
  bool HooksInstalled = false;  // the song hooks and the idle step

  // --- published set-ups ---
  std::array<PerformanceSlot, kPerformanceSlotCount> Slots;
  // Routing calls in progress (any thread); replaced set-ups are freed only
  // when the main thread sees none.
  std::atomic<std::int32_t> Readers{0};
  std::vector<std::unique_ptr<PerformanceSetup>> Retired;  // main thread

  // --- routing memories ---
  NoteDestinationMemory Notes;  // routing thread
  std::array<std::array<ControllerStateSlot, kControllerChannelSlots>, kControllerPortBlocks>
      Controllers;

  // --- voice limitation and load ---
  std::atomic<std::int8_t> VoiceLimitThreshold{70};
  bool VoiceLimitLoaded = false;
  foundation::ScopedObserver VoiceLimitObserver;
  std::int32_t NextMeasure = 0;  // routing thread
  std::int32_t CachedLoad = 0;   // routing thread
  std::atomic<std::int32_t> InputHoldTime{0};
  std::int32_t HoldSkipCount = 0;  // sequencer thread
  std::array<CEv, 2> VoiceReduction{};
  bool VoiceReductionBuilt = false;

  // --- dispatch context ---
  std::atomic<std::int32_t> CurrentObjectIndex{0};
  std::atomic<std::uint8_t> SequencerRefreshRequest{0};

  // --- MIDI tempo ---
  std::atomic<std::int32_t> FollowMidiTempo{0};
  std::atomic<std::int32_t> MidiTempo{0};

  // --- mapping value memory ---
  std::array<MappingValueRecord, kMappingValueRecords> Values;
  std::array<SongKeyEntry, kSongKeyEntries> SongKeys;
  std::uint32_t SongKeyCounter = 0;
  std::atomic<bool> ReportPending{false};

  // --- screen-control events (main writes, sequencer reads) ---
  std::array<QueuedPerformanceEvent, kQueuedEventCapacity> Queue;
  std::atomic<std::uint32_t> QueueWritten{0};
  std::atomic<std::uint32_t> QueueRead{0};
};

// The state (made on first use; main thread). PerformanceStateIfMade gives
// null until it exists and is what the routing uses.
PerformanceEngineState& PerformanceState();
PerformanceEngineState* PerformanceStateIfMade() noexcept;

// A routing call in progress: set-ups it reads stay alive until it ends.
class PerformanceReadSection {
 public:
  explicit PerformanceReadSection(PerformanceEngineState& s) noexcept : s_(s) {
    s_.Readers.fetch_add(1, std::memory_order_seq_cst);
  }
  ~PerformanceReadSection() { s_.Readers.fetch_sub(1, std::memory_order_release); }
  PerformanceReadSection(const PerformanceReadSection&) = delete;
  PerformanceReadSection& operator=(const PerformanceReadSection&) = delete;

 private:
  PerformanceEngineState& s_;
};

// The live set-up of an object of a song (inside a read section), or null.
PerformanceSetup* FindLiveSetup(PerformanceEngineState& s, const CInstCommon* object) noexcept;
PerformanceSetup* FindLiveSetupByRef(PerformanceEngineState& s, const CSong* song,
                                     std::int32_t ref) noexcept;
PerformanceSlot* SlotOfSetup(PerformanceEngineState& s, const PerformanceSetup* setup) noexcept;

// The environment object of a song for a reference, or null when the
// reference names no object.
CInstCommon* PerformanceSongObject(const CSong* song, std::int32_t ref) noexcept;
// The object index of a song's current track's object (-1 when none).
std::int32_t CurrentTrackObjectRef(const CSong* song) noexcept;

// The engine's millisecond clock (31 bits).
std::int32_t PerformanceMilliClock() noexcept;
// True when `time` (a millisecond time) has been reached at `now`. The
// clock has 31 bits and wraps; times compared lie within 2^30 ms.
inline bool MilliTimeReached(std::int32_t now, std::int32_t time) noexcept {
  return ((static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(time)) & 0x7FFFFFFFu) <
         0x40000000u;
}

}  // namespace pdx
