// The engine's idle pass and its deferred-call ring. Work that must not run
// at the moment it is asked for (inside an edit, a drawing pass, on another
// thread, or asked many times in a row) is queued as a call of a function
// with three word arguments; each idle pass on the main thread runs one
// queued call. Posting may happen on any thread under the engine lock; the
// idle pass is the only reader.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace pdx {

// A deferred function: three words (integers or pointers) in, a result out.
using DeferredFunction = std::intptr_t (*)(std::uintptr_t a0, std::uintptr_t a1, std::uintptr_t a2);

// One ring entry. The fields are atomics because the main thread cancels
// and runs entries while other threads post and merge under the lock.
struct DeferredCall {
  std::atomic<DeferredFunction> function{nullptr};
  std::array<std::atomic<std::uintptr_t>, 3> args{};
};

// The ring: 100 entries, empty when both cursors are equal, so at most 99
// calls wait. A post that finds 99 waiting is refused and logged.
struct DeferredCallRing {
  static constexpr int kEntries = 100;
  std::array<DeferredCall, kEntries> entries;
  std::atomic<int> read{0};
  std::atomic<int> write{0};
};

// The idle layer's process-wide state (a block of the engine state).
struct EngineIdleState {
  DeferredCallRing DeferredCalls;
  // Taken by every post, merge and queue-once, and while the idle pass
  // takes an entry off the ring.
  std::mutex EngineLock;
  // Above 0 while any IdleBlocker lives / while modal code allows idling.
  std::int32_t IdleBlockCount = 0;
  std::int32_t IdleUnblockCount = 0;
  // -1 while no idle pass runs.
  std::int32_t IdlePassGuard = -1;
  // Posts refused because 99 calls were waiting.
  std::int32_t RefusedDeferredCalls = 0;
};

// --- posting (any thread) ---
void PostDeferredCall(DeferredFunction function, std::uintptr_t a0 = 0, std::uintptr_t a1 = 0,
                      std::uintptr_t a2 = 0);
void PostDeferredCallOnce(DeferredFunction function);
// keyCount 0-2: the first waiting entry of the function whose first keyCount
// arguments equal the new ones gets argument number keyCount replaced.
void PostDeferredCallMerge(DeferredFunction function, int key_count, std::uintptr_t a0,
                           std::uintptr_t a1 = 0, std::uintptr_t a2 = 0);

// --- inspecting (main thread) ---
// keyCount 0-3; matching entries keep their place and do nothing.
int CancelDeferredCalls(DeferredFunction function, int key_count, std::uintptr_t a0 = 0,
                        std::uintptr_t a1 = 0, std::uintptr_t a2 = 0);
DeferredCall* FindDeferredCall(DeferredFunction function, int key_count, std::uintptr_t a0 = 0,
                               std::uintptr_t a1 = 0, std::uintptr_t a2 = 0);
// Runs the call at the read cursor (0 when the ring is empty).
std::intptr_t RunOneDeferredCall();
// Number of calls waiting.
int WaitingDeferredCalls();

// --- idle ---
void EngineIdleTasks();

class IdleBlocker {
 public:
  explicit IdleBlocker(const char* name = nullptr);
  ~IdleBlocker();
  IdleBlocker(const IdleBlocker&) = delete;
  IdleBlocker& operator=(const IdleBlocker&) = delete;
};
void BeginIdleBlock();
void EndIdleBlock();
void AllowIdle();
void DisallowIdle();
bool IsIdleBlocked();
// Called around every pass of the engine's own modal loops; nothing here.
void EventHookBefore(std::int32_t word);
void EventHookAfter(std::int32_t word);

// --- shorthands ---
// (PostAdjustSongMemory and CancelPostedAdjustSongMemory are
// core/project_lifecycle.h's.)
void QueueWindowUpdate(const void* window);
void QueueCurrentWindowUpdate();
void QueueMessage154();
void QueueAudioBinWindowCheck();

EngineIdleState& EngineIdle();

}  // namespace pdx
