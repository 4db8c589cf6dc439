// "AutoFilter" ("Automatic Filter" in the reduced edition): a modulated
// multimode filter with distortion before and after it, an LFO (free or
// tempo-synchronised) and an envelope on the cut-off, and a side-chain
// input. All values reach the filter engine in one call when any changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/plugin_base.h"
#include "effects/auto_filter.h"

namespace pdx::plugins::units {

class CAutoFilterUnit : public CPluginBase {
 public:
  static constexpr std::int32_t kPluginID = 162;
  static constexpr std::int32_t kRateField = 47;

  CAutoFilterUnit();
  ~CAutoFilterUnit() override;

  std::int32_t BuildParameters() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void ParametersChanged(std::int32_t) override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override;  // the processing cost
  void BuildEditor() override;
  void OnEditorOpened() override;
  void ControlMessageHandled(std::int32_t parameter, std::int32_t code) override;
  using CPluginBase::ListenToMessage;
  void ListenToMessage(GMessage& message) override;

  CAutoFilter* Engine() const { return m_pEngine.get(); }
  float Value(std::int32_t i);
  std::int32_t LastFineStep() const { return m_lLastFineStep; }
  // The typed LFO rate (the text of the rate field).
  void ApplyTypedRate(const std::string& text);

 private:
  std::unique_ptr<CAutoFilter> m_pEngine;
  std::array<float, 28> m_Sent{};
  std::int32_t m_lLastFineStep = 0;
  void* m_pRateView = nullptr;
  void* m_pSyncPhaseCover = nullptr;
  bool m_bReduced = false;
};

}  // namespace pdx::plugins::units
