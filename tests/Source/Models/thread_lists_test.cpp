#include "Models/thread_lists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pdx::models {
namespace {

using foundation::MakeString;
using foundation::StringValue;

struct Lockable : HvSyncLockable {
  explicit Lockable(int order = 0, std::string n = "") : order_(order), name(std::move(n)) {}
  std::mutex& syncLock() override { return lock; }
  int renderOrder() const override { return order_; }
  std::mutex lock;
  int order_;
  std::string name;
};

std::string NameOf(const HvThreadedList::Item& item) {
  return item ? static_cast<Lockable&>(*item).name : "null";
}

TEST(Queues, FirstInFirstOut) {
  HvQueue q;
  for (const char* s : {"A", "B", "C"}) q.addObject(MakeString(s));
  EXPECT_EQ(q.description(), "A -> B -> C");
  EXPECT_EQ(StringValue(q.dequeueObject()), "A");
  EXPECT_EQ(StringValue(q.dequeueObject()), "B");
  EXPECT_EQ(StringValue(q.dequeueObject()), "C");
  EXPECT_EQ(q.dequeueObject(), nullptr);
  HvLockingQueue locking;
  locking.addObject(MakeString("A"));
  EXPECT_EQ(StringValue(locking.dequeueObject()), "A");
  locking.addObject(MakeString("B"));
  EXPECT_EQ(StringValue(locking.dequeueObject()), "B");
}

TEST(Queues, RetainedValuesCompareByIdentity) {
  auto object = MakeString("x");
  auto a = HvRetainedValueObject::valueWithRetainedObject(object);
  auto b = HvRetainedValueObject::valueWithRetainedObject(object);
  EXPECT_TRUE(a->IsEqual(*b));
  EXPECT_FALSE(a->IsEqual(*HvRetainedValueObject::valueWithRetainedObject(MakeString("x"))));
  EXPECT_EQ(a->Copy().get(), a.get());
}

TEST(ThreadedList, FiltersAndEmptyLists) {
  std::vector<HvThreadedList::Item> set{std::make_shared<Lockable>(), std::make_shared<Lockable>()};
  HvThreadedList none(set, [](const HvThreadedList::Item&) { return false; });
  EXPECT_EQ(none.removeFirstObjectDelayIfLocked(), nullptr);
  EXPECT_EQ(none.description(), "Empty List.");
}

TEST(ThreadedListThreads, BusyObjectsComeAfterFreeOnes) {
  auto a = std::make_shared<Lockable>(0, "A");
  auto b = std::make_shared<Lockable>(0, "B");
  HvThreadedList list({a, b});
  std::atomic<bool> release{false};
  std::atomic<bool> held{false};
  std::thread holder([&] {
    std::lock_guard lock(a->lock);
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  auto first = list.removeFirstObjectDelayIfLocked();
  EXPECT_EQ(NameOf(first), "B");
  first->syncLock().unlock();
  release = true;
  auto second = list.removeFirstObjectDelayIfLocked();  // waits for A
  EXPECT_EQ(NameOf(second), "A");
  second->syncLock().unlock();
  holder.join();
  EXPECT_EQ(list.removeFirstObjectDelayIfLocked(), nullptr);
}

TEST(ThreadedListThreads, OrderedListsKeepRenderOrderAndBackOffWhileBusy) {
  auto busy9 = std::make_shared<Lockable>(9, "busy9");
  auto free9 = std::make_shared<Lockable>(9, "free9");
  auto free19 = std::make_shared<Lockable>(19, "free19");
  HvThreadedOrderedList list({free19, busy9, free9});
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    std::lock_guard lock(busy9->lock);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::yield();
  auto first = list.removeFirstObjectDelayIfLocked();
  EXPECT_EQ(NameOf(first), "free9");
  first->syncLock().unlock();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
  });
  auto second = list.removeFirstObjectDelayIfLocked();  // the busy 9 before 19
  EXPECT_EQ(NameOf(second), "busy9");
  second->syncLock().unlock();
  auto third = list.removeFirstObjectDelayIfLocked();
  EXPECT_EQ(NameOf(third), "free19");
  third->syncLock().unlock();
  releaser.join();
  holder.join();
}

}  // namespace
}  // namespace pdx::models
