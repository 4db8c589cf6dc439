#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <thread>

#include "appkit_test_support.h"
#include "foundation/timer.h"

namespace pdx::appkit {
namespace {

// Qt timers fire as run-loop timers, and foundation timers fire while a Qt
// event loop runs: there is one loop.
TEST(EventDispatcher, QtAndFoundationTimersShareOneLoop) {
  int qt_fired = 0, foundation_fired = 0;
  QTimer qt_timer;
  QObject::connect(&qt_timer, &QTimer::timeout, [&] { ++qt_fired; });
  qt_timer.start(5);
  auto timer =
      foundation::Timer::Schedule(0.005, true, [&](foundation::Timer&) { ++foundation_fired; });
  QEventLoop loop;
  QTimer::singleShot(0, [&] {
    // Ends the Qt loop once both kinds have fired a few times.
    auto* check = new QTimer(&loop);
    QObject::connect(check, &QTimer::timeout, [&] {
      if (qt_fired >= 3 && foundation_fired >= 3) loop.quit();
    });
    check->start(1);
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // generous bound
  loop.exec();
  timer->Invalidate();
  EXPECT_GE(qt_fired, 3);
  EXPECT_GE(foundation_fired, 3);
}

TEST(EventDispatcher, SocketNotifierFiresFromTheLoop) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
  int activations = 0;
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    if (::read(fds[0], &c, 1) == 1) ++activations;
  });
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  EXPECT_TRUE(test::RunUntil([&] { return activations == 2; }));
  notifier.setEnabled(false);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(EventDispatcherThreads, PerformsFromAnotherThreadRunInsideAQtLoop) {
  QEventLoop loop;
  std::atomic<int> ran{0};
  std::thread other([&] {
    for (int i = 0; i < 50; ++i)
      foundation::RunLoop::Main().Perform([&] {
        if (++ran == 50) loop.quit();
      });
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  if (ran.load() < 50) loop.exec();
  other.join();
  test::RunUntil([&] { return ran.load() == 50; });
  EXPECT_EQ(ran.load(), 50);
}

TEST(EventDispatcherThreads, PostedQtEventsFromAnotherThreadArrive) {
  QObject receiver;
  std::atomic<int> got{0};
  std::thread other([&] {
    for (int i = 0; i < 20; ++i)
      QMetaObject::invokeMethod(
          &receiver, [&] { ++got; }, Qt::QueuedConnection);
  });
  other.join();
  EXPECT_TRUE(test::RunUntil([&] { return got.load() == 20; }));
}

}  // namespace
}  // namespace pdx::appkit
