// CTimedEventQueue: a ring of 128 event cells (four data bytes and a time)
// kept in time order; events with equal times keep their insertion order.
#pragma once

#include <array>
#include <cstdint>

namespace pdx::plugins {

struct TimedEvent {
  std::uint8_t bytes[4] = {};
  std::int32_t time = 0;
};

class CTimedEventQueue {
 public:
  static constexpr std::int32_t kCells = 128;
  static constexpr std::int32_t kEmptyTime = 2147483647;

  // 0 when stored, 2 when the queue is full (nothing stored).
  std::int32_t Insert(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                      std::int32_t time);
  // Copies the first event; with `consume` frees its cell. 1 when empty.
  std::int32_t Take(TimedEvent* out, bool consume);
  std::int32_t NextTime() const;
  void Clear();
  std::int32_t Count() const { return count_; }
  std::int32_t Free() const { return kCells - count_; }

 private:
  std::array<TimedEvent, kCells> cells_{};
  std::int32_t first_ = 0;
  std::int32_t count_ = 0;
};

}  // namespace pdx::plugins
