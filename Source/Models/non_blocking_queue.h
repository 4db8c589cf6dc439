// HvNonBlockingQueue: the first-in, first-out queue through which threads
// hand reference-counted objects to one removing thread without a lock.
// The engine's activity callbacks add reports from their threads; the main
// thread removes them at idle. Adding never waits for anyone and cannot run
// out of room; removing never waits either and allocates nothing.
//
// Each queue has exactly one removing thread; any number of threads add.
// Elements come out in the order in which their additions took effect, so
// the elements one thread adds come out in the order it added them.
//
// The list: a marker node at the head (its element has been removed
// already, or it is the empty node made with the queue), then one node per
// element, oldest first. An adding thread swaps itself in as the last node
// with one atomic exchange and then links its predecessor to it; it touches
// no other node, and the predecessor cannot have been freed yet, because
// the removing thread never moves past a node whose link is still unset.
// Only the removing thread frees nodes: the old marker, once the head has
// moved past it. The price of that: an addition interrupted between its
// exchange and its link hides the elements added after it until it links
// (nothing is lost; a later removal finds them).
//
// The queue keeps a reference to a removed element until the next
// successful removal (the marker node holds it); destroying the queue
// releases every element and node it still holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace pdx {

template <typename T>
class HvNonBlockingQueue;

// One node: the element it holds a reference to and the link to the next
// node. The node does not own its successor; the queue owns every node
// from the head to the last.
template <typename T>
class HvNonBlockingQueueObject {
 public:
  // A new node for an element (nothing when no node can be made).
  static HvNonBlockingQueueObject* queueObjectWithObject(std::shared_ptr<T> element) noexcept {
    return new (std::nothrow) HvNonBlockingQueueObject(std::move(element));
  }

  const std::shared_ptr<T>& wrappedObject() const { return wrapped_; }
  HvNonBlockingQueueObject* nextObject() const { return next_.load(std::memory_order_acquire); }
  // The node's link word, the operand of the atomic store that appends
  // after this node.
  std::atomic<HvNonBlockingQueueObject*>* nextObjectPtr() { return &next_; }

 private:
  friend class HvNonBlockingQueue<T>;
  explicit HvNonBlockingQueueObject(std::shared_ptr<T> element) : wrapped_(std::move(element)) {}

  // Written once, before the node is linked.
  std::shared_ptr<T> wrapped_;
  std::atomic<HvNonBlockingQueueObject*> next_{nullptr};
};

template <typename T>
class HvNonBlockingQueue {
 public:
  using Node = HvNonBlockingQueueObject<T>;

  // An empty queue: one marker node without an element.
  HvNonBlockingQueue() : head_(new Node(nullptr)), tail_(head_) {}

  // Removes until empty, then frees the marker (and the element it still
  // holds). Only when no thread adds any more.
  ~HvNonBlockingQueue() {
    while (dequeueObject()) {
    }
    delete head_;
  }

  HvNonBlockingQueue(const HvNonBlockingQueue&) = delete;
  HvNonBlockingQueue& operator=(const HvNonBlockingQueue&) = delete;

  // Appends an element (never null). Any thread. False only when no node
  // could be made; the element is then dropped and counted.
  bool addObject(std::shared_ptr<T> element) noexcept {
    Node* node = Node::queueObjectWithObject(std::move(element));
    if (node == nullptr) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    // The exchange orders the additions; the release store publishes the
    // node (its element was written before) to the removing thread.
    Node* previous = tail_.exchange(node, std::memory_order_acq_rel);
    previous->nextObjectPtr()->store(node, std::memory_order_release);
    return true;
  }

  // Removes the oldest element, or gives null when the queue is empty (or
  // its oldest addition is not linked yet). The removing thread only.
  std::shared_ptr<T> dequeueObject() noexcept {
    Node* marker = head_;
    Node* next = marker->nextObject();
    if (next == nullptr) return nullptr;
    std::shared_ptr<T> element = next->wrapped_;
    head_ = next;  // the new marker keeps its reference to the element
    delete marker;
    return element;
  }

  // Elements dropped because no node could be made.
  std::uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // Only the removing thread reads and writes the head.
  Node* head_;
  alignas(64) std::atomic<Node*> tail_;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace pdx
