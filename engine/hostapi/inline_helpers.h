// Small helpers the host calls share, working directly on the engine's
// records: event lengths, signature denominators, beat lengths, the song's
// two marks and the value codecs of four-byte pair records.
//
// They work on memory the caller has made current (under the song-context
// guard) and lock nothing.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/endian.h"
#include "song/clock.h"
#include "song/event.h"
#include "song/song.h"

namespace pdx {

// The longest length an event keeps.
inline constexpr std::int64_t kLongestEventLength = MakeClock(0x3FFFF0FF, 0);

// An event's length into bytes 8-13 of its following part (bytes 14-15
// kept): below one tick it becomes one tick, at or above 0x3FFFF0FF:0 it
// becomes exactly that.
inline void SetEventLength(CEv* event, std::int64_t length) noexcept {
  if (ClockHigh(length) < 1) length = MakeClock(1, 0);
  if (length >= kLongestEventLength) length = kLongestEventLength;
  event[1].StoreLengthField(length);
}

// 2 to the power of the low three bits of byte 12 (1 ... 128).
inline std::int32_t GetSignatureDenominator(const CEv* event) noexcept {
  return 1 << (event->bytes[12] & 7);
}

// A whole note (3840 ticks) divided by a signature denominator, with its
// fraction in the low word.
inline std::int64_t TicksPerBeat(std::int32_t denominator) noexcept {
  if (denominator < 1) denominator = 1;
  return static_cast<std::int64_t>((std::uint64_t{3840} << 32) /
                                   static_cast<std::uint64_t>(denominator));
}

// The song record's two further positions (bytes 480 and 488): the earlier
// and the later; when they are equal both answer the one at byte 488.
inline constexpr int kSongMarkA = 480;
inline constexpr int kSongMarkB = 488;
inline std::int64_t GetEarlierMark(const CSong* song) noexcept {
  const std::int64_t a = song->Clock(kSongMarkA);
  const std::int64_t b = song->Clock(kSongMarkB);
  return a < b ? a : b;
}
inline std::int64_t GetLaterMark(const CSong* song) noexcept {
  const std::int64_t a = song->Clock(kSongMarkA);
  const std::int64_t b = song->Clock(kSongMarkB);
  return a > b ? a : b;
}

// --- value codecs of four-byte records ---
// byte 1 x 128 OR byte 3.
inline std::int32_t Get14BitPair(const std::uint8_t* record) noexcept {
  return (record[1] * 128) | record[3];
}
// A non-zero value v: byte 1 = v >> 7, byte 3 = v & 0x7F; 0 is stored as
// (0, 128).
inline void Store14BitPair(std::uint8_t* record, std::int32_t value) noexcept {
  if (value == 0) {
    record[1] = 0;
    record[3] = 128;
  } else {
    record[1] = static_cast<std::uint8_t>(value >> 7);
    record[3] = static_cast<std::uint8_t>(value & 0x7F);
  }
}
// The fourth word of a record.
inline std::uint32_t RecordWord3(const std::uint8_t* record) noexcept {
  return base::LoadBE32(record + 12);
}
// True when the third and the fourth words are both 0xFFFFFFFF.
inline bool IsAllOnesPair(const std::uint8_t* record) noexcept {
  return base::LoadBE32(record + 8) == 0xFFFFFFFFu && RecordWord3(record) == 0xFFFFFFFFu;
}
// Copies 40 bytes when the destination is not null.
inline void CopyRecord40(std::uint8_t* destination, const std::uint8_t* source) noexcept {
  if (destination != nullptr) std::memcpy(destination, source, 40);
}
// The 16-bit value at byte 4, its bytes exchanged for a record of the
// other byte order (first word 0x1347C0AB or 0x2347C0AB).
inline std::uint16_t ReadSwappedHeaderWord(const std::uint8_t* record) noexcept {
  const std::uint32_t magic = base::LoadBE32(record);
  const std::uint16_t v = base::LoadBE16(record + 4);
  if (magic == 0x1347C0ABu || magic == 0x2347C0ABu)
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
  return v;
}

}  // namespace pdx
