#include "base/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace pdx::base {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<EmergencyStopFn> g_emergency_stop{nullptr};
std::atomic<bool> g_emergency_raised{false};
std::atomic<bool> g_crash_installed{false};
alignas(16) char g_alt_stack[64 * 1024];

static_assert(std::atomic<EmergencyStopFn>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void WriteRaw(const char* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  ssize_t r = ::write(STDERR_FILENO, s, n);
  (void)r;
}

const char* FatalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void CrashHandler(int sig) {
  // Only async-signal-safe work here.
  const bool first = !g_emergency_raised.exchange(true);
  if (first) {
    if (EmergencyStopFn stop = g_emergency_stop.load()) stop();
    WriteRaw("pendralux: fatal ");
    WriteRaw(FatalName(sig));
    WriteRaw(", engine stopped\n");
  }
  // Let the default action end the process (and write a core where enabled).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// Shutdown watcher state.
std::mutex g_shutdown_mutex;
std::thread g_watcher;
std::function<void(int)> g_on_shutdown;
sigset_t g_previous_mask;
std::atomic<bool> g_shutdown_requested{false};
std::atomic<bool> g_watcher_quit{false};

void WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) != 0) continue;
    if (g_watcher_quit.load()) return;
    if (g_shutdown_requested.exchange(true)) {
      WriteRaw("pendralux: second interrupt, exiting now\n");
      ::_exit(128 + sig);
    }
    if (g_on_shutdown) g_on_shutdown(sig);
  }
}

}  // namespace

void InstallCrashHandler(EmergencyStopFn emergency_stop) {
  g_emergency_stop.store(emergency_stop);
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = CrashHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  g_crash_installed.store(true);
}

void RemoveCrashHandler() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &dfl, nullptr);
  g_emergency_stop.store(nullptr);
  g_crash_installed.store(false);
}

bool CrashHandlerInstalled() { return g_crash_installed.load(); }
bool EmergencyStopRaised() { return g_emergency_raised.load(); }

void InstallShutdownHandler(std::function<void(int)> on_shutdown) {
  std::lock_guard lock(g_shutdown_mutex);
  if (g_watcher.joinable()) {
    g_on_shutdown = std::move(on_shutdown);
    return;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &set, &g_previous_mask);
  g_on_shutdown = std::move(on_shutdown);
  g_shutdown_requested.store(false);
  g_watcher_quit.store(false);
  g_watcher = std::thread(WatchSignals);
}

void RemoveShutdownHandler() {
  std::lock_guard lock(g_shutdown_mutex);
  if (!g_watcher.joinable()) return;
  g_watcher_quit.store(true);
  ::pthread_kill(g_watcher.native_handle(), SIGTERM);
  g_watcher.join();
  g_on_shutdown = nullptr;
  ::pthread_sigmask(SIG_SETMASK, &g_previous_mask, nullptr);
}

bool ShutdownRequested() { return g_shutdown_requested.load(); }

}  // namespace pdx::base
