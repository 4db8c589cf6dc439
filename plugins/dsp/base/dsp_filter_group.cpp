// The four-voice path of CDspFilter: four voices filtered at once, one per
// vector lane, from interleaved buffers (frame n of voice k at 4n + k).
#include <algorithm>

#include "base/dsp_filter.h"
#include "korvath/dot_api.h"
#include "vdsp/f32x4.h"

namespace pdx::plugins {

void CDspFilter::ProcessGroup(std::int32_t stride, std::int32_t, CDspFilter* const* voices) {
  const std::int32_t id = korvath::CDotAPI::ID();
  if (voices && stride == 4 && (id == 3 || id == 4) && m_lType != 14 && m_lResonanceCurve != 2 &&
      m_lResonanceCurve != 3) {
    ProcessGroupVector(voices);
    return;
  }
  ProcessLane(stride, 0);
  if (!voices) return;
  for (std::int32_t i = 1; i < stride; ++i)
    if (voices[i]) voices[i]->ProcessLane(stride, i);
}

void CDspFilter::ProcessGroupVector(CDspFilter* const* voices) {
  using namespace vdsp;
  if (!IsActive() || !m_pOutput || m_pOutput == ScratchBuffer() || !m_pTable || !m_pHost) return;
  const std::int32_t n = m_pHost->BlockFrames();
  const std::int32_t s = std::max(m_pHost->SliceFrames(), 1);
  const CDspFilter* v[4] = {this, voices[1] ? voices[1] : this, voices[2] ? voices[2] : this,
                            voices[3] ? voices[3] : this};
  auto lanes = [&](float CDspFilter::*field) {
    return Set(v[0]->*field, v[1]->*field, v[2]->*field, v[3]->*field);
  };
  f32x4 band = lanes(&CDspFilter::m_fBand), low = lanes(&CDspFilter::m_fLow);
  const f32x4 gain = lanes(&CDspFilter::m_fGain), cutoff = lanes(&CDspFilter::m_fCutoff);
  const f32x4 resonance = lanes(&CDspFilter::m_fDamping);
  const f32x4 high = lanes(&CDspFilter::m_fHigh), highSlope = lanes(&CDspFilter::m_fHighDamped);
  const f32x4 bandMix = lanes(&CDspFilter::m_fBandMix),
              bandSlope = lanes(&CDspFilter::m_fBandDamped);
  const f32x4 lowMix = lanes(&CDspFilter::m_fLowMix), lowSlope = lanes(&CDspFilter::m_fLowDamped);
  const f32x4 dry = lanes(&CDspFilter::m_fDry);
  const f32x4 factor1 = lanes(&CDspFilter::m_fCompensation),
              factor2 = lanes(&CDspFilter::m_fLimitScale);
  const bool sharedMod = m_bSharedModulation != 0, sharedIn = m_bSharedInput != 0;
  const f32x4 k127 = Splat(127.0f), zero = Zero(), qLow = Splat(0.01f), qHigh = Splat(1.4f);
  const f32x4 one = Splat(1.0f), two = Splat(2.0f), k139 = Splat(-1.39f);
  const float* in = m_pInput;
  float* out = m_pOutput;
  auto mod = [&](const float* m, std::int32_t j) {
    return sharedMod ? Splat(m[j]) : Load(m + 4 * j);
  };
  for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
    const std::int32_t end = std::min(start + s, n);
    const f32x4 x = Min(Max((cutoff + mod(m_pFrequencyMod, j)) * k127, zero), k127);
    float xs[4];
    Store(xs, x);
    std::int32_t idx[4], idx1[4];
    float fr[4];
    for (int l = 0; l < 4; ++l) {
      idx[l] = static_cast<std::int32_t>(xs[l]);
      idx1[l] = idx[l] + 1;
      fr[l] = xs[l] - static_cast<float>(idx[l]);
    }
    const f32x4 r = mod(m_pResonanceMod, j);
    f32x4 q;
    if (m_lResonanceCurve == 1) {
      q = resonance * (one - r);
    } else {
      const f32x4 t = resonance + r;
      q = t * t * k139 + qHigh;
    }
    q = Min(Max(q, qLow), qHigh);
    const f32x4 t0 = Gather(m_pTable, idx), t1 = Gather(m_pTable, idx1);
    const f32x4 f = Min(t0 + Load(fr) * (t1 - t0), factor2 * (two - q + q * q * factor1));
    const f32x4 g = gain + mod(m_pGainMod, j);
    const f32x4 hm = high + q * highSlope, bm = bandMix + q * bandSlope, lm = lowMix + q * lowSlope;
    for (std::int32_t i = start; i < end; ++i) {
      const f32x4 xin = sharedIn ? Splat(in[i]) : Load(in + 4 * i);
      const f32x4 hp = xin - (q * band + low);
      band = band + f * hp;
      low = low + f * band;
      Store(out + 4 * i, g * (dry * xin + hm * hp + bm * band + lm * low));
    }
  }
  float b[4], lo[4];
  Store(b, band);
  Store(lo, low);
  for (int l = 0; l < 4; ++l) {
    if (l > 0 && v[l] == this) continue;
    const_cast<CDspFilter*>(v[l])->m_fBand = b[l];
    const_cast<CDspFilter*>(v[l])->m_fLow = lo[l];
  }
}

}  // namespace pdx::plugins
