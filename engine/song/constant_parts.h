// Compile-time builders of event parts, so that the engine's template events
// and default records are constant data (built by the compiler, not by code
// that runs before main, and therefore independent of link order). Each
// builder writes the same bytes as the run-time initialiser named beside it;
// the tests compare the two.
#pragma once

#include <array>
#include <cstdint>

#include "song/clock.h"
#include "song/event.h"

namespace pdx::constant_parts {

constexpr void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
constexpr void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, static_cast<std::uint16_t>(v >> 16));
  Put16(p + 2, static_cast<std::uint16_t>(v));
}
// The position of a main part: ticks (bytes 0-3), fraction (bytes 4-5),
// byte 6 = 0 (CEv::SetPositionKeepStatus).
constexpr void PutPosition(CEv& e, std::int64_t clock) {
  Put32(e.bytes, static_cast<std::uint32_t>(ClockHigh(clock)));
  Put16(e.bytes + 4, static_cast<std::uint16_t>(ClockLow(clock) >> 16));
  e.bytes[6] = 0;
}
// A 48-bit length field at bytes 8-13 of a part (CEv::StoreLengthField).
constexpr void PutLength(CEv& e, std::int64_t clock) {
  Put32(e.bytes + 8, static_cast<std::uint32_t>(ClockHigh(clock)));
  Put16(e.bytes + 12, static_cast<std::uint16_t>(ClockLow(clock) >> 16));
}

// CEv::MakeShortEvent (clock, status, data 1, data 2, kind 1): a cleared
// main part at the clock (negative counts as 0).
constexpr CEv MainPart(std::int64_t clock, std::uint8_t status, std::uint8_t data1 = 0,
                       std::uint8_t data2 = 0) {
  CEv e{};
  PutPosition(e, clock < 0 ? 0 : clock);
  e.bytes[7] = status;
  e.bytes[11] = data1;
  e.bytes[12] = data2;
  return e;
}

// CEv::InitExtPart (type): a cleared extension part.
constexpr CEv ExtPart(std::uint8_t type) {
  CEv e{};
  e.bytes[0] = type;
  return e;
}

// CEv::InitLengthExt (length, byte 7, clock): a Type_LengthExtEv part.
constexpr CEv LengthExtPart(std::int64_t length, std::uint8_t byte7, std::int64_t clock = 0) {
  CEv e = ExtPart(Type_LengthExtEv);
  PutLength(e, length);
  e.bytes[7] = byte7;
  // The tick field (bits 16-47 of the clock word).
  const std::uint64_t field = static_cast<std::uint64_t>(clock) & 0x0000FFFFFFFF0000ull;
  e.bytes[2] = static_cast<std::uint8_t>(field >> 40);
  e.bytes[3] = static_cast<std::uint8_t>(field >> 32);
  e.bytes[4] = static_cast<std::uint8_t>(field >> 24);
  e.bytes[5] = static_cast<std::uint8_t>(field >> 16);
  return e;
}

// CEv::InitRealsExt (b6, b1 .. b5, length).
constexpr CEv RealsExtPart(std::uint8_t b6, std::uint8_t b1 = 0, std::uint8_t b2 = 0,
                           std::uint8_t b3 = 0, std::uint8_t b4 = 0, std::uint8_t b5 = 0,
                           std::int64_t length = 0) {
  CEv e = ExtPart(Type_RealsExtEv);
  e.bytes[1] = b1;
  e.bytes[2] = b2;
  e.bytes[3] = b3;
  e.bytes[4] = b4;
  e.bytes[5] = b5;
  e.bytes[6] = b6;
  PutLength(e, length);
  return e;
}

// A cleared main part whose clock word is the given value (end events).
constexpr CEv EndPart(std::int64_t clock) {
  CEv e{};
  Put32(e.bytes, static_cast<std::uint32_t>(ClockHigh(clock)));
  Put32(e.bytes + 4, ClockLow(clock));
  return e;
}

// MakeTempoEvent (position, SMPTE time, tempo clamped, third value): the
// main part (status 0x60, data 1 = 127) and its tempo extension part.
constexpr std::array<CEv, 2> TempoEvent(std::int64_t position, std::int32_t smpte_time,
                                        std::int32_t tempo, std::int32_t third = 0) {
  std::array<CEv, 2> parts{MainPart(position, 0x60, 0x7F), ExtPart(Type_PrivateExtEv)};
  const std::int32_t clamped = tempo < kMinTempo   ? kMinTempo
                               : tempo > kMaxTempo ? kMaxTempo
                                                   : tempo;
  Put32(parts[1].bytes + 4, static_cast<std::uint32_t>(clamped));
  Put32(parts[1].bytes + 12, static_cast<std::uint32_t>(smpte_time));
  parts[1].bytes[1] = static_cast<std::uint8_t>((third << 5) | (parts[1].bytes[1] & 31));
  return parts;
}

}  // namespace pdx::constant_parts
