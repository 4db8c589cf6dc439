// CVocoderCore: the track-oscillator vocoder's processing object (least
// form): the analysis bank follows the analysis input (the track or the
// side chain), the synthesis bank shapes the synthesis source (the track,
// the side chain or an oscillator) with the analysis levels. The pitch-
// following oscillator and quantiser are completed by the vocoder core's
// own issue; here the oscillator plays at its set pitch and the quantiser
// keeps its twelve switches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/slice_processor.h"
#include "filters/vocoder_banks.h"
#include "processing/dsp_base.h"

namespace pdx::plugins {

class CVocoderCore : public CDspBase, public CSliceProcessor {
 public:
  // Values handed by Configure, in this order.
  enum Value {
    kAnalysisIn, kSynthesisIn, kBands, kStereoMode, kLowFrequency, kHighFrequency,
    kFormantShift, kFormantStretch, kResonance, kLowBandMode, kHighBandMode, kReserved,
    kFreeze, kAttack, kRelease, kStereo, kUnvoicedSource, kUnvoicedSensitivity,
    kUnvoicedLevel, kOscPitch, kOscRatio, kFmIntensity, kMaxFrequency, kGlide,
    kQuantizeStrength, kTune, kOut, kOutputLevel, kLfoRate, kLfoWaveform, kLfoFormant,
    kValueCount
  };

  CVocoderCore(double sampleRate, std::int32_t inputs, std::int32_t sideChainInputs,
               std::int32_t outputs, CPluginCore* owner, std::int32_t maxFrames);
  ~CVocoderCore() override;

  void Configure(std::span<const float> values, float sampleRate);
  // 10: vibrato depth (negated) of the oscillator; 28-39: quantiser switch
  // of pitch class index - 28 (on for 1.0); other indices are ignored.
  void SetParameter(std::int32_t index, float value);
  void Reset();
  std::int32_t TailLength() const { return static_cast<std::int32_t>(CDspBase::SampleRate() / 2.0f); }
  std::int32_t RenderSlice(const ChannelBuffers& buffers) override;
  void ResetProcessor() override { Reset(); }

  float VibratoDepth() const { return m_fVibrato; }
  bool QuantizeSwitch(std::int32_t pitchClass) const { return m_abQuantize[pitchClass % 12]; }
  const std::array<float, kValueCount>& Values() const { return m_Values; }

 private:
  void ApplyBands();
  std::int32_t m_lInputs, m_lSideChain, m_lOutputs;
  std::array<float, kValueCount> m_Values{};
  std::array<bool, 12> m_abQuantize{};
  float m_fVibrato = 0.0f;
  float m_fPhase = 0.0f;
  std::unique_ptr<CVocoderAnalysisBank> m_pAnalysis;
  std::unique_ptr<CVocoderSynthesisBank> m_pSynthesis;
  std::vector<float> m_Analysis, m_Synthesis, m_Envelopes, m_Left, m_Right;
};

}  // namespace pdx::plugins
