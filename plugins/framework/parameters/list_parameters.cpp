#include "parameters/list_parameters.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/framework_errors.h"
#include "core/text_buffers.h"

namespace pdx::plugins {

// ---- list ----

CListParameter::CListParameter(const char* longName, const char* shortName, const char* unitText,
                               CPluginCore* owner, std::span<const ListEntry> entries)
    : CPluginParameter(longName, shortName, unitText,
                       std::max<std::int32_t>(static_cast<std::int32_t>(entries.size()) - 1, 0),
                       owner, 0, "%g", 0),
      m_Entries(entries.begin(), entries.end()) {
  if (m_Entries.empty()) GThrowIfNull(nullptr);  // a list needs an entry
  SetValue(m_Entries.front().value);
}

const ListEntry& CListParameter::Entry(std::int32_t step) const {
  return m_Entries[static_cast<std::size_t>(std::clamp(step, 0, EntryCount() - 1))];
}

bool CListParameter::IsValidStep(std::int32_t step) {
  return step >= 0 && step < EntryCount() && m_Entries[static_cast<std::size_t>(step)].enabled;
}

void CListParameter::SetStepEnabled(std::int32_t step, bool enabled) {
  if (step >= 0 && step < EntryCount()) m_Entries[static_cast<std::size_t>(step)].enabled = enabled;
}

std::int32_t CListParameter::ValueForStep(std::int32_t step, float* value) {
  *value = Entry(step).value;
  return 1;
}

std::int32_t CListParameter::StepForValue(float value, std::int32_t* step) {
  for (std::int32_t i = 0; i < EntryCount(); ++i)
    if (m_Entries[static_cast<std::size_t>(i)].value == value) {
      *step = i;
      return 1;
    }
  const float whole = std::round(value);
  for (std::int32_t i = 0; i < EntryCount(); ++i)
    if (m_Entries[static_cast<std::size_t>(i)].value == whole) {
      *step = i;
      return 1;
    }
  *step = 0;
  return 0;
}

std::int32_t CListParameter::StepForText(const char* text, std::int32_t* step) {
  *step = 0;
  if (text == nullptr) return 0;
  for (std::int32_t i = 0; i < EntryCount(); ++i) {
    const ListEntry& e = m_Entries[static_cast<std::size_t>(i)];
    if ((e.name && strcasecmp(e.name, text) == 0) ||
        (e.shortName && strcasecmp(e.shortName, text) == 0)) {
      *step = i;
      return 1;
    }
  }
  return 0;
}

std::int32_t CListParameter::GetValueText(char* buffer, std::int32_t size, std::int32_t step) {
  if (GetTextSource()) return CPluginParameter::GetValueText(buffer, size, step);
  if (step < 0 || step >= EntryCount()) {
    CopyText(buffer, size, "");
    return 0;
  }
  const ListEntry& e = m_Entries[static_cast<std::size_t>(step)];
  if (e.name)
    CopyText(buffer, size, e.name);
  else
    CopyText(buffer, size, ("(noname " + std::to_string(step) + ")").c_str());
  return 1;
}

std::int32_t CListParameter::GetStepTag(std::int32_t step) {
  return (step >= 0 && step < EntryCount()) ? m_Entries[static_cast<std::size_t>(step)].tag : 0;
}

// ---- logarithmic ----

CLogParameter::CLogParameter(const char* longName, const char* shortName, const char* unitText,
                             std::int32_t maxStep, CPluginCore* owner, std::uint32_t formatFlags,
                             const char* format, std::int32_t precision, float minimum,
                             float maximum)
    : CPluginParameter(longName, shortName, unitText, maxStep, owner, formatFlags, format,
                       precision),
      m_fMin(minimum),
      m_fMax(maximum),
      m_dStepFactor(0.0) {
  // A log range needs two positive ends.
  if (!(minimum > 0.0f) || !(maximum > 0.0f)) GThrowIfNull(nullptr);
  if (maxStep > 0) m_dStepFactor = std::log10(static_cast<double>(maximum) / minimum) / maxStep;
  SetValue(minimum);
}

std::int32_t CLogParameter::ValueForStep(std::int32_t step, float* value) {
  if (step < 0 || step > m_lMaxStep) {
    *value = step < 0 ? m_fMin : m_fMax;
    return 0;
  }
  *value = RoundToPrecision(
      static_cast<float>(m_fMin * std::pow(10.0, m_dStepFactor * static_cast<double>(step))));
  return 1;
}

std::int32_t CLogParameter::StepForValue(float value, std::int32_t* step) {
  const float lo = std::min(m_fMin, m_fMax);
  const float hi = std::max(m_fMin, m_fMax);
  if (!(value >= lo && value <= hi) || m_dStepFactor == 0.0) {
    *step = (value > hi) == (m_fMax >= m_fMin) ? m_lMaxStep : 0;
    if (std::isnan(value)) *step = 0;
    return 0;
  }
  const double s = std::log10(static_cast<double>(value) / m_fMin) / m_dStepFactor;
  *step = std::clamp(static_cast<std::int32_t>(std::lround(s)), 0, m_lMaxStep);
  return 1;
}

// ---- power curve ----

CCurveParameter::CCurveParameter(const char* longName, const char* shortName, const char* unitText,
                                 std::int32_t maxStep, CPluginCore* owner,
                                 std::uint32_t formatFlags, const char* format,
                                 std::int32_t precision, float minimum, float maximum,
                                 float exponent, float linearShare)
    : CPluginParameter(longName, shortName, unitText, maxStep, owner, formatFlags, format,
                       precision),
      m_fMin(minimum),
      m_fMax(maximum),
      m_fExponent(exponent),
      m_fLinearShare(linearShare) {
  SetValue(minimum);
}

float CCurveParameter::CurveValue(double x) const {
  const double shaped = m_fLinearShare * x + (1.0 - m_fLinearShare) * std::pow(x, m_fExponent);
  return static_cast<float>(m_fMin + (static_cast<double>(m_fMax) - m_fMin) * shaped);
}

std::int32_t CCurveParameter::ValueForStep(std::int32_t step, float* value) {
  if (step < 0 || step > m_lMaxStep || m_lMaxStep == 0) {
    *value = step <= 0 ? m_fMin : m_fMax;
    return m_lMaxStep == 0 && step == 0 ? 1 : 0;
  }
  *value = RoundToPrecision(CurveValue(static_cast<double>(step) / m_lMaxStep));
  return 1;
}

std::int32_t CCurveParameter::StepForValue(float value, std::int32_t* step) {
  const float lo = std::min(m_fMin, m_fMax);
  const float hi = std::max(m_fMin, m_fMax);
  if (!(value >= lo && value <= hi)) {
    *step = (!std::isnan(value) && (value > hi) == (m_fMax >= m_fMin)) ? m_lMaxStep : 0;
    return 0;
  }
  // The curve rises monotonically: search the nearest step.
  std::int32_t a = 0, b = m_lMaxStep;
  const bool rising = m_fMax >= m_fMin;
  while (b - a > 1) {
    const std::int32_t mid = (a + b) / 2;
    const float v = CurveValue(static_cast<double>(mid) / std::max(m_lMaxStep, 1));
    if ((v <= value) == rising)
      a = mid;
    else
      b = mid;
  }
  const float va = CurveValue(static_cast<double>(a) / std::max(m_lMaxStep, 1));
  const float vb = CurveValue(static_cast<double>(b) / std::max(m_lMaxStep, 1));
  *step = std::fabs(value - va) <= std::fabs(vb - value) ? a : b;
  return 1;
}

}  // namespace pdx::plugins
