#include "effects/auto_filter.h"

#include <algorithm>
#include <cmath>

namespace pdx::plugins {

namespace {
float SoftClip(float x, float drive) {
  if (drive <= 0.0f) return x;
  const float g = 1.0f + drive * 0.01f;
  return std::tanh(x * g) / std::tanh(g);
}
}  // namespace

CAutoFilter::CAutoFilter(double sampleRate, std::int32_t inputs, std::int32_t sideChainInputs,
                         std::int32_t outputs, CPluginCore* owner)
    : CSliceProcessor(inputs + sideChainInputs, outputs, owner, 512, sampleRate),
      m_lInputs(inputs),
      m_lSideChain(sideChainInputs),
      m_lOutputs(outputs),
      m_fRate(static_cast<float>(sampleRate)),
      m_lTailFrames(static_cast<std::int32_t>(sampleRate / 2.0)) {
  m_Values[2] = 50;  // cut-off
}

void CAutoFilter::SetParameters(const float* values, float sampleRate, std::int32_t) {
  for (std::int32_t i = 0; i < kValues; ++i) m_Values[static_cast<std::size_t>(i)] = values[i];
  if (sampleRate > 0.0f) m_fRate = sampleRate;
  m_lTailFrames = static_cast<std::int32_t>(m_fRate / 2.0f);
  ++m_lSetCount;
}

void CAutoFilter::Reset() {
  m_fPhase = 0.0f;
  m_afBand = {};
  m_afLow = {};
}

std::int32_t CAutoFilter::RenderSlice(const ChannelBuffers& b) {
  const std::int32_t n = b.frames;
  if (n <= 0 || !b.outputs) return 0;
  const float cutoff = std::clamp(Value(3), 0.0f, 100.0f) * 0.01f;
  const float damping = 1.4f - 1.35f * std::clamp(Value(4), 0.0f, 100.0f) * 0.01f;
  const float depth = Value(14) * 0.01f;
  const float rate = std::max(Value(8) * 0.01f * Value(9), 0.0f);
  const float step = rate / m_fRate;
  const float main = std::pow(10.0f, Value(7) / 20.0f);
  const float dry = Value(28) * 0.01f;
  const auto mode = static_cast<std::int32_t>(Value(6));
  float phase = m_fPhase;
  for (std::int32_t c = 0; c < m_lOutputs && c < 2; ++c) {
    const float* in = b.inputs ? b.inputs[std::min(c, m_lInputs - 1)] : nullptr;
    float* out = b.outputs[c];
    if (!out) continue;
    float band = m_afBand[static_cast<std::size_t>(c)], low = m_afLow[static_cast<std::size_t>(c)];
    phase = m_fPhase;
    for (std::int32_t i = 0; i < n; ++i) {
      const float lfo = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
      phase += step;
      if (phase >= 1.0f) phase -= 1.0f;
      const float pos = std::clamp(cutoff + depth * 0.5f * lfo, 0.0f, 1.0f);
      const float hz = std::min(20.0f * std::pow(1000.0f, pos), 0.45f * m_fRate);
      const float f = 2.0f * std::sin(3.14159265f * hz / m_fRate);
      const float x = SoftClip((in ? in[i] : 0.0f) + 1e-10f, Value(1));
      const float high = x - damping * band - low;
      band += f * high;
      low += f * band;
      const float y = mode == 4 ? high : mode == 5 ? band : low;
      out[i] = main * SoftClip(y, Value(2)) + dry * x;
    }
    m_afBand[static_cast<std::size_t>(c)] = band;
    m_afLow[static_cast<std::size_t>(c)] = low;
  }
  m_fPhase = phase;
  return n;
}

}  // namespace pdx::plugins
