// Tempo and time conversion. The song's tempo events live in entry 0 of the
// tempo-list table; a song without tempo events plays at its fixed tempo
// (header byte 282). Positions convert to and from SMPTE time, counted in
// eightieths of a frame at the song's frame rate (header byte 241), to and
// from bars and beats for display, and to and from pixels of a linear view.
//
// Tempo values are tempo x 10000 in beats per minute (1200000 = 120 BPM)
// and are clamped to 50000 .. 9900000 wherever they are stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "song/clock.h"
#include "song/event.h"

namespace pdx {

class CSong;

// --- frame rates ---

// One record of the frame-rate table, indexed by the song's frame-rate index.
struct FrameRateRecord {
  std::int32_t fps;   // integer frames per second
  float rate;         // the exact rate
  std::int32_t code;  // rate code
  std::int32_t drop;  // drop-frame counting
  std::int32_t flag1;
  std::int32_t flag2;
  std::int32_t x25000;   // rate x 25000
  std::int32_t divisor;  // rate x 50000: the divisor R of the tick conversions
  std::int32_t x80;      // eightieths of a frame per second
  std::int32_t perMinute;
  std::int32_t x40;
  std::int32_t x10000;
};

inline constexpr std::array<FrameRateRecord, 7> FrameRateTable{{
    {24, 24.0f, 0, 0, 0, 0, 600000, 1200000, 1920, 1921920, 960, 240000},
    {25, 25.0f, 1, 0, 0, 0, 625000, 1250000, 2000, 2002000, 1000, 250000},
    {30, 30.0f, 2, 1, 1, 1, 750000, 1500000, 2400, 2402400, 1200, 300000},
    {30, 30.0f, 3, 0, 1, 0, 750000, 1500000, 2400, 2402400, 1200, 300000},
    {30, 29.97003f, 3, 1, 1, 1, 749250, 1498500, 2400, 2400000, 1200, 299700},
    {30, 29.97003f, 3, 0, 1, 1, 749250, 1498500, 2400, 2400000, 1200, 299700},
    {24, 23.976025f, 0, 0, 0, 1, 599400, 1198800, 1920, 1920000, 960, 239700},
}};

// The record of a frame-rate index (an index outside the table is clamped).
const FrameRateRecord& FrameRateOf(std::int32_t index) noexcept;
// The song's frame-rate record (byte 241).
const FrameRateRecord& SongFrameRate(const CSong* song) noexcept;

// Hours, minutes, seconds, frames and eightieths of a frame.
struct SmpteTime {
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
  std::int32_t seconds = 0;
  std::int32_t frames = 0;
  std::int32_t eightieths = 0;
};

// Splits a count of eightieths of a frame at a frame rate: frames = units /
// 80; drop-frame rates skip frame numbers 0 and 1 of every minute but each
// tenth (17982 frames in ten minutes). A negative count splits its
// magnitude, every field negated.
void SplitSmpteUnits(std::int64_t units, std::int32_t frame_rate_index,
                     std::int32_t out[5]) noexcept;
SmpteTime SplitSmpteUnits(std::int64_t units, std::int32_t frame_rate_index) noexcept;

// --- tempo events ---

// The SMPTE time (word at byte 28) and tempo (word at byte 20) of a tempo event.
std::int32_t TempoEventSmpte(const CEv* event) noexcept;
std::int32_t TempoEventTempo(const CEv* event) noexcept;

// Builds a tempo event (two parts) in place: status 0x60, first data byte
// 127, the position, the SMPTE time, the tempo clamped and the third value
// in the top three bits of byte 17.
void MakeTempoEvent(CEv* event, std::int32_t unused, std::int64_t position, std::int32_t smpte_time,
                    std::int32_t tempo, std::int32_t third_value) noexcept;

// The event in force at a position in an event list: the last main event at
// or before it, or the list's first main event when the position lies
// before it (the end marker for an empty list).
CEv* FindTempoEventAt(CEv* list, std::int64_t position) noexcept;
// The last tempo event of a list whose SMPTE time is not after the units,
// or the first tempo event when every one is after them (null: none).
CEv* FindTempoEventBySmpte(CEv* list, std::int64_t units) noexcept;

// The default tempo events of the calling thread, with the first event's
// tempo set to the song's fixed tempo (clamped); 1200000 without a song.
CEv* DefaultTempoEventsFor(const CSong* song) noexcept;

// --- conversions ---

// round(ticks x R / tempo); a tempo of 0 counts as 1.
std::int64_t TicksToSmpteUnits(const CSong* song, std::int64_t ticks, std::int32_t tempo) noexcept;
// (MulDiv(units, 2 x tempo, R) + 1) / 2, the sign kept.
std::int64_t SmpteUnitsToTicks(const CSong* song, std::int64_t units, std::int32_t tempo) noexcept;
std::int64_t PositionToSmpteUnits(CSong* song, std::int64_t position) noexcept;
std::int64_t SmpteLengthBetween(CSong* song, std::int64_t position, std::int64_t length) noexcept;
std::int64_t SmpteUnitsToPosition(CSong* song, std::int64_t units) noexcept;
SmpteTime SmpteUnitsToTime(const CSong* song, std::int64_t units) noexcept;

// {beats per bar, beat note value, division note value}: a 4/4 song with
// sixteenth divisions is {4, 4, 16}.
struct BarsFormat {
  std::int32_t beatsPerBar = 4;
  std::int32_t beatNote = 4;
  std::int32_t divisionNote = 16;
};
// Bar, beat, division, tick and fraction, each counting from 1.
struct BarsPosition {
  std::int32_t bar = 1;
  std::int32_t beat = 1;
  std::int32_t division = 1;
  std::int32_t tick = 1;
  std::int32_t fraction = 1;
};

std::int64_t BarsToPosition(std::int32_t bar, std::int32_t beat, std::int32_t division,
                            std::int32_t tick, std::int32_t fraction,
                            const BarsFormat& format) noexcept;
BarsPosition PositionToBars(std::int64_t position, const BarsFormat& format) noexcept;
// "bars  beats  divisions  ticks(only valid for 4/4)" of the plain split
// (no song-start offset, counting from 0).
std::string PositionToBarsText(std::int64_t position, const BarsFormat& format);
inline constexpr const char* kOnlyValidFor44 = "(only valid for 4/4)";

// Linear views: `zoom` is the number of ticks shown in 160 pixels. View
// modes 1 and 2 are not linear and give 0.
std::int32_t PositionToViewX(std::int64_t position, std::int32_t view_mode, double zoom) noexcept;
std::int64_t ViewXToPosition(std::int32_t pixels, std::int32_t view_mode, double zoom) noexcept;

}  // namespace pdx
