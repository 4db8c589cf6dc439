// The channel vocoder's modules: the analysis bank (up to twenty band-pass
// bands with level followers, one value per control slice), the synthesis
// bank (the carrier through matching bands scaled by the analysis levels
// and panned across the stereo field), the unvoiced-noise module (band-
// passed noise or the analysis signal's highs where the voice hisses) and
// the crossfade module.
#pragma once

#include <cstdint>
#include <memory>

#include "base/dsp_filter.h"
#include "filters/dsp_biquad.h"

namespace pdx::plugins {

inline constexpr std::int32_t kVocoderBands = 20;

// The band quality that tiles a range in equal ratios: r is the ratio of
// neighbouring bands.
float VocoderBandQ(float r);

class CVocoderAnalysisBank : public CDspModule {
 public:
  explicit CVocoderAnalysisBank(CDspBase* host);
  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void Reset() override;
  void Process() override;
  void SetBands(std::int32_t bandCount, float fLow, float fHigh, std::int32_t freeze,
                float attackMs, float releaseMs);
  void SetAttackTimes(std::int32_t count, const float* ms);
  void SetReleaseTimes(std::int32_t count, const float* ms);
  std::int32_t CentreHz(std::int32_t band) const { return m_alCentreHz[band]; }
  float Gain(std::int32_t band) const { return m_afGain[band]; }
  std::int32_t BandCount() const { return m_lBandCount; }

 private:
  const float* m_pInput;
  float* m_apOutputs[kVocoderBands];
  float m_afGain[kVocoderBands] = {}, m_afA1Low[kVocoderBands] = {}, m_afA2Low[kVocoderBands] = {};
  float m_afA1High[kVocoderBands] = {}, m_afA2High[kVocoderBands] = {};
  float m_afAttack[kVocoderBands] = {}, m_afRelease[kVocoderBands] = {};
  float m_afS1[kVocoderBands] = {}, m_afS2[kVocoderBands] = {};
  float m_afT1[kVocoderBands] = {}, m_afT2[kVocoderBands] = {};
  float m_afEnvelope[kVocoderBands] = {};
  std::int32_t m_alCentreHz[kVocoderBands] = {};
  std::int32_t m_lBandCount = 0;
};

class CVocoderSynthesisBank : public CDspModule {
 public:
  explicit CVocoderSynthesisBank(CDspBase* host);
  ~CVocoderSynthesisBank() override;
  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void SetControlInput(std::int32_t index, float* buffer) override;
  void Prepare() override;
  void Reset() override;
  void Process() override;
  void SetBands(float bandCount, float fLow, float fHigh, float stretch, float resonance,
                float spread, float panCentre);
  void SetSaturate(std::int32_t flag) { m_bSaturate = flag; }
  void SetSecondStage(float value) { m_fSecondStage = value; }
  void SetLowestBandMode(std::int32_t mode);
  void SetHighestBandMode(std::int32_t mode);
  void SetBandEnabled(std::int32_t band, std::int32_t on) {
    if (band >= 0 && band < kVocoderBands) m_alEnabled[band] = on;
  }
  // The band-by-band render (the reference of the vector forms).
  void RenderBands() { Render(false); }
  // The four-band render: the active bands four at a time, one per vector
  // lane, through the filters' four-voice path; equal to the band-by-band
  // render up to rounding and the 1e-10 added to each band sample.
  void RenderVector(std::int32_t processorKind);
  // The band-by-band render with its mixing on the vector unit; equal to
  // RenderBands exactly.
  void RenderBandsVector() { Render(true); }
  float Pan(std::int32_t band) const { return m_afPan[band]; }
  std::int32_t BandCount() const { return m_lBandCount; }
  CDspFilter* LowerFilter(std::int32_t band) const { return m_apLower[band].get(); }

 private:
  void Render(bool vector);
  void RetypeEdge(std::int32_t band, std::int32_t mode, std::int32_t edgeType);

  std::unique_ptr<CDspFilter> m_apLower[kVocoderBands];
  std::unique_ptr<CDspFilter> m_apUpper[kVocoderBands];
  std::unique_ptr<CDspBiquad> m_apCarrier[2];
  const float* m_apEnvelope[kVocoderBands];
  const float* m_pCarrier;
  const float* m_pDryLeft;
  const float* m_pDryRight;
  float* m_pOutLeft;
  float* m_pOutRight;
  std::unique_ptr<float[]> m_pBandBlock;
  float* m_pBandBuffers = nullptr;
  float m_afPan[kVocoderBands];
  std::int32_t m_alEnabled[kVocoderBands];
  std::int32_t m_bSaturate = 0;
  std::int32_t m_lBandCount = kVocoderBands;
  std::int32_t m_lLowestMode = 0;
  std::int32_t m_lHighestMode = 0;
  float m_fSecondStage = 1.0f;
};

// The filter bank of the vocoder instruments and the filter-bank effect is
// the synthesis bank.
using CVocoderFilterBank = CVocoderSynthesisBank;

// The synthesis bank's block processing on the vector unit (kind 3 or 4).
void ProcessSynthesisBankVector(CVocoderSynthesisBank& bank, std::int32_t processorKind);

class CVocoderUnvoicedNoise : public CDspModule {
 public:
  explicit CVocoderUnvoicedNoise(CDspBase* host);
  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void Prepare() override;
  void Reset() override;
  void Process() override;
  void SetMode(std::int32_t mode);
  void SetSensitivity(float value) { m_fSensitivity = 0.05f * value; }
  void SetLevel(float value);

 private:
  const float* m_pInput;
  float* m_apOutputs[4];
  const float* m_pDecision;
  float m_fLowB = 0, m_fLowA1 = 0, m_fLowA2 = 0;
  float m_fHighD = 0, m_fHighA1 = 0, m_fHighA2 = 0;
  float m_fLevel = 0, m_fNoiseScale = 0, m_fDryGain = 0, m_fSensitivity = 0;
  float m_fAlphaSlow = 0, m_fAlphaFast = 0;
  float m_fS1 = 0, m_fS2 = 0, m_fH1 = 0, m_fH2 = 0, m_fLowEnv = 0, m_fHighEnv = 0;
  float m_fNz1 = 0, m_fNz2 = 0, m_fOutEnv = 0;
  std::uint32_t m_ulRandom = 0;
  std::int32_t m_lMode = 0;
  std::int32_t m_bDecisionConnected = 0;
};

class CDspCrossfade : public CDspModule {
 public:
  explicit CDspCrossfade(CDspBase* host);
  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void SetControlInput(std::int32_t index, float* buffer) override;
  void Process() override;
  void ProcessInterleaved(std::int32_t stride, std::int32_t offset,
                          CDspModule* const* siblings) override;
  void SetMode(std::int32_t mode) { m_lMode = mode; }

 private:
  void Run(std::int32_t stride, std::int32_t offset, bool interleaved);
  float* m_pOutput;
  const float* m_pA;
  const float* m_pB;
  const float* m_pControl;
  std::int32_t m_lMode = 0;
};

}  // namespace pdx::plugins
