#include "base/engine_idle.h"

#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/message_queue.h"
#include "base/system_log.h"
#include "base/window_context.h"

namespace pdx {

namespace {

constexpr int kRing = DeferredCallRing::kEntries;

int Step(int cursor) {
  return cursor + 1 == kRing ? 0 : cursor + 1;
}

std::intptr_t DoNothing(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  return 0;
}

bool Matches(const DeferredCall& e, DeferredFunction function, int key_count,
             const std::uintptr_t (&a)[3]) {
  if (e.function.load(std::memory_order_relaxed) != function) return false;
  for (int i = 0; i < key_count && i < 3; ++i)
    if (e.args[i].load(std::memory_order_relaxed) != a[i]) return false;
  return true;
}

// Appends with the lock held. A ring with 99 waiting calls refuses the
// post (a 100th entry would make it look empty); the caller logs it.
bool AppendLocked(DeferredCallRing& ring, DeferredFunction function, std::uintptr_t a0,
                  std::uintptr_t a1, std::uintptr_t a2) {
  const int w = ring.write.load(std::memory_order_relaxed);
  const int next = Step(w);
  if (next == ring.read.load(std::memory_order_acquire)) return false;
  DeferredCall& e = ring.entries[w];
  e.function.store(function, std::memory_order_relaxed);
  e.args[0].store(a0, std::memory_order_relaxed);
  e.args[1].store(a1, std::memory_order_relaxed);
  e.args[2].store(a2, std::memory_order_relaxed);
  ring.write.store(next, std::memory_order_release);
  return true;
}

void LogRefused(DeferredFunction function) {
  base::SystemLogF(
      "Deferred call refused: {} calls are already waiting (function {}); the calls already "
      "waiting are kept",
      DeferredCallRing::kEntries - 1, reinterpret_cast<const void*>(function));
}

void Append(DeferredFunction function, std::uintptr_t a0, std::uintptr_t a1, std::uintptr_t a2) {
  EngineIdleState& idle = EngineIdle();
  bool ok;
  {
    std::lock_guard lock(idle.EngineLock);
    ok = AppendLocked(idle.DeferredCalls, function, a0, a1, a2);
    if (!ok) ++idle.RefusedDeferredCalls;
  }
  if (!ok) LogRefused(function);
}

// Trampolines of the shorthands.
std::intptr_t CallHostWindowUpdate(std::uintptr_t window, std::uintptr_t, std::uintptr_t) {
  if (Engine().Hooks.HostWindowUpdate)
    Engine().Hooks.HostWindowUpdate(reinterpret_cast<const void*>(window));
  return 0;
}
std::intptr_t CallMessage154(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  PostUMessage4(154, 0, 0, 0);
  if (Engine().Hooks.ClearEditCommandState) Engine().Hooks.ClearEditCommandState();
  return 0;
}
std::intptr_t CallAudioBinWindowCheck(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  if (Engine().Hooks.AudioBinWindowCheck) Engine().Hooks.AudioBinWindowCheck();
  return 0;
}

}  // namespace

EngineIdleState& EngineIdle() {
  return Engine().Idle;
}

void PostDeferredCall(DeferredFunction function, std::uintptr_t a0, std::uintptr_t a1,
                      std::uintptr_t a2) {
  Append(function, a0, a1, a2);
}

void PostDeferredCallOnce(DeferredFunction function) {
  EngineIdleState& idle = EngineIdle();
  DeferredCallRing& ring = idle.DeferredCalls;
  bool refused = false;
  {
    std::lock_guard lock(idle.EngineLock);
    const int w = ring.write.load(std::memory_order_relaxed);
    for (int i = ring.read.load(std::memory_order_acquire); i != w; i = Step(i))
      if (ring.entries[i].function.load(std::memory_order_relaxed) == function) return;
    if (!AppendLocked(ring, function, 0, 0, 0)) {
      refused = true;
      ++idle.RefusedDeferredCalls;
    }
  }
  if (refused) LogRefused(function);
}

void PostDeferredCallMerge(DeferredFunction function, int key_count, std::uintptr_t a0,
                           std::uintptr_t a1, std::uintptr_t a2) {
  EngineIdleState& idle = EngineIdle();
  DeferredCallRing& ring = idle.DeferredCalls;
  if (key_count < 0) key_count = 0;
  if (key_count > 2) key_count = 2;
  const std::uintptr_t a[3] = {a0, a1, a2};
  bool refused = false;
  {
    std::lock_guard lock(idle.EngineLock);
    const int w = ring.write.load(std::memory_order_relaxed);
    for (int i = ring.read.load(std::memory_order_acquire); i != w; i = Step(i)) {
      DeferredCall& e = ring.entries[i];
      if (Matches(e, function, key_count, a)) {
        e.args[key_count].store(a[key_count], std::memory_order_relaxed);
        return;
      }
    }
    if (!AppendLocked(ring, function, a0, a1, a2)) {
      refused = true;
      ++idle.RefusedDeferredCalls;
    }
  }
  if (refused) LogRefused(function);
}

int CancelDeferredCalls(DeferredFunction function, int key_count, std::uintptr_t a0,
                        std::uintptr_t a1, std::uintptr_t a2) {
  DeferredCallRing& ring = EngineIdle().DeferredCalls;
  const std::uintptr_t a[3] = {a0, a1, a2};
  int count = 0;
  const int w = ring.write.load(std::memory_order_acquire);
  for (int i = ring.read.load(std::memory_order_relaxed); i != w; i = Step(i)) {
    DeferredCall& e = ring.entries[i];
    if (Matches(e, function, key_count, a)) {
      e.function.store(&DoNothing, std::memory_order_relaxed);
      ++count;
    }
  }
  return count;
}

DeferredCall* FindDeferredCall(DeferredFunction function, int key_count, std::uintptr_t a0,
                               std::uintptr_t a1, std::uintptr_t a2) {
  DeferredCallRing& ring = EngineIdle().DeferredCalls;
  const std::uintptr_t a[3] = {a0, a1, a2};
  const int w = ring.write.load(std::memory_order_acquire);
  for (int i = ring.read.load(std::memory_order_relaxed); i != w; i = Step(i))
    if (Matches(ring.entries[i], function, key_count, a)) return &ring.entries[i];
  return nullptr;
}

std::intptr_t RunOneDeferredCall() {
  EngineIdleState& idle = EngineIdle();
  DeferredCallRing& ring = idle.DeferredCalls;
  DeferredFunction function;
  std::uintptr_t a[3];
  {
    // Taking the entry under the lock keeps a merge from changing it while
    // it is copied; the call itself runs without the lock.
    std::lock_guard lock(idle.EngineLock);
    const int r = ring.read.load(std::memory_order_relaxed);
    if (r == ring.write.load(std::memory_order_acquire)) return 0;
    const DeferredCall& e = ring.entries[r];
    function = e.function.load(std::memory_order_relaxed);
    for (int i = 0; i < 3; ++i) a[i] = e.args[i].load(std::memory_order_relaxed);
    ring.read.store(Step(r), std::memory_order_release);
  }
  return function != nullptr ? function(a[0], a[1], a[2]) : 0;
}

int WaitingDeferredCalls() {
  const DeferredCallRing& ring = EngineIdle().DeferredCalls;
  const int n =
      ring.write.load(std::memory_order_acquire) - ring.read.load(std::memory_order_acquire);
  return n < 0 ? n + kRing : n;
}

void EngineIdleTasks() {
  EngineState& e = Engine();
  EngineIdleState& idle = e.Idle;
  const std::int32_t previous = idle.IdlePassGuard;
  if (++idle.IdlePassGuard != 0) {
    idle.IdlePassGuard = previous;
    return;
  }
  if (e.Hooks.RefreshInstrumentNames) e.Hooks.RefreshInstrumentNames(0);
  void* handler = e.Hooks.FocusedWindowIdleHandler ? e.Hooks.FocusedWindowIdleHandler() : nullptr;
  if (handler != nullptr) {
    if (e.Hooks.HostWindowIdle) e.Hooks.HostWindowIdle(handler);
  } else {
    if (e.Hooks.RealtimeIdleStep) e.Hooks.RealtimeIdleStep();
    ++e.Windows.WindowUpdateNesting;
    if (e.Hooks.WindowUpdatePass)
      e.Hooks.WindowUpdatePass();
    else
      DisplayIfNeeded(e.Windows.Context.currentNodeList);
    --e.Windows.WindowUpdateNesting;
    if (e.Hooks.StampIdleTime) e.Hooks.StampIdleTime();
  }
  RunOneDeferredCall();
  idle.IdlePassGuard = -1;
}

IdleBlocker::IdleBlocker(const char*) {
  BeginIdleBlock();
}
IdleBlocker::~IdleBlocker() {
  EndIdleBlock();
}
void BeginIdleBlock() {
  ++EngineIdle().IdleBlockCount;
}
void EndIdleBlock() {
  --EngineIdle().IdleBlockCount;
}
void AllowIdle() {
  ++EngineIdle().IdleUnblockCount;
}
void DisallowIdle() {
  --EngineIdle().IdleUnblockCount;
}

bool IsIdleBlocked() {
  const EngineIdleState& idle = EngineIdle();
  if (idle.IdleUnblockCount > 0) return false;
  return idle.IdleBlockCount > 0;
}

void EventHookBefore(std::int32_t) {}
void EventHookAfter(std::int32_t) {}

void QueueWindowUpdate(const void* window) {
  PostDeferredCallMerge(&CallHostWindowUpdate, 1, reinterpret_cast<std::uintptr_t>(window));
}

void QueueCurrentWindowUpdate() {
  const WindowContext& c = Engine().Windows.Context;
  const void* window = c.currentEditor != nullptr ? static_cast<const void*>(c.currentEditor)
                                                  : static_cast<const void*>(c.currentNodeList);
  QueueWindowUpdate(window);
}

void QueueMessage154() {
  PostDeferredCallOnce(&CallMessage154);
}

void QueueAudioBinWindowCheck() {
  PostDeferredCall(&CallAudioBinWindowCheck);
}

}  // namespace pdx
