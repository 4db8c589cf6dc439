// The process-wide words of the sequencer's command channel, its timer
// task, the MIDI input drain and the environment's event handlers. They
// live in the engine state (Engine().Sequencer), so every test starts from
// a fresh sequencer.
//
// Threads: the command buffer is written by the main thread (and by the
// sequencer thread itself for negative codes) and read by the sequencer;
// the hand-over words are atomics. The commands held during a song edit
// go through a single-producer (main thread) single-consumer (sequencer)
// queue. The drain, dispatch and handler words belong to the thread that
// runs the event processing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "environment/midi_input_ring.h"
#include "song/event.h"

namespace pdx {

class CSong;
struct CInstCommon;

// One command record as the sequencer reads it.
struct SequencerCommandRecord {
  std::uint16_t code = 0;
  std::int16_t length = 0;
  std::array<std::int64_t, 4> args{};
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

struct SequencerEngineState {
  SequencerEngineState();

  // --- command channel ---
  std::array<std::uint8_t, kCommandBufferSize> CommandBuffer{};
  std::atomic<std::int16_t> CommandFill{0};
  std::atomic<std::int16_t> CommandReentry{0};
  std::atomic<std::int32_t> StopRequest{0};
  bool WaitToleranceFlag = true;
  std::int16_t WaitToleranceCount = 1;
  HeldCommandQueue Held;
  // What each command does is the sequencer main routine's business; the
  // commands are handed here in order (sequencer thread).
  std::function<void(const SequencerCommandRecord&)> CommandHandler;
  // The engine's I/O reset and the task restart after a driver conflict.
  std::function<void()> ResetEngineIOState;
  std::function<void()> RestartSequencerTasks;

  // --- the timer task and the main routine ---
  std::atomic<std::uint8_t> WakePending{0};
  std::int16_t TimerTaskEnable = 0;
  std::int16_t TimerTaskState = 0;
  std::atomic<bool> RerunRequested{false};

  // --- the MIDI input drain (sequencer thread) ---
  std::uint16_t PortBeingProcessed = 0;
  std::int8_t CopyInputFlag = 0;
  std::array<CEv, kMidiMaxEventParts + 1> DrainEvent{};
  std::array<CEv, 2> InjectedEvent{};
  std::array<CEv, 2> CopyBuffer{};
  // The Sequencer Input object's event path (recording); null: nothing.
  std::function<void(CEv* event)> SequencerInput;

  // --- event handlers (event-processing thread) ---
  std::int16_t ImmediateSendNesting = 0;
  // The record that reaches an output port by number (type 1).
  alignas(8) std::array<std::uint8_t, 680> PortObjectRecord{};
  LearnState Learn;
  // The instrument controller slot being edited in the front window (its
  // address), so an equal value still counts as a change.
  std::atomic<const std::uint8_t*> EditedControllerSlot{nullptr};
  // Live automation recording of an instrument controller; true when it
  // takes the value. Null: nothing is recorded.
  std::function<bool(CInstCommon* object, std::int32_t controller, std::int32_t value)>
      WriteLiveAutomation;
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
