#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/plugin_core.h"
#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

// Records, at each full update on the audio thread, the values the DSP
// would take from parameters 1 and 2.
class DspMirror : public testing::TestPlugin {
 public:
  void ParametersChanged(std::int32_t) override {
    dsp1.store(GetParameter(1)->GetValue(), std::memory_order_release);
    dsp2.store(GetParameter(2)->GetValue(), std::memory_order_release);
  }
  void Process(const ChannelBuffers&) override {}
  std::atomic<float> dsp1{-1}, dsp2{-1};
};

TEST(PluginCoreThreads, ParametersSetFromTwoThreadsReachTheDspByTheNextBlock) {
  DspMirror plug;
  CPluginHost host;  // answers neutrally from any thread
  plug.SetHost(&host);
  ASSERT_EQ(plug.Initialize(), 0);
  plug.SelectChannelConfig(1);

  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> blocksDone{0};
  std::thread audio([&] {
    float l[16] = {}, r[16] = {};
    float* outs[2] = {l, r};
    while (!stop.load(std::memory_order_acquire)) {
      plug.Render({0, 16, outs, outs});
      blocksDone.fetch_add(1, std::memory_order_acq_rel);
      std::this_thread::yield();
    }
  });

  std::atomic<int> failures{0};
  auto setter = [&](std::int32_t index, std::atomic<float>& mirror) {
    for (std::int32_t step = 1; step <= 60; ++step) {
      plug.SetParameterStepFromHost(index, step, 3);
      // Two blocks finished after the set: the second started after it.
      const std::int64_t start = blocksDone.load(std::memory_order_acquire);
      for (int spin = 0; blocksDone.load(std::memory_order_acquire) < start + 2; ++spin) {
        if (spin > 50'000'000) break;
        std::this_thread::yield();
      }
      if (mirror.load(std::memory_order_acquire) != static_cast<float>(step)) ++failures;
    }
  };
  std::thread a(setter, 1, std::ref(plug.dsp1));
  std::thread b(setter, 2, std::ref(plug.dsp2));
  a.join();
  b.join();
  stop.store(true, std::memory_order_release);
  audio.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(plug.dsp1.load(), 60.0f);
  EXPECT_EQ(plug.dsp2.load(), 60.0f);
}

}  // namespace
}  // namespace pdx::plugins
