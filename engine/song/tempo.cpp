#include "song/tempo.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/endian.h"
#include "song/song.h"
#include "song/static_data.h"
#include "song/tempo_cache.h"

namespace pdx {

namespace {

using Wide = __int128;

// a / b rounded to the nearest integer, halves away from zero.
Wide RoundDiv(Wide a, Wide b) noexcept {
  const bool negative = (a < 0) != (b < 0);
  const Wide ua = a < 0 ? -a : a;
  const Wide ub = b < 0 ? -b : b;
  const Wide q = (2 * ua + ub) / (2 * ub);
  return negative ? -q : q;
}

std::int64_t SaturateTo64(Wide v) noexcept {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

std::int64_t Mul(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// The calling thread's default tempo events. The fallback's tempo word is
// rewritten whenever it is handed out, so each thread owns its copy and
// the sequencer never reads a word the main thread is writing.
thread_local std::array<CEv, 4> t_default_tempo = kDefaultTempoEvents;

bool IsThreadDefaultTempo(const CEv* ev) noexcept {
  return ev >= t_default_tempo.data() && ev < t_default_tempo.data() + t_default_tempo.size();
}

std::int32_t FixedTempoOf(const CSong* song) noexcept {
  return song != nullptr ? static_cast<std::int32_t>(song->Word(song_header::kFixedTempo))
                         : kDefaultTempo;
}

// The song's frame-rate index (header byte 241, signed); 0 without a song.
std::int32_t SongFrameRateIndex(const CSong* song) noexcept {
  return song != nullptr ? static_cast<std::int8_t>(song->Byte(song_header::kFrameRateIndex)) : 0;
}

// The event list of tempo list 0 (the empty list when it is missing),
// looked up without touching the engine's event-list caches, so that the
// sequencer thread can call it.
CEv* SongTempoList(const CSong* song) noexcept {
  std::uint8_t* block = song->GetEntryRaw(kTableTempo, 0);
  return block != nullptr ? FirstEventOfBlock(block) : EmptyEventList();
}

bool IsTempoEvent(const CEv* ev) noexcept {
  return ev != nullptr && !ev->IsExt() && !ev->IsEnd() && ev->HasTempoExt();
}

constexpr std::int64_t kOneTickClock = MakeClock(1, 0);

// A length of a bar, beat or division; a zero or negative one counts as
// one tick so that no split divides by zero.
std::int64_t SplitLength(std::int64_t length) noexcept {
  return length > 0 ? length : kOneTickClock;
}

// The zoom as the integer the conversions use (NaN and negative zooms
// count as 0).
std::int32_t IntegerZoom(double zoom) noexcept {
  if (!(zoom >= 0.0)) return 0;
  if (zoom >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(zoom);
}

}  // namespace

// --- frame rates ---

const FrameRateRecord& FrameRateOf(std::int32_t index) noexcept {
  const std::int32_t last = static_cast<std::int32_t>(FrameRateTable.size()) - 1;
  return FrameRateTable[static_cast<std::size_t>(std::clamp(index, 0, last))];
}

const FrameRateRecord& SongFrameRate(const CSong* song) noexcept {
  return FrameRateOf(SongFrameRateIndex(song));
}

void SplitSmpteUnits(std::int64_t units, std::int32_t frame_rate_index,
                     std::int32_t out[5]) noexcept {
  const FrameRateRecord& rate = FrameRateOf(frame_rate_index);
  const bool negative = units < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::uint64_t frames = magnitude / 80;
  const std::uint64_t eightieths = magnitude % 80;
  const std::uint64_t fps = static_cast<std::uint64_t>(rate.fps);
  if (rate.drop != 0) {
    // Frame numbers 0 and 1 are skipped at the start of every minute
    // except each tenth: 17982 frames in ten minutes, 1798 in a minute
    // after the first of them.
    const std::uint64_t tens = frames / 17982;
    const std::uint64_t rest = frames % 17982;
    frames += 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / 1798) : 0);
  }
  const std::uint64_t seconds = frames / fps;
  const std::int64_t fields[5] = {
      static_cast<std::int64_t>(seconds / 3600), static_cast<std::int64_t>(seconds / 60 % 60),
      static_cast<std::int64_t>(seconds % 60), static_cast<std::int64_t>(frames % fps),
      static_cast<std::int64_t>(eightieths)};
  for (int i = 0; i < 5; ++i) {
    const std::int64_t v = std::min<std::int64_t>(fields[i], INT32_MAX);
    out[i] = static_cast<std::int32_t>(negative ? -v : v);
  }
}

SmpteTime SplitSmpteUnits(std::int64_t units, std::int32_t frame_rate_index) noexcept {
  std::int32_t f[5];
  SplitSmpteUnits(units, frame_rate_index, f);
  return {f[0], f[1], f[2], f[3], f[4]};
}

// --- tempo events ---

std::int32_t TempoEventSmpte(const CEv* event) noexcept {
  return base::LoadBES32(event[1].bytes + 12);
}

std::int32_t TempoEventTempo(const CEv* event) noexcept {
  return base::LoadBES32(event[1].bytes + 4);
}

void MakeTempoEvent(CEv* event, std::int32_t /*unused*/, std::int64_t position,
                    std::int32_t smpte_time, std::int32_t tempo,
                    std::int32_t third_value) noexcept {
  event->InitTempoEvent(position, smpte_time, tempo, third_value);
}

CEv* FindTempoEventAt(CEv* list, std::int64_t position) noexcept {
  if (list == nullptr) return nullptr;
  const TPureClock at(position);
  CEv* p = SkipExtParts(list);
  if (p->IsEnd() || p->GetPosition() > at) return p;
  CEv* last = p;
  while (!p->IsEnd() && p->GetPosition() <= at) {
    last = p;
    p = p->NextMain();
  }
  return last;
}

CEv* FindTempoEventBySmpte(CEv* list, std::int64_t units) noexcept {
  if (list == nullptr) return nullptr;
  CEv* first = nullptr;
  CEv* found = nullptr;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) {
    if (!p->HasTempoExt()) continue;
    if (first == nullptr) first = p;
    if (TempoEventSmpte(p) > units) break;
    found = p;
  }
  return found != nullptr ? found : first;
}

CEv* DefaultTempoEventsFor(const CSong* song) noexcept {
  base::StoreBES32(t_default_tempo[1].bytes + 4,
                   std::clamp(FixedTempoOf(song), kMinTempo, kMaxTempo));
  return t_default_tempo.data();
}

CEv* CSong::GetTempoEvents() noexcept {
  CEv* first = SongTempoList(this);
  return IsTempoEvent(first) ? first : DefaultTempoEventsFor(this);
}

CEv* CSong::GetTempoEventAt(std::int64_t position, CEv* list) noexcept {
  CEv* found = FindTempoEventAt(list != nullptr ? list : SongTempoList(this), position);
  return IsTempoEvent(found) ? found : nullptr;
}

CEv* CSong::GetTempoEventAtCached(std::int64_t position) noexcept {
  // The cache is trusted only while no edit is open. A cached event must
  // still look like a tempo event of this song (or be this thread's
  // fallback), so a song area reused at the same address is never misread.
  CEv* cached = CachedTempoEvent(this);
  if (cached != nullptr && EditMark() > 0 &&
      (IsThreadDefaultTempo(cached) || (Contains(cached) && IsTempoEvent(cached))) &&
      cached->GetPosition() <= TPureClock(position)) {
    CEv* found = FindTempoEventAt(cached, position);
    if (IsTempoEvent(found)) {
      if (IsThreadDefaultTempo(found)) DefaultTempoEventsFor(this);
      StoreCachedTempoEvent(this, found);
      return found;
    }
  }
  CEv* found = GetTempoEventAt(position, nullptr);
  if (found == nullptr) found = DefaultTempoEventsFor(this);
  StoreCachedTempoEvent(this, found);
  return found;
}

// --- conversions ---

std::int64_t TicksToSmpteUnits(const CSong* song, std::int64_t ticks, std::int32_t tempo) noexcept {
  const std::int32_t divisor = SongFrameRate(song).divisor;
  return SaturateTo64(RoundDiv(static_cast<Wide>(ticks) * divisor, tempo == 0 ? 1 : tempo));
}

std::int64_t SmpteUnitsToTicks(const CSong* song, std::int64_t units, std::int32_t tempo) noexcept {
  const std::int32_t divisor = SongFrameRate(song).divisor;
  // MulDiv with a wide intermediate, truncated toward zero; then halved
  // with rounding, the sign kept.
  const Wide doubled = static_cast<Wide>(units) * (2 * static_cast<Wide>(tempo)) / divisor;
  const Wide half = doubled >= 0 ? (doubled + 1) / 2 : -((-doubled + 1) / 2);
  return SaturateTo64(half);
}

std::int64_t PositionToSmpteUnits(CSong* song, std::int64_t position) noexcept {
  CEv* ev =
      song != nullptr ? song->GetTempoEventAtCached(position) : DefaultTempoEventsFor(nullptr);
  const std::int64_t ticks =
      static_cast<std::int64_t>(ClockHigh(position)) - ev->GetPosition().High();
  return TempoEventSmpte(ev) + TicksToSmpteUnits(song, ticks, TempoEventTempo(ev));
}

std::int64_t SmpteLengthBetween(CSong* song, std::int64_t position, std::int64_t length) noexcept {
  return PositionToSmpteUnits(song, ClockAdd(position, length)) -
         PositionToSmpteUnits(song, position);
}

std::int64_t SmpteUnitsToPosition(CSong* song, std::int64_t units) noexcept {
  constexpr std::int64_t kLowestTicks = 3840;
  constexpr std::int64_t kHighestTicks = 0x3FFFF0FF;
  if (song != nullptr && song->EditMark() > 0) {
    SmpteRange range;
    if (!CachedSmpteRange(song, &range)) {
      range.lowest = PositionToSmpteUnits(song, TicksToClock(kLowestTicks));
      range.highest = PositionToSmpteUnits(song, TicksToClock(kHighestTicks));
      StoreSmpteRange(song, range);
    }
    if (units < range.lowest) return TicksToClock(kLowestTicks);
    if (units > range.highest) return TicksToClock(kHighestTicks);
  }
  CEv* list = song != nullptr ? song->GetTempoEvents() : DefaultTempoEventsFor(nullptr);
  CEv* ev = FindTempoEventBySmpte(list, units);
  std::int64_t ticks = 0;
  if (ev != nullptr) {
    ticks = ev->GetPosition().High() +
            SmpteUnitsToTicks(song, units - TempoEventSmpte(ev), TempoEventTempo(ev));
  }
  if (ticks >= 0x3FFFFFFF) ticks = 0x3FFFFFFF;
  if (ticks <= 0) ticks = 1;
  return TicksToClock(ticks);
}

SmpteTime SmpteUnitsToTime(const CSong* song, std::int64_t units) noexcept {
  return SplitSmpteUnits(units, SongFrameRateIndex(song));
}

std::int64_t BarsToPosition(std::int32_t bar, std::int32_t beat, std::int32_t division,
                            std::int32_t tick, std::int32_t fraction,
                            const BarsFormat& format) noexcept {
  const std::int64_t beat_length = NoteLength(format.beatNote);
  const std::int64_t division_length = NoteLength(format.divisionNote);
  std::int64_t clock = kSongStartClock;
  clock = ClockAdd(clock, Mul(Mul(std::int64_t{bar} - 1, format.beatsPerBar), beat_length));
  clock = ClockAdd(clock, Mul(std::int64_t{beat} - 1, beat_length));
  clock = ClockAdd(clock, Mul(std::int64_t{division} - 1, division_length));
  clock = ClockAdd(clock, TicksToClock(std::int64_t{tick} - 1));
  clock = ClockAdd(clock, Mul(std::int64_t{fraction} - 1, 0x10000));
  return clock;
}

namespace {

// Bars, beats, divisions, ticks and fraction of a clock distance, each
// counting from 0 (truncated toward zero).
std::array<std::int64_t, 5> SplitBars(std::int64_t x, const BarsFormat& format) noexcept {
  const std::int64_t beat = SplitLength(NoteLength(format.beatNote));
  const std::int64_t bar = SplitLength(Mul(format.beatsPerBar, beat));
  const std::int64_t division = SplitLength(NoteLength(format.divisionNote));
  std::array<std::int64_t, 5> out{};
  out[0] = x / bar;
  x %= bar;
  out[1] = x / beat;
  x %= beat;
  out[2] = x / division;
  x %= division;
  out[3] = x / kOneTickClock;
  x %= kOneTickClock;
  out[4] = x / 0x10000;
  return out;
}

std::int32_t Narrow(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

BarsPosition PositionToBars(std::int64_t position, const BarsFormat& format) noexcept {
  const auto s = SplitBars(ClockSub(position, kSongStartClock), format);
  return {Narrow(s[0] + 1), Narrow(s[1] + 1), Narrow(s[2] + 1), Narrow(s[3] + 1), Narrow(s[4] + 1)};
}

std::string PositionToBarsText(std::int64_t position, const BarsFormat& format) {
  const auto s = SplitBars(position, format);
  return fmt::format("{}  {}  {}  {}{}", s[0], s[1], s[2], s[3], kOnlyValidFor44);
}

std::int32_t PositionToViewX(std::int64_t position, std::int32_t view_mode, double zoom) noexcept {
  if (view_mode == 1 || view_mode == 2) return 0;
  // Ticks and the top 16 bits of the fraction: a 48-bit fixed-point value.
  const std::int64_t fixed = ClockSub(position, kSongStartClock) >> 16;
  const Wide pixels = RoundDiv(static_cast<Wide>(fixed) * 160,
                               static_cast<Wide>(std::max(IntegerZoom(zoom), 1)) * 0x10000);
  if (pixels > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (pixels < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(pixels);
}

std::int64_t ViewXToPosition(std::int32_t pixels, std::int32_t view_mode, double zoom) noexcept {
  if (view_mode == 1 || view_mode == 2) return 0;
  return TicksToClock(std::int64_t{MulDiv(pixels, IntegerZoom(zoom), 160)} + kSongStartTicks);
}

}  // namespace pdx
