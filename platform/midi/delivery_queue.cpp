#include "midi/delivery_queue.h"

#include <bit>

namespace pdx::midi {

DeliveryQueue::DeliveryQueue(std::size_t capacity) {
  const std::size_t n = std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity);
  cells_ = std::make_unique<Cell[]>(n);
  mask_ = n - 1;
  for (std::size_t i = 0; i < n; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

// A cell is free for position p when its sequence equals p, and holds the
// published chunk of position p when it equals p + 1. The consumer frees
// cells in order, so when the last cell of a run is free for its position,
// every cell before it is free too.
bool DeliveryQueue::Reserve(std::size_t count, Reservation* out) {
  if (count == 0 || count > Capacity()) return false;
  std::size_t pos = enqueue_pos_.load(std::memory_order_relaxed);
  for (;;) {
    const std::size_t last = pos + count - 1;
    const std::size_t seq = cells_[last & mask_].sequence.load(std::memory_order_acquire);
    const auto diff = static_cast<std::ptrdiff_t>(seq - last);
    if (diff == 0) {
      if (enqueue_pos_.compare_exchange_weak(pos, pos + count, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = enqueue_pos_.load(std::memory_order_relaxed);
    }
  }
  out->queue_ = this;
  out->first_ = pos;
  out->count_ = count;
  return true;
}

// Back to front: the consumer reads in order, so once it sees the first
// chunk of a send it sees the whole send.
void DeliveryQueue::Publish(const Reservation& r) {
  for (std::size_t i = r.count_; i-- > 0;) {
    const std::size_t p = r.first_ + i;
    cells_[p & mask_].sequence.store(p + 1, std::memory_order_release);
  }
}

const Chunk* DeliveryQueue::Front() {
  Cell& cell = cells_[dequeue_pos_ & mask_];
  if (cell.sequence.load(std::memory_order_acquire) != dequeue_pos_ + 1) return nullptr;
  return &cell.chunk;
}

void DeliveryQueue::Pop() {
  Cell& cell = cells_[dequeue_pos_ & mask_];
  cell.sequence.store(dequeue_pos_ + mask_ + 1, std::memory_order_release);
  ++dequeue_pos_;
}

}  // namespace pdx::midi
