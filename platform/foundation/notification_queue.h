// A notification queue holds notifications back and posts them through its
// centre from its run loop: "as soon as possible" ones at the end of the
// current pass of the loop, "when idle" ones when the loop has nothing else
// to do and is about to wait. A notification is posted only while the loop
// runs in one of the modes it was queued for. Queuing with a coalescing mask
// first removes the queued notifications that match the new one (same name,
// same sender, or both), so a burst of like notifications posts once, with
// the contents of the latest, at the position of the latest.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/notification_center.h"
#include "foundation/run_loop.h"

namespace pdx::foundation {

enum class PostingStyle {
  kWhenIdle = 1,
  kASAP = 2,
  kNow = 3,
};

// Matching criteria for coalescing and Dequeue; combine as a mask.
enum NotificationCoalescing : unsigned {
  kCoalesceNone = 0,
  kCoalesceOnName = 1,
  kCoalesceOnSender = 2,
};

class NotificationQueue {
 public:
  // A queue posting through `center` from `loop`. Create and destroy it on
  // the loop's thread; Enqueue and Dequeue may be called from any thread.
  NotificationQueue(NotificationCenter& center, RunLoop& loop);
  ~NotificationQueue();
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // The calling thread's queue: the default centre and the thread's run loop.
  static NotificationQueue& Default();

  // Queues `n` (or, for kNow, posts it at once after coalescing). `modes`
  // empty means the default mode; kCommonRunLoopModes means every common mode.
  void Enqueue(Notification n, PostingStyle style,
               unsigned coalesce = kCoalesceOnName | kCoalesceOnSender,
               std::vector<std::string> modes = {});
  // Removes the queued notifications that match `like` by the criteria of
  // `coalesce`; kCoalesceNone matches nothing. Returns how many.
  std::size_t Dequeue(const Notification& like, unsigned coalesce);

  // Number of notifications waiting (tests).
  std::size_t PendingCount() const;

  NotificationCenter& center() const { return center_; }
  RunLoop& loop() const { return *loop_; }

 private:
  struct Entry {
    std::uint64_t seq = 0;
    Notification n;
    std::vector<std::string> modes;
  };

  void OnActivity(RunLoopActivity activity, std::string_view mode);
  void PostDue(std::deque<Entry>& list, std::string_view mode);
  bool ForModeLocked(const Entry& e, std::string_view mode, bool mode_is_common) const;
  std::size_t DequeueLocked(const Notification& like, unsigned coalesce);

  NotificationCenter& center_;
  std::shared_ptr<RunLoop> loop_;
  std::shared_ptr<RunLoopObserver> observer_;

  mutable std::mutex mutex_;
  std::deque<Entry> asap_;
  std::deque<Entry> idle_;
  std::vector<std::string> observed_modes_;
  std::uint64_t next_seq_ = 1;
};

}  // namespace pdx::foundation
