// Containers that carry objects between threads or through one processing
// pass: a first-in, first-out queue for one thread and its locked form for
// several; a one-pass work list over layout objects that each carry their
// own lock, which hands the objects out one by one already locked, putting
// busy ones back for later (the layout's calculate and draw threads work on
// disjoint objects that way); and a box that holds one object and compares
// by that object's identity, for dictionary keys of objects that cannot be
// copied.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

using foundation::ObjectRef;

class HvQueue {
 public:
  virtual ~HvQueue() = default;
  virtual void addObject(ObjectRef object);
  // The oldest object, or null when empty.
  virtual ObjectRef dequeueObject();
  std::string description() const;

 protected:
  std::deque<ObjectRef> items_;
};

// Any number of threads add and dequeue.
class HvLockingQueue : public HvQueue {
 public:
  void addObject(ObjectRef object) override;
  ObjectRef dequeueObject() override;

 private:
  std::mutex queueLock_;
};

// What a threaded list hands out: an object with its own lock (held by the
// thread that processes it) and, for the ordered list, a render order.
// Installed by the layout's screen controls and shelves.
class HvSyncLockable {
 public:
  virtual ~HvSyncLockable() = default;
  virtual std::mutex& syncLock() = 0;
  virtual int renderOrder() const { return 0; }
};

class HvThreadedList {
 public:
  using Item = std::shared_ptr<HvSyncLockable>;
  // The objects of `set` for which `filter` answers true (all without one).
  explicit HvThreadedList(const std::vector<Item>& set = {},
                          const std::function<bool(const Item&)>& filter = nullptr);
  virtual ~HvThreadedList() = default;

  void addObject(Item object) { addThreadedListObject(std::move(object)); }
  // The next object with its syncLock held by the caller, or null when the
  // list is empty. With one object left it waits for that object's lock;
  // otherwise a busy object goes back into the list and the next one is
  // tried. When a whole round finds every object busy the call backs off
  // (yields, then sleeps briefly and longer each round, up to a
  // millisecond) instead of spinning.
  Item removeFirstObjectDelayIfLocked();
  std::size_t count() const { return items_.size(); }
  std::string description() const;

 protected:
  virtual void addThreadedListObject(Item object);
  std::deque<Item> items_;
};

// Hands objects out strictly by ascending render order (equal orders in
// the order they were added).
class HvThreadedOrderedList : public HvThreadedList {
 public:
  explicit HvThreadedOrderedList(const std::vector<Item>& set = {},
                                 const std::function<bool(const Item&)>& filter = nullptr);

 protected:
  void addThreadedListObject(Item object) override;
};

// A box around one object; equal to another box of the very same object.
class HvRetainedValueObject : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvRetainedValueObject";
  static void Register();
  HvRetainedValueObject() = default;
  explicit HvRetainedValueObject(ObjectRef object) : object_(std::move(object)) {}
  static std::shared_ptr<HvRetainedValueObject> valueWithRetainedObject(ObjectRef object) {
    return std::make_shared<HvRetainedValueObject>(std::move(object));
  }
  std::string_view ClassName() const override { return kClassName; }
  const ObjectRef& objectValue() const { return object_; }
  bool IsEqual(const foundation::Object& other) const override;
  // The box itself: a dictionary's key copy is the same box.
  ObjectRef Copy() const override;
  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

 private:
  ObjectRef object_;
};

}  // namespace pdx::models
