#include "appkit/event_dispatcher.h"

#include <poll.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <vector>

#include "base/system_log.h"

namespace pdx::appkit {

using foundation::kCommonRunLoopModes;

namespace {
// Set once on the main thread after Qt started; read by wakeUp on any thread.
std::atomic<QAbstractEventDispatcher*> g_platform{nullptr};
}  // namespace

// Blocks in poll() on the notifiers' descriptors and an eventfd that wakes
// it when the set changes. A ready descriptor is taken out of the set and
// handed to the run loop; it is watched again once its notifier has run,
// so a level-triggered descriptor never spins the watcher.
class RunLoopEventDispatcher::DescriptorWatcher {
 public:
  explicit DescriptorWatcher(std::shared_ptr<foundation::RunLoop> loop)
      : loop_(std::move(loop)), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~DescriptorWatcher() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    Wake();
    thread_.join();
    ::close(wake_fd_);
  }

  void Add(QSocketNotifier* n) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back({n, static_cast<int>(n->socket()), EventsOf(n->type()), true,
                          std::make_shared<std::atomic<bool>>(true)});
    }
    Wake();
  }
  void Remove(QSocketNotifier* n) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->notifier == n) {
          it->alive->store(false);
          entries_.erase(it);
          break;
        }
    }
    Wake();
  }

 private:
  struct Entry {
    QSocketNotifier* notifier;
    int fd;
    short events;
    bool armed;
    std::shared_ptr<std::atomic<bool>> alive;  // false once unregistered
  };

  static short EventsOf(QSocketNotifier::Type t) {
    switch (t) {
      case QSocketNotifier::Read:
        return POLLIN;
      case QSocketNotifier::Write:
        return POLLOUT;
      case QSocketNotifier::Exception:
        return POLLPRI;
    }
    return POLLIN;
  }
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  }
  void Rearm(QSocketNotifier* n) {
    {
      std::lock_guard lock(mutex_);
      for (Entry& e : entries_)
        if (e.notifier == n) e.armed = true;
    }
    Wake();
  }

  void Run() {
    std::vector<pollfd> fds;
    std::vector<Entry> watched;
    for (;;) {
      fds.clear();
      watched.clear();
      fds.push_back({wake_fd_, POLLIN, 0});
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        for (const Entry& e : entries_)
          if (e.armed) {
            fds.push_back({e.fd, e.events, 0});
            watched.push_back(e);
          }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) {
        std::uint64_t v;
        [[maybe_unused]] auto n = ::read(wake_fd_, &v, sizeof v);
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        const Entry e = watched[i - 1];
        {
          std::lock_guard lock(mutex_);
          for (Entry& live : entries_)
            if (live.notifier == e.notifier) live.armed = false;
        }
        loop_->Perform([this, e] {
          if (!e.alive->load()) return;
          QEvent event(QEvent::SockAct);
          QCoreApplication::sendEvent(e.notifier, &event);
          if (e.alive->load()) Rearm(e.notifier);
        });
      }
    }
  }

  std::shared_ptr<foundation::RunLoop> loop_;
  const int wake_fd_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
  bool stop_ = false;
  std::thread thread_;
};

RunLoopEventDispatcher::RunLoopEventDispatcher(std::shared_ptr<foundation::RunLoop> loop)
    : loop_(std::move(loop)),
      watcher_(std::make_unique<DescriptorWatcher>(loop_)),
      alive_(std::make_shared<std::atomic<bool>>(true)) {}

RunLoopEventDispatcher::~RunLoopEventDispatcher() {
  alive_->store(false);
  g_platform = nullptr;
  for (auto& [id, t] : timers_) t.timer->Invalidate();
  watcher_.reset();
}

void RunLoopEventDispatcher::SetPlatformDispatcher(QAbstractEventDispatcher* platform) {
  platform_.reset(platform);
  g_platform = platform;
}

void RunLoopEventDispatcher::DeliverQtEvents(QEventLoop::ProcessEventsFlags flags) {
  QCoreApplication::sendPostedEvents();
  if (QAbstractEventDispatcher* platform = g_platform.load())
    platform->processEvents(flags & ~QEventLoop::WaitForMoreEvents);
  QWindowSystemInterface::sendWindowSystemEvents(flags & ~QEventLoop::WaitForMoreEvents);
}

bool RunLoopEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_.store(false);
  emit awake();
  DeliverQtEvents(flags);
  if (interrupted_.exchange(false)) return true;
  const bool wait = flags & QEventLoop::WaitForMoreEvents;
  // Serve the loop in the mode it runs in (a tracking loop's), else default.
  std::string mode(loop_->CurrentMode());
  if (mode.empty()) mode = foundation::kDefaultRunLoopMode;
  if (wait) emit aboutToBlock();
  const base::HostTime deadline = wait ? foundation::kDistantFuture : base::HostTimeNow();
  const auto result = loop_->RunOnce(mode, deadline);
  DeliverQtEvents(flags);
  return result == foundation::RunResult::kHandledSource;
}

void RunLoopEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  watcher_->Add(notifier);
}

void RunLoopEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  watcher_->Remove(notifier);
}

void RunLoopEventDispatcher::registerTimer(int timer_id, qint64 interval, Qt::TimerType type,
                                           QObject* object) {
  // A zero interval fires on every pass, as Qt's idle timers do.
  const base::HostTime period =
      interval > 0 ? base::MillisecondsToHostTime(static_cast<std::uint64_t>(interval)) : 1;
  auto timer = foundation::Timer::Create(base::HostTimeNow() + (interval > 0 ? period : 0), period,
                                         [timer_id, object](foundation::Timer&) {
                                           QTimerEvent event(timer_id);
                                           QCoreApplication::sendEvent(object, &event);
                                         });
  timers_[timer_id] = {timer, interval, type, object};
  loop_->AddTimer(timer, kCommonRunLoopModes);
}

bool RunLoopEventDispatcher::unregisterTimer(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return false;
  it->second.timer->Invalidate();
  timers_.erase(it);
  return true;
}

bool RunLoopEventDispatcher::unregisterTimers(QObject* object) {
  bool any = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.object == object) {
      it->second.timer->Invalidate();
      it = timers_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

QList<QAbstractEventDispatcher::TimerInfo> RunLoopEventDispatcher::registeredTimers(
    QObject* object) const {
  QList<TimerInfo> out;
  for (const auto& [id, t] : timers_)
    if (t.object == object) out.append(TimerInfo(id, static_cast<int>(t.interval_ms), t.type));
  return out;
}

int RunLoopEventDispatcher::remainingTime(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return -1;
  const base::HostTime now = base::HostTimeNow();
  const base::HostTime due = it->second.timer->FireDate();
  return due <= now ? 0 : static_cast<int>(base::HostTimeToMilliseconds(due - now));
}

void RunLoopEventDispatcher::wakeUp() {
  // Any thread. The platform's dispatcher is told too: some serve their
  // window system's queue only after a wake-up of their own.
  if (QAbstractEventDispatcher* platform = g_platform.load()) platform->wakeUp();
  // One pending perform delivers everything queued until it runs.
  if (wake_pending_.exchange(true)) return;
  auto alive = alive_;
  loop_->Perform([this, alive] {
    if (!alive->load()) return;
    wake_pending_.store(false);
    DeliverQtEvents();
  });
}

void RunLoopEventDispatcher::interrupt() {
  interrupted_.store(true);
  wakeUp();
}

}  // namespace pdx::appkit
