// "Vardel 20 Filterbank": two banks (A and B) of 5 to 20 band-pass filters
// with a level per band, crossfaded, with formant shift, resonance, two
// LFOs and distortion. Its level curves keep their shape when the band
// count changes, and its editor's level bars follow the band count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "effects/vocoder_filterbank.h"
#include "instruments/vardel_plugin_base.h"

namespace pdx::plugins::units {

class CVardelControlFactory;

class CFilterbankUnit : public CVardelPluginBase {
 public:
  static constexpr std::int32_t kPluginID = 221;
  static constexpr std::uint32_t kRebindBars = 0x1;  // state bit: rebind the level bars

  CFilterbankUnit();
  ~CFilterbankUnit() override;

  std::int32_t BuildParameters() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void ParametersChanged(std::int32_t) override;
  std::int32_t ParameterChanged(std::int32_t index) override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override;  // the processing cost
  std::int32_t ReadSettingsChunk(const void* chunk, std::int32_t size, std::int32_t flags) override;
  void BuildEditor() override;
  void ControlMessageHandled(std::int32_t parameter, std::int32_t code) override;
  void EditorIdle() override;

  CVocoderFilterbank* Dsp() const { return m_pDsp.get(); }
  float Value(std::int32_t i);
  std::int32_t BoundBars() const { return m_lBoundBars; }

 private:
  std::unique_ptr<CVocoderFilterbank> m_pDsp;
  std::unique_ptr<CLinearLookup> m_pLevelCurve;
  float m_fBandCount = 10.0f;
  float m_fPreviousBandCount = 10.0f;
  std::array<float, 20> m_SnapshotA{}, m_SnapshotB{};
  std::int32_t m_lLastChanged = 65;
  std::unique_ptr<CVardelControlFactory> m_pFactory;
  void* m_pBarsA = nullptr;
  void* m_pBarsB = nullptr;
  std::int32_t m_lBoundBars = 0;
};

}  // namespace pdx::plugins::units
