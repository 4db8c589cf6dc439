// The queue from senders to the MIDI delivery thread: a bounded ring of
// fixed-size chunks, many producers and one consumer, without locks or
// allocation after construction. A producer reserves all the chunks of one
// send at once, so the chunks of a send stay together and a send is queued
// whole or not at all.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "midi/packet_list.h"

namespace pdx::midi {

// One packet, or one part of a packet longer than the nominal size.
struct Chunk {
  enum Kind : std::uint8_t { kFromSource, kToDestination };
  ObjectRef target;  // the source that received it, or the destination
  Kind kind;
  bool last;  // last chunk of its send
  std::uint16_t length;
  TimeStamp time;
  std::uint8_t data[kPacketDataSize];
};

class DeliveryQueue {
 public:
  // `capacity` is rounded up to a power of two.
  explicit DeliveryQueue(std::size_t capacity);
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  std::size_t Capacity() const { return mask_ + 1; }

  // Producer side: reserves `count` consecutive chunks. Returns false when
  // they do not fit (nothing is reserved then).
  class Reservation {
   public:
    Chunk& operator[](std::size_t i) { return queue_->cells_[(first_ + i) & queue_->mask_].chunk; }
    std::size_t size() const { return count_; }

   private:
    friend class DeliveryQueue;
    DeliveryQueue* queue_ = nullptr;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
  };
  bool Reserve(std::size_t count, Reservation* out);
  // Makes the reserved chunks visible to the consumer.
  void Publish(const Reservation& r);

  // Consumer side (one thread): the next published chunk, or null. The chunk
  // stays valid until Pop.
  const Chunk* Front();
  void Pop();

 private:
  struct Cell {
    std::atomic<std::size_t> sequence;
    Chunk chunk;
  };
  std::unique_ptr<Cell[]> cells_;
  std::size_t mask_;
  alignas(64) std::atomic<std::size_t> enqueue_pos_{0};
  alignas(64) std::size_t dequeue_pos_ = 0;
};

}  // namespace pdx::midi
