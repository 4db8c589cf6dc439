#include "foundation/notification_queue.h"

#include <algorithm>

namespace pdx::foundation {

namespace {

bool Matches(const Notification& a, const Notification& b, unsigned coalesce) {
  if (coalesce == kCoalesceNone) return false;
  if ((coalesce & kCoalesceOnName) != 0 && a.name != b.name) return false;
  if ((coalesce & kCoalesceOnSender) != 0 && a.object != b.object) return false;
  return true;
}

}  // namespace

NotificationQueue::NotificationQueue(NotificationCenter& center, RunLoop& loop)
    : center_(center), loop_(loop.shared_from_this()) {
  // ASAP notifications go out when a pass ends: before the next pass's
  // timers, at the idle point, or when the run returns.
  observer_ = std::make_shared<RunLoopObserver>(
      kRunLoopBeforeTimers | kRunLoopBeforeWaiting | kRunLoopExit, true,
      [this](RunLoopActivity activity, std::string_view mode) { OnActivity(activity, mode); });
}

NotificationQueue::~NotificationQueue() {
  observer_->Invalidate();
}

NotificationQueue& NotificationQueue::Default() {
  // The run loop is made first, so it outlives the thread's queue.
  thread_local NotificationQueue queue(NotificationCenter::Default(), RunLoop::Current());
  return queue;
}

std::size_t NotificationQueue::DequeueLocked(const Notification& like, unsigned coalesce) {
  std::size_t n = 0;
  for (auto* list : {&asap_, &idle_}) {
    const auto before = list->size();
    std::erase_if(*list, [&](const Entry& e) { return Matches(e.n, like, coalesce); });
    n += before - list->size();
  }
  return n;
}

std::size_t NotificationQueue::Dequeue(const Notification& like, unsigned coalesce) {
  std::lock_guard lock(mutex_);
  return DequeueLocked(like, coalesce);
}

void NotificationQueue::Enqueue(Notification n, PostingStyle style, unsigned coalesce,
                                std::vector<std::string> modes) {
  if (style == PostingStyle::kNow) {
    {
      std::lock_guard lock(mutex_);
      DequeueLocked(n, coalesce);
    }
    center_.Post(n);
    return;
  }
  if (modes.empty()) modes.emplace_back(kDefaultRunLoopMode);
  std::vector<std::string> new_modes;
  {
    std::lock_guard lock(mutex_);
    DequeueLocked(n, coalesce);
    for (const auto& m : modes) {
      if (std::find(observed_modes_.begin(), observed_modes_.end(), m) == observed_modes_.end()) {
        observed_modes_.push_back(m);
        new_modes.push_back(m);
      }
    }
    auto& list = style == PostingStyle::kASAP ? asap_ : idle_;
    list.push_back(Entry{next_seq_++, std::move(n), std::move(modes)});
  }
  for (const auto& m : new_modes) loop_->AddObserver(observer_, m);
  // A loop asleep on another thread goes round once more and posts.
  loop_->WakeUp();
}

std::size_t NotificationQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return asap_.size() + idle_.size();
}

bool NotificationQueue::ForModeLocked(const Entry& e, std::string_view mode,
                                      bool mode_is_common) const {
  return std::any_of(e.modes.begin(), e.modes.end(), [&](const std::string& m) {
    return m == mode || (mode_is_common && m == kCommonRunLoopModes);
  });
}

void NotificationQueue::PostDue(std::deque<Entry>& list, std::string_view mode) {
  const bool mode_is_common = loop_->IsCommonMode(mode);
  std::uint64_t limit;
  {
    std::lock_guard lock(mutex_);
    limit = next_seq_;
  }
  // One at a time: an observer may dequeue or coalesce the ones still
  // waiting. What is queued while posting waits for the next occasion.
  for (;;) {
    Notification n;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) {
        return e.seq < limit && ForModeLocked(e, mode, mode_is_common);
      });
      if (it == list.end()) return;
      n = std::move(it->n);
      list.erase(it);
    }
    center_.Post(n);
  }
}

void NotificationQueue::OnActivity(RunLoopActivity activity, std::string_view mode) {
  PostDue(asap_, mode);
  if (activity == kRunLoopBeforeWaiting) PostDue(idle_, mode);
}

}  // namespace pdx::foundation
