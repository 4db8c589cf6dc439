// The Gain unit: gain, balance or pan, phase inversion per side, channel
// swap and mono sum on mono or stereo buses, with its compatibility
// parameters ("(old Gain)", "(old Phase)", "(old Options)") kept in step
// by links, and its editor.
#pragma once

#include <memory>

#include "base/channel_processor.h"
#include "core/plugin_base.h"

namespace pdx::plugins::units {

class CGainUnit : public CPluginBase {
 public:
  static constexpr std::int32_t kPluginID = 183;
  static constexpr std::int32_t kSwapControl = 15;

  CGainUnit();
  ~CGainUnit() override;

  std::int32_t BuildParameters() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void ParametersChanged(std::int32_t) override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override { return 0.5f; }  // the processing cost
  void BuildEditor() override;
  void ControlMessageHandled(std::int32_t parameter, std::int32_t code) override;

  CGainStage* Dsp() const { return m_pDsp.get(); }

 private:
  std::unique_ptr<CGainStage> m_pDsp;
};

}  // namespace pdx::plugins::units
