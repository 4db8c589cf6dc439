#include "dynamics/control_modules.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/dsp_smoother.h"
#include "core/view_framework.h"

namespace pdx::plugins {

namespace {
std::int32_t SliceCount(const CDspBase* host) {
  const std::int32_t n = host->BlockFrames(), s = std::max(host->SliceFrames(), 1);
  return (n + s - 1) / s;
}
}  // namespace

// ---- breakpoint map ----

CDspBreakpointMap::CDspBreakpointMap(CDspBase* host, std::int32_t outputs, std::int32_t capacity)
    : CDspModule(host),
      m_lOutputs(std::clamp(outputs, 0, kMaxOutputs)),
      m_lCapacity(std::max(capacity, 1)),
      m_lUsed(m_lCapacity),
      m_pInput(ZeroBuffer()) {
  const auto cap = static_cast<std::size_t>(m_lCapacity);
  try {
    m_pPositions = GThrowIfNull(new (std::nothrow) float[cap]);
    m_pValues = GThrowIfNull(new (std::nothrow) float[cap * std::max<std::size_t>(m_lOutputs, 1)]);
    m_pInverse = GThrowIfNull(new (std::nothrow) float[cap]);
  } catch (...) {
    delete[] m_pPositions;
    delete[] m_pValues;
    throw;
  }
  std::fill(m_pValues, m_pValues + cap * std::max<std::size_t>(m_lOutputs, 1), 1.0f);
  for (std::int32_t i = 0; i < m_lOutputs; ++i) m_apOutputs[i] = ScratchBuffer();
  SetUniformPositions(0, 0.0f, 1.0f / static_cast<float>(m_lCapacity));
}

CDspBreakpointMap::~CDspBreakpointMap() {
  delete[] m_pPositions;
  delete[] m_pValues;
  delete[] m_pInverse;
}

void CDspBreakpointMap::SetInput(std::int32_t index, float* buffer) {
  if (index == 0) m_pInput = InputOrZero(buffer);
}

void CDspBreakpointMap::SetOutput(std::int32_t index, float* buffer) {
  if (index >= 0 && index < kMaxOutputs) m_apOutputs[index] = OutputOrScratch(buffer);
}

void CDspBreakpointMap::SetUsedCount(std::int32_t count) {
  m_lUsed = std::clamp(count, 1, m_lCapacity);
}

void CDspBreakpointMap::SetUniformPositions(std::int32_t which, float start, float step) {
  const std::int32_t n = which == 0 ? m_lCapacity : m_lUsed;
  float x = start;
  for (std::int32_t b = 0; b < n; ++b) {
    m_pPositions[b] = x;
    x += step;
    m_pInverse[b] = 1.0f / step;
  }
}

void CDspBreakpointMap::SetValue(std::int32_t c, std::int32_t b, float v) {
  if (b >= 0 && b < m_lCapacity && c >= 0 && c < m_lOutputs) m_pValues[b * m_lOutputs + c] = v;
}

void CDspBreakpointMap::SetColumn(std::int32_t c, const float* source, std::int32_t which) {
  if (c < 0 || c >= m_lOutputs || !source) return;
  const std::int32_t n = which == 0 ? m_lCapacity : m_lUsed;
  for (std::int32_t b = 0; b < n; ++b) m_pValues[b * m_lOutputs + c] = source[b];
}

void CDspBreakpointMap::Process() {
  if (!IsActive()) return;
  ProcessRange(m_pInput, m_apOutputs, SliceCount(m_pHost));
}

void CDspBreakpointMap::ProcessRange(const float* input, float* const* outputs,
                                     std::int32_t count) {
  const std::int32_t last = m_lUsed - 1, n = m_lOutputs;
  for (std::int32_t i = 0; i < count; ++i) {
    const float x = input[i];
    if (!(x >= m_pPositions[0])) {  // below the table (or not a number)
      for (std::int32_t c = 0; c < n; ++c) outputs[c][i] = m_pValues[c];
    } else if (x >= m_pPositions[last]) {
      for (std::int32_t c = 0; c < n; ++c) outputs[c][i] = m_pValues[last * n + c];
    } else {
      auto j = static_cast<std::int32_t>((x - m_pPositions[0]) * m_pInverse[0]);
      j = std::clamp(j, 0, last - 1);
      const float f = (x - m_pPositions[j]) * m_pInverse[j];
      for (std::int32_t c = 0; c < n; ++c)
        outputs[c][i] = (1.0f - f) * m_pValues[j * n + c] + f * m_pValues[(j + 1) * n + c];
    }
  }
}

// ---- level follower ----

CDspLevelFollower::CDspLevelFollower(CDspBase* host) : CDspModule(host) {
  for (auto& p : m_apInputs) p = ZeroBuffer();
}

void CDspLevelFollower::SetInput(std::int32_t index, float* buffer) {
  if (index < 0 || index >= kMaxInputs) return;
  m_apInputs[index] = InputOrZero(buffer);
  m_lConnected = 0;
  for (std::int32_t i = 0; i < kMaxInputs; ++i)
    if (m_apInputs[i] != ZeroBuffer()) m_lConnected = i + 1;
}

void CDspLevelFollower::SetOutput(std::int32_t index, float* buffer) {
  if (index == 0) m_pOutput = buffer;
}

void CDspLevelFollower::Prepare() { m_fDecay = SmoothingCoefficient(20.0f, m_pHost->SampleRate()); }

void CDspLevelFollower::Reset() { m_fPeak = m_fLevel = m_fBlockPeak = 0.0f; }

void CDspLevelFollower::SetAttack(float ms) {
  m_fAttack = SmoothingCoefficient(ms, m_pHost->SampleRate());
}

void CDspLevelFollower::SetRelease(float ms) {
  m_fRelease = SmoothingCoefficient(ms, m_pHost->SampleRate());
}

void CDspLevelFollower::Process() {
  if (!IsActive() || !m_pOutput) return;
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  float p = m_fPeak, o = m_fLevel, blockPeak = 0.0f;
  const std::int32_t inputs = m_lConnected;
  for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
    const std::int32_t end = std::min(start + s, n);
    for (std::int32_t i = start; i < end; ++i) {
      float level = 0.0f;
      if (inputs == 1) {
        level = std::fabs(m_apInputs[0][i]);
      } else if (inputs == 2) {
        level = std::max(std::fabs(m_apInputs[0][i]), std::fabs(m_apInputs[1][i]));
      } else {
        for (std::int32_t c = 0; c < inputs; ++c) level = std::max(level, std::fabs(m_apInputs[c][i]));
      }
      level = std::min(level * m_fInputGain, m_fCeiling);
      if (level > p)
        p = level;
      else
        p = p + m_fDecay * (level - p) + 1e-10f;
      o = o + (p > o ? m_fAttack : m_fRelease) * (p - o) + 1e-10f;
    }
    m_pOutput[j] = o;
    blockPeak = std::max(blockPeak, o);
  }
  m_fBlockPeak = blockPeak;
  m_fPeak = p;
  m_fLevel = o;
}

// ---- controlled gain ----

CDspControlledGain::CDspControlledGain(CDspBase* host) : CDspModule(host) {
  m_apInputs[0] = m_apInputs[1] = ZeroBuffer();
  m_apOutputs[0] = ScratchBuffer();
  m_apOutputs[1] = nullptr;
}

void CDspControlledGain::SetInput(std::int32_t index, float* buffer) {
  if (index == 0 || index == 1) m_apInputs[index] = InputOrZero(buffer);
}

void CDspControlledGain::SetOutput(std::int32_t index, float* buffer) {
  if (index == 0) m_apOutputs[0] = OutputOrScratch(buffer);
  if (index == 1) {
    m_apOutputs[1] = buffer;
    m_lChannels = buffer ? 2 : 1;
  }
}

void CDspControlledGain::SetControlInput(std::int32_t index, float* buffer) {
  if (index == 0) m_pGain = buffer;
  if (index == 1) m_pDivisor = buffer;
  if (index == 2) m_pMultiplier = buffer;
}

void CDspControlledGain::SetExponent(float e) {
  m_fExponent = e;
  m_bExponent = e != 1.0f ? 1 : 0;
}

void CDspControlledGain::Process() {
  if (!IsActive()) return;
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  float state = m_fState;
  for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
    const std::int32_t end = std::min(start + s, n);
    const float g = m_pGain ? m_pGain[j] : 1.0f;
    const float r = m_pDivisor ? 1.0f / (m_pDivisor[j] + 1e-10f) : 1.0f;
    float t = g * r;
    if (m_bExponent) t = std::pow(t, m_fExponent);
    if (m_pMultiplier) t *= m_pMultiplier[j];
    // A divisor near 0 would multiply the signal by up to 1e10: the gain
    // stops at +40 dB (either sign) so a stray control cannot blast the output.
    if (std::isnan(t)) t = 0.0f;
    t = std::clamp(t, -kMaxGain, kMaxGain);
    const float step = (t - state) / static_cast<float>(s);
    for (std::int32_t i = start; i < end; ++i) {
      state += step;
      m_apOutputs[0][i] = state * m_apInputs[0][i];
      if (m_lChannels == 2) m_apOutputs[1][i] = state * m_apInputs[1][i];
    }
  }
  m_fState = state;
}

}  // namespace pdx::plugins
