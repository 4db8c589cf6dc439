#include "processing/timed_event_queue.h"

namespace pdx::plugins {

std::int32_t CTimedEventQueue::Insert(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                      std::uint8_t b3, std::int32_t time) {
  if (count_ == kCells) return 2;
  // The new event enters at the write cell and moves back past every
  // event that is due later.
  std::int32_t at = count_;
  while (at > 0 && cells_[(first_ + at - 1) % kCells].time > time) {
    cells_[(first_ + at) % kCells] = cells_[(first_ + at - 1) % kCells];
    --at;
  }
  TimedEvent& cell = cells_[(first_ + at) % kCells];
  cell.bytes[0] = b0;
  cell.bytes[1] = b1;
  cell.bytes[2] = b2;
  cell.bytes[3] = b3;
  cell.time = time;
  ++count_;
  return 0;
}

std::int32_t CTimedEventQueue::Take(TimedEvent* out, bool consume) {
  if (count_ == 0) return 1;
  if (out) *out = cells_[first_];
  if (consume) {
    first_ = (first_ + 1) % kCells;
    --count_;
  }
  return 0;
}

std::int32_t CTimedEventQueue::NextTime() const {
  return count_ == 0 ? kEmptyTime : cells_[first_].time;
}

void CTimedEventQueue::Clear() {
  first_ = 0;
  count_ = 0;
}

}  // namespace pdx::plugins
