// Per-thread run loops. A run loop waits for work and does it: timers that
// fall due, functions other threads ask it to perform, signalled sources,
// and the observers that watch it turn (the notification queue posts from
// one). Work is registered for run-loop modes; a loop runs in one mode at a
// time and only serves what is registered for that mode. The common modes
// are a set of modes (default, event tracking, modal panel, and any added
// with AddCommonMode); what is registered for kCommonRunLoopModes belongs to
// each of them.
//
// One pass of a loop: observers (before timers), due timers in order of fire
// date, observers (before sources), performs queued before the pass began,
// signalled sources. When nothing is due after that, the loop is idle: it
// tells the observers (before waiting), then sleeps until the next timer,
// its deadline, or a wake (a perform, a signal, Stop(), a new timer).
//
// All sleeping goes through base::ProcessClock() with the loop's wait
// point, so under a base::ManualClock a test drives a loop without real
// time passing:
//   clock.AdvanceMilliseconds(500);  // timers now due
//   loop.RunUntilIdle();             // runs everything due, never sleeps
// or RunOnce(mode, clock.Now()), which makes one pass and returns. A loop
// that runs on another thread sleeps on the manual clock and wakes when the
// test advances it past the next timer (ManualClock::Sleepers() tells when
// it is asleep).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "foundation/timer.h"

namespace pdx::foundation {

inline constexpr std::string_view kDefaultRunLoopMode = "DefaultRunLoopMode";
inline constexpr std::string_view kEventTrackingRunLoopMode = "EventTrackingRunLoopMode";
inline constexpr std::string_view kModalPanelRunLoopMode = "ModalPanelRunLoopMode";
// Not a mode one runs, but the set of common modes to register work for.
inline constexpr std::string_view kCommonRunLoopModes = "CommonRunLoopModes";

// Why a run returned.
enum class RunResult {
  kFinished = 1,       // nothing (no timer, source or perform) is left in the mode
  kStopped = 2,        // Stop() was called
  kTimedOut = 3,       // the deadline passed (or, for RunUntilIdle, the loop became idle)
  kHandledSource = 4,  // a perform or source ran and the caller asked to return then
};

// The moments at which observers are told; combine them as a mask.
enum RunLoopActivity : unsigned {
  kRunLoopEntry = 1u << 0,
  kRunLoopBeforeTimers = 1u << 1,
  kRunLoopBeforeSources = 1u << 2,
  kRunLoopBeforeWaiting = 1u << 5,  // the idle point
  kRunLoopAfterWaiting = 1u << 6,
  kRunLoopExit = 1u << 7,
  kRunLoopAllActivities = 0x0FFF'FFFFu,
};

// A source that some thread signals and the run loop then performs, once
// per signal (signals before it runs fold into one).
class RunLoopSource {
 public:
  // Sources of lower order run first within a pass.
  explicit RunLoopSource(std::function<void()> perform, int order = 0)
      : perform_(std::move(perform)), order_(order) {}
  RunLoopSource(const RunLoopSource&) = delete;
  RunLoopSource& operator=(const RunLoopSource&) = delete;

  // Marks the source ready and wakes the run loops it is in. Any thread.
  void Signal();
  bool IsSignalled() const { return signalled_.load(std::memory_order_acquire); }
  // Removes the source from every run loop; it never runs again.
  void Invalidate();
  bool IsValid() const { return valid_.load(std::memory_order_acquire); }
  int order() const { return order_; }

 private:
  friend class RunLoop;
  std::function<void()> perform_;
  const int order_;
  std::atomic<bool> valid_{true};
  std::atomic<bool> signalled_{false};
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<RunLoop>> loops_;
};

// Watches a run loop turn.
class RunLoopObserver {
 public:
  using Callback = std::function<void(RunLoopActivity activity, std::string_view mode)>;
  // `activities` is a mask of RunLoopActivity; a one-shot observer
  // (`repeats` false) is invalidated after its first call. Observers of
  // lower order are called first.
  RunLoopObserver(unsigned activities, bool repeats, Callback callback, int order = 0)
      : activities_(activities), repeats_(repeats), order_(order), callback_(std::move(callback)) {}
  RunLoopObserver(const RunLoopObserver&) = delete;
  RunLoopObserver& operator=(const RunLoopObserver&) = delete;

  void Invalidate();
  bool IsValid() const { return valid_.load(std::memory_order_acquire); }
  int order() const { return order_; }

 private:
  friend class RunLoop;
  const unsigned activities_;
  const bool repeats_;
  const int order_;
  Callback callback_;
  std::atomic<bool> valid_{true};
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<RunLoop>> loops_;
};

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  // A loop owned by the caller and bound to the calling thread. Most code
  // uses Current() or Main() instead.
  static std::shared_ptr<RunLoop> Create();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main thread's loop. The main thread is the process's initial thread
  // unless SetMainThread() named another one.
  static RunLoop& Main();
  // The calling thread's loop, made on first use; on the main thread, Main().
  // A thread's loop ends with its thread: later performs on it are refused.
  static RunLoop& Current();
  // Makes the calling thread the main thread (the program calls it first
  // thing when its main loop is not on the initial thread; tests use it).
  static void SetMainThread();
  static bool IsMainThread();

  // True when called on the thread this loop belongs to.
  bool IsCurrent() const;

  // --- Registration (any thread) ---------------------------------------
  // A timer belongs to one run loop; adding it to a second loop, or to a
  // loop whose thread ended, fails.
  bool AddTimer(const std::shared_ptr<Timer>& timer, std::string_view mode = kDefaultRunLoopMode);
  void RemoveTimer(const std::shared_ptr<Timer>& timer, std::string_view mode);
  bool ContainsTimer(const std::shared_ptr<Timer>& timer, std::string_view mode) const;
  void AddSource(const std::shared_ptr<RunLoopSource>& source,
                 std::string_view mode = kDefaultRunLoopMode);
  void RemoveSource(const std::shared_ptr<RunLoopSource>& source, std::string_view mode);
  void AddObserver(const std::shared_ptr<RunLoopObserver>& observer,
                   std::string_view mode = kDefaultRunLoopMode);
  void RemoveObserver(const std::shared_ptr<RunLoopObserver>& observer, std::string_view mode);
  // Adds `mode` to the common modes; what is registered for the common
  // modes joins it.
  void AddCommonMode(std::string_view mode);
  bool IsCommonMode(std::string_view mode) const;

  // --- Performs (any thread) -------------------------------------------
  // Queues `fn` to run on this loop's thread in a later pass in `mode`
  // (by default, in any common mode). Returns false when the loop's thread
  // has ended.
  bool Perform(std::function<void()> fn, std::string_view mode = kCommonRunLoopModes);
  // Runs `fn` on this loop's thread and returns when it has run: at once
  // when called on that thread, otherwise queued as Perform and waited for.
  // Returns false when the loop ended before `fn` ran. Waiting for a loop
  // that does not run blocks, as it must.
  bool PerformAndWait(std::function<void()> fn, std::string_view mode = kCommonRunLoopModes);
  // Runs `fn` once after `delay` (0: on the next pass), as a one-shot timer
  // tagged with `target` and `action` so CancelPerforms can withdraw it.
  std::shared_ptr<Timer> PerformAfter(base::HostTime delay, std::function<void()> fn,
                                      const void* target = nullptr, std::string_view action = {},
                                      std::string_view mode = kDefaultRunLoopMode);
  // Withdraws the delayed performs of `target` (with `action`, or any action
  // when it is empty) that have not run yet. Returns how many.
  std::size_t CancelPerforms(const void* target, std::string_view action = {});

  // --- Running (on the loop's thread) ------------------------------------
  // Runs passes in `mode` until `deadline` (host time), Stop(), or, when
  // `return_after_source_handled`, a pass that ran a perform or source.
  // Returns kFinished at once, or at the idle point, when nothing is
  // registered or pending for the mode.
  RunResult RunInMode(std::string_view mode, base::HostTime deadline,
                      bool return_after_source_handled);
  // One turn: runs what is due; when that was no perform or source, waits
  // (also when the mode is empty, so performs from other threads arrive)
  // until one ran or the deadline passed. Never returns kFinished.
  RunResult RunOnce(std::string_view mode = kDefaultRunLoopMode,
                    base::HostTime deadline = kDistantFuture);
  // Runs in the default mode until the deadline or Stop(); waits when there
  // is nothing to do.
  RunResult RunUntil(base::HostTime deadline);
  // Runs in the default mode until Stop().
  void Run();
  // Runs passes without sleeping until nothing is due at the current time
  // and the idle observers have added nothing. Returns true when a timer,
  // perform or source ran. Stop() ends it as well.
  bool RunUntilIdle(std::string_view mode = kDefaultRunLoopMode);

  // Ends the innermost run under way. Any thread. A stop while the loop is
  // not running ends its next run at once (a stop is never lost).
  void Stop();
  // Wakes the loop from its sleep. Any thread.
  void WakeUp();
  // True while the loop sleeps.
  bool IsWaiting() const { return waiting_.load(std::memory_order_acquire); }
  // The mode of the innermost run under way; empty when not running.
  std::string CurrentMode() const;
  // The earliest fire date of the mode's timers, kDistantFuture when none.
  base::HostTime NextTimerFireDate(std::string_view mode = kDefaultRunLoopMode) const;

 private:
  struct ModeItems {
    std::vector<std::shared_ptr<Timer>> timers;
    std::vector<std::shared_ptr<RunLoopSource>> sources;
    std::vector<std::shared_ptr<RunLoopObserver>> observers;
  };
  struct PendingPerform {
    std::uint64_t seq = 0;
    std::function<void()> fn;
    std::string mode;
    std::shared_ptr<std::promise<bool>> done;
  };
  struct RunFlags {
    bool return_after_source_handled = false;
    bool finish_when_empty = false;
    bool until_idle = false;
  };
  class ThreadLoop;

  RunLoop() = default;

  RunResult RunPasses(std::string_view mode, base::HostTime deadline, RunFlags flags,
                      bool* did_work);
  bool FireTimers(const std::string& mode);
  bool RunPerforms(const std::string& mode);
  bool RunSources(const std::string& mode);
  void Notify(RunLoopActivity activity, const std::string& mode);
  bool TakeStop();
  void Sleep(base::HostTime until);
  void End();  // the owning thread ended
  // Removes `timer` from every mode (the timer was invalidated).
  void DropTimer(Timer* timer);
  void DropSource(RunLoopSource* source);
  void DropObserver(RunLoopObserver* observer);

  // Helpers that expect mutex_ held.
  std::vector<ModeItems*> TargetsLocked(std::string_view mode);
  const ModeItems* ItemsLocked(std::string_view mode) const;
  bool IsCommonLocked(std::string_view mode) const;
  bool PerformRunnableLocked(const PendingPerform& p, std::string_view mode) const;
  bool HasWorkDueLocked(std::string_view mode, base::HostTime now) const;
  bool IsEmptyLocked(std::string_view mode) const;
  bool HasWorkDue(std::string_view mode);
  bool IsEmpty(std::string_view mode);
  bool AddPerform(std::function<void()> fn, std::string_view mode,
                  std::shared_ptr<std::promise<bool>> done);

  friend class Timer;
  friend class RunLoopSource;
  friend class RunLoopObserver;

  mutable std::mutex mutex_;
  std::map<std::string, ModeItems, std::less<>> modes_;
  std::vector<std::string> common_modes_{std::string(kDefaultRunLoopMode),
                                         std::string(kEventTrackingRunLoopMode),
                                         std::string(kModalPanelRunLoopMode)};
  ModeItems common_items_;
  std::deque<PendingPerform> performs_;
  std::uint64_t next_perform_seq_ = 1;
  std::uint64_t next_timer_order_ = 1;
  std::vector<std::string> mode_stack_;

  base::WaitPoint wait_point_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> ended_{false};
  bool is_main_ = false;
  std::thread::id owner_;
  // The thread running the loop now (a loop runs on one thread at a time).
  std::atomic<std::thread::id> running_thread_{};
  int depth_ = 0;
};

// Runs `fn` on the main thread's loop; with `wait_until_done`, returns after
// it ran (at once when called on the main thread).
bool PerformOnMainThread(std::function<void()> fn, bool wait_until_done = false);

}  // namespace pdx::foundation
