#include "foundation/notification_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"

namespace pdx::foundation {
namespace {

using Log = std::vector<std::string>;

class NotificationQueueTest : public ::testing::Test {
 protected:
  NotificationQueueTest() {
    center_.AddObserver("", nullptr, [this](const Notification& n) {
      std::string entry = n.name;
      if (const auto it = n.user_info.find("tag"); it != n.user_info.end()) {
        entry += "#" + std::to_string(it->second.as_int());
      }
      log_.push_back(entry);
    });
  }
  static Notification Make(std::string name, const void* sender = nullptr, int tag = -1) {
    Notification n{std::move(name), sender, {}, nullptr};
    if (tag >= 0) n.user_info.emplace("tag", Value(tag));
    return n;
  }
  Log Take() { return std::exchange(log_, {}); }

  base::ManualClock clock_;
  base::ScopedClock scoped_{clock_};
  std::shared_ptr<RunLoop> loop_ = RunLoop::Create();
  NotificationCenter center_;
  NotificationQueue queue_{center_, *loop_};
  Log log_;
};

TEST_F(NotificationQueueTest, IdlePostsWaitForTheIdlePointAsapPostsEndThePass) {
  queue_.Enqueue(Make("idle1"), PostingStyle::kWhenIdle, kCoalesceNone);
  queue_.Enqueue(Make("asap"), PostingStyle::kASAP, kCoalesceNone);
  queue_.Enqueue(Make("idle2"), PostingStyle::kWhenIdle, kCoalesceNone);
  EXPECT_EQ(Take(), Log{});  // nothing until the loop runs
  EXPECT_EQ(queue_.PendingCount(), 3u);
  // A pass that performs: the ASAP one goes out when the pass ends (before
  // the next pass's work), the idle ones only once nothing is left to do.
  loop_->Perform([&] {
    log_.push_back("perform1");
    queue_.Enqueue(Make("asap-from-perform"), PostingStyle::kASAP, kCoalesceNone);
    loop_->Perform([&] { log_.push_back("perform2"); });
  });
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), (Log{"asap", "perform1", "asap-from-perform", "perform2", "idle1", "idle2"}));
  EXPECT_EQ(queue_.PendingCount(), 0u);
}

TEST_F(NotificationQueueTest, IdlePostsWaitForDueTimers) {
  queue_.Enqueue(Make("idle"), PostingStyle::kWhenIdle);
  auto timer = Timer::Create(clock_.Now(), 0, [&](Timer&) { log_.push_back("timer"); });
  loop_->AddTimer(timer);
  EXPECT_EQ(loop_->RunOnce(kDefaultRunLoopMode, clock_.Now()), RunResult::kTimedOut);
  EXPECT_EQ(Take(), (Log{"timer", "idle"}));
}

TEST_F(NotificationQueueTest, Coalescing) {
  const int a = 0, b = 0;
  struct Queued {
    const char* name;
    const void* sender;
  };
  struct Case {
    const char* what;
    unsigned mask;
    std::vector<Queued> queued;  // tagged 0, 1, 2 ... in this order
    Log posted;
  };
  const std::vector<Case> cases = {
      {"none keeps all", kCoalesceNone, {{"N", &a}, {"N", &a}}, {"N#0", "N#1"}},
      {"name: latest wins, at its place",
       kCoalesceOnName,
       {{"N", &a}, {"M", &a}, {"N", &b}},
       {"M#1", "N#2"}},
      {"sender: across names",
       kCoalesceOnSender,
       {{"N", &a}, {"M", &a}, {"N", &b}},
       {"M#1", "N#2"}},
      {"name and sender: both must match",
       kCoalesceOnName | kCoalesceOnSender,
       {{"N", &a}, {"N", &b}, {"M", &a}, {"N", &a}},
       {"N#1", "M#2", "N#3"}},
      {"null senders match each other",
       kCoalesceOnName | kCoalesceOnSender,
       {{"N", nullptr}, {"N", nullptr}},
       {"N#1"}},
  };
  for (const Case& c : cases) {
    int tag = 0;
    for (const Queued& q : c.queued) {
      queue_.Enqueue(Make(q.name, q.sender, tag++), PostingStyle::kWhenIdle, c.mask);
    }
    loop_->RunUntilIdle();
    EXPECT_EQ(Take(), c.posted) << c.what;
  }
}

TEST_F(NotificationQueueTest, CoalescingReachesAcrossStylesAndPostNow) {
  const int s = 0;
  queue_.Enqueue(Make("N", &s, 0), PostingStyle::kWhenIdle);
  queue_.Enqueue(Make("N", &s, 1), PostingStyle::kASAP);
  EXPECT_EQ(queue_.PendingCount(), 1u);
  queue_.Enqueue(Make("N", &s, 2), PostingStyle::kNow);  // posts at once, drops the queued one
  EXPECT_EQ(Take(), Log{"N#2"});
  EXPECT_EQ(queue_.PendingCount(), 0u);

  queue_.Enqueue(Make("N", &s, 3), PostingStyle::kWhenIdle);
  queue_.Enqueue(Make("M", &s, 4), PostingStyle::kWhenIdle);
  queue_.Enqueue(Make("N", nullptr, 5), PostingStyle::kASAP);
  EXPECT_EQ(queue_.Dequeue(Make("N"), kCoalesceNone), 0u);
  EXPECT_EQ(queue_.Dequeue(Make("N"), kCoalesceOnName), 2u);
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), Log{"M#4"});
}

TEST_F(NotificationQueueTest, PostsOnlyInTheModesQueuedFor) {
  queue_.Enqueue(Make("default"), PostingStyle::kWhenIdle);
  queue_.Enqueue(Make("modal"), PostingStyle::kWhenIdle, kCoalesceNone,
                 {std::string(kDefaultRunLoopMode), std::string(kModalPanelRunLoopMode)});
  queue_.Enqueue(Make("common"), PostingStyle::kASAP, kCoalesceNone,
                 {std::string(kCommonRunLoopModes)});
  loop_->RunUntilIdle(kModalPanelRunLoopMode);
  EXPECT_EQ(Take(), (Log{"common", "modal"}));
  loop_->RunUntilIdle(kEventTrackingRunLoopMode);
  EXPECT_EQ(Take(), Log{});
  loop_->RunUntilIdle(kDefaultRunLoopMode);
  EXPECT_EQ(Take(), Log{"default"});
}

TEST_F(NotificationQueueTest, ObserverMayDequeueWhatWaitsBehindIt) {
  int k = 0;
  ScopedObserver obs(center_, center_.AddObserver("first", nullptr, [&](const Notification&) {
    ++k;
    queue_.Dequeue(Make("second"), kCoalesceOnName);
    queue_.Enqueue(Make("third"), PostingStyle::kWhenIdle);  // waits for the next idle point
  }));
  queue_.Enqueue(Make("first"), PostingStyle::kWhenIdle);
  queue_.Enqueue(Make("second"), PostingStyle::kWhenIdle);
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), Log{"first"});
  loop_->RunUntilIdle();
  EXPECT_EQ(Take(), Log{"third"});
  EXPECT_EQ(k, 1);
}

TEST_F(NotificationQueueTest, TheThreadsDefaultQueuePostsThroughTheDefaultCentre) {
  NotificationQueue& q = NotificationQueue::Default();
  EXPECT_EQ(&q, &NotificationQueue::Default());
  EXPECT_EQ(&q.center(), &NotificationCenter::Default());
  EXPECT_EQ(&q.loop(), &RunLoop::Current());
}

}  // namespace
}  // namespace pdx::foundation
