// Qt's event dispatcher built on the foundation run loop of the main
// thread, so there is one loop: Qt timers are run-loop timers in the
// common modes, socket notifiers are descriptor sources (a watcher thread
// blocks in poll() and hands ready descriptors to the loop as performs),
// and Qt's posted and window-system events are delivered by a perform that
// wakeUp() queues. Foundation timers, idle notifications and cross-thread
// performs therefore run while windows are open, and nested tracking loops
// that run the foundation loop in another mode still get window events.
#pragma once

#include <QAbstractEventDispatcher>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/run_loop.h"

namespace pdx::appkit {

class RunLoopEventDispatcher final : public QAbstractEventDispatcher {
 public:
  explicit RunLoopEventDispatcher(std::shared_ptr<foundation::RunLoop> loop);
  ~RunLoopEventDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timer_id, qint64 interval, Qt::TimerType type, QObject* object) override;
  bool unregisterTimer(int timer_id) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timer_id) override;
  void wakeUp() override;
  void interrupt() override;

  // Delivers Qt's posted events and the window system's queued input now
  // (what the wake-up perform does).
  static void DeliverQtEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

  // The platform plug-in's own dispatcher, which alone reads some window
  // systems' event queues (X11's): it is drained, never waited on, at each
  // delivery. Set once Qt has started; owned by this dispatcher.
  void SetPlatformDispatcher(QAbstractEventDispatcher* platform);

 private:
  struct QtTimer {
    std::shared_ptr<foundation::Timer> timer;
    qint64 interval_ms;
    Qt::TimerType type;
    QObject* object;
  };
  class DescriptorWatcher;

  std::shared_ptr<foundation::RunLoop> loop_;
  std::map<int, QtTimer> timers_;
  std::unique_ptr<DescriptorWatcher> watcher_;
  std::unique_ptr<QAbstractEventDispatcher> platform_;
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> interrupted_{false};
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace pdx::appkit
