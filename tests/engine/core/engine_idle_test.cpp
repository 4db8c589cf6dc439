// The engine's idle pass, its deferred-call ring and the idle blockers.
#include "base/engine_idle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/system_log.h"
#include "song/object_handlers.h"

namespace pdx::testing {
namespace {

std::vector<std::string>* g_log = nullptr;

std::intptr_t Record(std::uintptr_t a0, std::uintptr_t a1, std::uintptr_t a2) {
  g_log->push_back(std::to_string(a0) + "," + std::to_string(a1) + "," + std::to_string(a2));
  return 7;
}
std::intptr_t Other(std::uintptr_t a0, std::uintptr_t, std::uintptr_t) {
  g_log->push_back("other " + std::to_string(a0));
  return 0;
}
std::intptr_t NestedIdle(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  g_log->push_back("nested");
  EngineIdleTasks();  // the guard returns at once
  return 0;
}

class EngineIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    g_log = &log_;
  }
  void TearDown() override {
    g_log = nullptr;
    ResetEngineState();
  }
  std::vector<std::string> log_;
};

TEST_F(EngineIdleTest, OneCallPerPassInPostingOrder) {
  PostDeferredCall(&Record, 1, 2, 3);
  PostDeferredCall(&Record, 4);
  PostDeferredCall(&Other, 5);
  EXPECT_EQ(WaitingDeferredCalls(), 3);
  EngineIdleTasks();
  EXPECT_EQ(log_, std::vector<std::string>{"1,2,3"});
  EngineIdleTasks();
  EngineIdleTasks();
  EXPECT_EQ(log_, (std::vector<std::string>{"1,2,3", "4,0,0", "other 5"}));
  EngineIdleTasks();
  EXPECT_EQ(log_.size(), 3u);
  EXPECT_EQ(RunOneDeferredCall(), 0) << "an empty ring runs nothing";
}

TEST_F(EngineIdleTest, QueueOnceMergeAndCancel) {
  PostDeferredCallOnce(&Record);
  PostDeferredCallOnce(&Record);
  EXPECT_EQ(WaitingDeferredCalls(), 1);
  EXPECT_EQ(RunOneDeferredCall(), 7);
  PostDeferredCallOnce(&Record);
  EXPECT_EQ(WaitingDeferredCalls(), 1) << "queued again once it has run";
  RunOneDeferredCall();

  // Merging by the first argument replaces the second.
  PostDeferredCall(&Record, 100, 3, 0);
  PostDeferredCallMerge(&Record, 1, 100, 5, 0);
  EXPECT_EQ(WaitingDeferredCalls(), 1);
  DeferredCall* waiting = FindDeferredCall(&Record, 1, 100);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->args[1].load(), 5u);
  PostDeferredCallMerge(&Record, 1, 200, 5, 0);
  EXPECT_EQ(WaitingDeferredCalls(), 2) << "another window: a second entry";
  EXPECT_EQ(FindDeferredCall(&Record, 2, 100, 9), nullptr);

  // Cancelled entries keep their places and do nothing.
  PostDeferredCall(&Other, 1);
  EXPECT_EQ(CancelDeferredCalls(&Record, 0), 2);
  EXPECT_EQ(WaitingDeferredCalls(), 3);
  EngineIdleTasks();
  EngineIdleTasks();
  EXPECT_TRUE(log_.empty() || log_.back() != "100,5,0");
  EngineIdleTasks();
  EXPECT_EQ(log_.back(), "other 1");
}

TEST_F(EngineIdleTest, TheRingWrapsAndRefusesAHundredthWaitingCall) {
  DeferredCallRing& ring = EngineIdle().DeferredCalls;
  for (int i = 0; i < 100; ++i) {
    PostDeferredCall(&Record, static_cast<std::uintptr_t>(i));
    RunOneDeferredCall();
  }
  EXPECT_EQ(ring.write.load(), 0) << "the cursor wrapped after the 100th entry";
  EXPECT_EQ(log_.size(), 100u);

  log_.clear();
  base::SystemLogCapture capture;
  for (int i = 0; i < 101; ++i) PostDeferredCall(&Record, static_cast<std::uintptr_t>(i));
  EXPECT_EQ(WaitingDeferredCalls(), 99);
  EXPECT_EQ(capture.Count("Deferred call refused: 99 calls are already waiting"), 2);
  EXPECT_EQ(EngineIdle().RefusedDeferredCalls, 2);
  PostDeferredCallOnce(&Other);
  PostDeferredCallMerge(&Other, 0, 1);
  EXPECT_EQ(capture.Count("Deferred call refused"), 4);
  while (WaitingDeferredCalls() > 0) RunOneDeferredCall();
  ASSERT_EQ(log_.size(), 99u);
  EXPECT_EQ(log_.front(), "0,0,0");
  EXPECT_EQ(log_.back(), "98,0,0") << "the waiting calls ran, in order";
}

TEST_F(EngineIdleTest, TheIdlePass) {
  std::vector<std::string> steps;
  EngineHooks& h = Engine().Hooks;
  h.RefreshInstrumentNames = [&](std::int32_t flag) {
    steps.push_back("names " + std::to_string(flag));
  };
  h.RealtimeIdleStep = [&] { steps.push_back("realtime"); };
  h.WindowUpdatePass = [&] {
    steps.push_back("windows " + std::to_string(Engine().Windows.WindowUpdateNesting));
  };
  h.StampIdleTime = [&] { steps.push_back("stamp"); };
  PostDeferredCall(&NestedIdle);
  PostDeferredCall(&Record, 1);
  EngineIdleTasks();
  EXPECT_EQ(steps, (std::vector<std::string>{"names 0", "realtime", "windows 1", "stamp"}));
  EXPECT_EQ(log_, std::vector<std::string>{"nested"}) << "a nested pass runs no second call";
  EXPECT_EQ(EngineIdle().IdlePassGuard, -1);
  EXPECT_EQ(Engine().Windows.WindowUpdateNesting, 0);

  // A focused window with an idle handler takes the window steps' place.
  steps.clear();
  int handler = 0;
  h.FocusedWindowIdleHandler = [&]() -> void* { return &handler; };
  h.HostWindowIdle = [&](void* p) { steps.push_back(p == &handler ? "host idle" : "?"); };
  EngineIdleTasks();
  EXPECT_EQ(steps, (std::vector<std::string>{"names 0", "host idle"}));
  EXPECT_EQ(log_.back(), "1,0,0");
}

TEST_F(EngineIdleTest, IdleBlockers) {
  EXPECT_FALSE(IsIdleBlocked());
  {
    IdleBlocker block("test");
    EXPECT_TRUE(IsIdleBlocked());
    AllowIdle();
    EXPECT_FALSE(IsIdleBlocked());
    DisallowIdle();
    EXPECT_TRUE(IsIdleBlocked());
  }
  EXPECT_FALSE(IsIdleBlocked());
  BeginIdleBlock();
  EXPECT_TRUE(IsIdleBlocked());
  EndIdleBlock();
  EXPECT_FALSE(IsIdleBlocked());
}

int g_idle_calls = 0;
void IdleHandlerThatRecurses() {
  ++g_idle_calls;
  EXPECT_TRUE(IsIdleBlocked()) << "the handler runs inside the block";
  DoIdleTasks();  // sees the block and returns
}
void PlainIdleHandler() {
  ++g_idle_calls;
}

TEST_F(EngineIdleTest, IdleTasksRunOnTheMainThreadOnly) {
  g_idle_calls = 0;
  SaveMainThreadIdentity();
  RegisterIdleHandler(&IdleHandlerThatRecurses);
  DoIdleTasks();
  EXPECT_EQ(g_idle_calls, 1);
  EXPECT_FALSE(IsIdleBlocked());
  RegisterIdleHandler(&PlainIdleHandler);
  {
    IdleBlocker modal("modal");
    DoIdleTasks();
    EXPECT_EQ(g_idle_calls, 1) << "held off by a blocker";
    AllowIdle();
    DoIdleTasks();
    EXPECT_EQ(g_idle_calls, 2) << "unless idling is allowed explicitly";
    DisallowIdle();
  }
  RegisterIdleHandler(nullptr);
}

TEST(IdleTasksThreads, AWorkerThreadRunsNoIdleTasks) {
  ResetEngineState();
  g_idle_calls = 0;
  SaveMainThreadIdentity();
  RegisterIdleHandler(&IdleHandlerThatRecurses);
  std::thread worker([] { DoIdleTasks(); });
  worker.join();
  EXPECT_EQ(g_idle_calls, 0) << "even with a handler registered";
  ResetEngineState();
}

std::atomic<int> g_ran{0};
std::intptr_t Count(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  g_ran.fetch_add(1);
  return 0;
}

TEST(EngineIdleThreads, CallsPostedFromManyThreadsRunOnceEach) {
  ResetEngineState();
  g_ran = 0;
  constexpr int kThreads = 4;
  constexpr int kPosts = 200;
  std::atomic<int> posted{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&posted, t] {
      for (int i = 0; i < kPosts; ++i) {
        // Keep the number waiting well below the ring's capacity.
        while (WaitingDeferredCalls() > 60) std::this_thread::yield();
        PostDeferredCall(&Count, static_cast<std::uintptr_t>(t), static_cast<std::uintptr_t>(i));
        if (i % 10 == 0) PostDeferredCallMerge(&Count, 1, static_cast<std::uintptr_t>(t), 1);
        posted.fetch_add(1);
      }
    });
  }
  while (posted.load() < kThreads * kPosts || WaitingDeferredCalls() > 0) {
    if (WaitingDeferredCalls() == 0) std::this_thread::yield();
    EngineIdleTasks();
  }
  for (auto& t : posters) t.join();
  while (WaitingDeferredCalls() > 0) EngineIdleTasks();
  // Merges either joined a waiting call or added one of their own.
  EXPECT_GE(g_ran.load(), kThreads * kPosts);
  EXPECT_LE(g_ran.load(), kThreads * kPosts + kThreads * (kPosts / 10));
  EXPECT_EQ(EngineIdle().RefusedDeferredCalls, 0);
  ResetEngineState();
}

}  // namespace
}  // namespace pdx::testing
