// "Vardel 20 TrackOscillator": a vocoder whose synthesis source can be an
// oscillator following the analysis pitch, with pitch quantisation to a
// scale or chord; the quantise switches follow the root and the scale or
// chord type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "instruments/chords.h"
#include "instruments/vardel_plugin_base.h"
#include "instruments/vocoder_core.h"

namespace pdx::plugins::units {

class CTrackOscillatorUnit : public CVardelPluginBase {
 public:
  static constexpr std::int32_t kPluginID = 188;
  static constexpr std::int32_t kDisplayControl = 63;

  CTrackOscillatorUnit();
  ~CTrackOscillatorUnit() override;

  std::int32_t BuildParameters() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void ParametersChanged(std::int32_t) override;
  std::int32_t ParameterChanged(std::int32_t index) override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override;  // the processing cost
  void BuildEditor() override;
  void OnEditorOpened() override;
  void ControlMessageHandled(std::int32_t parameter, std::int32_t code) override;

  CVocoderCore* Dsp() const { return m_pDsp.get(); }
  float Value(std::int32_t i);
  // The band display's layers (analysis, synthesis) as last computed.
  const std::vector<float>& AnalysisPositions() const { return m_Analysis; }
  const std::vector<float>& SynthesisPositions() const { return m_Synthesis; }
  void ComputeBandDisplay();

 private:
  void Set(std::int32_t index, float value);
  void Recompute(float root, float type);
  void ClearRoot(float root);
  void RootEntriesEnabled(bool notes);

  std::unique_ptr<CVocoderCore> m_pDsp;
  std::unique_ptr<CChord> m_pChord;
  std::unique_ptr<CScale> m_pScale;
  std::array<float, 12> m_QuantizeMemory{};
  float m_fRememberedRoot = 1.0f;
  std::int32_t m_bBuilding = 0;
  std::vector<float> m_Analysis, m_Synthesis;
  void* m_pDisplay = nullptr;
  std::unique_ptr<class CVardelControlFactory> m_pFactory;
};

}  // namespace pdx::plugins::units
