#include "realtime/sequencer_clock.h"

#include <algorithm>
#include <climits>

#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "realtime/sequencer_state.h"
#include "song/song.h"
#include "song/tempo.h"

namespace pdx {

namespace {

constexpr std::int32_t kMicrosecondsPerTickScale = 625000000;
// Tempo / this is the number of ticks in 1/750 s.
constexpr std::int32_t kLatencyTickDivisor = 468750;
constexpr std::int64_t kOneTick = MakeClock(1, 0);

// The song position as stored: a big-endian 64-bit word at byte 384, which
// the sequencer writes while other threads read it. Byte 384 is 8-aligned
// from the page-aligned area start, so it is read and written whole.
std::atomic_ref<std::uint64_t> PositionWord(const CSong* song) noexcept {
  return std::atomic_ref<std::uint64_t>(
      *reinterpret_cast<std::uint64_t*>(song->Area() + song_header::kPlaybackPosition));
}

std::uint64_t ToBigEndian(std::uint64_t v) noexcept {
  std::uint64_t out = 0;
  base::StoreBE64(&out, v);
  return out;
}

std::int32_t FrameRateValue(const CSong* song) noexcept {
  return kSequencerFrameRates[static_cast<std::size_t>(SongFrameRateIndex(song))];
}

// The song's sync mode makes the position stop below the sync limit.
bool SyncLimited(std::uint8_t mode) noexcept {
  return (mode & 1) != 0 || mode == 2;
}

// The position limits of an update: the hold, then the sync limit.
std::int64_t LimitPosition(std::int64_t position, std::int64_t hold, bool sync_limited,
                           std::int64_t sync_limit) noexcept {
  if (position > hold) position = hold;
  if (sync_limited && position >= sync_limit) position = ClockSub(sync_limit, kOneTick);
  return position;
}

// The anchor span that no longer fits a signed 32-bit microsecond count.
bool SpanOverflows(std::uint64_t now, std::uint64_t anchor) noexcept {
  return now - anchor > static_cast<std::uint64_t>(INT32_MAX) && now > anchor;
}

}  // namespace

// --- the published view ---

void PublishedClock::Publish(const ClockView& v) noexcept {
  count_.fetch_add(1);
  song_.store(v.song);
  moving_.store(v.moving);
  transport_running_.store(v.transport_running);
  anchor_time_.store(v.anchor_time);
  anchor_position_.store(v.anchor_position);
  tempo_.store(v.tempo);
  position_.store(v.position);
  hold_.store(v.hold);
  sync_limited_.store(v.sync_limited);
  sync_limit_.store(v.sync_limit);
  input_offset_.store(v.input_offset);
  input_latency_samples_.store(v.input_latency_samples);
  count_.fetch_add(1);
}

ClockView PublishedClock::Read() const noexcept {
  ClockView v;
  // The writer is the sequencer, which never stops half-way for long; a
  // reader that keeps losing the race takes the last copy it read.
  for (int tries = 0; tries < 64; ++tries) {
    const std::uint32_t before = count_.load();
    if ((before & 1u) != 0) continue;
    v.song = song_.load();
    v.moving = moving_.load();
    v.transport_running = transport_running_.load();
    v.anchor_time = anchor_time_.load();
    v.anchor_position = anchor_position_.load();
    v.tempo = tempo_.load();
    v.position = position_.load();
    v.hold = hold_.load();
    v.sync_limited = sync_limited_.load();
    v.sync_limit = sync_limit_.load();
    v.input_offset = input_offset_.load();
    v.input_latency_samples = input_latency_samples_.load();
    if (count_.load() == before) break;
  }
  return v;
}

// --- conversions ---

std::int64_t MicrosecondsToTicks(std::int32_t microseconds, std::int32_t tempo) noexcept {
  return MulDiv(microseconds, tempo, kMicrosecondsPerTickScale);
}

std::int64_t MicrosecondsToPosition(std::int32_t microseconds, std::int32_t tempo) noexcept {
  if (tempo == 0) tempo = Seq().Clock.tempo;
  return TicksToClock(MicrosecondsToTicks(microseconds, tempo));
}

std::int64_t MulDiv64(std::int64_t value, std::int64_t a, std::int64_t b) noexcept {
  if (b == 0) return 0;
  const __int128 r = static_cast<__int128>(value) * a / b;
  if (r > INT64_MAX) return INT64_MAX;
  if (r < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

std::int64_t TicksToMicroseconds(std::int64_t distance, std::int32_t tempo) noexcept {
  if (tempo == 0) tempo = 1;
  // The distance carries the ticks in its high word: scale, then drop the
  // fraction.
  const __int128 r = static_cast<__int128>(distance) * kMicrosecondsPerTickScale / tempo;
  const __int128 us = r >> 32;
  if (us > INT64_MAX) return INT64_MAX;
  if (us < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(us);
}

std::int64_t TicksToMicrosecondsAtTempo(std::int64_t distance, std::int32_t tempo) noexcept {
  return TicksToMicroseconds(distance, tempo == 0 ? 10000 : tempo);
}

std::int64_t PackWordPair(std::int32_t a, std::int32_t b) noexcept {
  const std::uint32_t low = (static_cast<std::uint32_t>(a) << 16) + static_cast<std::uint32_t>(b);
  return static_cast<std::int64_t>(low);
}

std::int64_t SamplesToTicks(std::int32_t samples, std::int32_t tempo) noexcept {
  const __int128 fixed = static_cast<__int128>(samples) * 65536 * tempo / 27562500;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(fixed))
                                   << 16);
}

std::int32_t MilliClock() noexcept {
  return static_cast<std::int32_t>((base::MicrosecondsNow() / 1000) & 0x7FFFFFFF);
}

// --- the song's words ---

std::int64_t SongPosition(const CSong* song) noexcept {
  if (song == nullptr) return 0;
  std::uint64_t stored = PositionWord(song).load(std::memory_order_acquire);
  return static_cast<std::int64_t>(base::LoadBE64(&stored));
}

void SetSongPosition(CSong* song, std::int64_t position) noexcept {
  if (song == nullptr) return;
  PositionWord(song).store(ToBigEndian(static_cast<std::uint64_t>(position)),
                           std::memory_order_release);
}

bool SongTransportRunning(const CSong* song) noexcept {
  return song != nullptr && song->RunFlag() != 0;
}

void SetSongTransportRunning(CSong* song, bool running) noexcept {
  if (song != nullptr) song->SetRunFlag(running ? 1 : 0);
}

std::int32_t SongFrameRateIndex(const CSong* song) noexcept {
  if (song == nullptr) return 0;
  const auto index = static_cast<std::int8_t>(song->Byte(song_header::kFrameRateIndex));
  return std::clamp<std::int32_t>(index, 0,
                                  static_cast<std::int32_t>(kSequencerFrameRates.size()) - 1);
}

// --- the clock ---

void SequencerPublishClock() {
  SequencerEngineState& s = Seq();
  const SequencerClock& c = s.Clock;
  CSong* song = ActiveSong();
  ClockView v;
  v.song = song != nullptr;
  v.moving = s.WasRunning;
  v.transport_running = SongTransportRunning(song);
  v.anchor_time = c.anchor_time;
  v.anchor_position = c.anchor_position;
  v.tempo = c.tempo;
  v.position = SongPosition(song);
  v.hold = c.position_hold;
  v.sync_limited = SyncLimited(s.SongWords.sync_mode.load());
  v.sync_limit = c.sync_limit;
  v.input_offset = c.input_offset;
  v.input_latency_samples = s.Preferences.input_latency_samples.load();
  s.Clock.published.Publish(v);
}

void SequencerUpdatePosition(CSong* song) {
  if (song == nullptr) return;
  SequencerEngineState& s = Seq();
  SequencerClock& c = s.Clock;
  ++c.update_count;
  const bool move = s.WasRunning || c.force_update;
  const std::int32_t rate = FrameRateValue(song);
  std::int64_t position = SongPosition(song);
  bool stale = false;
  for (int tries = 0; tries < kClockUpdateTries; ++tries) {
    const std::uint64_t anchor = c.anchor_time;
    c.now = base::MicrosecondsNow();
    // An anchor so old that the span no longer fits 32 bits (the clock
    // jumped, after a sleep): the position does not move, the anchor is
    // taken again below.
    stale = SpanOverflows(c.now, c.anchor_time);
    const std::int32_t elapsed =
        stale ? 0
              : static_cast<std::int32_t>(static_cast<std::uint32_t>(c.now) -
                                          static_cast<std::uint32_t>(c.anchor_time));
    if (!stale) c.frame_counter = c.anchor_frames + MulDiv(elapsed, rate, 10000000);
    if (move && !stale) {
      position = ClockAdd(c.anchor_position, TicksToClock(MicrosecondsToTicks(elapsed, c.tempo)));
      if (position < 0) position = kSongStartClock;
    }
    if (c.anchor_time == anchor && elapsed >= 0) break;
  }
  const std::uint64_t span = c.now - c.anchor_time;
  if (stale || (c.now >> 32) != (c.anchor_time >> 32) ||
      (c.now > c.anchor_time && span > kClockReanchorSpan)) {
    c.anchor_time = c.now;
    c.anchor_frames = c.frame_counter;
    c.anchor_position = position;
  }
  if (move) {
    position = LimitPosition(position, c.position_hold, SyncLimited(s.SongWords.sync_mode.load()),
                             c.sync_limit);
    SetSongPosition(song, position);
  }
  SequencerPublishClock();
}

void SequencerAnchorFrameCount(CSong* song, std::int64_t position) {
  SequencerClock& c = Seq().Clock;
  if (position >= 0) c.anchor_position = position;
  if (song == nullptr) return;
  const std::int64_t units = PositionToSmpteUnits(song, c.anchor_position);
  c.anchor_frames =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(units, INT32_MIN, INT32_MAX));
}

void SequencerReanchorClock(CSong* song, std::int32_t mode) {
  if (song == nullptr) return;
  SequencerEngineState& s = Seq();
  SequencerClock& c = s.Clock;
  const std::int32_t sync = s.SongWords.sync_mode.load();
  if (sync != mode && (sync & mode) == 0) return;
  c.sync_words = {0, 0};
  c.anchor_position = SongPosition(song);
  c.anchor_time = base::MicrosecondsNow();
  if (IsFrameDrivenSyncMode(sync)) {
    const SequencerNeighbours& n = s.Neighbours;
    const std::int32_t start = n.SmpteStartFrames ? n.SmpteStartFrames() : 0;
    const std::int32_t end = n.SmpteEndFrames ? n.SmpteEndFrames() : INT32_MAX;
    if (c.frame_counter < start) {
      c.frame_counter = start;
      c.anchor_position = MakeClock(3840, 0);
    } else if (c.frame_counter > end) {
      c.frame_counter = end;
      c.anchor_position = MakeClock(0x3FFF69FF, 0);
    }
    c.anchor_frames = c.frame_counter;
  } else {
    SequencerAnchorFrameCount(song, -1);
  }
  if (!c.external_tempo) c.tempo = s.SongWords.tempo.load();
  SequencerPublishClock();
}

void SequencerSetTempo(CSong* song, std::int32_t tempo) {
  SequencerEngineState& s = Seq();
  SequencerClock& c = s.Clock;
  if (c.external_tempo || tempo == c.tempo) return;
  if (SongTransportRunning(song)) SequencerUpdatePosition(song);
  SequencerReanchorClock(song, s.SongWords.sync_mode.load());
  c.tempo = tempo;
  SequencerPublishClock();
}

void SequencerChangeTempo(std::int32_t tempo) {
  SequencerEngineState& s = Seq();
  CSong* song = ActiveSong();
  if (song == nullptr) return;
  SequencerClock& c = s.Clock;
  s.SongWords.tempo.store(tempo);
  if (s.Neighbours.SetSequencerTempo != nullptr) {
    s.Neighbours.SetSequencerTempo(tempo, song);
  } else {
    SequencerSetTempo(song, tempo);
  }
  c.lookahead_window =
      c.position_hold == kPositionHoldUnset ? MicrosecondsToPosition(c.lookahead_time, tempo) : 0;
  c.output_window = MicrosecondsToPosition(kOutputWindowMicroseconds, tempo);
  if (c.output_window < kLeastOutputWindow) c.output_window = kLeastOutputWindow;
  c.half_output_window = c.output_window >> 1;
  SequencerPublishClock();
}

void SequencerShiftAnchor(CSong* song, std::int64_t distance) {
  SequencerClock& c = Seq().Clock;
  c.anchor_position = ClockAdd(c.anchor_position, distance);
  SequencerAnchorFrameCount(song, -1);
  SequencerUpdatePosition(song);
}

void SequencerLocateNow(CSong* song, std::int64_t position) {
  if (song == nullptr) return;
  SequencerClock& c = Seq().Clock;
  SequencerAnchorFrameCount(song, position);
  c.anchor_time = base::MicrosecondsNow();
  c.force_update = true;
  SequencerUpdatePosition(song);
  c.force_update = false;
  SequencerPublishClock();
}

void SequencerPositionToHostTime(std::int64_t position, std::int32_t extra, std::uint64_t* out) {
  if (out == nullptr) return;
  const SequencerClock& c = Seq().Clock;
  *out = c.anchor_time;
  if (position > c.anchor_position) {
    const std::int64_t d =
        TicksToMicrosecondsAtTempo(ClockSub(position, c.anchor_position), c.tempo) + extra;
    if (d > 0) *out += static_cast<std::uint64_t>(d);
  }
}

namespace {

std::int64_t InputLatencyOf(bool running, std::int32_t tempo, std::int32_t samples) noexcept {
  if (!running) return 0;
  std::int64_t latency = MakeClock(tempo / kLatencyTickDivisor, 0);
  if (samples > 0) latency = ClockAdd(latency, SamplesToTicks(samples, tempo));
  return latency;
}

}  // namespace

void SequencerInputLatency(std::int64_t* out) {
  if (out == nullptr) return;
  SequencerEngineState& s = Seq();
  *out = InputLatencyOf(SongTransportRunning(ActiveSong()), s.Clock.tempo,
                        s.Preferences.input_latency_samples.load());
}

void SequencerSetInputOffset(std::int64_t offset) {
  Seq().Clock.input_offset = offset;
  SequencerPublishClock();
}

namespace {

// The position a published view gives at a microsecond time.
std::int64_t ViewPosition(const ClockView& v, std::uint64_t now) noexcept {
  if (!v.moving) return v.position;
  if (now < v.anchor_time || SpanOverflows(now, v.anchor_time)) return v.position;
  const auto elapsed = static_cast<std::int32_t>(now - v.anchor_time);
  std::int64_t position =
      ClockAdd(v.anchor_position, TicksToClock(MicrosecondsToTicks(elapsed, v.tempo)));
  if (position < 0) position = kSongStartClock;
  return LimitPosition(position, v.hold, v.sync_limited, v.sync_limit);
}

}  // namespace

std::int64_t SequencerPositionNow() noexcept {
  return ViewPosition(Seq().Clock.published.Read(), base::MicrosecondsNow());
}

bool SequencerInputStamp(std::int64_t* stamp) noexcept {
  const ClockView v = Seq().Clock.published.Read();
  std::int64_t out = 0;
  if (v.song && v.hold == kPositionHoldUnset) {
    const std::int64_t latency =
        InputLatencyOf(v.transport_running, v.tempo, v.input_latency_samples);
    out = ClockAdd(v.input_offset, ClockSub(ViewPosition(v, base::MicrosecondsNow()), latency));
  }
  if (stamp != nullptr) *stamp = out;
  return v.song;
}

std::int64_t SequencerInputTimeStamp() noexcept {
  std::int64_t stamp = 0;
  SequencerInputStamp(&stamp);
  return stamp;
}

bool SequencerHasSong() noexcept {
  return Seq().Clock.published.Read().song;
}

}  // namespace pdx
