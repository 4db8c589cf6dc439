#include "base/realtime.h"
#include "base/system_log.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace pdx::base {
namespace {

TEST(Realtime, RolesHaveTheirLevels) {
  EXPECT_EQ(RealtimePriority(ThreadRole::kAudioIO), 80);
  EXPECT_EQ(RealtimePriority(ThreadRole::kEngineWorker), 75);
  EXPECT_EQ(RealtimePriority(ThreadRole::kSequencer), 70);
  EXPECT_EQ(RealtimePriority(ThreadRole::kMidiInput), 65);
  EXPECT_EQ(RealtimePriority(ThreadRole::kConvolution), 50);
  EXPECT_EQ(RealtimePriority(ThreadRole::kNormal), 0);
}

TEST(Realtime, ProcessorCountOverride) {
  SetProcessorCountForTesting(3);
  EXPECT_EQ(ProcessorCount(), 3);
  SetProcessorCountForTesting(0);
  EXPECT_GE(ProcessorCount(), 1);
}

TEST(RealtimeThreads, ThreadGetsPolicyOrFallsBackWithOneLine) {
  SystemLogCapture cap;
  std::atomic<int> policy{-1};
  std::atomic<int> priority{-1};
  std::atomic<bool> ftz{false};
  RealtimeThread t(ThreadRole::kSequencer, "pdx-seq-test", [&] {
    sched_param p{};
    int pol = 0;
    pthread_getschedparam(pthread_self(), &pol, &p);
    policy = pol;
    priority = p.sched_priority;
    ftz = DenormalsFlushToZero();
  });
  t.Join();
  EXPECT_TRUE(ftz.load());
  if (t.GrantedRealtime()) {
    EXPECT_EQ(policy.load(), SCHED_FIFO);
    EXPECT_EQ(priority.load(), 70);
    EXPECT_EQ(cap.Count("refused"), 0);
  } else {
    EXPECT_EQ(policy.load(), SCHED_OTHER);
    EXPECT_EQ(cap.Count("refused"), 1);
  }
}

TEST(RealtimeThreads, RefusalIsLoggedOnceAndThreadStillRuns) {
  SetRealtimeRefusedForTesting(true);
  SystemLogCapture cap;
  std::atomic<bool> ran{false};
  std::atomic<int> policy{-1};
  {
    RealtimeThread t(ThreadRole::kAudioIO, "pdx-audio-test", [&] {
      sched_param p{};
      int pol = 0;
      pthread_getschedparam(pthread_self(), &pol, &p);
      policy = pol;
      ran = true;
    });
    t.WaitStarted();
    EXPECT_FALSE(t.GrantedRealtime());
  }  // joined here
  SetRealtimeRefusedForTesting(false);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(policy.load(), SCHED_OTHER);
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_NE(cap.Lines()[0].find("pdx-audio-test"), std::string::npos);
  EXPECT_NE(cap.Lines()[0].find("normal priority"), std::string::npos);
}

TEST(Realtime, FlushToZeroTurnsDenormalsIntoZero) {
  SetDenormalsFlushToZero();
  volatile float tiny = 1e-38f;
  volatile float r = tiny * 1e-5f;
  EXPECT_EQ(r, 0.0f);
}

}  // namespace
}  // namespace pdx::base
