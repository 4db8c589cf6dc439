#include "processing/dsp_base.h"

namespace pdx::plugins {

void CDspBase::SetSampleRate(double rate) {
  m_fSampleRate = static_cast<float>(rate);
  m_fSamplePeriod = 1.0f / m_fSampleRate;
}

void CDspBase::SetSliceSize(std::int32_t frames) {
  m_lSliceFrames = frames;
  m_fSliceReciprocal = 1.0f / static_cast<float>(frames);
}

void CDspBase::SetSliceTime(float seconds) {
  const float product = seconds * m_fSampleRate;
  const std::int32_t frames =
      (product >= 2147483647.0f)
          ? 2147483647
          : (product > -2147483648.0f ? static_cast<std::int32_t>(product) : INT32_MIN);
  std::int32_t p = 1;
  while (p < frames && p < (1 << 30)) p *= 2;
  if (frames != p && p > 1) p /= 2;
  m_lSliceFrames = p;
  m_fSliceReciprocal = 1.0f / static_cast<float>(p);
}

}  // namespace pdx::plugins
