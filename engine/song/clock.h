// Song positions and lengths. A clock is a signed 64-bit value: the high
// 32 bits count ticks (960 to a quarter note), bits 16 to 31 are a sub-tick
// fraction and bits 0 to 15 are not part of the clock. Arithmetic runs in
// unsigned 64-bit so carries and wraps are defined.
#pragma once

#include <cstdint>

namespace pdx {

// Builds a clock from its high (tick) and low (fraction) words.
constexpr std::int64_t MakeClock(std::int32_t hi, std::uint32_t lo) noexcept {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hi)) << 32) | lo);
}
constexpr std::int32_t ClockHigh(std::int64_t c) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(c) >> 32);
}
constexpr std::uint32_t ClockLow(std::int64_t c) noexcept {
  return static_cast<std::uint32_t>(c);
}
// A clock of whole ticks.
constexpr std::int64_t TicksToClock(std::int64_t ticks) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) << 32);
}
// 64-bit addition and subtraction with carry, without signed overflow.
constexpr std::int64_t ClockAdd(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t ClockSub(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Ticks per quarter note.
inline constexpr std::int32_t kTicksPerQuarter = 960;
// "End" for positions and "none" for lengths.
inline constexpr std::int64_t kEndClock = MakeClock(0x3FFFFFFF, 0);
// The last position before the end.
inline constexpr std::int64_t kLastClockBeforeEnd = MakeClock(0x3FFFFFFE, 0xFFFFFFFF);
// The end position less one 4/4 bar.
inline constexpr std::int64_t kEndLessBarClock = MakeClock(0x3FFFF0FF, 0);
// The song start: ten 4/4 bars after position 0.
inline constexpr std::int32_t kSongStartTicks = 38400;
inline constexpr std::int64_t kSongStartClock = MakeClock(kSongStartTicks, 0);
// One sixteenth note.
inline constexpr std::int64_t kSixteenthClock = MakeClock(240, 0);

// Any clock whose high word, read signed, exceeds 0x3FFFFFFE is end/none.
constexpr bool IsEndClock(std::int64_t c) noexcept {
  return ClockHigh(c) > 0x3FFFFFFE;
}

// A song position: sign bit and low 16 bits cleared.
struct TPureClock {
  std::int64_t value = 0;

  constexpr TPureClock() = default;
  constexpr explicit TPureClock(std::int64_t raw) noexcept
      : value(static_cast<std::int64_t>(static_cast<std::uint64_t>(raw) & 0x7FFFFFFFFFFF0000ull)) {}
  constexpr operator std::int64_t() const noexcept { return value; }  // NOLINT

  constexpr std::int32_t High() const noexcept { return ClockHigh(value); }
  constexpr std::uint32_t Low() const noexcept { return ClockLow(value); }

  // The eight stored bytes as one big-endian value, unchanged.
  static std::int64_t ReadBE(const void* p) noexcept;
  static std::int64_t ReadWord(const void* p) noexcept { return ReadBE(p); }
  static std::int64_t Assign(const void* p) noexcept { return ReadBE(p); }
  // Six stored bytes (bytes 0-5) as a clock with the low 16 bits zero.
  static std::int64_t ReadPure(const void* p) noexcept;
  // As ReadPure with the sign bit cleared.
  static std::int64_t ReadPosition(const void* p) noexcept;
  // Sum of two stored 8-byte clocks.
  static std::int64_t Add(const void* a, const void* b) noexcept;
  // Sum of two clocks (64-bit, carry from the low to the high word).
  friend constexpr std::int64_t operator+(TPureClock a, TPureClock b) noexcept {
    return ClockAdd(a.value, b.value);
  }
};

// A length or distance: low 16 bits cleared, sign kept.
struct TSignedPureLength {
  std::int64_t value = 0;

  constexpr TSignedPureLength() = default;
  constexpr explicit TSignedPureLength(std::int64_t raw) noexcept
      : value(static_cast<std::int64_t>(static_cast<std::uint64_t>(raw) & 0xFFFFFFFFFFFF0000ull)) {}
  constexpr operator std::int64_t() const noexcept { return value; }  // NOLINT
  constexpr std::int32_t High() const noexcept { return ClockHigh(value); }
  constexpr std::uint32_t Low() const noexcept { return ClockLow(value); }
};

constexpr TPureClock MakePureClock(std::int64_t raw) noexcept {
  return TPureClock(raw);
}
constexpr TSignedPureLength MakeSignedPureLength(std::int64_t raw) noexcept {
  return TSignedPureLength(raw);
}

// a x b / c with a 64-bit intermediate, truncated toward zero;
// 0x7FFF0000 for c = 0.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) noexcept;

}  // namespace pdx
