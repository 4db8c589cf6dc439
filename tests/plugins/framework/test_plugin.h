// A small plug-in and a recording host for the framework tests.
#pragma once

#include <utility>
#include <vector>

#include "core/plugin_core.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins::testing {

class RecordingHost : public CPluginHost {
 public:
  void NotifyChange(std::int32_t index, std::int32_t kind) override {
    changes.emplace_back(index, kind);
  }
  void NotifyAnyChange(std::int32_t index, std::int32_t kind) override {
    anyChanges.emplace_back(index, kind);
  }
  float GetSpeakerAngle(std::int32_t, std::int32_t channel) override {
    return channel < static_cast<std::int32_t>(angles.size()) ? angles[channel] : 0.0f;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;
  std::vector<std::pair<std::int32_t, std::int32_t>> anyChanges;
  std::vector<float> angles;
};

inline constexpr ChannelConfig kMonoToStereo{1, 1, {1}, 1, {2}};
inline constexpr ChannelConfig kStereo{2, 1, {2}, 1, {2}};
inline constexpr ChannelConfig kSideChain{3, 2, {2, 2}, 1, {2}};
inline constexpr const ChannelConfig* kTestConfigs[] = {&kMonoToStereo, &kStereo, nullptr};

// Parameters 1..count-1 with steps 0..100; Process multiplies by parameter 1's
// value / 100 (so a change is visible in the output).
class TestPlugin : public CPluginCore {
 public:
  explicit TestPlugin(std::int32_t params = 3, std::int32_t subID = 0)
      : CPluginCore("Test Plug", "Test", "Test Plug-in Long", subID), params_(params) {
    SetIdentity(139, 1, "Utility");
  }
  ~TestPlugin() override { DestroyParameters(); }

  std::int32_t BuildParameters() override {
    ++built;
    for (std::int32_t i = 1; i < params_; ++i) {
      auto* p = new CPluginParameter("Level", "Lvl", "dB", 100, this, 0, "%.1f", 0);
      AppendParameter(p);
      p->SetValue(50.0f);
      p->SetStep(50, 0, nullptr);
    }
    return buildResult;
  }
  const ChannelConfig* const* GetChannelConfigurations() override {
    return noConfigs ? nullptr : configs;
  }
  void Process(const ChannelBuffers& b) override {
    ++processed;
    const float g = gain.load(std::memory_order_acquire);
    for (std::int32_t c = 0; c < m_lNumOutputs; ++c)
      for (std::int32_t i = 0; i < b.frames; ++i)
        b.outputs[c][i] = b.inputs ? b.inputs[0][i] * g : g;
  }
  void PrepareToPlay() override { ++prepared; }
  void ParametersChanged(std::int32_t) override {
    ++fullUpdates;
    if (CPluginParameter* p = GetParameter(1)) gain.store(p->GetValue() / 100.0f);
  }
  std::int32_t ParameterChanged(std::int32_t i) override {
    ++singleUpdates;
    return i;
  }

  std::int32_t params_;
  std::int32_t built = 0;
  std::int32_t buildResult = 0;
  std::int32_t processed = 0;
  std::int32_t prepared = 0;
  std::atomic<std::int32_t> fullUpdates{0};
  std::atomic<std::int32_t> singleUpdates{0};
  std::atomic<float> gain{1.0f};
  bool noConfigs = false;
  const ChannelConfig* const* configs = kTestConfigs;
};

}  // namespace pdx::plugins::testing
