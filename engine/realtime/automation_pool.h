// The automation event pool: timed volume, send and plug-in parameter
// changes travel as 16-byte nodes from the thread that dispatches them to
// the thread that renders their target, which applies them on their sample
// inside the block.
//
// The driver keeps 2000 nodes on nine free lists: list s (0 to 7) takes
// the nodes freed while slot s is processed, list 8 those freed on the
// main thread. A free list never gives out its tail node, so the thread
// that appends to it and the one that takes from it never touch the same
// node. Producers (sequencer, main thread, any thread posting a parameter
// message) take nodes one at a time under the pool's take lock, a short
// spin: no node is ever handed out twice. Audio threads only consume and
// free, and never take that lock.
//
// A target's pending queue (a stream's volume, each send, each plug-in) is
// a linked queue with several producers and one consumer: producers swap
// the tail and then link the old tail to their node; the consumer keeps
// the last node it consumed as the queue's head (a node of its own, the
// queue's stub, until the first change) and frees it when it consumes the
// next one.
#pragma once

#include <atomic>
#include <cstdint>

namespace pdx {

class CAudioDriver;

struct AutomationNode {
  std::atomic<AutomationNode*> next{nullptr};
  std::int32_t time = 0;    // sample position of the change
  std::int32_t value1 = 0;  // left value, or the parameter number (low 16 bits)
  std::int32_t value2 = 0;  // right value, or the parameter value
};
inline constexpr int kAutomationNodes = 2000;
inline constexpr int kAutomationLists = 9;
inline constexpr int kMainThreadAutomationList = 8;

// A target's queue of pending changes.
struct AutomationQueue {
  AutomationQueue() : head(&stub), head_seen(&stub), tail(&stub) {}
  AutomationQueue(const AutomationQueue&) = delete;
  AutomationQueue& operator=(const AutomationQueue&) = delete;

  // The next change to apply (null when none is linked yet). Consumer only.
  AutomationNode* Peek() const noexcept { return head->next.load(std::memory_order_acquire); }
  // True when no change is pending. Any thread (a hint for producers).
  bool Empty() const noexcept {
    return tail.load(std::memory_order_acquire) == head_seen.load(std::memory_order_acquire);
  }

  AutomationNode stub;
  AutomationNode* head;                       // the last node consumed (consumer)
  std::atomic<AutomationNode*> head_seen;     // mirror of head for Empty()
  std::atomic<AutomationNode*> tail;          // the last node queued (producers)
};

// Takes a node from the pool, or null when every list is down to its last
// node. Serialised among producers; never called on an audio thread.
AutomationNode* AllocAutomationNode(CAudioDriver* driver) noexcept;
// Appends a filled node to a target's queue (any producer thread).
void QueueAutomationNode(AutomationQueue& queue, AutomationNode* node) noexcept;
// Appends a node to free list `list` (the list's own thread only).
void FreeAutomationNode(CAudioDriver* driver, int list, AutomationNode* node) noexcept;
// Consumes the next change of `queue` (the one Peek gave): it becomes the
// queue's head and the previous head goes back to free list `list`.
void PopAutomationNode(CAudioDriver* driver, AutomationQueue& queue, int list) noexcept;
// Returns every node of a queue that no thread renders any more to list
// `list` and leaves it empty (main thread, target out of every chain).
void DrainAutomationQueue(CAudioDriver* driver, AutomationQueue& queue, int list) noexcept;
// The number of nodes the free lists can still give out (tests, meters).
int CountFreeAutomationNodes(const CAudioDriver* driver) noexcept;

// The gain of a 32-bit volume or send value: values below 128 are 7-bit
// fader values (shifted left by 24 bits first); the gain is
// (value / (90 * 2^24))^2, so fader value 90 is unity.
float AutomationGain(std::int32_t value) noexcept;

}  // namespace pdx
