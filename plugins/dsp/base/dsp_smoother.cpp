#include "base/dsp_smoother.h"

#include <algorithm>
#include <cmath>

namespace pdx::plugins {

float SmoothingCoefficient(float ms, float rate) {
  if (ms == 0.0f) return 1.0f;
  return 1.0f - std::exp(-2300.0f / (ms * rate));
}

void CDspSmoother::SetInput(std::int32_t index, float* buffer) {
  if (index != 0) return;
  m_pInput = buffer;
  m_lRouting = buffer ? 1 : 0;
}

void CDspSmoother::SetOutput(std::int32_t index, float* buffer) {
  if (index == 0) {
    m_pOutput = buffer;
    m_lRouting = m_pInput ? 1 : 0;
  } else if (index == 1) {
    m_pOutput = buffer;
    m_lRouting = 2;
  }
}

void CDspSmoother::Reset() {
  m_lRemaining = 0;
  m_fStep = 0.0f;
  m_bJumpNext = 1;
  m_fCurrent = m_fTarget;
}

void CDspSmoother::SetTarget(float value, bool jump) {
  m_fTarget = value;
  if (jump || !IsActive() || m_bJumpNext) m_fCurrent = value;
  if (m_lMode != 1) UpdateCoefficients();
}

void CDspSmoother::SetTime(float milliseconds) {
  m_fTime = milliseconds;
  UpdateCoefficients();
}

void CDspSmoother::SetMode(std::int32_t mode) {
  m_lMode = mode;
  UpdateCoefficients();
}

void CDspSmoother::SetCurve(float x) {
  m_fTimeScale = std::pow(x + 3.0f, 8.0f) * 0.00015241579f;
  UpdateCoefficients();
}

void CDspSmoother::UpdateCoefficients() {
  const float r = m_pHost ? m_pHost->SampleRate() * m_pHost->SliceReciprocal() : 2756.25f;
  const float t = m_fTime * m_fTimeScale;
  if (m_lMode == 1) {
    m_fCoefficient = t == 0.0f ? 1.0f : 1.0f - std::exp(-2300.0f / (t * r));
    return;
  }
  m_fCoefficient = 0.0f;
  const float steps = r * 0.001f * t;
  m_lRemaining = static_cast<std::int32_t>(steps);
  m_fStep = steps > 0.0f ? (m_fTarget - m_fCurrent) / steps : 0.0f;
}

void CDspSmoother::ProcessInterleaved(std::int32_t stride, std::int32_t offset,
                                      CDspModule* const* siblings) {
  if (siblings) {
    for (std::int32_t i = 1; i < offset; ++i) siblings[i]->ProcessInterleaved(stride, i, nullptr);
    offset = 0;
  }
  if (!IsActive() || !m_pOutput || m_pOutput == ScratchBuffer() || !m_pHost) return;
  const std::int32_t n = m_pHost->BlockFrames();
  const std::int32_t s = std::max(m_pHost->SliceFrames(), 1);
  const std::int32_t values = (n + s - 1) / s;
  auto write = [&](std::int32_t k, float v) {
    float& out = m_pOutput[offset + k * stride];
    switch (m_lRouting) {
      case 1:
        out = v + m_pInput[offset + k * stride];
        break;
      case 2:
        out = out * v;
        break;
      default:
        out = v;
        break;
    }
  };
  if (m_fCoefficient != 0.0f) {
    for (std::int32_t k = 0; k < values; ++k) {
      m_fCurrent = m_fCurrent + m_fCoefficient * (m_fTarget - m_fCurrent + 1e-10f);
      write(k, m_fCurrent);
    }
  } else if (m_lRemaining == 0) {
    for (std::int32_t k = 0; k < values; ++k) write(k, m_fTarget);
    m_fCurrent = m_fTarget;
  } else if (m_lRemaining < values) {
    std::int32_t k = 0;
    for (; k < m_lRemaining; ++k) {
      m_fCurrent += m_fStep;
      write(k, m_fCurrent);
    }
    for (; k < values; ++k) write(k, m_fTarget);
    m_fCurrent = m_fTarget;
    m_lRemaining = 0;
  } else {
    for (std::int32_t k = 0; k < values; ++k) {
      m_fCurrent += m_fStep;
      write(k, m_fCurrent);
    }
    m_lRemaining -= values;
  }
  m_bJumpNext = 0;
}

}  // namespace pdx::plugins
