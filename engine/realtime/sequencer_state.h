// The process-wide words of the sequencer: its clock, its two timer tasks
// and main routine, the MIDI input drain and event dispatch, the command
// channel and command queue, the MIDI clock tracker, and the environment's
// event handlers. They live in the engine state (Engine().Sequencer), so
// every test starts from a fresh sequencer.
//
// Threads: the command buffer is written by the main thread (and by the
// sequencer thread itself for negative codes) and read by the sequencer;
// the hand-over words are atomics. The commands held during a song edit
// go through a single-producer (main thread) single-consumer (sequencer)
// queue. The clock, the main routine's words, the drain and the dispatch
// words belong to the thread that runs the sequencer (one of its timer
// tasks at a time, or a thread that holds the sequencer off). The MIDI
// clock tracker's words belong to the MIDI delivery thread. Words that
// other threads read or write are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "realtime/sequencer_clock.h"
#include "toolbox/compat/timer.h"

#include "environment/midi_input_ring.h"
#include "song/event.h"

namespace pdx {

class CSong;
struct CInstCommon;

// One command record as the sequencer reads it: the code, the record
// length, the four 64-bit arguments (32-bit arguments 1-2, 3-4, 5-6, 7-8,
// high word first) and the record's bytes as they stood in the buffer
// (24 of them, the words behind a short record included).
struct SequencerCommandRecord {
  std::uint16_t code = 0;
  std::int16_t length = 0;
  std::array<std::int64_t, 4> args{};
  std::array<std::uint8_t, 24> head{};
  // The 32-bit argument n (1 to 8).
  std::int32_t Arg32(int n) const noexcept {
    const std::int64_t a = args[static_cast<std::size_t>((n - 1) / 2) & 3];
    return static_cast<std::int32_t>(n % 2 == 1 ? ClockHigh(a) : static_cast<std::int32_t>(a));
  }
  // The pointer a poster put into the 64-bit argument k (1 to 4): on this
  // machine a pointer fills the pair of 32-bit arguments 2k-1 and 2k.
  template <typename T>
  T* Pointer(int k) const noexcept {
    return reinterpret_cast<T*>(
        static_cast<std::uintptr_t>(args[static_cast<std::size_t>(k - 1) & 3]));
  }
};

// Commands queued while a song edit is open, in order.
class HeldCommandQueue {
 public:
  static constexpr std::uint32_t kCapacity = 256;
  bool Push(const SequencerCommandRecord& record) noexcept;
  bool Pop(SequencerCommandRecord* record) noexcept;
  bool Empty() const noexcept {
    return read_.load(std::memory_order_acquire) == written_.load(std::memory_order_acquire);
  }

 private:
  std::array<SequencerCommandRecord, kCapacity> records_{};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

// Controller learning: armed by the environment window, read by the
// handlers; the captured pair is handed back through `captured`.
struct LearnState {
  std::atomic<bool> armed{false};
  std::atomic<std::int32_t> target{-1};  // the learn target's reference
  std::atomic<std::uint8_t> status_filter{0};
  std::atomic<std::int16_t> number_filter{-1};
  std::atomic<std::uint8_t> mode{0};  // the learn mode: 1 or 2 allow capturing
  // The result, valid once `captured` is set.
  std::atomic<bool> captured{false};
  std::int32_t learned_object = -1;
  CEv learned_event{};
};

inline constexpr int kCommandBufferSize = 84;

// The words of the engine song that the sequencer reads and that have no
// stored place in the song record: they are the sequencer's, for the song
// it plays (one set). The transport, the playback start and the host set
// them from the main thread, hence atomic.
struct SequencerSongWords {
  // Negative: the sequencer is halted (no input, no commands, no playback);
  // 0 ready (a running transport starts playback on the next pass);
  // 1 playing.
  std::atomic<std::int8_t> play_state{0};
  // Bit 0: prepare a start without playing; bit 1 pre-roll; bits 0 and 2
  // controller chase unless bit 3; bit 4 cleared at start.
  std::atomic<std::uint8_t> start_flags{0};
  std::atomic<std::uint8_t> sync_mode{0};
  // Bit 0: the first sync output is not used; bit 1: keep the sync mode
  // when outside sync stops; bit 5: the second sync output is used.
  std::atomic<std::uint8_t> sync_flags{0};
  // The sync output ports: top two bits in use, low six bits the port.
  std::array<std::atomic<std::uint8_t>, 2> sync_ports{};
  std::atomic<std::uint8_t> punch_flag{0};
  // The word the stop-at rule tests against -1.
  std::atomic<std::int32_t> stop_at_word{-1};
  // The controller ramp time in milliseconds.
  std::atomic<std::int16_t> ramp_time{0};
  // The song's flags word (bits 8 and 9 set around a full start).
  std::atomic<std::uint32_t> flags_word{0};
  // The tempo word (beats per minute x 10000).
  std::atomic<std::int32_t> tempo{kDefaultTempoWord};
  // The previous song position of the playback pass.
  std::atomic<std::int64_t> previous_position{0};
};

// Services of the sequencer's neighbours that these routines call: the
// playback scheduler and event output, the sequencer input and recording,
// the audio transport, the timed callback queues and the sequencer engine's
// odds. Each is filled in by its owner; a null entry does the neutral thing
// stated beside it. They run on the sequencer's thread.
struct SequencerNeighbours {
  // --- sequencer engine ---
  // installed by the audio engine and sequencer
  void (*SetSequencerTempo)(std::int32_t tempo, CSong* song) = nullptr;  // SequencerSetTempo
  std::int32_t (*SmpteStartFrames)() = nullptr;                          // 0
  std::int32_t (*SmpteEndFrames)() = nullptr;                            // 0x7FFFFFFF
  void (*SyncPositionOutput)(std::int64_t position) = nullptr;           // nothing
  void (*ResetSequencerEngine)() = nullptr;                              // nothing (command 4)
  void (*EngineStaticRoutine)() = nullptr;                               // nothing (command 6)
  void (*CommandOdds)(std::int64_t argument) = nullptr;                  // nothing (command 3)
  void (*PortOutput)(CEv* event, std::int32_t word) = nullptr;           // nothing (command 21)
  // --- playback scheduler and event output ---
  void (*StartPlayback)(CSong* song) = nullptr;                     // sets the play state to 1
  void (*RunScheduler)(CSong* song, std::int64_t up_to) = nullptr;  // nothing
  std::int64_t (*FirstScheduledPosition)() = nullptr;               // none: the end
  void (*SortScheduledItems)() = nullptr;                           // nothing
  bool (*ScheduledDuringDrain)() = nullptr;                         // false
  void (*FlushPending)(std::int32_t mode) = nullptr;                // nothing
  void (*ScanTo)(std::int64_t start, std::int64_t target, std::int64_t jump) = nullptr;
  void (*JumpTo)(CSong* song, std::int64_t position) = nullptr;   // the song position moves
  void (*SetUpSequenceCursors)(std::int64_t position) = nullptr;  // nothing
  void (*ChaseEvents)(std::int64_t target) = nullptr;             // nothing
  // Due items, one step: true when an item at or before `target` ran.
  bool (*RunDueItem)(std::int64_t target) = nullptr;  // false
  // Schedules a one-shot item of a kind at a position with a delivery
  // function; false when the item pool is exhausted.
  bool (*ScheduleEvent)(CEv* event, std::int32_t kind, std::int64_t position,
                        void (*deliver)(CEv* event, std::int32_t value),
                        std::int32_t value) = nullptr;  // false
  void (*ClearLastRegion)() = nullptr;                  // nothing
  void (*PlayEvent)(CEv* event, CInstCommon* object,
                    const std::uint8_t* parameters) = nullptr;  // dispatches to the object
  void (*MarkOutputsSilent)(bool silent) = nullptr;             // nothing
  // --- sequencer input and recording ---
  void (*ReleaseHeldInputNotes)() = nullptr;                                            // nothing
  void (*PlayEventOnTrack)(CEv* event, std::int32_t track) = nullptr;                   // nothing
  // installed by event and score editing
  void (*PlayStepInputEvent)(CEv* event, CInstCommon* object, std::int64_t) = nullptr;  // play
  // installed by the audio engine and sequencer
  void (*RequestRecordingStop)() = nullptr;                                             // nothing
  // The macro check of play-on-a-track commands (null: passes).
  bool (*MacroAccepts)(CInstCommon* macro, std::int32_t alternative) = nullptr;
  // Takes an event out of the song (the controller ramp merges events).
  void (*EraseEvent)(CEv* event) = nullptr;  // nothing
  // --- audio transport ---
  void (*RunHook)() = nullptr;  // nothing
  // --- timed callback queues (0: first, 1: second, 2: slow) ---
  void (*RunTimedQueue)(std::int32_t queue, std::uint64_t time) = nullptr;  // nothing
  // The due time (microseconds) of the first entry of the first queue
  // that was scheduled for the given anchor time; 0 when none.
  std::uint64_t (*NextTimedDue)(std::uint64_t anchor_time) = nullptr;
  // --- SMPTE deadline ---
  // installed by project checks and conversion
  void (*SyncErrorHandler)() = nullptr;      // nothing
  // installed by the audio engine and sequencer
  void (*SmpteDeadlineHandler)() = nullptr;  // nothing
};

// The engine preference record's words that the sequencer reads.
struct SequencerPreferences {
  // The time-constraint policy of the sequencer's thread, in microseconds;
  // a value not above 0 is replaced by its default and written back.
  std::int32_t policy_period = 1000;
  std::int32_t policy_computation = 700;
  std::int32_t policy_constraint = 1000;
  // The low byte of the MIDI input port (saved with the preferences).
  std::uint8_t input_port = 0;
  // Universal real-time system exclusive (first data byte 0x7F) is
  // dropped at the input.
  std::atomic<bool> filter_universal_realtime{true};
  // Input latency in samples at 44.1 kHz.
  std::atomic<std::int32_t> input_latency_samples{0};
};

struct SequencerEngineState;

// A Time Manager task record with the sequencer it belongs to, so that a
// task body reaches its own sequencer without looking up the engine state.
struct SequencerTimerTask {
  TMTask task{};
  SequencerEngineState* owner = nullptr;
};

// The sequencer's two Time Manager tasks and the words of their bodies.
struct SequencerTaskState {
  SequencerTimerTask clock_task{};
  SequencerTimerTask event_task{};
  // 0 not installed, 2 installed.
  std::int16_t install_state = 0;
  // Incremented around each task body (-1: none runs).
  std::atomic<std::int16_t> nesting{-1};
  // Cleared when the clock task starts; set once the next tick is primed.
  std::atomic<bool> clock_primed{false};
  // Set by WakeSequencerTask, cleared when the event task starts.
  std::atomic<bool> wake{false};
  // The task bodies run one at a time: a body that finds the other one
  // running leaves its work to it (bit 0 clock, bit 1 event) and returns.
  std::atomic<bool> running{false};
  std::atomic<std::uint32_t> requests{0};
};

// The order in which the main routine's steps and the timer tasks ran
// (a diagnostic the tests read).
struct SequencerCounters {
  std::atomic<std::uint32_t> passes{0};           // main routine entries with a song
  std::atomic<std::uint32_t> clock_ticks{0};      // clock task bodies
  std::atomic<std::uint32_t> event_runs{0};       // event task bodies
  std::atomic<std::uint32_t> wakes_primed{0};     // WakeSequencerTask primes
  std::atomic<std::int64_t> last_clock_count{0};  // the last Time Manager count
};

// A controller ramp's record (the event it follows and its copy).
struct ControllerRampRecord {
  CEv* event = nullptr;
  std::array<CEv, 2> copy{};
};

// The ramp event the controller ramp schedules (two parts and an end).
struct RampEvent {
  std::array<CEv, 3> parts{};
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int32_t start_value = 0;
  std::int32_t end_value = 0;
  std::int32_t last_sent = -1;
};

struct SequencerEngineState {
  SequencerEngineState();
  // Removes the timer tasks when they are still installed.
  ~SequencerEngineState();
  SequencerEngineState(const SequencerEngineState&) = delete;
  SequencerEngineState& operator=(const SequencerEngineState&) = delete;

  // --- command channel ---
  std::array<std::uint8_t, kCommandBufferSize> CommandBuffer{};
  std::atomic<std::int16_t> CommandFill{0};
  std::atomic<std::int16_t> CommandReentry{0};
  std::atomic<std::int32_t> StopRequest{0};
  bool WaitToleranceFlag = true;
  std::int16_t WaitToleranceCount = 1;
  HeldCommandQueue Held;
  // installed by project checks and conversion
  // The engine's I/O reset and the task restart after a driver conflict.
  std::function<void()> ResetEngineIOState;
  // installed by MIDI files and event naming
  std::function<void()> RestartSequencerTasks;

  // --- command queue (sequencer thread) ---
  // Set: the next run flushes pending items first.
  std::atomic<bool> FlushRequest{false};
  // The event output's override block (command 1) and its counter.
  std::array<std::int16_t, 4> OverrideShorts{};
  std::array<std::int32_t, 4> OverrideWords{};
  std::int32_t OverrideCounter = 0;
  bool FullStartRequest = false;
  bool FullChase = false;
  // The engine's default region parameters (16 bytes; the track word
  // first) and the current track of a play-on-a-track command.
  std::array<std::uint8_t, 16> DefaultRegionParameters{};
  std::int32_t CurrentTrack = 0;
  // The controller ramps in flight (one per ramp record).
  std::array<RampEvent, 8> Ramps{};
  std::int32_t NextRamp = 0;

  // --- the clock ---
  SequencerClock Clock;
  SequencerSongWords SongWords;
  SequencerPreferences Preferences;

  // --- the timer tasks and the main routine ---
  SequencerTaskState Tasks;
  SequencerCounters Counters;
  // The kernel thread the time-constraint policy was set for (0: none yet).
  std::atomic<std::uint64_t> PolicyThread{0};
  // The policy figures applied, in host-clock units.
  std::int64_t PolicyPeriod = 0;
  std::int64_t PolicyComputation = 0;
  std::int64_t PolicyConstraint = 0;
  // Set once playback started on a running transport; cleared when the
  // routine sees the transport stopped.
  bool WasRunning = false;
  // The stop position and its callback.
  std::int64_t StopPosition = kEndClock;
  // installed by the audio engine and sequencer
  void (*StopCallback)() = nullptr;
  std::atomic<std::int64_t> StopAtPosition{kEndClock};
  // The SMPTE deadline (1/80 frames; unset 0x7FFFFFFF) and the engine's
  // sync status byte (bit 8 late, bit 4 early).
  std::int32_t SmpteDeadline = 0x7FFFFFFF;
  std::uint16_t SyncStatus = 0;
  // The sync words the routine and the transport stop reset.
  std::array<std::int32_t, 4> SyncState{-1, -1, -1, 20};
  std::int32_t SlowQueueDivider = 2;
  // Raised by the engine's stop and by the transport stop.
  std::atomic<bool> EngineStopFlag{false};
  std::atomic<bool> ExternalSync{false};
  // The furthest window end a playback pass reached (kept for the start).
  std::int64_t FurthestWindowEnd = 0;
  // The current play position of the playback pass.
  std::int64_t CurrentPlayPosition = 0;
  // Set when the engine asks for the song position at the sync output.
  std::atomic<bool> SyncPositionRequest{false};
  // The playback start ran in this pass.
  bool StartedThisPass = false;
  // A tempo measured by the MIDI clock tracker, applied at the next pass
  // (0: none).
  std::atomic<std::int32_t> PendingClockTempo{0};

  // --- the MIDI clock tracker (MIDI delivery thread) ---
  std::uint64_t ClockPrevious = 0;
  std::uint64_t ClockAccumulated = 0;
  std::uint64_t ClockCount = 0;
  float ClockStage1 = 0.0f;
  float ClockStage2 = 0.0f;

  // --- the MIDI input drain and the event dispatch (sequencer thread) ---
  // The port of the event being delivered (0 otherwise): the dispatch's
  // CurrentInputPort.
  std::uint16_t PortBeingProcessed = 0;
  // 0 idle, 1 an ordinary input event, 0xFF a complete system exclusive.
  std::uint8_t DrainDeliveryMode = 0;
  // The sequencer's pass mode (4 while the drain runs).
  std::uint8_t PassMode = 0;
  // Set around a burst of events produced by one pass.
  bool OutputBurst = false;
  std::int8_t CopyInputFlag = 0;
  std::array<CEv, kMidiMaxEventParts + 1> DrainEvent{};
  std::array<CEv, 2> InjectedEvent{};
  std::array<CEv, 2> CopyBuffer{};
  // The object events for the default output go to (null: the port object).
  CInstCommon* DefaultOutputObject = nullptr;
  // The static event of SendSyncRealtimeByte.
  std::array<CEv, 2> SyncEvent{};
  // The Sequencer Input object's event path (recording); null: nothing.
  std::function<void(CEv* event)> SequencerInput;

  // --- neighbours ---
  SequencerNeighbours Neighbours;

  // --- event handlers (event-processing thread) ---
  std::int16_t ImmediateSendNesting = 0;
  // The record that reaches an output port by number (type 1).
  alignas(8) std::array<std::uint8_t, 680> PortObjectRecord{};
  LearnState Learn;
  // The instrument controller slot being edited in the front window (its
  // address), so an equal value still counts as a change.
  std::atomic<const std::uint8_t*> EditedControllerSlot{nullptr};
  // installed by project checks and conversion
  // Live automation recording of an instrument controller; true when it
  // takes the value. Null: nothing is recorded.
  std::function<bool(CInstCommon* object, std::int32_t controller, std::int32_t value)>
      WriteLiveAutomation;
  // installed by the song model
  // Whether an object's automation mode records live values.
  std::function<bool(CInstCommon* object)> AutomationTakesValue;
  // The two-slot collector of FindBankNumber (main thread).
  std::array<CEv, 2> Collector{};
  std::uint8_t CollectorCount = 0;
};

// The sequencer's state (made on first use, on the main thread). Making it
// connects the sequencer to the rest of the engine: the flat names of
// core/engine_hooks.h it serves, the environment's links to it and the
// event handlers of the object types it owns.
SequencerEngineState& Seq();
// The engine start's entry: makes the sequencer state.
void InitSequencerEngine();

// The song the sequencer serves (the playing song), or null.
CSong* ActiveSong() noexcept;

}  // namespace pdx
