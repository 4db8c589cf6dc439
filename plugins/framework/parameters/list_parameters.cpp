#include "parameters/list_parameters.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/text_buffers.h"
#include "core/view_framework.h"

namespace pdx::plugins {

// ---- list ----

CListParameter::CListParameter(const char* longName, const char* shortName, const char* unitText,
                               CPluginCore* owner, std::span<const ListEntry> entries)
    : CPluginParameter(longName, shortName, unitText,
                       std::max<std::int32_t>(static_cast<std::int32_t>(entries.size()) - 1, 0),
                       owner, 0, "%g", 0),
      m_Entries(entries.begin(), entries.end()) {
  if (m_Entries.empty()) throw GSysMemoryException();  // a list needs an entry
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
  if (!(minimum > 0.0f) || !(maximum > 0.0f)) throw GSysMemoryException();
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
  const double span = static_cast<double>(m_fMax) - m_fMin;
  if (m_fLinearShare == 0.0f)
    return static_cast<float>(m_fMin + span * std::pow(x, static_cast<double>(m_fExponent)));
  // A whole exponent multiplied out (below 1 counts as 1).
  const std::int32_t whole = std::max(static_cast<std::int32_t>(m_fExponent), 1);
  double power = 1.0;
  for (std::int32_t k = 0; k < whole; ++k) power *= x;
  return static_cast<float>(span * power * (1.0 - m_fLinearShare) + m_fLinearShare * span * x +
                            m_fMin);
}

std::int32_t CCurveParameter::ValueForStep(std::int32_t step, float* value) {
  if (step < 0) {
    *value = m_fMin;
    return 0;
  }
  if (step > m_lMaxStep) {
    *value = m_fMax;
    return 0;
  }
  const double x = m_lMaxStep > 0 ? static_cast<double>(step) / m_lMaxStep : 0.0;
  *value = std::clamp(RoundToPrecision(CurveValue(x)), std::min(m_fMin, m_fMax),
                      std::max(m_fMin, m_fMax));
  return 1;
}

std::int32_t CCurveParameter::StepForValue(float value, std::int32_t* step) {
  const std::int32_t n = m_lMaxStep;
  if (std::isnan(value) || value < m_fMin || n <= 0) {
    *step = 0;
    return 1;
  }
  if (value > m_fMax) {
    *step = n;
    return 1;
  }
  if (m_fLinearShare == 0.0f) {
    const double t =
        m_fMax != m_fMin ? (value - m_fMin) / (static_cast<double>(m_fMax) - m_fMin) : 0.0;
    const double s = n * std::pow(t, 1.0 / (m_fExponent != 0.0f ? m_fExponent : 1.0f)) + 0.5;
    *step = std::clamp(static_cast<std::int32_t>(s), 0, n);
    return 1;
  }
  std::int32_t lo = 0, hi = n;
  while (hi - lo > 1) {
    const std::int32_t mid = (lo + hi) / 2;
    const float v = CurveValue(static_cast<double>(mid) / n);
    if (v == value) {
      *step = mid;
      return 1;
    }
    if (v < value)
      lo = mid;
    else
      hi = mid;
  }
  const float above = RoundToPrecision(CurveValue(static_cast<double>(hi) / n)) - value;
  const float below = value - RoundToPrecision(CurveValue(static_cast<double>(lo) / n));
  *step = above <= below ? hi : lo;
  return 1;
}

}  // namespace pdx::plugins
