#include "base/signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace pdx::base {
namespace {

std::atomic<int> g_stops{0};
void CountStop() {
  g_stops.fetch_add(1);
}

TEST(CrashHandlerDeathTest, FatalSignalStopsEngineWritesLineAndDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallCrashHandler(&CountStop);
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "fatal SIGSEGV, engine stopped");
  EXPECT_EXIT(
      {
        InstallCrashHandler(nullptr);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "fatal SIGABRT");
}

TEST(CrashHandler, InstallAndRemove) {
  InstallCrashHandler(nullptr);
  EXPECT_TRUE(CrashHandlerInstalled());
  struct sigaction sa {};
  sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);  // interrupts are not the crash handler's
  RemoveCrashHandler();
  EXPECT_FALSE(CrashHandlerInstalled());
  sigaction(SIGSEGV, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST(ShutdownThreads, TermSignalBecomesShutdownRequest) {
  std::atomic<int> got{0};
  InstallShutdownHandler([&](int sig) { got = sig; });
  ::kill(::getpid(), SIGTERM);
  for (int i = 0; i < 30000 && got.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got.load(), SIGTERM);
  EXPECT_TRUE(ShutdownRequested());
  RemoveShutdownHandler();
}

}  // namespace
}  // namespace pdx::base
