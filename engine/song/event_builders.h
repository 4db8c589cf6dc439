// Small constructors of events that the signature, chord and MIDI-input
// code use to build events in place, in a caller's buffer rather than in a
// song. Clocks are song positions (ticks in the high word).
#pragma once

#include <cstdint>

#include "song/clock.h"
#include "song/event.h"

namespace pdx {

// The 64-bit length held in the second part (bytes 16 to 23), negated.
void NegatedPartLength(std::int64_t* result, const CEv* event) noexcept;

// 100 parts from byte 0 and 4 parts from byte 1600, each a main part at
// position 0 with status 0, data 0 and second value 0.
inline constexpr int kEventArrayParts = 100;
inline constexpr int kEventArrayTailOffset = 1600;
inline constexpr int kEventArrayBytes = 1664;
void ClearEventArray(std::uint8_t* array) noexcept;

// 16000 parts from byte 4 and 4 parts from byte 256004, cleared as above;
// then the end guard 0xDEADBEAF at byte 288080.
inline constexpr int kEventBufferParts = 16000;
inline constexpr int kEventBufferTailOffset = 256004;
inline constexpr int kEventBufferGuardOffset = 288080;
inline constexpr std::uint32_t kEventBufferGuard = 0xDEADBEAF;
inline constexpr int kEventBufferBytes = kEventBufferGuardOffset + 4;
void ClearEventBuffer(std::uint8_t* buffer) noexcept;

// Byte 11 becomes (value & 127) with its bit 7 kept.
void SetDataByteLow7(CEv* event, std::int32_t value) noexcept;
void SetDataByteLow7B(CEv* event, std::int32_t value) noexcept;

// A two-part event (second part type 136) with status 0x32 and data byte 7.
void InitStatus32Event(CEv* event) noexcept;
// A three-part event with status 0x30 in its main and first extension part.
void InitStatus30EventB(CEv* event) noexcept;
// A main part at the clock (status 0, data 0), then one or two extension
// parts of type 136.
void MakeThreePartEvent(CEv* event, std::int64_t clock) noexcept;
void MakeTwoPartEvent(CEv* event, std::int64_t clock) noexcept;
// A two-part event at the clock with status 0x32 and data byte = value
// (low 7 bits, bit 7 kept).
void MakeStatus32Event(CEv* event, std::int64_t clock, std::int32_t value) noexcept;
// A three-part event at the clock with status 0x30 in the main and the
// second part: data byte a (low 7 bits), second value's top byte b, third
// part's byte 11 c, the 16-bit field at byte 30 d, the length at bytes
// 24-29. The long form adds a fourth part of type 136.
void MakeStatus30Event(CEv* event, std::int64_t clock, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d, std::int64_t length) noexcept;
void MakeStatus30EventLong(CEv* event, std::int64_t clock, std::int32_t a, std::int32_t b,
                           std::int32_t c, std::int32_t d, std::int64_t length) noexcept;

}  // namespace pdx
