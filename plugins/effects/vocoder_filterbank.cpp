#include "effects/vocoder_filterbank.h"

#include <algorithm>
#include <cmath>

namespace pdx::plugins {

CLinearLookup::CLinearLookup(std::int32_t points) : m_X(static_cast<std::size_t>(std::max(points, 1)), 0.0f) {}

void CLinearLookup::SetX(std::int32_t index, float x) {
  if (index < 0 || index >= Points()) return;
  for (std::size_t i = static_cast<std::size_t>(index); i < m_X.size(); ++i) m_X[i] = x;
}

float CLinearLookup::ValueAt(float x) const {
  if (!m_pY) return 0.0f;
  const auto n = static_cast<std::int32_t>(m_X.size());
  if (!(x > m_X[0])) return m_pY[0];
  if (x >= m_X[static_cast<std::size_t>(n - 1)]) return m_pY[n - 1];
  std::int32_t i = 0;
  while (i + 1 < n && m_X[static_cast<std::size_t>(i + 1)] <= x) ++i;
  const float x0 = m_X[static_cast<std::size_t>(i)], x1 = m_X[static_cast<std::size_t>(i + 1)];
  const float f = x1 > x0 ? (x - x0) / (x1 - x0) : 0.0f;
  return (1.0f - f) * m_pY[i] + f * m_pY[i + 1];
}

CVocoderFilterbank::CVocoderFilterbank(double sampleRate, std::int32_t inputs,
                                       std::int32_t outputs, CPluginCore* owner,
                                       std::int32_t maxFrames)
    : CDspBase(std::clamp(maxFrames, 16, 4096)),
      CSliceProcessor(inputs, outputs, owner, std::clamp(maxFrames, 16, 4096), sampleRate),
      m_lInputs(inputs),
      m_lOutputs(outputs) {
  SetSampleRate(sampleRate);
  SetSliceSize(16);
  const auto limit = static_cast<std::size_t>(FrameLimit());
  m_Input.assign(limit, 0.0f);
  m_Levels.assign(2 * 20 * (limit / 16 + 1), 0.0f);
  for (int k = 0; k < 2; ++k) {
    m_Out[k][0].assign(limit, 0.0f);
    m_Out[k][1].assign(limit, 0.0f);
    m_pBank[k] = std::make_unique<CVocoderSynthesisBank>(this);
    m_pBank[k]->Prepare();
    m_pBank[k]->SetInput(0, m_Input.data());
    m_pBank[k]->SetOutput(0, m_Out[k][0].data());
    m_pBank[k]->SetOutput(1, m_Out[k][1].data());
    for (int b = 0; b < 20; ++b)
      m_pBank[k]->SetControlInput(b, m_Levels.data() + (static_cast<std::size_t>(k * 20 + b)) * (limit / 16 + 1));
  }
  m_Values[22] = 10;
  m_Values[25] = 80;
  m_Values[26] = 8000;
  m_Values[28] = 1;
  for (int b = 0; b < 20; ++b) m_Values[static_cast<std::size_t>(1 + b)] = m_Values[static_cast<std::size_t>(33 + b)] = 100;
}

CVocoderFilterbank::~CVocoderFilterbank() = default;

void CVocoderFilterbank::SetParameter(std::int32_t index, float value) {
  if (index < 0 || index >= kParameters) return;
  m_Values[static_cast<std::size_t>(index)] = value;
  m_bDirty = true;
}

void CVocoderFilterbank::Reset() {
  for (auto& b : m_pBank) b->Reset();
}

void CVocoderFilterbank::Design() {
  m_bDirty = false;
  const float bands = std::clamp(m_Values[22], 5.0f, 20.0f);
  const float lo = std::max(m_Values[25], 20.0f), hi = std::max(m_Values[26], lo * 1.5f);
  const float shift = std::pow(2.0f, m_Values[27]);
  const std::size_t stride = static_cast<std::size_t>(FrameLimit()) / 16 + 1;
  for (int k = 0; k < 2; ++k) {
    m_pBank[k]->SetBands(bands, lo * shift, hi * shift, 1.0f, std::max(m_Values[28], 0.1f),
                         std::min(m_Values[23], 1.0f), 0.5f);
    m_pBank[k]->SetLowestBandMode(m_Values[56] != 0.0f ? 1 : 0);
    m_pBank[k]->SetHighestBandMode(m_Values[57] != 0.0f ? 1 : 0);
    const float boost = std::pow(10.0f, m_Values[static_cast<std::size_t>(k == 0 ? 21 : 53)] / 20.0f);
    for (int b = 0; b < 20; ++b) {
      const float level = m_Values[static_cast<std::size_t>((k == 0 ? 1 : 33) + b)] * 0.01f * boost;
      float* env = m_Levels.data() + static_cast<std::size_t>(k * 20 + b) * stride;
      std::fill(env, env + stride, level);
    }
  }
}

std::int32_t CVocoderFilterbank::RenderSlice(const ChannelBuffers& b) {
  const std::int32_t n = std::min(b.frames, FrameLimit());
  if (n <= 0 || !b.outputs) return 0;
  if (m_bDirty) Design();
  BeginBlock(n, b.sampleTime);
  std::fill(m_Input.begin(), m_Input.begin() + n, 0.0f);
  for (std::int32_t c = 0; c < m_lInputs; ++c) {
    const float* in = b.inputs ? b.inputs[c] : nullptr;
    if (!in) continue;
    for (std::int32_t i = 0; i < n; ++i) m_Input[static_cast<std::size_t>(i)] += in[i] / static_cast<float>(m_lInputs);
  }
  for (auto& bank : m_pBank) bank->Process();
  const float x = std::clamp(m_Values[54] * 0.01f, 0.0f, 1.0f);
  const float gain = std::pow(10.0f, m_Values[61] / 20.0f);
  for (std::int32_t c = 0; c < m_lOutputs && c < 2; ++c) {
    float* dst = b.outputs[c];
    if (!dst) continue;
    for (std::int32_t i = 0; i < n; ++i)
      dst[i] = gain * ((1.0f - x) * m_Out[0][c][static_cast<std::size_t>(i)] + x * m_Out[1][c][static_cast<std::size_t>(i)]);
  }
  return n;
}

}  // namespace pdx::plugins
