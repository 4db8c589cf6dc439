#include "midi/delivery_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pdx::midi {
namespace {

void Fill(DeliveryQueue::Reservation& r, ObjectRef target) {
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i].target = target;
    r[i].length = static_cast<std::uint16_t>(i);
    r[i].last = i + 1 == r.size();
  }
}

TEST(DeliveryQueue, ReservesWholeSendsOrNothingAndWraps) {
  DeliveryQueue q(6);
  EXPECT_EQ(q.Capacity(), 8u);
  DeliveryQueue::Reservation a, b, c;
  ASSERT_TRUE(q.Reserve(5, &a));
  Fill(a, 1);
  EXPECT_FALSE(q.Reserve(4, &b));  // only 3 left: refused whole
  EXPECT_FALSE(q.Reserve(9, &b));  // more than the queue holds
  EXPECT_FALSE(q.Reserve(0, &b));
  ASSERT_TRUE(q.Reserve(3, &b));
  Fill(b, 2);
  EXPECT_EQ(q.Front(), nullptr);  // nothing published yet
  q.Publish(b);
  EXPECT_EQ(q.Front(), nullptr);  // a comes first and is not published
  q.Publish(a);
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(q.Front(), nullptr);
    EXPECT_EQ(q.Front()->target, 1u);
    q.Pop();
  }
  // Room again for a send that wraps round the end of the ring.
  ASSERT_TRUE(q.Reserve(5, &c));
  Fill(c, 3);
  q.Publish(c);
  std::vector<ObjectRef> order;
  while (const Chunk* ch = q.Front()) {
    order.push_back(ch->target);
    q.Pop();
  }
  EXPECT_EQ(order, (std::vector<ObjectRef>{2, 2, 2, 3, 3, 3, 3, 3}));
}

TEST(DeliveryQueueThreads, SendsOfManyProducersArriveWholeAndInOrderPerProducer) {
  DeliveryQueue q(64);
  constexpr int kProducers = 4;
  constexpr int kSends = 3000;
  std::atomic<int> refused{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int s = 0; s < kSends; ++s) {
        const std::size_t n = 1 + static_cast<std::size_t>(s % 5);
        DeliveryQueue::Reservation r;
        while (!q.Reserve(n, &r)) {
          refused.fetch_add(1, std::memory_order_relaxed);
          std::this_thread::yield();
        }
        for (std::size_t i = 0; i < n; ++i) {
          r[i].target = static_cast<ObjectRef>(p);
          r[i].time = static_cast<TimeStamp>(s);
          r[i].length = static_cast<std::uint16_t>(i);
          r[i].last = i + 1 == n;
        }
        q.Publish(r);
      }
    });
  }
  std::vector<int> next(kProducers, 0);
  int complete = 0;
  while (complete < kProducers * kSends) {
    const Chunk* c = q.Front();
    if (!c) {
      std::this_thread::yield();
      continue;
    }
    // A send's chunks are consecutive: read it whole.
    const auto producer = static_cast<int>(c->target);
    const int send = static_cast<int>(c->time);
    ASSERT_EQ(send, next[producer]) << "producer " << producer;
    const std::size_t n = 1 + static_cast<std::size_t>(send % 5);
    for (std::size_t i = 0; i < n; ++i) {
      const Chunk* part = q.Front();
      ASSERT_NE(part, nullptr);  // published whole
      ASSERT_EQ(static_cast<int>(part->target), producer);
      ASSERT_EQ(part->time, static_cast<TimeStamp>(send));
      ASSERT_EQ(part->length, i);
      ASSERT_EQ(part->last, i + 1 == n);
      q.Pop();
    }
    ++next[producer];
    ++complete;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(q.Front(), nullptr);
}

}  // namespace
}  // namespace pdx::midi
