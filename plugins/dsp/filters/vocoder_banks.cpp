#include "filters/vocoder_banks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/dsp_smoother.h"
#include "core/view_framework.h"
#include "korvath/dot_api.h"
#include "vdsp/f32x4.h"
#include "vdsp/vdsp.h"

namespace pdx::plugins {

namespace {
constexpr float kPi = 3.14159265359f;
constexpr float kE = 1e-10f;

std::int32_t Slices(const CDspBase* host) {
  const std::int32_t s = std::max(host->SliceFrames(), 1);
  return (host->BlockFrames() + s - 1) / s;
}

struct Section {
  float d, a1, a2;
};
// The band-pass section of the vocoder bands at angle wb (kept below the
// Nyquist angle so the coefficients stay usable at low rates).
Section Design(float wb, float q) {
  wb = std::min(wb, 0.49f * kPi);
  const float k = std::cos(wb) / std::sin(wb);
  const float a0 = k / q + 1 + k * k;
  const float d = (k / q) / a0;
  return {d, 2 * (1 - k * k) / a0, 1 - 2 * d};
}
}  // namespace

float VocoderBandQ(float r) {
  const float x = std::sqrt(r) / (r - 1.0f);
  const float arg = std::max(0.0f, 10000.0f * x * x - 6600.0f * x - 1089.0f);
  return 0.00757f * std::sqrt(arg) + 0.7575f * x + 0.25f;
}

// ---- analysis bank ----

CVocoderAnalysisBank::CVocoderAnalysisBank(CDspBase* host)
    : CDspModule(host), m_pInput(ZeroBuffer()) {
  for (auto& o : m_apOutputs) o = ScratchBuffer();
}

void CVocoderAnalysisBank::SetInput(std::int32_t index, float* buffer) {
  if (index == 0) m_pInput = InputOrZero(buffer);
}

void CVocoderAnalysisBank::SetOutput(std::int32_t index, float* buffer) {
  if (index >= 0 && index < kVocoderBands) m_apOutputs[index] = OutputOrScratch(buffer);
}

void CVocoderAnalysisBank::Reset() {
  for (std::int32_t i = 0; i < kVocoderBands; ++i)
    m_afS1[i] = m_afS2[i] = m_afT1[i] = m_afT2[i] = m_afEnvelope[i] = 0.0f;
}

void CVocoderAnalysisBank::SetBands(std::int32_t bandCount, float fLow, float fHigh,
                                    std::int32_t freeze, float attackMs, float releaseMs) {
  const std::int32_t b = std::clamp(bandCount, 1, kVocoderBands);
  m_lBandCount = b;
  const float fs = m_pHost->SampleRate();
  // A range that is empty, reversed or not a number would give no bands:
  // it is kept to at least one hertz and a rising upper limit.
  fLow = std::isnan(fLow) ? 20.0f : std::max(fLow, 1.0f);
  fHigh = std::isnan(fHigh) || fHigh <= fLow * 1.01f ? fLow * 1.01f : fHigh;
  const float r = std::pow(fHigh / fLow, 1.0f / static_cast<float>(b));
  const float q = VocoderBandQ(r);
  const float k = 1.0f - 0.5f / q;
  for (std::int32_t i = 0; i < b; ++i) {
    const float fc = fLow * std::sqrt(r) * std::pow(r, static_cast<float>(i));
    m_alCentreHz[i] = static_cast<std::int32_t>(std::min(fc, 1e9f));
    const float w = kPi * fc / fs;
    const Section lo = Design(w * k, q), hi = Design(w / k, q);
    m_afA1Low[i] = lo.a1;
    m_afA2Low[i] = lo.a2;
    m_afA1High[i] = hi.a1;
    m_afA2High[i] = hi.a2;
    // Normalise the band at its centre by the upper section's magnitude.
    const float c4 = std::cos(4 * w), s4 = std::sin(4 * w), c2 = std::cos(2 * w),
                s2 = std::sin(2 * w);
    const float nr = hi.d * (1 - c4), ni = hi.d * s4;
    const float dr = 1 + hi.a1 * c2 + hi.a2 * c4, di = -(hi.a1 * s2 + hi.a2 * s4);
    const float mag2 = (nr * nr + ni * ni) / (dr * dr + di * di);
    m_afGain[i] = lo.d * hi.d / mag2;
  }
  for (std::int32_t i = 0; i < kVocoderBands; ++i) {
    m_afAttack[i] = freeze ? 0.0f : SmoothingCoefficient(attackMs, fs);
    m_afRelease[i] = freeze ? 0.0f : SmoothingCoefficient(releaseMs, fs);
  }
}

void CVocoderAnalysisBank::SetAttackTimes(std::int32_t count, const float* ms) {
  if (count > kVocoderBands || !ms) return;
  for (std::int32_t i = 0; i < count; ++i)
    m_afAttack[i] = SmoothingCoefficient(ms[i], m_pHost->SampleRate());
}

void CVocoderAnalysisBank::SetReleaseTimes(std::int32_t count, const float* ms) {
  if (count > kVocoderBands || !ms) return;
  for (std::int32_t i = 0; i < count; ++i)
    m_afRelease[i] = SmoothingCoefficient(ms[i], m_pHost->SampleRate());
}

void CVocoderAnalysisBank::Process() {
  if (!IsActive() || m_apOutputs[0] == ScratchBuffer()) return;
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  for (std::int32_t b = 0; b < m_lBandCount; ++b) {
    float s1 = m_afS1[b], s2 = m_afS2[b], t1 = m_afT1[b], t2 = m_afT2[b], env = m_afEnvelope[b];
    const float a1l = m_afA1Low[b], a2l = m_afA2Low[b], a1h = m_afA1High[b], a2h = m_afA2High[b];
    const float g = m_afGain[b], att = m_afAttack[b], rel = m_afRelease[b];
    float* out = m_apOutputs[b];
    for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
      const std::int32_t end = std::min(start + s, n);
      for (std::int32_t i = start; i < end; ++i) {
        const float u = m_pInput[i] + kE - a1l * s1 - a2l * s2 + kE;
        const float v = g * (u - s2 + kE) - a1h * t1 - a2h * t2 + kE;
        const float y = std::fabs(v - t2);
        const float delta = y - env + kE;
        env += (delta > 0 ? att : rel) * delta;
        s2 = s1;
        s1 = u;
        t2 = t1;
        t1 = v;
      }
      out[j] = env;
    }
    m_afS1[b] = s1;
    m_afS2[b] = s2;
    m_afT1[b] = t1;
    m_afT2[b] = t2;
    m_afEnvelope[b] = env;
  }
}

// ---- synthesis bank ----

CVocoderSynthesisBank::CVocoderSynthesisBank(CDspBase* host)
    : CDspModule(host),
      m_pCarrier(ZeroBuffer()),
      m_pDryLeft(ZeroBuffer()),
      m_pDryRight(ZeroBuffer()),
      m_pOutLeft(ScratchBuffer()),
      m_pOutRight(ScratchBuffer()) {
  for (std::int32_t i = 0; i < kVocoderBands; ++i) {
    m_apEnvelope[i] = ScratchBuffer();
    m_afPan[i] = 0.5f;
    m_alEnabled[i] = 1;
  }
}

CVocoderSynthesisBank::~CVocoderSynthesisBank() = default;

void CVocoderSynthesisBank::Prepare() {
  const std::int32_t limit = m_pHost->FrameLimit();
  m_pBandBlock.reset(
      GThrowIfNull(new (std::nothrow) float[static_cast<std::size_t>(kVocoderBands * limit + 4)]()));
  const auto address = reinterpret_cast<std::uintptr_t>(m_pBandBlock.get());
  m_pBandBuffers = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t{15});
  for (std::int32_t i = 0; i < kVocoderBands; ++i) {
    float* buffer = m_pBandBuffers + static_cast<std::ptrdiff_t>(i) * limit;
    for (int stage = 0; stage < 2; ++stage) {
      auto f = std::make_unique<CDspFilter>(m_pHost);
      f->Prepare();
      f->SetResonanceCurve(1);
      if (stage == 0) {
        f->SetInput(0, const_cast<float*>(m_pCarrier));
      } else {
        f->SetInput(0, buffer);
      }
      f->SetOutput(0, buffer);
      f->SetResonanceCompensation(1);
      f->SetFrequencyLimitScale(0.85f);
      f->SetChannelSharing(stage == 0 ? 0 : 2);
      (stage == 0 ? m_apLower : m_apUpper)[i] = std::move(f);
    }
  }
  for (int c = 0; c < 2; ++c) {
    auto b = std::make_unique<CDspBiquad>(m_pHost);
    b->Prepare();
    b->SetType(0);
    b->SetPrototype(c == 0 ? 1.8478f : 0.7654f, 1.0f);
    b->SetFrequency(10000.0f);
    m_apCarrier[c] = std::move(b);
  }
  SetInput(0, const_cast<float*>(m_pCarrier == ZeroBuffer() ? nullptr : m_pCarrier));
}

void CVocoderSynthesisBank::SetInput(std::int32_t index, float* buffer) {
  if (index == 0) {
    m_pCarrier = InputOrZero(buffer);
    for (auto& f : m_apLower)
      if (f) f->SetInput(0, buffer);
    // The carrier filters work in place on the carrier; without a carrier
    // they write the scratch buffer, never the shared zero buffer.
    for (auto& c : m_apCarrier) {
      if (!c) continue;
      c->SetInput(0, buffer);
      c->SetOutput(0, buffer);
    }
  } else if (index == 1) {
    m_pDryLeft = InputOrZero(buffer);
  } else if (index == 2) {
    m_pDryRight = InputOrZero(buffer);
  }
}

void CVocoderSynthesisBank::SetOutput(std::int32_t index, float* buffer) {
  if (index == 0) m_pOutLeft = OutputOrScratch(buffer);
  if (index == 1) m_pOutRight = OutputOrScratch(buffer);
}

void CVocoderSynthesisBank::SetControlInput(std::int32_t index, float* buffer) {
  if (index >= 0 && index < kVocoderBands) {
    m_apEnvelope[index] = InputOrZero(buffer);
  } else if (index == kVocoderBands) {
    for (std::int32_t i = 0; i < kVocoderBands; ++i) {
      if (m_apLower[i]) m_apLower[i]->SetControlInput(0, buffer);
      if (m_apUpper[i]) m_apUpper[i]->SetControlInput(0, buffer);
    }
  }
}

void CVocoderSynthesisBank::Reset() {
  for (std::int32_t i = 0; i < kVocoderBands; ++i) {
    if (m_apLower[i]) m_apLower[i]->Reset();
    if (m_apUpper[i]) m_apUpper[i]->Reset();
  }
  for (auto& c : m_apCarrier)
    if (c) c->Reset();
}

void CVocoderSynthesisBank::RetypeEdge(std::int32_t band, std::int32_t mode,
                                       std::int32_t edgeType) {
  if (band < 0 || band >= kVocoderBands || !m_apLower[band]) return;
  const std::int32_t type = mode == 1 ? edgeType : 7;
  m_apLower[band]->SetType(type);
  m_apUpper[band]->SetType(type);
}

void CVocoderSynthesisBank::SetLowestBandMode(std::int32_t mode) {
  m_lLowestMode = mode;
  RetypeEdge(0, mode, 10);
}

void CVocoderSynthesisBank::SetHighestBandMode(std::int32_t mode) {
  m_lHighestMode = mode;
  RetypeEdge(m_lBandCount - 1, mode, 11);
}

void CVocoderSynthesisBank::SetBands(float bandCount, float fLow, float fHigh, float stretch,
                                     float resonance, float spread, float panCentre) {
  const std::int32_t b = std::isnan(bandCount) ? kVocoderBands
                                                : std::clamp(static_cast<std::int32_t>(std::clamp(bandCount, 1.0f, 20.0f)), 1, kVocoderBands);
  m_lBandCount = b;
  fLow = std::isnan(fLow) ? 20.0f : std::max(fLow, 1.0f);
  fHigh = std::isnan(fHigh) || fHigh <= fLow * 1.01f ? fLow * 1.01f : fHigh;
  if (!(stretch > 0.0f)) stretch = 1.0f;
  float lo = fLow, hi = fHigh;
  if (stretch >= 1.0f) {
    lo = fLow / stretch;
    hi = fHigh * stretch;
  } else {
    const float ll = std::log10(fLow), lh = std::log10(fHigh), c = (ll + lh) / 2;
    hi = std::pow(10.0f, lh + (stretch - 1) * (lh - c));
    lo = std::pow(10.0f, ll + (stretch - 1) * (ll - c));
  }
  const float r = std::pow(hi / lo, 1.0f / static_cast<float>(b));
  const float q = VocoderBandQ(r);
  const float k = 1.0f - 0.5f / q;
  const float qr = q * resonance;
  for (std::int32_t i = 0; i < b && m_apLower[i]; ++i) {
    const float fc = lo * std::sqrt(r) * std::pow(r, static_cast<float>(i));
    CDspFilter& l = *m_apLower[i];
    l.SetFrequency(std::log10(fc * k / 20.0f) / 3.0f);
    l.SetResonance(qr);
    l.SetGain(resonance);
    l.SetType(7);
    CDspFilter& u = *m_apUpper[i];
    u.SetFrequency(std::log10(fc / k / 20.0f) / 3.0f);
    u.SetResonance(qr);
    u.SetGain(10.0f);
    u.SetType(7);
  }
  if (m_lLowestMode == 1) RetypeEdge(0, 1, 10);
  if (m_lHighestMode == 1) RetypeEdge(b - 1, 1, 11);
  // Pans: from the middle outwards, reflected back at the edges.
  const float step = b > 1 ? spread / static_cast<float>(b - 1) : 0.0f;
  auto walk = [&](std::int32_t from, float value, std::int32_t direction) {
    float dir = 1.0f;
    for (std::int32_t i = from + direction; i >= 0 && i < b; i += direction) {
      value += static_cast<float>(direction) * dir * step;
      if (value > 1.0f) {
        value = 2.0f - value;
        dir = -dir;
      } else if (value < 0.0f) {
        value = -value;
        dir = -dir;
      }
      m_afPan[i] = value;
    }
  };
  if (b % 2 == 1) {
    const auto m = static_cast<std::int32_t>(std::lround((b - 1) / 2.0));
    m_afPan[m] = panCentre;
    walk(m, panCentre, 1);
    walk(m, panCentre, -1);
  } else {
    const auto m = static_cast<std::int32_t>((b - 1) / 2.0f + 0.5f);
    m_afPan[m] = panCentre + step / 2;
    m_afPan[b - m - 1] = panCentre - step / 2;
    walk(m, m_afPan[m], 1);
    walk(b - m - 1, m_afPan[b - m - 1], -1);
  }
}

void CVocoderSynthesisBank::Process() {
  if (!IsActive() || !m_pBandBuffers) return;
  const std::int32_t id = korvath::CDotAPI::ID();
  if (id == 3 || id == 4)
    RenderVector(id);
  else
    Render(false);
}

void ProcessSynthesisBankVector(CVocoderSynthesisBank& bank, std::int32_t processorKind) {
  if (processorKind == 3 || processorKind == 4)
    bank.RenderBandsVector();
  else
    bank.RenderBands();
}

void CVocoderSynthesisBank::RenderVector(std::int32_t) {
  using namespace vdsp;
  if (!m_pBandBuffers) return;
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  const std::int32_t limit = m_pHost->FrameLimit();
  const std::int32_t slices = (n + s - 1) / s;
  std::memmove(m_pOutLeft, m_pDryLeft, sizeof(float) * static_cast<std::size_t>(n));
  std::memmove(m_pOutRight, m_pDryRight, sizeof(float) * static_cast<std::size_t>(n));
  std::int32_t order[kVocoderBands];
  std::int32_t active = 0, back = kVocoderBands;
  for (std::int32_t i = 0; i < kVocoderBands; ++i) {
    if (m_alEnabled[i] && i < m_lBandCount)
      order[active++] = i;
    else
      order[--back] = i;
  }
  if (m_pCarrier != ZeroBuffer())
    for (auto& c : m_apCarrier) c->Process();
  float* area = m_pBandBuffers;
  float* envelopes = m_pBandBuffers + 4 * static_cast<std::ptrdiff_t>(limit);
  const f32x4 eps = Splat(kE), one = Splat(1.0f), lo = Splat(-1.0f);
  const f32x4 k3 = Splat(0.333f), k7 = Splat(0.142857f);
  for (std::int32_t first = 0; first < active; first += 4) {
    std::int32_t bands[4];
    float mask[4], p[4], q[4];
    CDspFilter* lower[4] = {};
    CDspFilter* upper[4] = {};
    for (int j = 0; j < 4; ++j) {
      const bool real = first + j < active;
      bands[j] = real ? order[first + j] : -1;
      mask[j] = real ? 1.0f : 0.0f;
      const float pan = real ? m_afPan[bands[j]] : 0.0f;
      p[j] = pan * mask[j];
      q[j] = (1.0f - pan) * mask[j];
      if (real) {
        lower[j] = m_apLower[bands[j]].get();
        upper[j] = m_apUpper[bands[j]].get();
      }
    }
    for (std::int32_t j2 = 0; j2 < slices; ++j2)
      for (int j = 0; j < 4; ++j)
        envelopes[4 * j2 + j] = bands[j] >= 0 ? m_apEnvelope[bands[j]][j2] * mask[j] : 0.0f;
    for (int j = 0; j < 4; ++j) {
      if (!lower[j]) continue;
      lower[j]->SetOutput(0, area);
      upper[j]->SetInput(0, area);
      upper[j]->SetOutput(0, area);
    }
    lower[0]->ProcessGroup(4, 0, lower);
    for (std::int32_t start = 0, j2 = 0; start < n; start += s, ++j2) {
      const f32x4 e = Load(envelopes + 4 * j2);
      for (std::int32_t i = start; i < std::min(start + s, n); ++i)
        Store(area + 4 * i, Load(area + 4 * i) * e + eps);
    }
    if (m_fSecondStage == 1.0f) upper[0]->ProcessGroup(4, 0, upper);
    const f32x4 vp = Load(p), vq = Load(q);
    for (std::int32_t i = 0; i < n; ++i) {
      f32x4 y = Load(area + 4 * i);
      if (m_bSaturate) {
        const f32x4 x = Min(Max(y, lo), one);
        const f32x4 sq = x * x + eps;
        y = Select(CompareGreater(x, Zero()), x * (one - k7 * (sq * sq * sq)), x * (one - k3 * sq));
      }
      const f32x4 l = y * vq, r = y * vp;
      m_pOutLeft[i] += (Lane(l, 0) + Lane(l, 1)) + (Lane(l, 2) + Lane(l, 3));
      m_pOutRight[i] += (Lane(r, 0) + Lane(r, 1)) + (Lane(r, 2) + Lane(r, 3));
    }
    for (int j = 0; j < 4; ++j) {
      if (!lower[j]) continue;
      float* own = m_pBandBuffers + static_cast<std::ptrdiff_t>(bands[j]) * limit;
      lower[j]->SetOutput(0, own);
      upper[j]->SetInput(0, own);
      upper[j]->SetOutput(0, own);
    }
  }
}

void CVocoderSynthesisBank::Render(bool vector) {
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  const std::int32_t limit = m_pHost->FrameLimit();
  if (m_pCarrier != ZeroBuffer())
    for (auto& c : m_apCarrier) c->Process();
  for (std::int32_t b = 0; b < m_lBandCount; ++b) {
    if (!m_alEnabled[b]) continue;
    float* band = m_pBandBuffers + static_cast<std::ptrdiff_t>(b) * limit;
    m_apLower[b]->Process();
    for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
      const std::int32_t len = std::min(s, n - start);
      const float e = m_apEnvelope[b][j];
      if (vector) {
        vdsp::ScalarMultiply(band + start, 1, &e, band + start, 1, static_cast<std::size_t>(len));
      } else {
        for (std::int32_t i = start; i < start + len; ++i) band[i] = band[i] * e;
      }
    }
    if (m_fSecondStage == 1.0f) m_apUpper[b]->Process();
  }
  std::memmove(m_pOutLeft, m_pDryLeft, sizeof(float) * static_cast<std::size_t>(n));
  std::memmove(m_pOutRight, m_pDryRight, sizeof(float) * static_cast<std::size_t>(n));
  for (std::int32_t b = 0; b < m_lBandCount; ++b) {
    if (!m_alEnabled[b]) continue;
    const float* band = m_pBandBuffers + static_cast<std::ptrdiff_t>(b) * limit;
    const float pl = 1.0f - m_afPan[b], pr = m_afPan[b];
    std::int32_t i = 0;
    if (vector) {
      using namespace vdsp;
      const f32x4 vl = Splat(pl), vr = Splat(pr);
      const f32x4 one = Splat(1.0f), lo = Splat(-1.0f), eps = Splat(kE);
      const f32x4 k3 = Splat(0.333f), k7 = Splat(0.142857f);
      for (; i + 4 <= n; i += 4) {
        f32x4 y = Load(band + i);
        if (m_bSaturate) {
          const f32x4 x = Min(Max(y, lo), one);
          const f32x4 sq = x * x + eps;
          const f32x4 neg = x * (one - k3 * sq);
          const f32x4 pos = x * (one - k7 * (sq * sq * sq));
          y = Select(CompareLess(x, Zero()), neg, pos);
        }
        Store(m_pOutLeft + i, Load(m_pOutLeft + i) + vl * y);
        Store(m_pOutRight + i, Load(m_pOutRight + i) + vr * y);
      }
    }
    for (; i < n; ++i) {
      float y = band[i];
      if (m_bSaturate) {
        const float x = std::min(std::max(y, -1.0f), 1.0f);
        const float sq = x * x + kE;
        y = x < 0.0f ? x * (1.0f - 0.333f * sq) : x * (1.0f - 0.142857f * (sq * sq * sq));
      }
      m_pOutLeft[i] = m_pOutLeft[i] + pl * y;
      m_pOutRight[i] = m_pOutRight[i] + pr * y;
    }
  }
}

// ---- unvoiced noise ----

CVocoderUnvoicedNoise::CVocoderUnvoicedNoise(CDspBase* host)
    : CDspModule(host), m_pInput(ZeroBuffer()), m_pDecision(ZeroBuffer()) {
  for (auto& o : m_apOutputs) o = ScratchBuffer();
}

void CVocoderUnvoicedNoise::SetInput(std::int32_t index, float* buffer) {
  if (index == 0) {
    m_pInput = InputOrZero(buffer);
  } else if (index == 1) {
    m_pDecision = InputOrZero(buffer);
    m_bDecisionConnected = buffer ? 1 : 0;
  }
}

void CVocoderUnvoicedNoise::SetOutput(std::int32_t index, float* buffer) {
  if (index >= 0 && index < 4) m_apOutputs[index] = OutputOrScratch(buffer);
}

void CVocoderUnvoicedNoise::Prepare() {
  const float fs = m_pHost->SampleRate();
  float w = std::min(500.0f * kPi / fs, 0.49f * kPi);
  float k = std::cos(w) / std::sin(w);
  const float nn = 1.0f / (1.0f + 1.2872f * k + 0.4142f * k * k);
  m_fLowB = nn;
  m_fLowA1 = 2 * nn * (1 - 0.4142f * k * k);
  m_fLowA2 = nn * (0.4142f * k * k + 1 - 1.2872f * k);
  w = std::min(7000.0f * kPi / fs, 0.49f * kPi);
  k = std::cos(w) / std::sin(w);
  const float a0 = k / 1.2f + 1 + k * k;
  m_fHighD = (k / 1.2f) / a0;
  m_fHighA1 = 2 * (1 - k * k) / a0;
  m_fHighA2 = 1 - 2 * m_fHighD;
  m_fAlphaSlow = SmoothingCoefficient(100.0f, fs);
  m_fAlphaFast = SmoothingCoefficient(10.0f, fs);
}

void CVocoderUnvoicedNoise::Reset() {
  m_fS1 = m_fS2 = m_fH1 = m_fH2 = m_fLowEnv = m_fHighEnv = m_fNz1 = m_fNz2 = m_fOutEnv = 0.0f;
  m_ulRandom = 0;
}

void CVocoderUnvoicedNoise::SetMode(std::int32_t mode) {
  m_lMode = mode;
  m_fDryGain = mode == 1 ? 1.0f : 0.0f;
}

void CVocoderUnvoicedNoise::SetLevel(float value) {
  m_fLevel = value;
  m_fNoiseScale = value * 0.02f / 2147483648.0f;
}

void CVocoderUnvoicedNoise::Process() {
  if (!IsActive()) return;
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  float* o0 = m_apOutputs[0];
  float* o1 = m_apOutputs[1];
  for (std::int32_t i = 0; i < n; ++i) {
    const float m = std::max(std::fabs(o0[i]), std::fabs(o1[i]));
    m_fOutEnv += m_fAlphaSlow * (m - m_fOutEnv + kE);
    if (m_lMode == 0 || m_lMode == 1) {
      bool unvoiced;
      if (m_bDecisionConnected) {
        unvoiced = m_pDecision[i / s] == 0.0f;
      } else {
        const float x = m_pInput[i];
        const float w = m_fLowB * (x + kE) - m_fLowA1 * m_fS1 - m_fLowA2 * m_fS2;
        const float lo = std::fabs(w + 2 * m_fS1 + m_fS2);
        m_fS2 = m_fS1;
        m_fS1 = w;
        const float u = m_fHighD * (x + kE) - m_fHighA1 * m_fH1 - m_fHighA2 * m_fH2;
        const float hi = std::fabs(u - 2 * m_fH1 + m_fH2);
        m_fH2 = m_fH1;
        m_fH1 = u;
        if (lo > m_fLowEnv)
          m_fLowEnv = lo;
        else
          m_fLowEnv += m_fAlphaSlow * (lo - m_fLowEnv + kE);
        if (hi > m_fHighEnv)
          m_fHighEnv = hi;
        else
          m_fHighEnv += m_fAlphaFast * (hi - m_fHighEnv + kE);
        unvoiced = m_fLowEnv < m_fHighEnv * m_fSensitivity;
      }
      if (unvoiced) {
        m_ulRandom = m_ulRandom * 1664525u + 1013904223u;
        const float q =
            m_fOutEnv * m_fNoiseScale * static_cast<float>(static_cast<std::int32_t>(m_ulRandom)) + kE;
        const float v = m_fHighD * q - m_fHighA1 * m_fNz1 - m_fHighA2 * m_fNz2;
        const float p = v - m_fNz2;
        m_fNz2 = m_fNz1;
        m_fNz1 = v;
        o0[i] = m_fDryGain * o0[i] + p;
        o1[i] = m_fDryGain * o1[i] + p;
      }
    } else if (m_lMode == 2) {
      // Three 7 kHz high-pass stages; their states share the storage of
      // the detector's envelopes and noise filter in this mode.
      float* z[3][2] = {{&m_fH1, &m_fH2}, {&m_fLowEnv, &m_fHighEnv}, {&m_fNz1, &m_fNz2}};
      float x = m_pInput[i];
      for (auto& st : z) {
        const float u = m_fHighD * x + kE - m_fHighA1 * *st[0] - m_fHighA2 * *st[1];
        x = u - 2 * *st[0] + *st[1];
        *st[1] = *st[0];
        *st[0] = u;
      }
      m_apOutputs[2][i] = m_apOutputs[3][i] = m_fOutEnv * m_fLevel * x;
    }
  }
}

// ---- crossfade ----

CDspCrossfade::CDspCrossfade(CDspBase* host)
    : CDspModule(host),
      m_pOutput(ScratchBuffer()),
      m_pA(ZeroBuffer()),
      m_pB(ZeroBuffer()),
      m_pControl(ZeroBuffer()) {}

void CDspCrossfade::SetInput(std::int32_t index, float* buffer) {
  if (index == 0) m_pA = InputOrZero(buffer);
  if (index == 1) m_pB = InputOrZero(buffer);
}

void CDspCrossfade::SetOutput(std::int32_t index, float* buffer) {
  if (index == 0) m_pOutput = OutputOrScratch(buffer);
}

void CDspCrossfade::SetControlInput(std::int32_t index, float* buffer) {
  if (index == 0) m_pControl = InputOrZero(buffer);
}

void CDspCrossfade::Process() { Run(1, 0, false); }

void CDspCrossfade::ProcessInterleaved(std::int32_t stride, std::int32_t offset,
                                       CDspModule* const* siblings) {
  if (siblings) {
    for (std::int32_t j = 1; j < offset; ++j)
      if (siblings[j]) siblings[j]->ProcessInterleaved(stride, j, nullptr);
    Run(stride, 0, true);
    return;
  }
  Run(stride, offset, true);
}

void CDspCrossfade::Run(std::int32_t stride, std::int32_t offset, bool interleaved) {
  if (!IsActive()) return;
  const std::int32_t n = m_pHost->BlockFrames(), s = std::max(m_pHost->SliceFrames(), 1);
  auto at = [&](std::int32_t i) { return offset + i * stride; };
  if (m_lMode == 0) {
    const std::int32_t slices = Slices(m_pHost);
    for (std::int32_t j = 0; j < slices; ++j) {
      const float a = interleaved ? m_pA[j] : m_pA[at(j)];
      const float b = interleaved ? m_pB[j] : m_pB[at(j)];
      const float m = m_pControl[at(j)];
      m_pOutput[at(j)] = (1 - m) * a + m * b;
    }
  } else if (m_lMode == 1) {
    for (std::int32_t start = 0, j = 0; start < n; start += s, ++j) {
      const float m = m_pControl[at(j)];
      for (std::int32_t i = start; i < std::min(start + s, n); ++i)
        m_pOutput[at(i)] = (1 - m) * m_pA[at(i)] + m * m_pB[at(i)];
    }
  } else if (m_lMode == 2) {
    for (std::int32_t i = 0; i < n; ++i) {
      const float m = m_pControl[at(i)];
      m_pOutput[at(i)] = (1 - m) * m_pA[at(i)] + m * m_pB[at(i)];
    }
  }
}

}  // namespace pdx::plugins
