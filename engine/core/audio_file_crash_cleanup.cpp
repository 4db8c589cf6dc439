#include "core/audio_file_crash_cleanup.h"

#include <atomic>

namespace pdx {

namespace {

// Lock-free, so the signal handler may read and clear it.
std::atomic<AudioFileCrashCleanupFn> g_cleanup{nullptr};
static_assert(std::atomic<AudioFileCrashCleanupFn>::is_always_lock_free);

}  // namespace

void ArmAudioFileCrashCleanup(AudioFileCrashCleanupFn cleanup) {
  g_cleanup.store(cleanup, std::memory_order_release);
}

void DisarmAudioFileCrashCleanup() {
  g_cleanup.store(nullptr, std::memory_order_release);
}

bool AudioFileCrashCleanupArmed() {
  return g_cleanup.load(std::memory_order_acquire) != nullptr;
}

void AudioFileCrashCleanup() {
  if (AudioFileCrashCleanupFn cleanup = g_cleanup.exchange(nullptr, std::memory_order_acq_rel))
    cleanup();
}

}  // namespace pdx
