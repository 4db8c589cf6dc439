#include "instruments/vocoder_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdx::plugins {

CVocoderCore::CVocoderCore(double sampleRate, std::int32_t inputs, std::int32_t sideChainInputs,
                           std::int32_t outputs, CPluginCore* owner, std::int32_t maxFrames)
    : CDspBase(std::clamp(maxFrames, 16, 4096)),
      CSliceProcessor(inputs + sideChainInputs, outputs, owner, std::clamp(maxFrames, 16, 4096),
                      sampleRate),
      m_lInputs(inputs),
      m_lSideChain(sideChainInputs),
      m_lOutputs(outputs) {
  SetSampleRate(sampleRate);
  SetSliceSize(16);
  const auto limit = static_cast<std::size_t>(FrameLimit());
  m_Analysis.assign(limit, 0.0f);
  m_Synthesis.assign(limit, 0.0f);
  m_Left.assign(limit, 0.0f);
  m_Right.assign(limit, 0.0f);
  m_Envelopes.assign(static_cast<std::size_t>(kVocoderBands) * (limit / 16 + 1), 0.0f);
  m_pAnalysis = std::make_unique<CVocoderAnalysisBank>(this);
  m_pSynthesis = std::make_unique<CVocoderSynthesisBank>(this);
  m_pSynthesis->Prepare();
  const std::size_t stride = limit / 16 + 1;
  m_pAnalysis->SetInput(0, m_Analysis.data());
  m_pSynthesis->SetInput(0, m_Synthesis.data());
  m_pSynthesis->SetOutput(0, m_Left.data());
  m_pSynthesis->SetOutput(1, m_Right.data());
  for (std::int32_t b = 0; b < kVocoderBands; ++b) {
    float* env = m_Envelopes.data() + stride * static_cast<std::size_t>(b);
    m_pAnalysis->SetOutput(b, env);
    m_pSynthesis->SetControlInput(b, env);
  }
  m_Values[kBands] = 10;
  m_Values[kLowFrequency] = 80;
  m_Values[kHighFrequency] = 8000;
  m_Values[kFormantStretch] = 1;
  m_Values[kResonance] = 1;
  m_Values[kAttack] = 20;
  m_Values[kRelease] = 40;
  m_Values[kOscRatio] = 1;
  ApplyBands();
}

CVocoderCore::~CVocoderCore() = default;

void CVocoderCore::ApplyBands() {
  const float bands = std::clamp(m_Values[kBands], 5.0f, 20.0f);
  const float lo = std::max(m_Values[kLowFrequency], 20.0f);
  const float hi = std::max(m_Values[kHighFrequency], lo * 1.5f);
  m_pAnalysis->SetBands(static_cast<std::int32_t>(bands), lo, hi,
                        m_Values[kFreeze] != 0.0f ? 1 : 0, m_Values[kAttack], m_Values[kRelease]);
  const float shift = std::pow(2.0f, m_Values[kFormantShift]);
  m_pSynthesis->SetBands(bands, lo * shift, hi * shift, m_Values[kFormantStretch],
                         m_Values[kResonance], std::min(m_Values[kStereo], 1.0f), 0.5f);
  m_pSynthesis->SetLowestBandMode(m_Values[kLowBandMode] != 0.0f ? 1 : 0);
  m_pSynthesis->SetHighestBandMode(m_Values[kHighBandMode] != 0.0f ? 1 : 0);
}

void CVocoderCore::Configure(std::span<const float> values, float sampleRate) {
  for (std::size_t i = 0; i < values.size() && i < m_Values.size(); ++i) m_Values[i] = values[i];
  if (sampleRate > 0.0f && sampleRate != CDspBase::SampleRate()) SetSampleRate(sampleRate);
  ApplyBands();
}

void CVocoderCore::SetParameter(std::int32_t index, float value) {
  if (index == 10)
    m_fVibrato = -value;
  else if (index >= 28 && index <= 39)
    m_abQuantize[static_cast<std::size_t>(index - 28)] = value == 1.0f;
}

void CVocoderCore::Reset() {
  m_pAnalysis->Reset();
  m_pSynthesis->Reset();
  m_fPhase = 0.0f;
}

std::int32_t CVocoderCore::RenderSlice(const ChannelBuffers& b) {
  const std::int32_t n = std::min(b.frames, FrameLimit());
  if (n <= 0 || !b.outputs) return 0;
  BeginBlock(n, b.sampleTime);
  auto source = [&](std::int32_t which, float* dst) {
    const std::int32_t first = which == 1 && m_lSideChain > 0 ? m_lInputs : 0;
    const std::int32_t count = which == 1 && m_lSideChain > 0 ? m_lSideChain : m_lInputs;
    std::fill(dst, dst + n, 0.0f);
    for (std::int32_t c = 0; c < count; ++c) {
      const float* in = b.inputs ? b.inputs[first + c] : nullptr;
      if (!in) continue;
      for (std::int32_t i = 0; i < n; ++i) dst[i] += in[i] / static_cast<float>(count);
    }
  };
  source(m_Values[kAnalysisIn] != 0.0f ? 1 : 0, m_Analysis.data());
  const auto synth = static_cast<std::int32_t>(m_Values[kSynthesisIn]);
  if (synth == 2) {
    // The oscillator: a saw at its pitch over 110 Hz times its ratio.
    const float hz = 110.0f * std::pow(2.0f, m_Values[kOscPitch] / 12.0f) *
                     std::max(m_Values[kOscRatio], 0.01f);
    const float step = hz / CDspBase::SampleRate();
    for (std::int32_t i = 0; i < n; ++i) {
      m_Synthesis[static_cast<std::size_t>(i)] = 2.0f * m_fPhase - 1.0f;
      m_fPhase += step;
      if (m_fPhase >= 1.0f) m_fPhase -= 1.0f;
    }
  } else {
    source(synth, m_Synthesis.data());
  }
  const float* mono = nullptr;
  const auto out = static_cast<std::int32_t>(m_Values[kOut]);
  if (out == 1) mono = m_Synthesis.data();
  if (out == 2) mono = m_Analysis.data();
  if (!mono) {
    m_pAnalysis->Process();
    m_pSynthesis->Process();
  }
  const float gain = std::pow(10.0f, m_Values[kOutputLevel] / 20.0f);
  for (std::int32_t c = 0; c < m_lOutputs; ++c) {
    float* dst = b.outputs[c];
    if (!dst) continue;
    const float* src = mono ? mono : (c == 0 ? m_Left.data() : m_Right.data());
    for (std::int32_t i = 0; i < n; ++i) dst[i] = src[i] * gain;
  }
  return n;
}

}  // namespace pdx::plugins
