#include "units/rate_parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pdx::plugins::units {

namespace {
constexpr const char* kNames[CRateParameter::kDivisions] = {
    "1/64t", "1/64", "1/64d", "1/32t", "1/32", "1/32d", "1/16t", "1/16", "1/16d",
    "1/8t",  "1/8",  "1/8d",  "1/4t",  "1/4",  "1/4d",  "1/2t",  "1/2",  "1/2d",
    "1/1t",  "1/1",  "1/1d",  "2/1t",  "2/1",  "2/1d",  "4/1t",  "4/1",  "4/1d",
    "8/1t",  "8/1",  "8/1d",  "16/1t", "16/1", "16/1d", "32/1t", "32/1"};
}  // namespace

CRateParameter::CRateParameter(const char* longName, const char* shortName, const char* unitText,
                               std::int32_t freeSteps, CPluginCore* owner, float minimum,
                               float maximum, const char* format, std::int32_t precision)
    : CPluginParameter(longName, shortName, unitText, kDivisions - 1 + std::max(freeSteps, 1),
                       owner, 0, format, precision),
      m_lFree(std::max(freeSteps, 1)),
      m_fMin(minimum),
      m_fMax(maximum) {}

const char* CRateParameter::DivisionName(std::int32_t d) {
  return d >= 0 && d < kDivisions ? kNames[d] : "";
}

std::int32_t CRateParameter::ValueForStep(std::int32_t step, float* value) {
  step = std::clamp(step, 0, kDivisions - 1 + m_lFree);
  if (step < kDivisions) {
    *value = static_cast<float>(step - kDivisions);
    return 1;
  }
  const std::int32_t f = step - kDivisions;
  if (m_lFree <= 1 || m_fMin <= 0.0f || m_fMax <= m_fMin) {
    *value = m_fMin;
    return 1;
  }
  *value = static_cast<float>(m_fMin * std::pow(double(m_fMax) / m_fMin, double(f) / (m_lFree - 1)));
  return 1;
}

std::int32_t CRateParameter::StepForValue(float value, std::int32_t* step) {
  if (value < 0.0f) {
    *step = std::clamp(static_cast<std::int32_t>(std::lround(value)) + kDivisions, 0, kDivisions - 1);
    return 1;
  }
  if (m_lFree <= 1 || m_fMin <= 0.0f || m_fMax <= m_fMin) {
    *step = kDivisions;
    return 1;
  }
  const double v = std::clamp(double(value), double(m_fMin), double(m_fMax));
  const double f = std::log(v / m_fMin) / std::log(double(m_fMax) / m_fMin) * (m_lFree - 1);
  *step = kDivisions + static_cast<std::int32_t>(std::lround(f));
  return 1;
}

std::int32_t CRateParameter::GetValueText(char* buffer, std::int32_t size, std::int32_t step) {
  if (step >= 0 && step < kDivisions) {
    std::snprintf(buffer, static_cast<std::size_t>(std::max(size, 0)), "%s", kNames[step]);
    return 1;
  }
  return CPluginParameter::GetValueText(buffer, size, step);
}

}  // namespace pdx::plugins::units
