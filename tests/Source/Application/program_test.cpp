// The program as a user runs it: options, a timed headless run with the
// engine on the null audio device, a clean stop on SIGTERM, user defaults
// that survive a restart, and a stop when a required resource is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program_options.h"

namespace {

struct RunResult {
  int status = -1;  // exit code, or -signal
  std::string out;
};

// Runs the program with `args` (and environment settings `env`, "NAME=value
// ..."), optionally sending `sig` once it printed `signal_after`.
RunResult RunProgram(const std::string& args, int sig = 0, const std::string& env = "",
                     const std::string& signal_after = "started") {
  const std::string cmd =
      (env.empty() ? "" : "env " + env + " ") + std::string(PDX_PROGRAM) + " " + args + " 2>&1";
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
    if (sig && !signalled && r.out.find(signal_after) != std::string::npos) {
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
  // Once the engine runs, a SIGTERM shuts it down before the program ends.
  const RunResult r = RunProgram("--headless", SIGTERM, "", "Sequencer Init finished 1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Audio engine: device"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("Audio engine: device"), r.out.find("(terminated)")) << r.out;
}

// The number before `word` in the line that starts with `prefix`, or -1.
long NumberBefore(const std::string& out, const std::string& prefix, const std::string& word) {
  const std::size_t line = out.find(prefix);
  if (line == std::string::npos) return -1;
  const std::size_t end = out.find('\n', line);
  const std::string text = out.substr(line, end - line);
  const std::size_t at = text.find(" " + word);
  if (at == std::string::npos) return -1;
  std::size_t start = text.rfind(' ', at - 1);
  start = start == std::string::npos ? 0 : start + 1;
  long value = -1;
  std::from_chars(text.data() + start, text.data() + at, value);
  return value;
}

TEST(ProgramThreads, StartsTheEngineOnTheNullDeviceAndReportsItsCycles) {
  const RunResult r = RunProgram("--headless --seconds 0.5");
  ASSERT_EQ(r.status, 0) << r.out;
  // The engine's start-up status lines, in order.
  const std::size_t init = r.out.find("Initializing Audio Engine...");
  const std::size_t sequencer = r.out.find("Initializing Sequencer Engine");
  const std::size_t finished = r.out.find("Sequencer Init finished 1");
  ASSERT_NE(init, std::string::npos) << r.out;
  ASSERT_NE(sequencer, std::string::npos) << r.out;
  ASSERT_NE(finished, std::string::npos) << r.out;
  EXPECT_LT(init, sequencer);
  EXPECT_LT(sequencer, finished);
  // The summary: the null device, its rate and buffer, cycles that ran.
  EXPECT_NE(r.out.find("Audio engine: device \"Null Audio Device\", 44100 Hz, 256 frames"),
            std::string::npos)
      << r.out;
  EXPECT_GT(NumberBefore(r.out, "Audio engine:", "cycles"), 0) << r.out;
  EXPECT_GT(NumberBefore(r.out, "Audio engine:", "idle"), 5) << r.out;
  EXPECT_EQ(r.out.find("ALERT"), std::string::npos) << r.out;
}

TEST(ProgramThreads, AMissingRequiredResourceListStopsTheProgram) {
  namespace fs = std::filesystem;
  const fs::path resources = fs::path(std::getenv("PDX_TEST_HOME")) / "bare-resources";
  fs::create_directories(resources);
  fs::copy_file(fs::path(PDX_SOURCE_DIR) / "data" / "Info.plist", resources / "Info.plist",
                fs::copy_options::overwrite_existing);
  const RunResult r =
      RunProgram("--headless --seconds 1", 0, "PENDRALUX_RESOURCES=" + resources.string());
  EXPECT_EQ(r.status, -SIGABRT) << r.out;
  EXPECT_NE(r.out.find("BasePreferences.plist missing"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Audio engine:"), std::string::npos) << r.out;
}

}  // namespace
