#include "filters/eq_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pdx::plugins {

namespace {

constexpr double kPi = 3.14159265359;

float Clamp(float v, float lo, float hi, std::int32_t code, std::int32_t& status) {
  if (std::isnan(v)) {
    status = code;
    return lo;
  }
  if (v < lo || v > hi) {
    status = code;
    return std::clamp(v, lo, hi);
  }
  return v;
}

void Copy(const float* in, float* out, std::int32_t frames) {
  if (in && out && in != out)
    std::memmove(out, in, sizeof(float) * static_cast<std::size_t>(std::max(frames, 0)));
}

// |H| of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at display point i.
float Magnitude(double b0, double b1, double b2, double a1, double a2, const float* t,
                std::int32_t n, std::int32_t i) {
  const double s1 = t[i], c1 = t[n + i], s2 = t[2 * n + i], c2 = t[3 * n + i];
  const double nr = b0 + b1 * c1 + b2 * c2, ni = -(b1 * s1 + b2 * s2);
  const double dr = 1.0 + a1 * c1 + a2 * c2, di = -(a1 * s1 + a2 * s2);
  return static_cast<float>(std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di)));
}

float Magnitude1(double b0, double b1, double a1, const float* t, std::int32_t n,
                 std::int32_t i) {
  const double s1 = t[i], c1 = t[n + i];
  const double nr = b0 + b1 * c1, ni = -b1 * s1;
  const double dr = 1.0 + a1 * c1, di = -a1 * s1;
  return static_cast<float>(std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di)));
}

double Cot(double w) { return std::cos(w) / std::sin(w); }

// One-pole glide coefficient and length for a time constant of t seconds.
float GlideAlpha(float fs, float t) {
  return static_cast<float>(1.0 / (Cot(1.0 / (2.0 * fs * t)) + 1.0));
}

}  // namespace

// ---- shared part ----

std::int32_t CEqBandBase::Init(std::int32_t numInputs, std::int32_t numOutputs) {
  if (numInputs != 1 && numInputs != 2) return -1001;
  if (numOutputs != numInputs) return -1002;
  m_State.assign(static_cast<std::size_t>(numInputs * StateFloatsPerChannel()), 0.0);
  m_lNumInputs = numInputs;
  m_lNumOutputs = numOutputs;
  return 0;
}

std::int32_t CEqBandBase::Process(const ChannelBuffers& buffers) {
  ProcessChannels(buffers);
  return buffers.frames;
}

float CEqBandBase::ClampRate(float fs, std::int32_t& status) {
  return Clamp(fs, 11000.0f, 200000.0f, 1005, status);
}

void CEqBandBase::MarkDesigned(float fs) {
  m_bResponseValid = 0;
  m_bDesigned = 1;
  m_lTailSamples = static_cast<std::int32_t>(fs / 10.0f);
}

std::int32_t CEqBandBase::GetMagnitudeResponse(const float* inGains, float* outGains,
                                               const float* table, std::int32_t n) {
  if (n <= 0 || !inGains || !outGains || !table) return 0;
  if (static_cast<std::size_t>(n) != m_Response.size()) {
    // A display of another size gets a cache of its size.
    try {
      m_Response.assign(static_cast<std::size_t>(n), 1.0f);
    } catch (const std::bad_alloc&) {
      m_Response.clear();
      return 1;
    }
    m_bResponseValid = 0;
  }
  if (!m_bDesigned) {
    for (std::int32_t i = 0; i < n; ++i) outGains[i] = inGains[i];
    return 0;
  }
  if (!m_bResponseValid) {
    for (std::int32_t i = 0; i < n; ++i) m_Response[static_cast<std::size_t>(i)] = ResponseAt(table, n, i);
    m_bResponseValid = 1;
  }
  for (std::int32_t i = 0; i < n; ++i) outGains[i] = inGains[i] * m_Response[static_cast<std::size_t>(i)];
  return 0;
}

// ---- peak ----

std::int32_t CEqPeakBand::SetParameters(float frequency, float gain, std::int32_t ramp, float q,
                                        float fs) {
  if (frequency == m_fLastFrequency && gain == m_fLastGain && q == m_fLastQ) return 0;
  m_fLastFrequency = frequency;
  m_fLastGain = gain;
  m_fLastQ = q;
  std::int32_t status = 0;
  gain = Clamp(gain, -30.0f, 30.0f, 1001, status);
  q = Clamp(q, 0.1f, 10.0f, 1002, status);
  frequency = Clamp(frequency, 20.0f, 20000.0f, 1003, status);
  fs = ClampRate(fs, status);
  // At low rates a corner at or above half the rate gives unusable
  // coefficients: the corner stays below it.
  const double f = BelowNyquist(frequency, fs);
  const double gg = std::pow(10.0, gain / 20.0);
  double qq = q;
  if (gain < 0) qq = gg * qq;
  m_fDesignedQ = static_cast<float>(qq);
  const double w = kPi * f / fs;
  const double k = Cot(w);
  const double fw = (fs / kPi) * std::tan(w);
  const double qw = qq * f / fw;
  const double a0 = 1 + k / qw + k * k;
  const double d = (k / qw) / a0;
  m_fA1 = static_cast<float>(2 * (1 - k * k) / a0);
  m_fA2 = static_cast<float>(1 - 2 * d);
  m_fG = static_cast<float>((gg - 1) * d);
  const float next[5] = {m_fG, m_fA1, m_fA2, 0, 0};
  if (ramp && IsRunning()) {
    for (int s = 0; s < 5; ++s) {
      m_Target.c[s] = next[s];
      m_Step.c[s] = (next[s] - m_Current.c[s]) / static_cast<float>(kGlide);
    }
    m_Current.counter = kGlide;
  } else {
    for (int s = 0; s < 5; ++s) m_Current.c[s] = m_Target.c[s] = next[s];
    m_Current.counter = 0;
  }
  MarkDesigned(fs);
  return status;
}

std::int32_t CEqPeakBand::Reset() {
  std::fill(m_State.begin(), m_State.end(), 0.0);
  if (m_Current.counter >= 1) {
    m_Current = m_Target;
    m_Current.counter = 0;
  }
  return 0;
}

void CEqPeakBand::ProcessChannel(const float* in, float* out, std::int32_t frames,
                                 std::int32_t c) {
  if (c < 0 || c >= m_lNumInputs || !in || !out) return;
  if (c == 0)
    m_Saved = m_Current;
  else
    m_Current = m_Saved;
  if (m_Current.counter == 0 && m_Current.c[0] == 0.0f) {
    Copy(in, out, frames);
    return;
  }
  double* st = &m_State[static_cast<std::size_t>(c) * 2];
  float s1 = static_cast<float>(st[0]), s2 = static_cast<float>(st[1]);
  float g = m_Current.c[0], a1 = m_Current.c[1], a2 = m_Current.c[2];
  std::int32_t counter = m_Current.counter;
  for (std::int32_t i = 0; i < frames; ++i) {
    if (counter > 0) {
      g += m_Step.c[0];
      a1 += m_Step.c[1];
      a2 += m_Step.c[2];
      if (--counter == 0 && i + 1 < frames) {
        // (the glided values serve this sample; the rest use the targets)
        const float x = in[i] + 1e-10f;
        const float u = x - a1 * s1 - a2 * s2;
        out[i] = x + g * (u - s2);
        s2 = s1;
        s1 = u;
        g = m_Target.c[0];
        a1 = m_Target.c[1];
        a2 = m_Target.c[2];
        continue;
      }
    }
    const float x = in[i] + 1e-10f;
    const float u = x - a1 * s1 - a2 * s2;
    out[i] = x + g * (u - s2);
    s2 = s1;
    s1 = u;
  }
  m_Current.c[0] = g;
  m_Current.c[1] = a1;
  m_Current.c[2] = a2;
  m_Current.counter = counter;
  st[0] = s1;
  st[1] = s2;
}

float CEqPeakBand::ResponseAt(const float* t, std::int32_t n, std::int32_t i) const {
  return Magnitude(1.0 + m_fG, m_fA1, double(m_fA2) - m_fG, m_fA1, m_fA2, t, n, i);
}

// ---- first-order shelves ----

std::int32_t CEqShelf1::SetParameters(float frequency, std::int32_t ramp, float gain, float fs) {
  if (frequency == m_fLastFrequency && gain == m_fLastGain && ramp == m_lLastRamp) return 0;
  m_fLastFrequency = frequency;
  m_fLastGain = gain;
  m_lLastRamp = ramp;
  std::int32_t status = 0;
  if (m_bHigh) {
    frequency = Clamp(frequency, 20.0f, 20000.0f, 1003, status);
    gain = Clamp(gain, -30.0f, 18.0f, 1001, status);
  } else {
    gain = Clamp(gain, -30.0f, 18.0f, 1001, status);
    frequency = Clamp(frequency, 20.0f, 20000.0f, 1003, status);
  }
  fs = ClampRate(fs, status);
  const double gg = std::pow(10.0, gain / 20.0);
  double f = frequency;
  if (gain < 0) f = m_bHigh ? gg * f : (fs / kPi) * std::atan(kPi * (f / fs) / gg);
  f = BelowNyquist(static_cast<float>(f), fs);
  const float w = static_cast<float>(kPi * f / fs);
  const double k = Cot(w);
  if (m_bHigh) {
    const double d = k / (k + 1);
    m_fG = static_cast<float>((gg - 1) * d);
    m_fP = static_cast<float>(1 - 2 * d);
  } else {
    const double cc = 1 / (k + 1);
    m_fG = static_cast<float>((gg - 1) * cc);
    m_fP = static_cast<float>(2 * cc - 1);
  }
  if (ramp && IsRunning()) {
    m_Target.c[0] = m_fG;
    m_Target.c[4] = m_fP;
    m_Step.c[0] = GlideAlpha(fs, 0.02f);
    m_Current.counter = static_cast<std::int32_t>(fs * 0.02f * 4.6f);
  } else {
    m_Current.c[0] = m_Target.c[0] = m_fG;
    m_Current.c[4] = m_Target.c[4] = m_fP;
    m_Current.counter = 0;
  }
  MarkDesigned(fs);
  return status;
}

std::int32_t CEqShelf1::Reset() {
  std::fill(m_State.begin(), m_State.end(), 0.0);
  if (m_Current.counter >= 1) {
    m_Current = m_Target;
    m_Current.counter = 0;
  }
  return 0;
}

void CEqShelf1::ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) {
  if (c < 0 || c >= m_lNumInputs || !in || !out) return;
  if (c == 0)
    m_Saved = m_Current;
  else
    m_Current = m_Saved;
  if (m_Current.counter == 0 && m_Current.c[0] == 0.0f) {
    Copy(in, out, frames);
    return;
  }
  double* st = &m_State[static_cast<std::size_t>(c) * 2];
  float s = static_cast<float>(st[0]);
  float g = m_Current.c[0], p = m_Current.c[4];
  const float alpha = m_Step.c[0], tg = m_Target.c[0], tp = m_Target.c[4];
  std::int32_t counter = m_Current.counter;
  const bool high = m_bHigh;
  for (std::int32_t i = 0; i < frames; ++i) {
    bool last = false;
    if (counter > 0) {
      g += alpha * (tg - g);
      p += alpha * (tp - p);
      last = --counter == 0 && i + 1 < frames;
    }
    const float x = in[i] + 1e-10f;
    const float sn = g * x - p * s;
    out[i] = high ? x + sn - s : x + s + sn;
    s = sn;
    if (last) {
      g = tg;
      p = tp;
    }
  }
  m_Current.c[0] = g;
  m_Current.c[4] = p;
  m_Current.counter = counter;
  st[0] = s;
}

float CEqShelf1::ResponseAt(const float* t, std::int32_t n, std::int32_t i) const {
  const double g = m_fG, p = m_fP;
  return m_bHigh ? Magnitude1(1 + g, p - g, p, t, n, i) : Magnitude1(1 + g, p + g, p, t, n, i);
}

// ---- cuts ----

std::int32_t CEqCut::SetParameters(float frequency, float stages, float rampTime, float fs) {
  if (frequency == m_fLastFrequency && stages == m_fLastStages && rampTime == m_fLastRampTime)
    return 0;
  m_fLastFrequency = frequency;
  m_fLastStages = stages;
  m_fLastRampTime = rampTime;
  std::int32_t status = 0;
  frequency = Clamp(frequency, 20.0f, 20000.0f, 1003, status);
  stages = Clamp(stages, 1.0f, 12.0f, 1004, status);
  const std::int32_t n = static_cast<std::int32_t>(stages);
  rampTime = Clamp(rampTime, 10.0f, 50000.0f, 1005, status);
  fs = ClampRate(fs, status);
  static constexpr float kHigh[12] = {1.0f, 1.55f, 1.95f, 2.3f, 2.55f, 2.83f,
                                      3.05f, 3.26f, 3.47f, 3.65f, 3.82f, 4.0f};
  static constexpr float kLow[12] = {1.0f, 1.55f, 1.95f, 2.3f, 2.55f, 2.83f,
                                     3.05f, 3.26f, 3.47f, 3.65f, 3.82f, 4.1f};
  // The correction tables assume a corner below half the rate.
  const double f = BelowNyquist(frequency, fs);
  const double half = fs / 2.0;
  double corrected;
  if (m_bHighCut) {
    const double cn = kHigh[n - 1];
    double factor = cn;
    if (f >= 1000.0) factor = (cn - 1) / ((1000.0 - half) * (1000.0 - half)) * (f - half) * (f - half) + 1;
    corrected = f * factor;
  } else {
    corrected = f / ((kLow[n - 1] - 1) * (1 - 2 * f / fs) + 1);
  }
  m_fCorner = static_cast<float>(corrected);
  corrected = BelowNyquist(static_cast<float>(corrected), fs);
  const float w = static_cast<float>(kPi * corrected / fs);
  const double k = Cot(w);
  if (m_bHighCut) {
    const double cc = 1 / (k + 1);
    m_fC = static_cast<float>(cc);
    m_fP = static_cast<float>(2 * cc - 1);
  } else {
    const double cc = k / (k + 1);
    m_fC = static_cast<float>(cc);
    m_fP = static_cast<float>(1 - 2 * cc);
  }
  m_lStages = n;
  if (IsRunning()) {
    const float t = rampTime * 0.001f;
    m_Target.c[0] = m_fC;
    m_Target.c[4] = m_fP;
    m_Step.c[0] = GlideAlpha(fs, t);
    m_Current.counter = static_cast<std::int32_t>(fs * t * 4.6f);
  } else {
    m_Current.c[0] = m_Target.c[0] = m_fC;
    m_Current.c[4] = m_Target.c[4] = m_fP;
    m_Current.counter = 0;
  }
  MarkDesigned(fs);
  return status;
}

std::int32_t CEqCut::Reset() {
  std::fill(m_State.begin(), m_State.end(), 0.0);
  if (m_Current.counter >= 1) {
    m_Current = m_Target;
    m_Current.counter = 0;
  }
  return 0;
}

void CEqCut::ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t ch) {
  if (ch < 0 || ch >= m_lNumInputs || !in || !out) return;
  if (ch == 0)
    m_Saved = m_Current;
  else
    m_Current = m_Saved;
  double* st = &m_State[static_cast<std::size_t>(ch) * 12];
  float s[12];
  for (int k = 0; k < 12; ++k) s[k] = static_cast<float>(st[k]);
  float c = m_Current.c[0], p = m_Current.c[4];
  const float alpha = m_Step.c[0], tc = m_Target.c[0], tp = m_Target.c[4];
  std::int32_t counter = m_Current.counter;
  const std::int32_t stages = m_lStages;
  for (std::int32_t i = 0; i < frames; ++i) {
    const bool gliding = counter > 0;
    const bool last = gliding && --counter == 0 && i + 1 < frames;
    float u = m_bHighCut ? in[i] + 1e-10f : in[i];
    for (std::int32_t k = 0; k < stages; ++k) {
      if (gliding) {
        c += alpha * (tc - c);
        p += alpha * (tp - p);
      }
      if (m_bHighCut) {
        const float sn = c * u - p * s[k];
        u = s[k] + sn;
        s[k] = sn;
      } else {
        const float sn = c * u - p * s[k] + 1e-10f;
        u = sn - s[k];
        s[k] = sn;
      }
    }
    out[i] = u;
    if (last) {
      c = tc;
      p = tp;
    }
  }
  m_Current.c[0] = c;
  m_Current.c[4] = p;
  m_Current.counter = counter;
  for (int k = 0; k < 12; ++k) st[k] = s[k];
}

float CEqCut::ResponseAt(const float* t, std::int32_t n, std::int32_t i) const {
  const double c = m_fC, p = m_fP;
  const float one = m_bHighCut ? Magnitude1(c, c, p, t, n, i) : Magnitude1(c, -c, p, t, n, i);
  return static_cast<float>(std::pow(double(one), m_lStages));
}

// ---- second-order shelves ----

std::int32_t CEqShelf2::SetParameters(float frequency, std::int32_t ramp, float gain, float slope,
                                      float fs) {
  if (frequency == m_fLastFrequency && gain == m_fLastGain && slope == m_fLastSlope &&
      ramp == m_lLastRamp)
    return 0;
  m_fLastFrequency = frequency;
  m_fLastGain = gain;
  m_fLastSlope = slope;
  m_lLastRamp = ramp;
  std::int32_t status = 0;
  frequency = Clamp(frequency, 20.0f, 20000.0f, 1003, status);
  gain = Clamp(gain, m_bHigh ? -30.0f : -18.0f, 18.0f, 1001, status);
  slope = Clamp(slope, 0.1f, 2.5f, 1001, status);
  fs = ClampRate(fs, status);
  const double f = BelowNyquist(frequency, fs);
  const double a = std::pow(10.0, gain / 40.0);
  const double w0 = 2 * kPi * f / fs;
  const double cw = std::cos(w0);
  // A deep cut with a steep slope turns the root's argument negative; it is
  // taken as 0 (the shelf's steepest valid form) so the design stays finite.
  const double root = std::max((a * a + 1) / slope - (a - 1) * (a - 1), 0.0);
  const double beta = std::sin(w0) * std::sqrt(root);
  double b0, b1, b2, a1, a2;
  if (m_bHigh) {
    const double a0 = (a + 1) - (a - 1) * cw + beta;
    b0 = a * ((a + 1) + (a - 1) * cw + beta) / a0;
    b1 = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
    b2 = a * ((a + 1) + (a - 1) * cw - beta) / a0;
    a1 = 2 * ((a - 1) - (a + 1) * cw) / a0;
    a2 = ((a + 1) - (a - 1) * cw - beta) / a0;
  } else {
    const double a0 = (a + 1) + (a - 1) * cw + beta;
    b0 = a * ((a + 1) - (a - 1) * cw + beta) / a0;
    b1 = 2 * a * ((a - 1) - (a + 1) * cw) / a0;
    b2 = a * ((a + 1) - (a - 1) * cw - beta) / a0;
    a1 = -2 * ((a - 1) + (a + 1) * cw) / a0;
    a2 = ((a + 1) + (a - 1) * cw - beta) / a0;
  }
  const double next[5] = {b2, b1, b0, a1, a2};
  std::copy(next, next + 5, m_adDesigned);
  if (ramp && IsRunning()) {
    for (int s = 0; s < 5; ++s) {
      m_Target.c[s] = next[s];
      m_Step.c[s] = (next[s] - m_Current.c[s]) / kGlide;
    }
    m_Current.counter = kGlide;
  } else {
    for (int s = 0; s < 5; ++s) m_Current.c[s] = m_Target.c[s] = next[s];
    m_Current.counter = 0;
  }
  MarkDesigned(fs);
  return status;
}

std::int32_t CEqShelf2::Reset() {
  std::fill(m_State.begin(), m_State.end(), 0.0);
  if (m_Current.counter >= 1) {
    m_Current = m_Target;
    m_Current.counter = 0;
  }
  return 0;
}

void CEqShelf2::ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) {
  if (c < 0 || c >= m_lNumInputs || !in || !out) return;
  if (c == 0)
    m_Saved = m_Current;
  else
    m_Current = m_Saved;
  if (m_Current.counter == 0 && m_Current.c[2] == 1.0) {
    Copy(in, out, frames);
    return;
  }
  double* st = &m_State[static_cast<std::size_t>(c) * 2];
  double w1 = st[0], w2 = st[1];
  double k[5];
  std::copy(m_Current.c, m_Current.c + 5, k);
  std::int32_t counter = m_Current.counter;
  for (std::int32_t i = 0; i < frames; ++i) {
    bool last = false;
    if (counter > 0) {
      for (int s = 0; s < 5; ++s) k[s] += m_Step.c[s];
      last = --counter == 0 && i + 1 < frames;
    }
    const double x = double(in[i] + 1e-10f);
    const double w = x - k[3] * w1 - k[4] * w2;
    out[i] = static_cast<float>(k[2] * w + k[1] * w1 + k[0] * w2);
    w2 = w1;
    w1 = w;
    if (last) std::copy(m_Target.c, m_Target.c + 5, k);
  }
  std::copy(k, k + 5, m_Current.c);
  m_Current.counter = counter;
  st[0] = w1;
  st[1] = w2;
}

float CEqShelf2::ResponseAt(const float* t, std::int32_t n, std::int32_t i) const {
  const double* d = m_adDesigned;
  return Magnitude(d[2], d[1], d[0], d[3], d[4], t, n, i);
}

}  // namespace pdx::plugins
