// The application: starts Qt on the main thread with the run-loop event
// dispatcher, keeps the queue of event records, hands records to windows,
// and runs tracking loops (NextEventMatchingMask) with periodic events.
// Without a display, or when asked to run headless, Qt's offscreen
// platform stands in for the screen.
#pragma once

#include <QApplication>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "appkit/event.h"
#include "foundation/run_loop.h"

namespace pdx::appkit {

class Window;
class RunLoopEventDispatcher;

class Application {
 public:
  // Starts Qt once for the process (on the main thread); later calls
  // return the running application. `headless` forces the offscreen
  // platform; so does a missing DISPLAY and WAYLAND_DISPLAY.
  static Application& Start(bool headless);
  // The running application, or null before Start.
  static Application* Shared();

  // --- The record queue (main thread) -----------------------------------
  void PostEvent(const Event& event, bool at_start = false);
  // The first queued record in `mask`, running the main loop in `mode`
  // until one comes or `until` (host time) passes. `dequeue` removes it.
  std::optional<Event> NextEventMatchingMask(EventMask mask, base::HostTime until,
                                             std::string_view mode, bool dequeue = true);
  // Removes queued records in `mask` up to (not including) `before`'s number.
  void DiscardEventsMatchingMask(EventMask mask);
  // Hands a record to its window (or the key window).
  void SendEvent(const Event& event);
  std::size_t QueuedEvents() const { return queue_.size(); }

  // Periodic records every `period` seconds after `delay`, in every common
  // mode, at most one queued at a time.
  void StartPeriodicEvents(double delay, double period);
  void StopPeriodicEvents();

  // The modifier flags held now, outside any event. Tests install a source.
  std::uint32_t CurrentModifierFlags() const;
  void SetModifierFlagsSourceForTesting(std::function<std::uint32_t()> source);
  // The window layer reports the flags of each input event.
  void NoteModifierFlags(std::uint32_t flags) { held_flags_ = flags; }

  // --- Windows ------------------------------------------------------------
  void AddWindow(Window* window);
  void RemoveWindow(Window* window);
  Window* WindowWithNumber(int number) const;
  const std::vector<Window*>& Windows() const { return windows_; }
  Window* KeyWindow() const;
  // Changing the key window posts "NSWindowDidResignKeyNotification" for
  // the window that was key and "NSWindowDidBecomeKeyNotification" for the
  // new one on the default notification centre (the window is the sender).
  void SetKeyWindow(Window* window);
  int NextWindowNumber() { return ++window_numbers_; }

  foundation::RunLoop& Loop() { return *loop_; }
  // Runs the main loop until nothing is due (tests), delivering Qt events.
  void RunUntilIdle();

 private:
  Application();
  void ScheduleDispatch();
  void DispatchQueued();

  std::unique_ptr<QApplication> qt_;
  std::shared_ptr<foundation::RunLoop> loop_;
  std::deque<Event> queue_;
  bool dispatch_pending_ = false;
  int tracking_depth_ = 0;
  std::shared_ptr<foundation::Timer> periodic_;
  std::vector<Window*> windows_;
  Window* key_window_ = nullptr;
  int window_numbers_ = 0;
  std::uint32_t held_flags_ = 0;
  std::function<std::uint32_t()> flags_source_;
};

// Resets LC_NUMERIC to "C" (Qt sets the locale from the environment when
// it starts; numbers are parsed and printed in the C locale).
void ResetNumericLocale();

}  // namespace pdx::appkit
