#include "foundation/run_loop.h"

#include <algorithm>
#include <tuple>

#include "base/system_log.h"

namespace pdx::foundation {

namespace {

// Namespace-scope initialisation runs on the process's initial thread,
// before main(): that thread is the main thread until told otherwise.
std::atomic<std::thread::id> g_main_thread{std::this_thread::get_id()};

template <typename T>
bool Contains(const std::vector<std::shared_ptr<T>>& list, const T* item) {
  return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
}

template <typename T>
void Erase(std::vector<std::shared_ptr<T>>& list, const T* item) {
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; }),
      list.end());
}

// Links `loop` into a source's or observer's list of loops (its own lock).
void LinkLoop(std::mutex& m, std::vector<std::weak_ptr<RunLoop>>& loops,
              const std::shared_ptr<RunLoop>& loop) {
  std::lock_guard lock(m);
  for (const auto& w : loops) {
    if (w.lock() == loop) return;
  }
  std::erase_if(loops, [](const std::weak_ptr<RunLoop>& w) { return w.expired(); });
  loops.push_back(loop);
}

std::vector<std::shared_ptr<RunLoop>> LockedLoops(
    std::mutex& m, const std::vector<std::weak_ptr<RunLoop>>& loops) {
  std::vector<std::shared_ptr<RunLoop>> out;
  std::lock_guard lock(m);
  for (const auto& w : loops) {
    if (auto l = w.lock()) out.push_back(std::move(l));
  }
  return out;
}

}  // namespace

// --- Sources and observers --------------------------------------------------

void RunLoopSource::Signal() {
  signalled_.store(true, std::memory_order_release);
  for (const auto& loop : LockedLoops(mutex_, loops_)) loop->WakeUp();
}

void RunLoopSource::Invalidate() {
  if (!valid_.exchange(false, std::memory_order_acq_rel)) return;
  for (const auto& loop : LockedLoops(mutex_, loops_)) loop->DropSource(this);
}

void RunLoopObserver::Invalidate() {
  if (!valid_.exchange(false, std::memory_order_acq_rel)) return;
  for (const auto& loop : LockedLoops(mutex_, loops_)) loop->DropObserver(this);
}

// --- Loops of threads ---------------------------------------------------------

class RunLoop::ThreadLoop {
 public:
  ThreadLoop() : loop(new RunLoop) { loop->owner_ = std::this_thread::get_id(); }
  ~ThreadLoop() { loop->End(); }
  std::shared_ptr<RunLoop> loop;
};

std::shared_ptr<RunLoop> RunLoop::Create() {
  std::shared_ptr<RunLoop> loop(new RunLoop);
  loop->owner_ = std::this_thread::get_id();
  return loop;
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::Main() {
  // Never destroyed: other threads may still perform on it while the
  // process exits.
  static const std::shared_ptr<RunLoop>* main = [] {
    auto* holder = new std::shared_ptr<RunLoop>(new RunLoop);
    (*holder)->is_main_ = true;
    return holder;
  }();
  return **main;
}

RunLoop& RunLoop::Current() {
  if (IsMainThread()) return Main();
  thread_local ThreadLoop holder;
  return *holder.loop;
}

void RunLoop::SetMainThread() {
  g_main_thread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool RunLoop::IsMainThread() {
  return g_main_thread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool RunLoop::IsCurrent() const {
  return is_main_ ? IsMainThread() : owner_ == std::this_thread::get_id();
}

void RunLoop::End() {
  ended_.store(true, std::memory_order_release);
  std::deque<PendingPerform> dropped;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(performs_);
    for (auto& [name, items] : modes_) {
      timers.insert(timers.end(), items.timers.begin(), items.timers.end());
    }
    timers.insert(timers.end(), common_items_.timers.begin(), common_items_.timers.end());
    modes_.clear();
    common_items_ = {};
  }
  for (auto& p : dropped) {
    if (p.done) p.done->set_value(false);
  }
  for (auto& t : timers) t->Invalidate();
}

// --- Registration -------------------------------------------------------------

std::vector<RunLoop::ModeItems*> RunLoop::TargetsLocked(std::string_view mode) {
  std::vector<ModeItems*> out;
  if (mode == kCommonRunLoopModes) {
    out.push_back(&common_items_);
    for (const auto& m : common_modes_) out.push_back(&modes_[m]);
  } else {
    auto it = modes_.find(mode);
    if (it == modes_.end()) it = modes_.emplace(std::string(mode), ModeItems{}).first;
    out.push_back(&it->second);
  }
  return out;
}

const RunLoop::ModeItems* RunLoop::ItemsLocked(std::string_view mode) const {
  auto it = modes_.find(mode);
  return it == modes_.end() ? nullptr : &it->second;
}

bool RunLoop::IsCommonLocked(std::string_view mode) const {
  return std::find(common_modes_.begin(), common_modes_.end(), mode) != common_modes_.end();
}

bool RunLoop::AddTimer(const std::shared_ptr<Timer>& timer, std::string_view mode) {
  if (!timer || !timer->IsValid()) return false;
  {
    std::lock_guard lock(mutex_);
    if (ended_.load(std::memory_order_acquire)) return false;
    {
      std::lock_guard tl(timer->loop_mutex_);
      auto bound = timer->loop_.lock();
      if (bound && bound.get() != this) {
        base::SystemLog("Run loop: a timer cannot be added to a second run loop");
        return false;
      }
      if (!bound) {
        timer->loop_ = weak_from_this();
        timer->order_ = next_timer_order_++;
      }
    }
    for (ModeItems* items : TargetsLocked(mode)) {
      if (!Contains(items->timers, timer.get())) items->timers.push_back(timer);
    }
  }
  // Invalidated while being added: its Invalidate may not have seen this loop.
  if (!timer->IsValid()) DropTimer(timer.get());
  WakeUp();
  return true;
}

void RunLoop::RemoveTimer(const std::shared_ptr<Timer>& timer, std::string_view mode) {
  std::lock_guard lock(mutex_);
  for (ModeItems* items : TargetsLocked(mode)) Erase(items->timers, timer.get());
}

bool RunLoop::ContainsTimer(const std::shared_ptr<Timer>& timer, std::string_view mode) const {
  std::lock_guard lock(mutex_);
  const ModeItems* items = mode == kCommonRunLoopModes ? &common_items_ : ItemsLocked(mode);
  return items != nullptr && Contains(items->timers, timer.get());
}

void RunLoop::DropTimer(Timer* timer) {
  std::lock_guard lock(mutex_);
  for (auto& [name, items] : modes_) Erase(items.timers, timer);
  Erase(common_items_.timers, timer);
}

void RunLoop::AddSource(const std::shared_ptr<RunLoopSource>& source, std::string_view mode) {
  if (!source || !source->IsValid()) return;
  LinkLoop(source->mutex_, source->loops_, shared_from_this());
  {
    std::lock_guard lock(mutex_);
    for (ModeItems* items : TargetsLocked(mode)) {
      if (!Contains(items->sources, source.get())) items->sources.push_back(source);
    }
  }
  if (!source->IsValid()) DropSource(source.get());
  WakeUp();  // it may be signalled already
}

void RunLoop::RemoveSource(const std::shared_ptr<RunLoopSource>& source, std::string_view mode) {
  std::lock_guard lock(mutex_);
  for (ModeItems* items : TargetsLocked(mode)) Erase(items->sources, source.get());
}

void RunLoop::DropSource(RunLoopSource* source) {
  std::lock_guard lock(mutex_);
  for (auto& [name, items] : modes_) Erase(items.sources, source);
  Erase(common_items_.sources, source);
}

void RunLoop::AddObserver(const std::shared_ptr<RunLoopObserver>& observer, std::string_view mode) {
  if (!observer || !observer->IsValid()) return;
  LinkLoop(observer->mutex_, observer->loops_, shared_from_this());
  {
    std::lock_guard lock(mutex_);
    for (ModeItems* items : TargetsLocked(mode)) {
      if (!Contains(items->observers, observer.get())) items->observers.push_back(observer);
    }
  }
  if (!observer->IsValid()) DropObserver(observer.get());
}

void RunLoop::RemoveObserver(const std::shared_ptr<RunLoopObserver>& observer,
                             std::string_view mode) {
  std::lock_guard lock(mutex_);
  for (ModeItems* items : TargetsLocked(mode)) Erase(items->observers, observer.get());
}

void RunLoop::DropObserver(RunLoopObserver* observer) {
  std::lock_guard lock(mutex_);
  for (auto& [name, items] : modes_) Erase(items.observers, observer);
  Erase(common_items_.observers, observer);
}

void RunLoop::AddCommonMode(std::string_view mode) {
  if (mode == kCommonRunLoopModes) return;
  std::lock_guard lock(mutex_);
  if (IsCommonLocked(mode)) return;
  common_modes_.emplace_back(mode);
  ModeItems& items = modes_[std::string(mode)];
  for (const auto& t : common_items_.timers) {
    if (!Contains(items.timers, t.get())) items.timers.push_back(t);
  }
  for (const auto& s : common_items_.sources) {
    if (!Contains(items.sources, s.get())) items.sources.push_back(s);
  }
  for (const auto& o : common_items_.observers) {
    if (!Contains(items.observers, o.get())) items.observers.push_back(o);
  }
}

bool RunLoop::IsCommonMode(std::string_view mode) const {
  std::lock_guard lock(mutex_);
  return IsCommonLocked(mode);
}

// --- Performs -----------------------------------------------------------------

bool RunLoop::AddPerform(std::function<void()> fn, std::string_view mode,
                         std::shared_ptr<std::promise<bool>> done) {
  {
    std::lock_guard lock(mutex_);
    if (ended_.load(std::memory_order_acquire)) return false;
    performs_.push_back(
        PendingPerform{next_perform_seq_++, std::move(fn), std::string(mode), std::move(done)});
  }
  WakeUp();
  return true;
}

bool RunLoop::Perform(std::function<void()> fn, std::string_view mode) {
  return AddPerform(std::move(fn), mode, nullptr);
}

bool RunLoop::PerformAndWait(std::function<void()> fn, std::string_view mode) {
  if (IsCurrent()) {
    fn();
    return true;
  }
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  if (!AddPerform(std::move(fn), mode, std::move(done))) return false;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;  // dropped unrun (the loop went away) or the function threw
  }
}

std::shared_ptr<Timer> RunLoop::PerformAfter(base::HostTime delay, std::function<void()> fn,
                                             const void* target, std::string_view action,
                                             std::string_view mode) {
  const base::HostTime now = base::ProcessClock().Now();
  const base::HostTime when = delay >= kDistantFuture - now ? kDistantFuture : now + delay;
  auto timer = Timer::Create(when, 0, [fn = std::move(fn)](Timer&) { fn(); });
  timer->target_ = target;
  timer->action_ = std::string(action);
  AddTimer(timer, mode);
  return timer;
}

std::size_t RunLoop::CancelPerforms(const void* target, std::string_view action) {
  std::vector<std::shared_ptr<Timer>> doomed;
  {
    std::lock_guard lock(mutex_);
    auto collect = [&](const ModeItems& items) {
      for (const auto& t : items.timers) {
        if (t->target_ == nullptr || t->target_ != target) continue;
        if (!action.empty() && t->action_ != action) continue;
        if (!Contains(doomed, t.get())) doomed.push_back(t);
      }
    };
    for (const auto& [name, items] : modes_) collect(items);
    collect(common_items_);
  }
  std::size_t n = 0;
  for (auto& t : doomed) {
    if (t->IsValid()) ++n;
    t->Invalidate();
  }
  return n;
}

bool RunLoop::PerformRunnableLocked(const PendingPerform& p, std::string_view mode) const {
  return p.mode == mode || (p.mode == kCommonRunLoopModes && IsCommonLocked(mode));
}

// --- Running --------------------------------------------------------------------

bool RunLoop::HasWorkDueLocked(std::string_view mode, base::HostTime now) const {
  for (const auto& p : performs_) {
    if (PerformRunnableLocked(p, mode)) return true;
  }
  const ModeItems* items = ItemsLocked(mode);
  if (items == nullptr) return false;
  for (const auto& s : items->sources) {
    if (s->IsValid() && s->IsSignalled()) return true;
  }
  for (const auto& t : items->timers) {
    if (t->IsValid() && !t->firing_ && t->FireDate() <= now) return true;
  }
  return false;
}

bool RunLoop::IsEmptyLocked(std::string_view mode) const {
  for (const auto& p : performs_) {
    if (PerformRunnableLocked(p, mode)) return false;
  }
  const ModeItems* items = ItemsLocked(mode);
  if (items == nullptr) return true;
  for (const auto& s : items->sources) {
    if (s->IsValid()) return false;
  }
  for (const auto& t : items->timers) {
    if (t->IsValid()) return false;
  }
  return true;
}

bool RunLoop::HasWorkDue(std::string_view mode) {
  const base::HostTime now = base::ProcessClock().Now();
  std::lock_guard lock(mutex_);
  return HasWorkDueLocked(mode, now);
}

bool RunLoop::IsEmpty(std::string_view mode) {
  std::lock_guard lock(mutex_);
  return IsEmptyLocked(mode);
}

base::HostTime RunLoop::NextTimerFireDate(std::string_view mode) const {
  std::lock_guard lock(mutex_);
  base::HostTime next = kDistantFuture;
  if (const ModeItems* items = ItemsLocked(mode)) {
    for (const auto& t : items->timers) {
      if (t->IsValid() && !t->firing_) next = std::min(next, t->FireDate());
    }
  }
  return next;
}

std::string RunLoop::CurrentMode() const {
  std::lock_guard lock(mutex_);
  return mode_stack_.empty() ? std::string() : mode_stack_.back();
}

bool RunLoop::FireTimers(const std::string& mode) {
  const base::HostTime now = base::ProcessClock().Now();
  std::vector<std::tuple<base::HostTime, std::uint64_t, std::shared_ptr<Timer>>> due;
  {
    std::lock_guard lock(mutex_);
    if (const ModeItems* items = ItemsLocked(mode)) {
      for (const auto& t : items->timers) {
        const base::HostTime fd = t->FireDate();
        if (t->IsValid() && !t->firing_ && fd <= now) due.emplace_back(fd, t->order_, t);
      }
    }
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  bool fired = false;
  for (auto& [date, order, timer] : due) {
    // An earlier callback may have invalidated, moved or removed this one.
    if (!timer->IsValid() || timer->firing_) continue;
    const base::HostTime fd = timer->FireDate();
    if (fd > now) continue;
    {
      std::lock_guard lock(mutex_);
      const ModeItems* items = ItemsLocked(mode);
      if (items == nullptr || !Contains(items->timers, timer.get())) continue;
    }
    if (timer->Repeats()) {
      // The next date on the timer's own grid after now: missed intervals
      // are skipped, the phase is kept.
      const base::HostTime interval = timer->Interval();
      const base::HostTime steps = (now - fd) / interval + 1;
      const base::HostTime ahead =
          steps > (kDistantFuture - fd) / interval ? kDistantFuture : fd + steps * interval;
      timer->fire_date_.store(ahead, std::memory_order_release);
    }
    {
      struct Firing {
        Timer& t;
        explicit Firing(Timer& timer) : t(timer) { t.firing_ = true; }
        ~Firing() { t.firing_ = false; }
      } firing(*timer);
      timer->callback_(*timer);
    }
    fired = true;
    // A one-shot timer whose callback gave it a new date stays armed.
    if (!timer->Repeats() && timer->FireDate() == fd) timer->Invalidate();
  }
  return fired;
}

bool RunLoop::RunPerforms(const std::string& mode) {
  std::uint64_t limit;
  {
    std::lock_guard lock(mutex_);
    limit = next_perform_seq_;
  }
  bool handled = false;
  for (;;) {
    PendingPerform p;
    {
      // One at a time, so a nested run inside a perform keeps the order.
      std::lock_guard lock(mutex_);
      auto it = std::find_if(performs_.begin(), performs_.end(), [&](const PendingPerform& q) {
        return q.seq < limit && PerformRunnableLocked(q, mode);
      });
      if (it == performs_.end()) break;
      p = std::move(*it);
      performs_.erase(it);
    }
    p.fn();
    if (p.done) p.done->set_value(true);
    handled = true;
  }
  return handled;
}

bool RunLoop::RunSources(const std::string& mode) {
  std::vector<std::shared_ptr<RunLoopSource>> ready;
  {
    std::lock_guard lock(mutex_);
    if (const ModeItems* items = ItemsLocked(mode)) {
      for (const auto& s : items->sources) {
        if (s->IsValid() && s->IsSignalled()) ready.push_back(s);
      }
    }
  }
  std::stable_sort(ready.begin(), ready.end(),
                   [](const auto& a, const auto& b) { return a->order() < b->order(); });
  bool handled = false;
  for (const auto& s : ready) {
    if (!s->IsValid() || !s->signalled_.exchange(false, std::memory_order_acq_rel)) continue;
    s->perform_();
    handled = true;
  }
  return handled;
}

void RunLoop::Notify(RunLoopActivity activity, const std::string& mode) {
  std::vector<std::shared_ptr<RunLoopObserver>> observers;
  {
    std::lock_guard lock(mutex_);
    if (const ModeItems* items = ItemsLocked(mode)) {
      for (const auto& o : items->observers) {
        if (o->IsValid() && (o->activities_ & activity) != 0) observers.push_back(o);
      }
    }
  }
  std::stable_sort(observers.begin(), observers.end(),
                   [](const auto& a, const auto& b) { return a->order() < b->order(); });
  for (const auto& o : observers) {
    if (!o->IsValid()) continue;
    o->callback_(activity, mode);
    if (!o->repeats_) o->Invalidate();
  }
}

bool RunLoop::TakeStop() {
  return stop_requested_.exchange(false, std::memory_order_acq_rel);
}

void RunLoop::Sleep(base::HostTime until) {
  waiting_.store(true, std::memory_order_release);
  if (until >= kDistantFuture) {
    base::ProcessClock().SleepUntilWoken(wait_point_);
  } else {
    base::ProcessClock().SleepUntil(wait_point_, until);
  }
  waiting_.store(false, std::memory_order_release);
}

void RunLoop::Stop() {
  stop_requested_.store(true, std::memory_order_release);
  WakeUp();
}

void RunLoop::WakeUp() {
  wait_point_.Wake();
}

RunResult RunLoop::RunPasses(std::string_view mode_view, base::HostTime deadline, RunFlags flags,
                             bool* did_work) {
  const std::thread::id me = std::this_thread::get_id();
  std::thread::id expected{};
  if (!running_thread_.compare_exchange_strong(expected, me, std::memory_order_acq_rel) &&
      expected != me) {
    base::SystemLog("Run loop: already running on another thread");
    return RunResult::kFinished;
  }
  ++depth_;
  struct Leave {
    RunLoop* loop;
    ~Leave() {
      if (--loop->depth_ == 0) loop->running_thread_.store({}, std::memory_order_release);
    }
  } leave{this};

  if (TakeStop()) return RunResult::kStopped;
  const std::string mode(mode_view);
  if (mode == kCommonRunLoopModes) return RunResult::kFinished;  // not a mode one runs
  if (flags.finish_when_empty && IsEmpty(mode)) return RunResult::kFinished;

  // A callback that throws leaves the run through here as well.
  struct ModeScope {
    RunLoop* loop;
    ModeScope(RunLoop* l, const std::string& m) : loop(l) {
      std::lock_guard lock(loop->mutex_);
      loop->mode_stack_.push_back(m);
    }
    ~ModeScope() {
      std::lock_guard lock(loop->mutex_);
      loop->mode_stack_.pop_back();
    }
  } mode_scope(this, mode);
  Notify(kRunLoopEntry, mode);
  RunResult result = RunResult::kTimedOut;
  for (;;) {
    Notify(kRunLoopBeforeTimers, mode);
    bool worked = FireTimers(mode);
    Notify(kRunLoopBeforeSources, mode);
    bool handled = RunPerforms(mode);
    handled = RunSources(mode) || handled;
    worked = worked || handled;
    if (worked && did_work != nullptr) *did_work = true;
    if (TakeStop()) {
      result = RunResult::kStopped;
      break;
    }
    if (flags.return_after_source_handled && handled) {
      result = RunResult::kHandledSource;
      break;
    }
    if (!HasWorkDue(mode)) {
      // The idle point: nothing is due. Observers may add work here (the
      // notification queue posts), in which case the loop goes round again.
      Notify(kRunLoopBeforeWaiting, mode);
      if (TakeStop()) {
        result = RunResult::kStopped;
        break;
      }
      if (!HasWorkDue(mode)) {
        if (flags.finish_when_empty && IsEmpty(mode)) {
          result = RunResult::kFinished;
          break;
        }
        if (flags.until_idle) {
          result = RunResult::kTimedOut;
          break;
        }
        if (base::ProcessClock().Now() >= deadline) {
          result = RunResult::kTimedOut;
          break;
        }
        Sleep(std::min(deadline, NextTimerFireDate(mode)));
        Notify(kRunLoopAfterWaiting, mode);
        continue;
      }
    }
    if (!flags.until_idle && base::ProcessClock().Now() >= deadline) {
      result = RunResult::kTimedOut;
      break;
    }
  }
  Notify(kRunLoopExit, mode);
  return result;
}

RunResult RunLoop::RunInMode(std::string_view mode, base::HostTime deadline,
                             bool return_after_source_handled) {
  return RunPasses(mode, deadline, RunFlags{return_after_source_handled, true, false}, nullptr);
}

RunResult RunLoop::RunOnce(std::string_view mode, base::HostTime deadline) {
  return RunPasses(mode, deadline, RunFlags{true, false, false}, nullptr);
}

RunResult RunLoop::RunUntil(base::HostTime deadline) {
  return RunPasses(kDefaultRunLoopMode, deadline, RunFlags{false, false, false}, nullptr);
}

void RunLoop::Run() {
  // Without a deadline and without finishing when empty, only Stop() ends it.
  RunPasses(kDefaultRunLoopMode, kDistantFuture, RunFlags{false, false, false}, nullptr);
}

bool RunLoop::RunUntilIdle(std::string_view mode) {
  bool did_work = false;
  RunPasses(mode, kDistantFuture, RunFlags{false, false, true}, &did_work);
  return did_work;
}

bool PerformOnMainThread(std::function<void()> fn, bool wait_until_done) {
  RunLoop& main = RunLoop::Main();
  return wait_until_done ? main.PerformAndWait(std::move(fn)) : main.Perform(std::move(fn));
}

}  // namespace pdx::foundation
