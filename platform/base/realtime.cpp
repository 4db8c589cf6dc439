#include "base/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/system_log.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace pdx::base {

namespace {
std::atomic<int> g_processor_override{0};
std::atomic<bool> g_refuse_realtime{false};
}  // namespace

int RealtimePriority(ThreadRole role) {
  switch (role) {
    case ThreadRole::kAudioIO: return 80;
    case ThreadRole::kEngineWorker: return 75;
    case ThreadRole::kSequencer: return 70;
    case ThreadRole::kMidiInput: return 65;
    case ThreadRole::kConvolution: return 50;
    case ThreadRole::kNormal: break;
  }
  return 0;
}

const char* ThreadRoleName(ThreadRole role) {
  switch (role) {
    case ThreadRole::kAudioIO: return "audio I/O";
    case ThreadRole::kEngineWorker: return "engine worker";
    case ThreadRole::kSequencer: return "sequencer";
    case ThreadRole::kMidiInput: return "MIDI input";
    case ThreadRole::kConvolution: return "convolution worker";
    case ThreadRole::kNormal: break;
  }
  return "normal";
}

void SetDenormalsFlushToZero() {
#if defined(__x86_64__) || defined(__i386__)
  // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
  _mm_setcsr(_mm_getcsr() | 0x8040u);
#elif defined(__aarch64__)
  std::uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= (1ull << 24);
  asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

bool DenormalsFlushToZero() {
#if defined(__x86_64__) || defined(__i386__)
  return (_mm_getcsr() & 0x8040u) == 0x8040u;
#elif defined(__aarch64__)
  std::uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  return (fpcr & (1ull << 24)) != 0;
#else
  return false;
#endif
}

bool ApplyThreadRole(ThreadRole role, const std::string& name) {
  if (!name.empty()) {
    // Linux limits thread names to 15 characters.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
  }
  SetDenormalsFlushToZero();
  if (role == ThreadRole::kNormal) return true;

  int err = EPERM;
  if (!g_refuse_realtime.load(std::memory_order_relaxed)) {
    sched_param param{};
    param.sched_priority = RealtimePriority(role);
    err = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
  }
  if (err == 0) return true;
  SystemLogF("Real-time priority {} refused for thread \"{}\" ({}): {}; running at normal priority",
             RealtimePriority(role), name, ThreadRoleName(role), std::strerror(err));
  return false;
}

int ProcessorCount() {
  const int forced = g_processor_override.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void SetProcessorCountForTesting(int n) { g_processor_override.store(n > 0 ? n : 0); }
void SetRealtimeRefusedForTesting(bool refused) { g_refuse_realtime.store(refused); }

void RealtimeThread::Start(ThreadRole role, std::string name, std::function<void()> body) {
  Join();
  granted_.store(false);
  started_.store(false);
  thread_ = std::thread([this, role, name = std::move(name), body = std::move(body)] {
    granted_.store(ApplyThreadRole(role, name), std::memory_order_release);
    started_.store(true, std::memory_order_release);
    started_.notify_all();
    body();
  });
}

void RealtimeThread::WaitStarted() const { started_.wait(false, std::memory_order_acquire); }

void RealtimeThread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace pdx::base
