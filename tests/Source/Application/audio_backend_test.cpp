// The program's audio backend: the "AudioBackend" user default, the device
// listing, and a run on a dummy JACK server, which the program finds by
// itself (and leaves for the null device, with one log line, when no
// server answers).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_backend.h"
#include "foundation/user_defaults.h"
#include "program_options.h"

extern char** environ;

namespace pdx {
namespace {

using namespace std::chrono_literals;

std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    ::pclose(p);
  }
  return out;
}

std::string FindInPath(const char* tool) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string p = path;
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::filesystem::path candidate = std::filesystem::path(dir) / tool;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

TEST(AudioBackend, TheUserDefaultChoosesTheBackendAndAutoIsTheDefault) {
  auto& defaults = foundation::UserDefaults::Standard();
  struct Case {
    const char* value;
    audio::Backend backend;
    bool warns;
  };
  for (const Case& c : {Case{"jack", audio::Backend::kJack, false},
                        Case{"ALSA", audio::Backend::kAlsa, false},
                        Case{"null", audio::Backend::kNull, false},
                        Case{"auto", audio::Backend::kAuto, false},
                        Case{"pulse", audio::Backend::kAuto, true}}) {
    defaults.SetString("AudioBackend", c.value);
    std::string warning;
    EXPECT_EQ(AudioBackendFromDefaults(&warning), c.backend) << c.value;
    EXPECT_EQ(!warning.empty(), c.warns) << c.value;
  }
  defaults.RemoveObject("AudioBackend");
  EXPECT_EQ(AudioBackendFromDefaults(nullptr), audio::Backend::kAuto);
  auto system = MakeProgramAudioSystem(audio::Backend::kNull);
  const std::vector<std::string> lines = DescribeAudioDevices(*system);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("\"Null Audio Device\": 2 in, 2 out"), std::string::npos) << lines[1];
  EXPECT_TRUE(ParseProgramOptions({"--list-audio-devices"}).list_audio_devices);
}

TEST(ProgramThreads, ListsTheNullDeviceWithoutAServer) {
  const std::string out =
      RunShell("env JACK_DEFAULT_SERVER=pdx-absent-" + std::to_string(::getpid()) + " " + PDX_PROGRAM +
          " --list-audio-devices -AudioBackend null");
  EXPECT_NE(out.find("Audio devices (null backend):"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Null Audio Device\""), std::string::npos) << out;
}

// The program on a dummy JACK server of its own name, and without it.
TEST(ProgramJack, RunsOnTheJackServerAtItsRateAndBufferAndFallsBackWithoutIt) {
  const std::string jackd = FindInPath("jackd");
  if (jackd.empty()) GTEST_SKIP() << "jackd is not installed";
  const std::string name = "pdxprog-" + std::to_string(::getpid());
  // Without the server: the null device and one line about JACK.
  std::string out = RunShell("env JACK_DEFAULT_SERVER=" + name + " " + PDX_PROGRAM +
                        " --headless --seconds 0.5");
  EXPECT_NE(out.find("Audio engine: device \"Null Audio Device\""), std::string::npos) << out;
  std::size_t jack_lines = 0;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (out.substr(at, end - at).find("JACK") != std::string::npos) ++jack_lines;
    at = end + 1;
  }
  EXPECT_EQ(jack_lines, 1u) << out;

  std::vector<std::string> args = {jackd, "-n", name, "-d", "dummy", "-r", "48000", "-p", "128"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("JACK_NO_AUDIO_RESERVATION=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, jackd.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(pid, 0);
  const std::string list = "env JACK_DEFAULT_SERVER=" + name + " " + PDX_PROGRAM + " --list-audio-devices";
  const auto until = std::chrono::steady_clock::now() + 8s;
  while ((out = RunShell(list)).find("JACK (" + name + ")") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  const bool up = out.find("JACK (" + name + ")") != std::string::npos;
  EXPECT_TRUE(up) << out;
  if (up) {
    EXPECT_NE(out.find("48000 Hz, 128 frames [default output]"), std::string::npos) << out;
    out = RunShell("env JACK_DEFAULT_SERVER=" + name + " " + PDX_PROGRAM + " --headless --seconds 3");
    EXPECT_NE(out.find("Audio engine: device \"JACK (" + name + ")\", 48000 Hz, 128 frames"),
              std::string::npos)
        << out;
  }
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(20ms);
  if (::waitpid(pid, nullptr, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec))
    if (e.path().filename().string().find("_" + name + "_") != std::string::npos)
      std::filesystem::remove(e.path(), ec);
}

}  // namespace
}  // namespace pdx
