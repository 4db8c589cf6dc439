// The program as a user runs it: options, a timed headless run, a clean stop
// on SIGTERM, and user defaults that survive a restart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_options.h"

namespace {

struct RunResult {
  int status = -1;  // exit code, or -signal
  std::string out;
};

// Runs the program with `args`, optionally sending `sig` once it printed its
// start line.
RunResult RunProgram(const std::string& args, int sig = 0) {
  const std::string cmd = std::string(PDX_PROGRAM) + " " + args + " 2>&1";
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  RunResult r;
  std::array<char, 512> buf{};
  bool signalled = false;
  for (;;) {
    const ssize_t n = ::read(fds[0], buf.data(), buf.size());
    if (n <= 0) break;
    r.out.append(buf.data(), static_cast<std::size_t>(n));
    if (sig && !signalled && r.out.find("started") != std::string::npos) {
      ::kill(pid, sig);
      signalled = true;
    }
  }
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  return r;
}

TEST(ProgramOptions, ParsesOptionsAndLeavesUserDefaults) {
  using pdx::ParseProgramOptions;
  auto o = ParseProgramOptions({"--headless", "--seconds", "2.5", "-AudioLatency", "5"});
  EXPECT_TRUE(o.headless);
  ASSERT_TRUE(o.seconds.has_value());
  EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
  EXPECT_TRUE(o.error.empty());
  // "-Key value" pairs belong to the user defaults, even when the value looks like an option.
  o = ParseProgramOptions({"-Offset", "--headless"});
  EXPECT_FALSE(o.headless);
  struct Bad {
    std::vector<std::string> args;
  };
  for (const Bad& b : {Bad{{"--seconds"}}, Bad{{"--seconds", "x"}}, Bad{{"--seconds", "-1"}},
                       Bad{{"--seconds", "1s"}}, Bad{{"--frobnicate"}}}) {
    EXPECT_FALSE(ParseProgramOptions(b.args).error.empty()) << b.args.back();
  }
}

TEST(ProgramThreads, HelpVersionAndBadOptions) {
  RunResult r = RunProgram("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: pendralux"), std::string::npos);
  r = RunProgram("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("pendralux ", 0), 0u);
  r = RunProgram("--seconds nope");
  EXPECT_EQ(r.status, 2);
}

TEST(ProgramThreads, TimedHeadlessRunPrintsStartAndEndAndKeepsDefaults) {
  RunResult r = RunProgram("--headless --seconds 0.2");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Pendralux"), std::string::npos);
  EXPECT_NE(r.out.find("started (headless; launch 1;"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped after"), std::string::npos);
  EXPECT_NE(r.out.find("(time limit)"), std::string::npos);
  // The launch count is a user default kept across runs.
  r = RunProgram("--headless --seconds 0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("launch 2;"), std::string::npos) << r.out;
  // The argument domain overrides it for one run only.
  r = RunProgram("--headless --seconds 0 -LaunchCount 41");
  EXPECT_NE(r.out.find("launch 42;"), std::string::npos) << r.out;
}

TEST(ProgramThreads, TermAndInterruptStopCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    const RunResult r = RunProgram("--headless", sig);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(sig == SIGTERM ? "(terminated)" : "(interrupted)"), std::string::npos)
        << r.out;
  }
}

}  // namespace
