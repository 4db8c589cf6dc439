#include "Models/non_blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace pdx {
namespace {

struct Item {
  int producer = 0;
  int sequence = 0;
};

std::shared_ptr<Item> MakeItem(int producer, int sequence) {
  return std::make_shared<Item>(Item{producer, sequence});
}

TEST(NonBlockingQueue, EmptyThenFirstInFirstOut) {
  HvNonBlockingQueue<Item> q;
  EXPECT_EQ(q.dequeueObject(), nullptr);
  for (int i = 0; i < 5; ++i) q.addObject(MakeItem(0, i));
  for (int i = 0; i < 5; ++i) {
    auto item = q.dequeueObject();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->sequence, i);
  }
  EXPECT_EQ(q.dequeueObject(), nullptr);
  // Usable again after running empty.
  q.addObject(MakeItem(0, 9));
  EXPECT_EQ(q.dequeueObject()->sequence, 9);
}

TEST(NonBlockingQueue, KeepsARemovedElementUntilTheNextRemoval) {
  HvNonBlockingQueue<Item> q;
  std::weak_ptr<Item> first;
  {
    auto a = MakeItem(0, 1);
    first = a;
    q.addObject(std::move(a));
  }
  q.addObject(MakeItem(0, 2));
  q.dequeueObject().reset();  // the caller lets go at once
  EXPECT_FALSE(first.expired()) << "the marker node still holds it";
  q.dequeueObject();
  EXPECT_TRUE(first.expired());
  // An empty removal releases nothing.
  EXPECT_EQ(q.dequeueObject(), nullptr);
}

TEST(NonBlockingQueue, DestructionReleasesEveryElement) {
  std::vector<std::weak_ptr<Item>> watch;
  {
    HvNonBlockingQueue<Item> q;
    for (int i = 0; i < 4; ++i) {
      auto item = MakeItem(0, i);
      watch.push_back(item);
      q.addObject(std::move(item));
    }
    q.dequeueObject();  // one removed (its reference stays with the marker)
    for (const auto& w : watch) EXPECT_FALSE(w.expired());
  }
  for (const auto& w : watch) EXPECT_TRUE(w.expired());
}

// Producers and the consumer at the same time: every item arrives once,
// and each producer's items in the order it added them.
void RunProducersAndConsumer(int producers, int per_producer) {
  auto q = std::make_shared<HvNonBlockingQueue<Item>>();
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      started.fetch_add(1);
      while (started.load() < producers) {
      }
      for (int i = 0; i < per_producer; ++i) q->addObject(MakeItem(p, i));
    });
  }
  std::vector<int> next(static_cast<std::size_t>(producers), 0);
  const long total = static_cast<long>(producers) * per_producer;
  long received = 0;
  bool in_order = true;
  while (received < total) {
    auto item = q->dequeueObject();
    if (!item) {
      std::this_thread::yield();
      continue;
    }
    int& expected = next[static_cast<std::size_t>(item->producer)];
    if (item->sequence != expected) in_order = false;
    expected = item->sequence + 1;
    ++received;
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(q->dequeueObject(), nullptr);
  for (int p = 0; p < producers; ++p) EXPECT_EQ(next[static_cast<std::size_t>(p)], per_producer);
  EXPECT_EQ(q->droppedCount(), 0u);
}

TEST(NonBlockingQueueThreads, OneProducerAMillionItemsInOrder) {
  RunProducersAndConsumer(1, 1'000'000);
}

TEST(NonBlockingQueueThreads, FourProducersKeepTheirOwnOrder) {
  RunProducersAndConsumer(4, 250'000);
}

}  // namespace
}  // namespace pdx
