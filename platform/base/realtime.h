// Real-time threads by role. Each role runs under SCHED_FIFO at a fixed
// level; where the system refuses, the thread logs one line and runs at
// normal priority. Every thread started here flushes denormals to zero.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace pdx::base {

enum class ThreadRole {
  kNormal,
  kAudioIO,        // the audio device's I/O thread
  kEngineWorker,   // the engine's worker threads
  kSequencer,      // the sequencer's timer tasks
  kMidiInput,      // MIDI delivery
  kConvolution,    // the convolution worker
};

// The SCHED_FIFO level of a role (0 for kNormal).
int RealtimePriority(ThreadRole role);
const char* ThreadRoleName(ThreadRole role);

// Applies the role to the calling thread: names it, sets the scheduling
// policy and flush-to-zero. Returns true when the real-time policy was
// granted (always true for kNormal).
bool ApplyThreadRole(ThreadRole role, const std::string& name);

// Sets flush-to-zero and denormals-are-zero for the calling thread.
void SetDenormalsFlushToZero();
// True when the calling thread flushes denormals to zero.
bool DenormalsFlushToZero();

// Processor count (the engine sizes its worker slots from it).
int ProcessorCount();
// Test seam: pretend the machine has `n` processors; 0 restores the truth.
void SetProcessorCountForTesting(int n);
// Test seam: make every real-time request fail as if refused.
void SetRealtimeRefusedForTesting(bool refused);

// A thread that runs `body` under a role. It is joined, never detached:
// the destructor joins if the owner did not.
class RealtimeThread {
 public:
  RealtimeThread() = default;
  RealtimeThread(ThreadRole role, std::string name, std::function<void()> body) {
    Start(role, std::move(name), std::move(body));
  }
  ~RealtimeThread() { Join(); }
  RealtimeThread(const RealtimeThread&) = delete;
  RealtimeThread& operator=(const RealtimeThread&) = delete;

  void Start(ThreadRole role, std::string name, std::function<void()> body);
  void Join();
  bool Joinable() const { return thread_.joinable(); }
  // True once the thread runs and was granted its real-time policy.
  bool GrantedRealtime() const { return granted_.load(std::memory_order_acquire); }
  // Blocks until the thread has applied its role.
  void WaitStarted() const;

 private:
  std::thread thread_;
  std::atomic<bool> granted_{false};
  std::atomic<bool> started_{false};
};

}  // namespace pdx::base
