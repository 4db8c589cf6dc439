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

// --- event predicates (false for an extension part) ---
inline bool EventIsStatus32(const CEv* e) noexcept { return !e->IsExt() && e->GetStatus() == 0x32; }
inline bool EventIsStatus12(const CEv* e) noexcept { return !e->IsExt() && e->GetStatus() == 0x12; }
inline bool EventIsFamily70Type101(const CEv* e) noexcept {
  return !e->IsExt() && (e->GetStatus() & 0xF0) == 0x70 && e->GetMB1() == 101;
}
// Looks at the status byte only.
inline bool EventIsNoteOff(const CEv* e) noexcept {
  const std::uint8_t family = e->GetStatus() & 0xF0;
  return family == 0x80 || (family == 0x90 && e->bytes[12] == 0);
}

// --- the following part of an event (byte positions inside it) ---
// The top three bits of byte 1 = the value's low three bits.
inline void EventSetExtTopBits(CEv* e, std::int32_t value) noexcept {
  std::uint8_t& b = e[1].bytes[1];
  b = static_cast<std::uint8_t>((b & 0x1F) | ((value & 7) << 5));
}
inline void EventSetExtByte2(CEv* e, std::int32_t value) noexcept {
  e[1].bytes[2] = static_cast<std::uint8_t>(value);
}
inline void EventSetExtByte4(CEv* e, std::int32_t value) noexcept {
  e[1].bytes[4] = static_cast<std::uint8_t>(value);
}
inline std::int32_t EventGetExtByte2(const CEv* e) noexcept {
  return static_cast<std::int8_t>(e[1].bytes[2]);
}
inline std::int32_t EventGetExtByte4(const CEv* e) noexcept {
  return static_cast<std::int8_t>(e[1].bytes[4]);
}
inline void EventSetExtLength(CEv* e, std::int64_t length) noexcept {
  e[1].StoreLengthField(length);
}
// Bit 30 of the flag word at byte 8 (the rest kept).
inline void EventSetInterEv(CEv* e, bool on) noexcept {
  std::uint32_t w = base::LoadBE32(e->bytes + 8);
  w = on ? (w | 0x40000000u) : (w & ~0x40000000u);
  base::StoreBE32(e->bytes + 8, w);
}
// Byte n's low (selector 0) or high (1) nibble = the value's low bits.
inline void EventSetNibble(CEv* e, std::int32_t n, std::int32_t selector,
                           std::int32_t value) noexcept {
  if (n < 0 || n > 15) return;
  std::uint8_t& b = e->bytes[n];
  if (selector == 0) {
    b = static_cast<std::uint8_t>((b & 0xF0) | (value & 0x0F));
  } else if (selector == 1) {
    b = static_cast<std::uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
  }
}
inline void EventSetChannel(CEv* e, std::int32_t channel) noexcept {
  e->SetStatus(static_cast<std::uint8_t>((e->GetStatus() & 0xF0) | (channel & 0x0F)));
}

// --- the slot record of an event with two extension parts: 18 slots of a
// signed value and a four-bit option ---
inline constexpr std::int32_t kEventSlotCount = 18;
inline std::uint8_t* EventSlotValueByte(CEv* e, std::int32_t n) noexcept {
  if (n > 17 || n < 0) return &e[2].bytes[10];
  return n <= 7 ? &e[1].bytes[n + 3] : &e[2].bytes[n - 7];
}
// The option byte of slot n and whether the slot uses its high nibble.
inline std::uint8_t* EventSlotOptionByte(CEv* e, std::int32_t n, bool* high) noexcept {
  if (n > 17 || n < 0) {
    *high = true;
    return &e[2].bytes[15];
  }
  *high = (n & 1) != 0;
  return n <= 7 ? &e[1].bytes[12 + n / 2] : &e[2].bytes[11 + (n - 8) / 2];
}
inline std::int32_t EventGetSlotValue(CEv* e, std::int32_t n) noexcept {
  return static_cast<std::int8_t>(*EventSlotValueByte(e, n));
}
// 255 is stored as -1 (no value); other negative values as 127; slot
// numbers above 17 are taken as 17.
inline void EventSetSlotValue(CEv* e, std::int32_t n, std::int32_t value) noexcept {
  if (n > 17) n = 17;
  std::int32_t v = value == 255 ? -1 : (value < 0 && value != -1 ? 127 : value);
  *EventSlotValueByte(e, n) = static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
}
inline std::int32_t EventGetSlotOption(CEv* e, std::int32_t n) noexcept {
  bool high = false;
  const std::uint8_t b = *EventSlotOptionByte(e, n, &high);
  return high ? (b >> 4) : (b & 0x0F);
}
// The option clamped to 0 ... 4.
inline void EventSetSlotOption(CEv* e, std::int32_t n, std::int32_t option) noexcept {
  bool high = false;
  std::uint8_t& b = *EventSlotOptionByte(e, n, &high);
  const auto o = static_cast<std::uint8_t>(option < 0 ? 0 : (option > 4 ? 4 : option));
  b = high ? static_cast<std::uint8_t>((b & 0x0F) | (o << 4))
           : static_cast<std::uint8_t>((b & 0xF0) | o);
}
// Byte 1 of the following part -1, the low nibble of its byte 11 = 2, and
// every slot value -1 with option 2.
inline void EventInitSlotRecord(CEv* e) noexcept {
  e[1].bytes[1] = 0xFF;
  e[1].bytes[11] = static_cast<std::uint8_t>((e[1].bytes[11] & 0xF0) | 2);
  for (std::int32_t n = 0; n < kEventSlotCount; ++n) {
    EventSetSlotValue(e, n, -1);
    EventSetSlotOption(e, n, 2);
  }
}

// --- launch information (five words) ---
inline void InitLaunchInfoKind1(std::int32_t* info, const CEv* launch) noexcept {
  info[0] = 1;
  info[2] = static_cast<std::int32_t>(base::LoadBE32(launch->bytes + 36));  // word 9
  info[3] = -1;
  info[4] = -1;
}
inline void InitLaunchInfoKind2(std::int32_t* info, const CEv* launch) noexcept {
  info[0] = 2;
  info[2] = -1;
  info[3] = static_cast<std::int32_t>(base::LoadBE32(launch->bytes + 40));  // word 10
  info[4] = static_cast<std::int32_t>(base::LoadBE32(launch->bytes + 44));  // word 11
}

}  // namespace pdx
