// Helpers of the real-time engine's tests: a fresh engine with a scripted
// alert responder, user defaults that are put back, an audio system of our
// own (manual null device by default), and a driver opened on a bare
// buffer size without any device.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/fake_device.h"
#include "audio/system.h"
#include "base/alerts.h"
#include "base/clock.h"
#include "base/engine_state.h"
#include "base/realtime.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_driver.h"
#include "realtime/core_audio_driver.h"
#include "realtime/device_list.h"
#include "support/wait_for.h"

namespace pdx::testing {

// Sets user defaults for a scope and removes them afterwards.
class ScopedDefaults {
 public:
  ScopedDefaults() = default;
  ~ScopedDefaults() {
    auto& d = foundation::UserDefaults::Standard();
    for (const auto& k : keys_) d.RemoveObject(k);
  }
  ScopedDefaults(const ScopedDefaults&) = delete;
  ScopedDefaults& operator=(const ScopedDefaults&) = delete;
  void Set(const std::string& key, const foundation::Value& v) {
    foundation::UserDefaults::Standard().SetObject(key, v);
    keys_.push_back(key);
  }

 private:
  std::vector<std::string> keys_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    SetAlertResponder(&responder_);
    base::SetProcessorCountForTesting(1);
    // Slots run inline unless a test (of a Threads suite) asks for workers.
    RealtimeGlobals().MultiprocessingInitialized = false;
  }
  void TearDown() override {
    base::SetProcessorCountForTesting(0);
    SetAlertResponder(nullptr);
    ResetEngineState();
  }
  ScriptedAlertResponder responder_;
};

// A fresh engine for a test whose suite runs threads: engine worker
// threads for `processors` processors, device buffers of 256 frames.
class ThreadsEngine {
 public:
  explicit ThreadsEngine(int processors) {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    SetAlertResponder(&responder);
    base::SetProcessorCountForTesting(processors);
    RealtimeGlobals().Preferences.BufferSizeExponent = -1;  // 256 frames
  }
  ~ThreadsEngine() {
    base::SetProcessorCountForTesting(0);
    SetAlertResponder(nullptr);
    ResetEngineState();
  }
  ThreadsEngine(const ThreadsEngine&) = delete;
  ThreadsEngine& operator=(const ThreadsEngine&) = delete;
  ScriptedAlertResponder responder;
};

// A driver without a device, opened with the given device buffer size and
// channel counts (what the device layer would set before the open).
inline std::unique_ptr<CAudioDriver> OpenBareDriver(std::uint32_t buffer, std::int32_t inputs = 2,
                                                    std::int32_t outputs = 2,
                                                    std::int32_t* status = nullptr) {
  auto d = std::make_unique<CAudioDriver>();
  d->device_buffer_size = buffer;
  d->count_words[1] = inputs;
  d->count_words[2] = outputs;
  const std::int32_t st = d->Open(1);
  if (status) *status = st;
  return d;
}

// An audio system with a manual (or clocked) null device and no other
// backend, installed as current for the scope.
inline audio::NullDeviceConfig ManualNullConfig(std::uint32_t frames = 256, double rate = 44100) {
  audio::NullDeviceConfig c;
  c.clocking = audio::NullClocking::kManual;
  c.frames = frames;
  c.sample_rate = rate;
  return c;
}

class ScopedAudioSystem {
 public:
  explicit ScopedAudioSystem(audio::NullDeviceConfig null = ManualNullConfig(),
                             bool with_null = true)
      : system_(Config(null, with_null)), scope_(system_) {}
  static audio::NullDeviceConfig ManualNull() { return ManualNullConfig(); }
  audio::System& system() { return system_; }
  std::shared_ptr<audio::NullDevice> null() { return system_.null_device(); }

 private:
  static audio::SystemConfig Config(const audio::NullDeviceConfig& null, bool with_null) {
    audio::SystemConfig c;
    c.backend = audio::Backend::kNull;
    c.null = null;
    c.null_device = with_null;
    return c;
  }
  audio::System system_;
  audio::ScopedSystem scope_;
};

// A render hook whose output stage writes 0.25 into every output stream.
inline void ConstantOutputStage(CAudioDriver*, MDStream* s, int slot, std::uint32_t,
                                std::uint32_t frames, std::uint32_t phase, void*) {
  if (s->kind != kStreamOutput || slot != kOutputStageSlot) return;
  StreamBuffer* b = s->cursors[slot];
  for (std::uint32_t i = 0; i < frames; ++i) b->planes[0][phase + i] = 0.25f;
  b->content[slot].store(1);
}

// Finds a tool on the PATH; empty when absent.
inline std::string FindTool(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + tool;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// Runs `call` on a thread of its own under a process clock that stands
// still, and says whether it returned: a call that returns did not wait
// for any time limit or delay of the process clock. A call that waits is
// let go by moving the clock on.
inline bool ReturnsUnderAStoppedClock(const std::function<void()>& call) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  std::atomic<bool> returned{false};
  std::thread t([&] {
    call();
    returned.store(true);
  });
  const bool ok = WaitFor([&] { return returned.load(); });
  while (!returned.load()) {
    clock.AdvanceMilliseconds(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
  return ok;
}

}  // namespace pdx::testing
