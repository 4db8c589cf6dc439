// The MIDI input ring: every message that enters the engine from outside is
// kept as a 16-byte event (a multi-part event for system exclusive) with the
// number of its port in a parallel array, for readers that each keep their
// own cursor.
//
// Rules that make the ring sound without a lock:
// - One writer: the MIDI input parser on the MIDI delivery thread. Events
//   that the engine injects itself (the Physical Input object) go to a
//   second, small queue of their own (MidiInjectionQueue below), so the ring
//   never has two writers.
// - Slots are counted by a 64-bit slot sequence; slot i of the ring holds
//   sequence numbers i, i + 16000, ... A reader's cursor is such a number.
// - The writer first announces the highest slot it is about to touch, then
//   writes the slots (and the end marker behind the event) and finally
//   publishes the new write position. All slot words are accessed
//   atomically, so a reader that races with a lapping writer reads stale
//   or new bytes, never torn ones, and afterwards learns from the announced
//   position whether what it copied was overwritten.
// - A reader that fell behind by more than the ring holds loses exactly the
//   slots that were overwritten (the oldest ones) and keeps the rest; the
//   count of lost slots is kept with its cursor and logged off the real-time
//   path (ReportMidiInputLosses). Readers copy events out of the ring, so
//   what they hand on can no longer change under them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "song/event.h"

namespace pdx {

inline constexpr std::uint32_t kMidiRingSlots = 16000;
// Room behind the last slot for the end marker of an event in that slot.
inline constexpr std::uint32_t kMidiRingSpareSlots = 4;
// The longest event (in 16-byte parts) the store writes and a reader takes.
inline constexpr std::int32_t kMidiMaxEventParts = 512;

// The readers of the ring. Each has its own cursor.
enum class MidiRingReader : int {
  kQueue = 0,      // MidiQueueGetEvent (host interface, editors, recording)
  kSequencer = 1,  // the sequencer's input drain
  kSkip = 2,       // a reader that only skips
  kSpare1 = 3,     // further cursors of the sequencer's own code
  kSpare2 = 4,
};
inline constexpr int kMidiRingReaderCount = 5;

struct MidiRingCursor {
  std::uint64_t next = 0;  // slot sequence of the next unread slot
  std::uint64_t lost = 0;  // slots overwritten before this reader took them
};

class MidiInputRing {
 public:
  MidiInputRing();

  // --- the writer (one thread at a time) ---
  // Stores an event of `n` parts (1 to kMidiMaxEventParts) with its port:
  // every part's port entry gets the port, the slot behind the last part is
  // made an end marker, then the event is published. False for a bad count.
  bool Store(const CEv* parts, std::int32_t n, std::uint16_t port) noexcept;
  // Where the next event goes (slot sequence).
  std::uint64_t WritePosition() const noexcept { return write_; }

  // --- readers ---
  std::uint64_t Published() const noexcept { return published_.load(std::memory_order_acquire); }
  MidiRingCursor& Cursor(MidiRingReader reader) noexcept {
    return cursors_[static_cast<int>(reader)];
  }
  // Copies the next unread event of the cursor (its head and the extension
  // parts behind it, at most `max` parts) and its port; returns the number
  // of parts copied, 0 when nothing is unread. With `advance` the event is
  // consumed (also the parts that did not fit).
  std::int32_t Read(MidiRingCursor& cursor, CEv* out, std::int32_t max, std::uint16_t* port,
                    bool advance) noexcept;
  // Consumes everything unread.
  void Discard(MidiRingCursor& cursor) noexcept { cursor.next = Published(); }
  bool HasUnread(const MidiRingCursor& cursor) const noexcept { return cursor.next != Published(); }

  // Sets the write position and every cursor to the first slot. Only while
  // the writer does not run (engine start, before MIDI is received).
  void Reset() noexcept;

  // --- inspection (tests, diagnostics) ---
  // Slot i (0 to 16003, the spare slots included) and port entry i.
  CEv SlotCopy(std::uint32_t index) const noexcept;
  std::uint16_t PortEntry(std::uint32_t index) const noexcept;
  static std::uint32_t IndexOf(std::uint64_t sequence) noexcept {
    return static_cast<std::uint32_t>(sequence % kMidiRingSlots);
  }

 private:
  void StorePart(std::uint32_t index, const CEv& part) noexcept;
  CEv LoadPart(std::uint32_t index) const noexcept;
  void StorePort(std::uint32_t index, std::uint16_t port) noexcept;
  std::uint16_t LoadPort(std::uint32_t index) const noexcept;

  // Two 64-bit words per slot, read and written through atomic_ref.
  alignas(64) std::array<std::uint64_t, 2 * (kMidiRingSlots + kMidiRingSpareSlots)> words_{};
  std::array<std::uint16_t, kMidiRingSlots> ports_{};
  // The writer's own position, the highest slot it may be touching (+1) and
  // the published write position.
  std::uint64_t write_ = 0;
  alignas(64) std::atomic<std::uint64_t> touched_{0};
  alignas(64) std::atomic<std::uint64_t> published_{0};
  std::array<MidiRingCursor, kMidiRingReaderCount> cursors_{};
};

// The queue for events that the engine itself puts in as if they came from
// outside (a cable into the Physical Input). Written by the thread that runs
// the environment's event processing (the sequencer, or the main thread
// inside a song edit while the sequencer is held off), read by the
// sequencer's drain only, which takes them after the ring's own events of
// the same pass. A full queue refuses the event and counts it.
class MidiInjectionQueue {
 public:
  static constexpr std::uint32_t kSlots = 256;
  bool Push(const CEv& event) noexcept;
  bool Pop(CEv* event) noexcept;
  // The write count now, so a drain can stop at it.
  std::uint64_t WriteCount() const noexcept { return written_.load(std::memory_order_acquire); }
  std::uint64_t ReadCount() const noexcept { return read_.load(std::memory_order_acquire); }
  void Reset() noexcept;
  std::atomic<std::uint64_t> refused{0};

 private:
  std::array<CEv, kSlots> slots_{};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

// The echo queue: a copy of every event the sequencer plays on one watched
// track, put in at the event's due time, so that the host can follow what
// the track plays. 100 slots of one 16-byte part; one writer (the
// sequencer's thread), one reader with its own cursor and the key (the
// watched track's identifier) it was last opened with. Slots are counted
// by a 64-bit sequence like the input ring's, so a reader that a lapping
// writer overtook skips what was overwritten instead of reading torn
// events.
class MidiEchoQueue {
 public:
  static constexpr std::uint32_t kSlots = 100;
  // --- the writer ---
  void Put(const CEv& event) noexcept;
  // --- the reader ---
  // Copies the next unread event into *out (and consumes it with
  // `advance`); false when nothing is unread.
  bool Get(CEv* out, bool advance) noexcept;
  // Moves the reader's cursor to the write position.
  void SkipToEnd() noexcept { cursor_ = written_.load(std::memory_order_acquire); }
  std::int32_t Key() const noexcept { return key_; }
  void SetKey(std::int32_t key) noexcept { key_ = key; }
  std::uint64_t Written() const noexcept { return written_.load(std::memory_order_acquire); }
  std::uint64_t Cursor() const noexcept { return cursor_; }
  // Empties the queue (engine start, while nothing writes).
  void Reset() noexcept;

 private:
  std::array<std::array<std::uint64_t, 2>, kSlots> words_{};
  std::atomic<std::uint64_t> touched_{0};
  std::atomic<std::uint64_t> written_{0};
  std::uint64_t cursor_ = 0;
  std::int32_t key_ = 0;
};

}  // namespace pdx
