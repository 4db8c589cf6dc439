#include "filters/dsp_biquad.h"

#include <algorithm>
#include <cmath>

namespace pdx::plugins {

namespace {
constexpr float kPi = 3.14159265359f;
}

CDspBiquad::CDspBiquad(CDspBase* host)
    : CDspModule(host), m_pInput(ZeroBuffer()), m_pOutput(ScratchBuffer()) {}

void CDspBiquad::SetFrequency(float hz) {
  m_fFrequency = std::min(hz, 0.45f * m_pHost->SampleRate());
  UpdateCoefficients();
}
void CDspBiquad::SetQ(float q) {
  m_fQ = q;
  UpdateCoefficients();
}
void CDspBiquad::SetGainDb(float db) {
  m_fGainDb = db;
  UpdateCoefficients();
}
void CDspBiquad::SetOutputGain(float gain) {
  m_fOutputGain = gain;
  UpdateCoefficients();
}
void CDspBiquad::SetType(std::int32_t type) {
  m_lType = type;
  UpdateCoefficients();
}
void CDspBiquad::SetPrototype(float c1, float c2) {
  m_fC1 = c1;
  m_fC2 = c2;
  UpdateCoefficients();
}

void CDspBiquad::SetResponse(float q, float r) {
  const double q2 = double(q) * q;
  const double c2 = (2 * q2 - 1 + std::sqrt(8 * q2 * q2 - 4 * q2 + 1)) / (2 * q2 * r * r);
  m_fC2 = static_cast<float>(c2);
  m_fC1 = static_cast<float>(std::sqrt(c2) / q);
  UpdateCoefficients();
}

void CDspBiquad::GetCoefficients(float* out) const {
  out[0] = m_fB0;
  out[1] = m_fB1;
  out[2] = m_fB2;
  out[3] = m_fA2;
  out[4] = m_fA1;
  out[5] = m_fDirect;
}

void CDspBiquad::UpdateCoefficients() {
  float d = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
  const float f = m_fFrequency;
  const float fs = m_pHost->SampleRate();
  const float w = kPi * f * m_pHost->SamplePeriod();
  const float t = std::cos(w) / std::sin(w);
  // A Q of 0 (or below, or not a number) would divide by zero and leave
  // NaN coefficients that silence the filter until a reset: the designs
  // take at least 0.001.
  const float q = std::isnan(m_fQ) ? 1.0f : std::max(m_fQ, 0.001f);
  const float c1 = m_fC1, c2 = m_fC2;
  switch (m_lType) {
    case 0: {
      const float dd = 1 + c1 * t + c2 * t * t;
      b0 = b2 = 1 / dd;
      b1 = 2 / dd;
      a1 = 2 * (1 - c2 * t * t) / dd;
      a2 = (1 - c1 * t + c2 * t * t) / dd;
      break;
    }
    case 1: {
      const float u = t / q, dd = 1 + u + t * t, k = u / dd;
      b0 = k;
      b2 = -k;
      a1 = 2 * (1 - t * t) / dd;
      a2 = 1 - 2 * k;
      break;
    }
    case 2: {
      const float dd = c2 + c1 * t + t * t;
      b0 = b2 = t * t / dd;
      b1 = -2 * t * t / dd;
      a1 = 2 * (c2 - t * t) / dd;
      a2 = (t * t - c1 * t + c2) / dd;
      break;
    }
    case 3:
    case 4: {
      const float g = static_cast<float>(std::pow(10.0, m_fGainDb / 20.0));
      const float qq = g < 1 ? q * g : q;
      const float r = static_cast<float>(double(w) / std::tan(double(w)));
      const float u = t / (qq * r), dd = 1 + u + t * t, k = u / dd;
      b0 = (g - 1) * k;
      b2 = -(g - 1) * k;
      a1 = 2 * (1 - t * t) / dd;
      a2 = 1 - 2 * k;
      d = m_lType == 4 ? 1.0f : 0.0f;
      break;
    }
    case 5: {
      d = 1.0f;
      const float g = static_cast<float>(std::pow(10.0, m_fGainDb / 20.0));
      const float w2 = m_fGainDb < 0 ? kPi * g * f / fs : w;
      const float t2 = std::cos(w2) / std::sin(w2), k = t2 / (t2 + 1);
      b0 = (g - 1) * k;
      b1 = -(g - 1) * k;
      a1 = 1 - 2 * k;
      break;
    }
    case 7: {
      d = 1.0f;
      const float g = static_cast<float>(std::pow(10.0, m_fGainDb / 20.0));
      const float w2 = m_fGainDb < 0 ? std::atan(w / g) : w;
      const float t2 = std::cos(w2) / std::sin(w2), k = 1 / (t2 + 1);
      b0 = b1 = (g - 1) * k;
      a1 = 2 * k - 1;
      break;
    }
    case 6:
    case 8: {
      const float a = static_cast<float>(std::pow(10.0, m_fGainDb / 40.0));
      const float s = std::min(q, 2.0f);
      const float c = std::cos(2 * w), sn = std::sin(2 * w);
      // A deep cut with a steep slope makes the root's argument negative:
      // it is taken as 0 so the design stays finite.
      const float root = std::max((a * a + 1) / s - (a - 1) * (a - 1), 0.0f);
      const float bb = sn * std::sqrt(root);
      if (m_lType == 6) {
        const float a0 = (a + 1) - c * (a - 1) + bb;
        b0 = a * ((a + 1) + c * (a - 1) - bb) / a0;
        b1 = -2 * a * ((a - 1) + c * (a + 1)) / a0;
        b2 = a * ((a + 1) + c * (a - 1) + bb) / a0;
        a1 = 2 * ((a - 1) - c * (a + 1)) / a0;
        a2 = ((a + 1) - c * (a - 1) - bb) / a0;
      } else {
        const float a0 = (a + 1) + c * (a - 1) + bb;
        b0 = a * ((a + 1) - c * (a - 1) - bb) / a0;
        b1 = 2 * a * ((a - 1) - c * (a + 1)) / a0;
        b2 = a * ((a + 1) - c * (a - 1) + bb) / a0;
        a1 = -2 * ((a - 1) + c * (a + 1)) / a0;
        a2 = ((a + 1) + c * (a - 1) - bb) / a0;
      }
      break;
    }
    case 9: {
      const float k = 1 / (t + 1);
      b0 = b1 = k;
      a1 = 2 * k - 1;
      break;
    }
    case 10: {
      const float k = t / (t + 1);
      b0 = k;
      b1 = -k;
      a1 = 1 - 2 * k;
      break;
    }
    case 11: {
      const float w2 = static_cast<float>(4.881092505882783 * f / fs);
      const float t2 = std::cos(w2) / std::sin(w2), k = (1 - t2) / (1 + t2);
      b0 = k;
      b1 = 1;
      a1 = k;
      break;
    }
    case 12: {
      const float u = t / q, dd = 1 + u + t * t;
      const float e = (t * t + 1 - u) / dd, h = 2 * (1 - t * t) / dd;
      b0 = e;
      b1 = h;
      b2 = 1;
      a1 = h;
      a2 = e;
      break;
    }
    default:
      break;
  }
  m_fB0 = b0 * m_fOutputGain;
  m_fB1 = b1 * m_fOutputGain;
  m_fB2 = b2 * m_fOutputGain;
  m_fDirect = d * m_fOutputGain;
  m_fA1 = a1;
  m_fA2 = a2;
}

void CDspBiquad::Process() {
  if (!IsActive()) return;
  const std::int32_t n = m_pHost->BlockFrames();
  const float a1 = m_fA1, a2 = m_fA2, b0 = m_fB0, b1 = m_fB1, b2 = m_fB2, d = m_fDirect;
  float w1 = m_fW1, w2 = m_fW2;
  const float* in = m_pInput;
  float* out = m_pOutput;
  const std::int32_t mode = m_lOutputMode;
  for (std::int32_t i = 0; i < n; ++i) {
    const float x = in[i] + 1e-10f;
    const float w = x - a1 * w1 - a2 * w2;
    const float y = b0 * w + b1 * w1 + b2 * w2 + d * x;
    if (mode == 1)
      out[i] = y;
    else if (mode == 0)
      out[i] += y;
    w2 = w1;
    w1 = w;
  }
  m_fW1 = w1;
  m_fW2 = w2;
}

}  // namespace pdx::plugins
