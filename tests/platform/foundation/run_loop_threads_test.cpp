// Run loops driven across threads. Every wait in these tests is on the
// manual clock: loops sleep until the test moves the clock or wakes them.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/clock.h"
#include "foundation/notification_queue.h"
#include "foundation/run_loop.h"

namespace pdx::foundation {
namespace {

constexpr base::HostTime kMs = 1'000'000;

template <typename Pred>
void SpinUntil(Pred pred) {
  while (!pred()) std::this_thread::yield();
}

// Starts a thread that publishes its run loop, then runs `body` on it.
class LoopThread {
 public:
  explicit LoopThread(std::function<void(RunLoop&)> body) {
    std::promise<std::shared_ptr<RunLoop>> ready;
    auto f = ready.get_future();
    thread_ = std::thread([&ready, body = std::move(body)] {
      RunLoop& loop = RunLoop::Current();
      ready.set_value(loop.shared_from_this());
      body(loop);
    });
    loop_ = f.get();
  }
  ~LoopThread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  RunLoop& loop() { return *loop_; }
  std::shared_ptr<RunLoop> ref() { return loop_; }

 private:
  std::thread thread_;
  std::shared_ptr<RunLoop> loop_;
};

TEST(RunLoopThreads, PerformFromAnotherThreadRunsOnTheMainLoop) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  ASSERT_TRUE(RunLoop::IsMainThread());
  const std::thread::id main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  std::atomic<bool> waited{false};
  bool inline_ran = false;
  EXPECT_TRUE(PerformOnMainThread([&] { inline_ran = true; }, true));  // on main: at once
  EXPECT_TRUE(inline_ran);

  std::thread worker([&] {
    EXPECT_FALSE(RunLoop::IsMainThread());
    EXPECT_NE(&RunLoop::Current(), &RunLoop::Main());
    waited = PerformOnMainThread([&] { ran_on = std::this_thread::get_id(); }, true);
    PerformOnMainThread([] { RunLoop::Main().Stop(); });
  });
  RunLoop::Main().Run();
  worker.join();
  EXPECT_TRUE(waited.load());
  EXPECT_EQ(ran_on, main_id);
}

TEST(RunLoopThreads, StopFromAnotherThreadEndsRun) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  {
    // Stopped while asleep with nothing to do.
    LoopThread t([](RunLoop& loop) { loop.Run(); });
    SpinUntil([&] { return t.loop().IsWaiting(); });
    t.loop().Stop();
  }
  {
    // Stopped before it began to run: the stop is kept.
    std::atomic<bool> go{false};
    LoopThread t([&](RunLoop& loop) {
      SpinUntil([&] { return go.load(); });
      loop.Run();
    });
    t.loop().Stop();
    go = true;
  }
}

TEST(RunLoopThreads, TimerFiresOnItsLoopsThreadAsTheClockMoves) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  const base::HostTime t0 = clock.Now();
  std::atomic<int> fires{0};
  std::atomic<bool> wrong_thread{false};
  LoopThread t([&](RunLoop& loop) {
    const auto me = std::this_thread::get_id();
    Timer::Schedule(0.1, true, [&, me](Timer& timer) {
      if (std::this_thread::get_id() != me) wrong_thread = true;
      if (fires.fetch_add(1) + 1 == 3) {
        timer.Invalidate();
        loop.Stop();
      }
    });
    loop.Run();
  });
  for (int i = 1; i <= 3; ++i) {
    SpinUntil([&] { return t.loop().IsWaiting(); });
    EXPECT_EQ(fires.load(), i - 1);
    clock.Set(t0 + static_cast<base::HostTime>(i) * 100 * kMs);
    SpinUntil([&] { return fires.load() == i; });
  }
  t.Join();
  EXPECT_EQ(fires.load(), 3);
  EXPECT_FALSE(wrong_thread.load());
}

TEST(RunLoopThreads, SignalAndQueuedNotificationWakeASleepingLoop) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  std::atomic<std::thread::id> source_ran_on{};
  std::atomic<std::thread::id> posted_on{};
  auto source =
      std::make_shared<RunLoopSource>([&] { source_ran_on = std::this_thread::get_id(); });
  std::promise<NotificationQueue*> queue_ready;
  std::thread::id loop_thread;
  LoopThread t([&](RunLoop& loop) {
    loop.AddSource(source);
    EXPECT_EQ(loop.RunOnce(kDefaultRunLoopMode, kDistantFuture), RunResult::kHandledSource);
    ScopedObserver obs(NotificationCenter::Default(),
                       NotificationCenter::Default().AddObserver(
                           "RunLoopThreads.Idle", nullptr, [&](const Notification&) {
                             posted_on = std::this_thread::get_id();
                             loop.Stop();
                           }));
    queue_ready.set_value(&NotificationQueue::Default());
    loop.Run();
  });
  SpinUntil([&] { return t.loop().IsWaiting(); });
  source->Signal();
  NotificationQueue* queue = queue_ready.get_future().get();
  EXPECT_EQ(&queue->loop(), &t.loop());
  SpinUntil([&] { return t.loop().IsWaiting(); });
  queue->Enqueue(Notification{"RunLoopThreads.Idle", nullptr, {}, nullptr},
                 PostingStyle::kWhenIdle);
  t.Join();
  EXPECT_NE(source_ran_on.load(), std::thread::id{});
  EXPECT_NE(source_ran_on.load(), std::this_thread::get_id());
  EXPECT_EQ(posted_on.load(), source_ran_on.load());
}

TEST(RunLoopThreads, ALoopWhoseThreadEndedRefusesPerforms) {
  std::shared_ptr<RunLoop> loop;
  std::shared_ptr<Timer> timer;
  std::thread t([&] {
    loop = RunLoop::Current().shared_from_this();
    timer = Timer::Schedule(1.0, true, [](Timer&) {});
  });
  t.join();
  EXPECT_FALSE(loop->Perform([] {}));
  EXPECT_FALSE(loop->PerformAndWait([] {}));
  EXPECT_FALSE(timer->IsValid());
}

}  // namespace
}  // namespace pdx::foundation
