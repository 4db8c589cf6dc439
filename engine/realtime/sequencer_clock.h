// The sequencer's clock: the song position in ticks and an SMPTE frame
// counter, both computed on demand from an anchor (a microsecond time, the
// position and the frame count at that time) and the time elapsed since,
// at the clock's tempo and the song's frame rate. The anchor is re-taken
// whenever the tempo changes, playback starts, the position is moved or an
// outside sync source takes over; between those only
// SequencerUpdatePosition runs. This file also holds the conversions
// between microseconds and song positions, the tempo change with the
// windows derived from it, and the input latency of MIDI time stamps.
//
// Threads. The clock record belongs to the thread that runs the sequencer
// (its timer tasks, or a thread that holds the sequencer off). Other
// threads never write it: each change is also published as one consistent
// snapshot (a sequence-counted set of atomics), from which the MIDI read
// procedure computes the time stamp of an input event without touching
// the record (SequencerInputTimeStamp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "song/clock.h"

namespace pdx {

class CSong;

// --- units ---
// The tempo word: beats per minute x 10000.
inline constexpr std::int32_t kDefaultTempoWord = 1200000;
// The position hold's "unset" value.
inline constexpr std::int64_t kPositionHoldUnset = MakeClock(0x3FFFF0FF, 0);
// How far the frame counter moves per 10,000,000 microseconds, by the
// song's frame-rate index (in 1/80 frames: 24 fps is 1920 a second).
inline constexpr std::array<std::int32_t, 7> kSequencerFrameRates = {19200, 20000, 24000, 24000,
                                                                     23976, 23976, 19176};
// An anchor older than this (microseconds, about 2145 s) is re-taken.
inline constexpr std::uint32_t kClockReanchorSpan = 0x7FE00000;
// Tries of an update whose anchor changed under it.
inline constexpr int kClockUpdateTries = 11;
// The output window's length in microseconds, and its least length.
inline constexpr std::int32_t kOutputWindowMicroseconds = 2000;
inline constexpr std::int64_t kLeastOutputWindow = MakeClock(2, 0);
// Frame-driven sync modes take the frame counter as they find it.
inline constexpr bool IsFrameDrivenSyncMode(std::int32_t mode) noexcept {
  return mode == 1 || mode == 8 || mode == 32;
}

// The anchor and the position a thread other than the sequencer's sees.
struct ClockView {
  bool song = false;                       // the sequencer has a song
  bool moving = false;                     // the position follows the clock
  bool transport_running = false;          // the song's transport runs
  std::uint64_t anchor_time = 0;           // microseconds
  std::int64_t anchor_position = 0;        // song position at the anchor
  std::int32_t tempo = kDefaultTempoWord;  // the clock's tempo
  std::int64_t position = 0;               // the last song position computed
  std::int64_t hold = kPositionHoldUnset;  // the position hold
  bool sync_limited = false;               // the sync limit applies
  std::int64_t sync_limit = 0;             // the target of the last jump
  std::int64_t input_offset = 0;           // set during a pre-roll
  std::int32_t input_latency_samples = 0;  // samples at 44.1 kHz
};

// The published copy of the view: a writer bumps the count to odd, stores
// the fields and bumps it to even; a reader retries while the count was
// odd or changed under it.
class PublishedClock {
 public:
  void Publish(const ClockView& v) noexcept;
  ClockView Read() const noexcept;

 private:
  std::atomic<std::uint32_t> count_{0};
  std::atomic<bool> song_{false};
  std::atomic<bool> moving_{false};
  std::atomic<bool> transport_running_{false};
  std::atomic<std::uint64_t> anchor_time_{0};
  std::atomic<std::int64_t> anchor_position_{0};
  std::atomic<std::int32_t> tempo_{kDefaultTempoWord};
  std::atomic<std::int64_t> position_{0};
  std::atomic<std::int64_t> hold_{kPositionHoldUnset};
  std::atomic<bool> sync_limited_{false};
  std::atomic<std::int64_t> sync_limit_{0};
  std::atomic<std::int64_t> input_offset_{0};
  std::atomic<std::int32_t> input_latency_samples_{0};
};

// The clock record and the other clock words (one, in the sequencer state).
struct SequencerClock {
  // --- the clock record ---
  std::uint64_t now = 0;  // the last microsecond time read
  std::uint64_t anchor_time = 0;
  std::int32_t anchor_frames = 0;
  std::int64_t anchor_position = 0;
  std::int32_t tempo = kDefaultTempoWord;
  std::uint32_t update_count = 0;  // position updates, for diagnostics

  // --- other clock words ---
  std::int32_t frame_counter = 0;  // 1/80 frames
  std::int64_t position_hold = kPositionHoldUnset;
  std::int64_t sync_limit = 0;
  std::int32_t lookahead_time = 0;  // microseconds
  std::int64_t lookahead_window = 0;
  std::int64_t output_window = kLeastOutputWindow;
  std::int64_t half_output_window = kLeastOutputWindow >> 1;
  // Set: the song's tempo is not copied into the clock (an outside tempo).
  bool external_tempo = false;
  // Set for one update that moves the position while the transport stops.
  bool force_update = false;
  // The two sync words a re-anchor clears.
  std::array<std::int64_t, 2> sync_words{};
  // The distance the playback start sets during a pre-roll; added to the
  // time stamp of input events.
  std::int64_t input_offset = 0;

  PublishedClock published;
};

// --- conversions (no state) ---
// MulDiv(microseconds, tempo, 625,000,000), as ticks.
std::int64_t MicrosecondsToTicks(std::int32_t microseconds, std::int32_t tempo) noexcept;
// The same as a position distance (ticks in the high word); tempo 0 means
// the clock's tempo.
std::int64_t MicrosecondsToPosition(std::int32_t microseconds, std::int32_t tempo) noexcept;
// A position distance as microseconds at a tempo (0 taken as 1).
std::int64_t TicksToMicroseconds(std::int64_t distance, std::int32_t tempo) noexcept;
// The same with a tempo of 0 taken as 10000 (1 bpm).
std::int64_t TicksToMicrosecondsAtTempo(std::int64_t distance, std::int32_t tempo) noexcept;
// (a << 16) + b as a 64-bit value whose high word is 0.
std::int64_t PackWordPair(std::int32_t a, std::int32_t b) noexcept;
// value x a / b with a wide intermediate, truncated toward zero; b = 0
// gives 0.
std::int64_t MulDiv64(std::int64_t value, std::int64_t a, std::int64_t b) noexcept;
// Samples at 44.1 kHz as a position distance at a tempo:
// samples x 65536 x tempo / 27,562,500, shifted into the high word.
std::int64_t SamplesToTicks(std::int32_t samples, std::int32_t tempo) noexcept;
// The engine's millisecond clock (31 bits).
std::int32_t MilliClock() noexcept;

// --- the clock (the sequencer's thread) ---
// Advances the frame counter and, while the transport has been seen
// running or a forced update is asked for, the song position.
void SequencerUpdatePosition(CSong* song);
// Re-takes the anchor (nothing when the song's sync mode differs from
// `mode` and shares no bit with it).
void SequencerReanchorClock(CSong* song, std::int32_t mode);
// A new clock tempo, re-anchored (nothing with an outside tempo or when the
// tempo is the clock's already).
void SequencerSetTempo(CSong* song, std::int32_t tempo);
// The engine song's tempo word changes: the song, the sequencer engine's
// tempo and the look-ahead and output windows follow.
void SequencerChangeTempo(std::int32_t tempo);
// Moves the anchor by a distance and updates the position.
void SequencerShiftAnchor(CSong* song, std::int64_t distance);
// Anchors the clock at a position now and moves the song position there,
// also while the transport is stopped.
void SequencerLocateNow(CSong* song, std::int64_t position);
// Makes `position` (when not negative) the anchor position and takes the
// anchor's frame count from the tempo map.
void SequencerAnchorFrameCount(CSong* song, std::int64_t position);
// The host time (microseconds) at which a position is due: the anchor time
// plus the distance beyond the anchor and `extra`, when that is positive.
void SequencerPositionToHostTime(std::int64_t position, std::int32_t extra, std::uint64_t* out);
// The latency taken off input time stamps while the transport runs (the
// ticks of 1/750 s plus the input latency setting), else 0.
void SequencerInputLatency(std::int64_t* out);
// Sets the input offset (the playback start during a pre-roll).
void SequencerSetInputOffset(std::int64_t offset);
// Publishes the clock for the other threads (each change above does).
void SequencerPublishClock();

// --- any thread ---
// The song position an input event arriving now is stamped with: the
// input offset plus the position less the input latency; 0 without a song
// or while a position hold is set. Reads only the published clock, so the
// MIDI read procedure may call it. Real-time safe.
std::int64_t SequencerInputTimeStamp() noexcept;
// The same into *stamp; false when the sequencer has no song (the MIDI
// input's link).
bool SequencerInputStamp(std::int64_t* stamp) noexcept;
// Whether the sequencer has a song (the published view).
bool SequencerHasSong() noexcept;
// The song position the clock gives now (the published view).
std::int64_t SequencerPositionNow() noexcept;

// --- the engine song's words the sequencer reads ---
// The song position (song header byte 384), read and written whole.
std::int64_t SongPosition(const CSong* song) noexcept;
void SetSongPosition(CSong* song, std::int64_t position) noexcept;
// The transport-running byte (song header byte 230).
bool SongTransportRunning(const CSong* song) noexcept;
void SetSongTransportRunning(CSong* song, bool running) noexcept;
// The song's frame-rate index (byte 241), limited to the table.
std::int32_t SongFrameRateIndex(const CSong* song) noexcept;

}  // namespace pdx
