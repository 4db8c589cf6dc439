#include "realtime/automation_pool.h"

#include <thread>

#include "realtime/audio_driver.h"

namespace pdx {

namespace {

// The producers' take lock: a spin on one flag, held for one list pop.
class TakeLock {
 public:
  explicit TakeLock(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~TakeLock() { flag_.clear(std::memory_order_release); }
  TakeLock(const TakeLock&) = delete;
  TakeLock& operator=(const TakeLock&) = delete;

 private:
  std::atomic_flag& flag_;
};

}  // namespace

AutomationNode* AllocAutomationNode(CAudioDriver* d) noexcept {
  TakeLock lock(d->automation_take_lock);
  for (int i = 0; i < kAutomationLists; ++i) {
    AutomationNode* head = d->automation_heads[i];
    AutomationNode* next = head->next.load(std::memory_order_acquire);
    if (!next) continue;  // down to its last node (the tail)
    d->automation_heads[i] = next;
    head->next.store(nullptr, std::memory_order_relaxed);
    return head;
  }
  return nullptr;
}

void QueueAutomationNode(AutomationQueue& q, AutomationNode* node) noexcept {
  node->next.store(nullptr, std::memory_order_relaxed);
  AutomationNode* previous = q.tail.exchange(node, std::memory_order_acq_rel);
  previous->next.store(node, std::memory_order_release);
}

void FreeAutomationNode(CAudioDriver* d, int list, AutomationNode* node) noexcept {
  node->next.store(nullptr, std::memory_order_relaxed);
  AutomationNode* tail = d->automation_tails[list];
  d->automation_tails[list] = node;
  tail->next.store(node, std::memory_order_release);
}

void PopAutomationNode(CAudioDriver* d, AutomationQueue& q, int list) noexcept {
  AutomationNode* old = q.head;
  AutomationNode* next = old->next.load(std::memory_order_acquire);
  if (!next) return;
  q.head = next;
  q.head_seen.store(next, std::memory_order_release);
  if (old != &q.stub) FreeAutomationNode(d, list, old);
}

void DrainAutomationQueue(CAudioDriver* d, AutomationQueue& q, int list) noexcept {
  AutomationNode* n = q.head;
  while (n) {
    AutomationNode* next = n->next.load(std::memory_order_acquire);
    if (n != &q.stub) FreeAutomationNode(d, list, n);
    n = next;
  }
  q.stub.next.store(nullptr, std::memory_order_relaxed);
  q.head = &q.stub;
  q.head_seen.store(&q.stub, std::memory_order_release);
  q.tail.store(&q.stub, std::memory_order_release);
}

int CountFreeAutomationNodes(const CAudioDriver* d) noexcept {
  int n = 0;
  for (int i = 0; i < kAutomationLists; ++i)
    for (const AutomationNode* p = d->automation_heads[i]->next.load(std::memory_order_acquire);
         p; p = p->next.load(std::memory_order_acquire))
      ++n;
  return n;
}

float AutomationGain(std::int32_t value) noexcept {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  if (value >= 0 && value < 128) v <<= 24;
  const double g = static_cast<double>(v) / 1509949440.0;
  return static_cast<float>(g * g);
}

}  // namespace pdx
