#include "Models/thread_lists.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace pdx::models {

// ---------------------------------------------------------------------------
// Queues. The chain is a deque rather than linked nodes that own their
// successors: appending takes constant time, and releasing a long queue
// cannot recurse through its nodes.

void HvQueue::addObject(ObjectRef object) {
  items_.push_back(std::move(object));
}

ObjectRef HvQueue::dequeueObject() {
  if (items_.empty()) return nullptr;
  ObjectRef first = std::move(items_.front());
  items_.pop_front();
  return first;
}

std::string HvQueue::description() const {
  std::string out;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) out += " -> ";
    out += items_[i] ? items_[i]->Description() : "(null)";
  }
  return out;
}

void HvLockingQueue::addObject(ObjectRef object) {
  std::lock_guard lock(queueLock_);
  HvQueue::addObject(std::move(object));
}

ObjectRef HvLockingQueue::dequeueObject() {
  std::lock_guard lock(queueLock_);
  return HvQueue::dequeueObject();
}

// ---------------------------------------------------------------------------
// Threaded lists

HvThreadedList::HvThreadedList(const std::vector<Item>& set,
                               const std::function<bool(const Item&)>& filter) {
  for (const Item& o : set)
    if (o && (!filter || filter(o))) items_.push_back(o);
}

void HvThreadedList::addThreadedListObject(Item object) {
  items_.push_back(std::move(object));
}

HvThreadedList::Item HvThreadedList::removeFirstObjectDelayIfLocked() {
  if (items_.empty()) return nullptr;
  if (items_.size() == 1) {
    Item last = std::move(items_.front());
    items_.pop_front();
    last->syncLock().lock();  // the only object left: wait for it
    return last;
  }
  std::size_t failures = 0;
  unsigned rounds = 0;
  while (!items_.empty()) {
    Item first = std::move(items_.front());
    items_.pop_front();
    if (first->syncLock().try_lock()) return first;
    addThreadedListObject(std::move(first));
    // A whole round of busy objects: give the holders time instead of
    // spinning on their locks.
    if (++failures >= items_.size()) {
      failures = 0;
      if (rounds < 4) {
        std::this_thread::yield();
      } else {
        const auto pause =
            std::chrono::microseconds(std::min(1000u, 10u << std::min(rounds - 4, 7u)));
        std::this_thread::sleep_for(pause);
      }
      ++rounds;
    }
  }
  return nullptr;
}

std::string HvThreadedList::description() const {
  if (items_.empty()) return "Empty List.";
  std::string out;
  for (const Item& i : items_) out += fmt::format("{} -> ", static_cast<const void*>(i.get()));
  return out + "|";
}

HvThreadedOrderedList::HvThreadedOrderedList(const std::vector<Item>& set,
                                             const std::function<bool(const Item&)>& filter) {
  for (const Item& o : set)
    if (o && (!filter || filter(o))) addThreadedListObject(o);
}

void HvThreadedOrderedList::addThreadedListObject(Item object) {
  const int order = object->renderOrder();
  auto at = std::find_if(items_.begin(), items_.end(),
                         [order](const Item& i) { return i->renderOrder() > order; });
  items_.insert(at, std::move(object));
}

// ---------------------------------------------------------------------------
// Retained value

void HvRetainedValueObject::Register() {
  foundation::RegisterClass<HvRetainedValueObject>("NSObject");
}

bool HvRetainedValueObject::IsEqual(const foundation::Object& other) const {
  const auto* box = dynamic_cast<const HvRetainedValueObject*>(&other);
  return box && box->object_ == object_;
}

ObjectRef HvRetainedValueObject::Copy() const {
  if (auto self = std::const_pointer_cast<foundation::Object>(weak_from_this().lock())) return self;
  return std::make_shared<HvRetainedValueObject>(object_);
}

void HvRetainedValueObject::EncodeWithCoder(foundation::KeyedArchiver& coder) const {
  coder.EncodeObject(object_, "object");
}

bool HvRetainedValueObject::InitWithCoder(foundation::KeyedUnarchiver& coder) {
  object_ = coder.DecodeObject("object");
  return coder.ok();
}

}  // namespace pdx::models
