#include "base/dsp_filter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace pdx::plugins {

namespace {

struct SharedTable {
  std::mutex mutex;  // filters are made, prepared and destroyed off the audio threads
  float values[CDspFilter::kTableSize] = {};
  float rate = 0.0f;
  std::int32_t live = 0;
};

SharedTable& Shared() {
  static SharedTable table;
  return table;
}

void BuildTable(float* table, float rate) {
  constexpr double kPi = 3.14159265358979323846;
  for (int i = 0; i < 128; ++i) {
    double f = 20.0 * std::pow(10.0, 3.0 * i / 127.0);
    f = std::min(f, 0.45 * rate);
    table[i] = static_cast<float>(2.0 * std::sin(kPi * f / rate));
  }
  table[128] = table[127];
}

}  // namespace

CDspFilter::CDspFilter(CDspBase* host, bool ownTable)
    : CDspModule(host),
      m_pInput(ZeroBuffer()),
      m_pOutput(ScratchBuffer()),
      m_pGainMod(ZeroBuffer()),
      m_pFrequencyMod(ZeroBuffer()),
      m_pResonanceMod(ZeroBuffer()) {
  {
    std::lock_guard lock(Shared().mutex);
    ++Shared().live;
  }
  AcquireTable(ownTable);
}

CDspFilter::~CDspFilter() {
  ReleaseTable();
  SharedTable& s = Shared();
  std::lock_guard lock(s.mutex);
  if (--s.live == 0) s.rate = 0.0f;  // the last filter gives the shared table up
}

void CDspFilter::AcquireTable(bool ownTable) {
  const float rate = m_pHost ? m_pHost->SampleRate() : 0.0f;
  m_fTableRate = rate;
  if (rate <= 0.0f) return;
  SharedTable& s = Shared();
  if (!ownTable) {
    std::lock_guard lock(s.mutex);
    if (s.rate == 0.0f) {
      BuildTable(s.values, rate);
      s.rate = rate;
    }
    if (s.rate == rate) {
      m_pTable = s.values;
      m_bOwnTable = false;
      return;
    }
  }
  m_pTable = new float[kTableSize];
  m_bOwnTable = true;
  BuildTable(m_pTable, rate);
}

void CDspFilter::ReleaseTable() {
  if (m_bOwnTable) delete[] m_pTable;
  m_pTable = nullptr;
  m_bOwnTable = false;
}

float CDspFilter::SharedTableRate() {
  std::lock_guard lock(Shared().mutex);
  return Shared().rate;
}

std::int32_t CDspFilter::LiveCount() {
  std::lock_guard lock(Shared().mutex);
  return Shared().live;
}

void CDspFilter::SetInput(std::int32_t index, float* buffer) {
  if (index == 0) m_pInput = InputOrZero(buffer);
}

void CDspFilter::SetOutput(std::int32_t index, float* buffer) {
  if (index == 0) m_pOutput = buffer;
}

void CDspFilter::SetControlInput(std::int32_t index, float* buffer) {
  const float* b = InputOrZero(buffer);
  if (index == 0)
    m_pFrequencyMod = b;
  else if (index == 1)
    m_pResonanceMod = b;
  else if (index == 2)
    m_pGainMod = b;
}

void CDspFilter::Prepare() {
  // A table is built for one rate; after a rate change the cut-offs would
  // be wrong, so the table follows the host here (never on the audio thread).
  const float rate = m_pHost ? m_pHost->SampleRate() : 0.0f;
  if (rate == m_fTableRate && (m_pTable || rate <= 0.0f)) return;
  const bool own = m_bOwnTable;
  ReleaseTable();
  AcquireTable(own);
}

void CDspFilter::Reset() {
  m_fBand = m_fLow = 0.0f;
  m_bFirstBlock = 1;
}

void CDspFilter::Trigger() {
  m_fBand = m_fLow = 0.7f;
  m_bFirstBlock = 1;
}

void CDspFilter::Ping() {
  m_fBand = 0.7f;
  m_fLow = 0.0f;
  m_bFirstBlock = 1;
}

bool CDspFilter::IsRinging() const {
  return IsActive() && std::fabs(m_fBand) + std::fabs(m_fLow) > 2e-10f;
}

void CDspFilter::SetType(std::int32_t type) {
  m_lType = type;
  m_fHigh = m_fHighDamped = m_fBandMix = m_fBandDamped = m_fLowMix = m_fLowDamped = m_fDry = 0.0f;
  if ((type >= 0 && type <= 5) || type == 12 || type == 13)
    m_fDamping = m_fResonance;
  else if (type >= 6 && type <= 9)
    m_fDamping = 1.0f / m_fResonance;
  else if (type == 10 || type == 11)
    m_fDamping = 1.41f;
  switch (type) {
    case 0: case 10: m_fLowMix = 1.0f; break;
    case 1: case 11: m_fHigh = 1.0f; break;
    case 2: m_fHigh = 1.0f; m_fLowMix = -1.0f; break;
    case 3: m_fDry = 1.0f; m_fBandDamped = -1.0f; break;
    case 4: m_fBandMix = 1.0f; break;
    case 5: m_fDry = 1.0f; m_fBandMix = 1.0f; break;
    case 6: m_fDry = 1.0f; m_fBandDamped = m_fTypeGain; break;
    case 7: m_fBandDamped = m_fTypeGain; break;
    case 8: m_fLowDamped = m_fTypeGain; break;
    case 9: m_fHighDamped = m_fTypeGain; break;
    case 12: m_fBandMix = 1.0f; m_fLowMix = 1.0f; break;
    case 13: m_fDry = 1.0f; break;
    default: break;
  }
}

void CDspFilter::SetResonance(float value) {
  m_fResonance = value;
  SetType(m_lType);
}

void CDspFilter::SetFrequency(float position) { m_fCutoff = position; }

void CDspFilter::SetGain(float gain) {
  m_fTypeGain = gain;
  SetType(m_lType);
}

void CDspFilter::SetGainDb(float db) {
  m_fTypeGain = static_cast<float>(std::pow(10.0, db / 20.0));
  SetType(m_lType);
}

void CDspFilter::SetResonanceCompensation(std::int32_t flag) {
  if (flag == 0)
    m_fCompensation = 0.0f;
  else if (flag == 1)
    m_fCompensation = 0.207f;
}

void CDspFilter::SetChannelSharing(std::int32_t mode) {
  m_bSharedInput = (mode == 0 || mode == 1) ? 1 : 0;
  m_bSharedModulation = (mode == 0 || mode == 2) ? 1 : 0;
}

void CDspFilter::Process() { Run(1, 0, false); }

void CDspFilter::ProcessStrided(std::int32_t stride, std::int32_t offset) {
  Run(stride, offset, true);
}

void CDspFilter::ProcessInterleaved(std::int32_t stride, std::int32_t offset,
                                    CDspModule* const* siblings) {
  if (siblings) {
    for (std::int32_t j = 1; j < offset; ++j)
      if (siblings[j]) siblings[j]->ProcessInterleaved(stride, j, nullptr);
    Run(stride, 0, true);
    return;
  }
  Run(stride, offset, true);
}

void CDspFilter::Run(std::int32_t stride, std::int32_t offset, bool strided) {
  if (!IsActive() || !m_pOutput || m_pOutput == ScratchBuffer() || !m_pTable || !m_pHost) return;
  const std::int32_t n = m_pHost->BlockFrames();
  const std::int32_t s = std::max(m_pHost->SliceFrames(), 1);
  const bool gainMod = m_pGainMod != ZeroBuffer();
  const float* in = m_pInput;
  float* out = m_pOutput;
  float band = m_fBand, low = m_fLow;
  float current = m_fCurrentGain;
  if (m_bFirstBlock && gainMod) current = m_fGain + m_pGainMod[strided ? offset : 0];
  const float maxPosition = strided ? 126.99f : 127.0f;
  const std::int32_t inStride = strided && m_bSharedInput ? 1 : stride;
  const std::int32_t inOffset = strided && m_bSharedInput ? 0 : offset;
  const bool modPlain = !strided || m_bSharedModulation;
  const float dryMix = m_fDry;
  for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
    const std::int32_t end = std::min(start + s, n);
    const std::int32_t mi = modPlain ? j : offset + j * stride;
    float p = (m_fCutoff + m_pFrequencyMod[mi]) * 127.0f;
    p = std::clamp(p, 0.0f, maxPosition);
    if (std::isnan(p)) p = 0.0f;
    const auto k = static_cast<std::int32_t>(p);
    const float dd = m_fDamping, r = m_pResonanceMod[mi];
    float d;
    switch (m_lResonanceCurve) {
      case 0: d = std::min(1.4f - 1.39f * (dd + r) * (dd + r), 1.4f); break;
      case 1: d = std::min(dd * (1.0f - r), 1.4f); break;
      case 2: d = dd + r > 0.0f ? 1.0f / (dd + r) : 10.0f; break;
      default: d = std::min(1.4f - 1.39f * (dd + r), 1.4f); break;
    }
    float limitBase;
    if (d < 0.01f) {
      d = 0.01f;
      limitBase = 1.99f;
    } else {
      limitBase = 2.0f - d;
    }
    const float limit = m_fLimitScale * (d * d * m_fCompensation + limitBase);
    float f = m_pTable[k] + (p - static_cast<float>(k)) * (m_pTable[k + 1] - m_pTable[k]);
    f = std::max(std::min(f, limit), 0.0f);
    const float hm = m_fHigh + d * m_fHighDamped;
    const float bm = m_fBandMix + d * m_fBandDamped;
    const float lm = m_fLowMix + d * m_fLowDamped;
    float step = 0.0f;
    if (gainMod) step = (m_fGain + m_pGainMod[mi] - current) / static_cast<float>(s);
    for (std::int32_t i = start; i < end; ++i) {
      const float x = in[inOffset + i * inStride] + 1e-10f;
      const float high = x - d * band - low;
      band = band + f * high;
      low = low + f * band;
      const float y = dryMix * x + hm * high + bm * band + lm * low;
      float g = m_fGain;
      if (gainMod) {
        current += step;
        g = current;
      }
      out[offset + i * stride] = g * y;
    }
  }
  m_fBand = band;
  m_fLow = low;
  m_fCurrentGain = current;
  m_bFirstBlock = 0;
}

}  // namespace pdx::plugins
