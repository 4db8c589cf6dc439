#include "amp/breakpoint_table.h"

#include <cmath>
#include <new>

#include "core/view_framework.h"

namespace pdx::plugins {

namespace {
float* Allocate(std::int32_t count) {
  return GThrowIfNull(new (std::nothrow) float[static_cast<std::size_t>(count)]);
}
}  // namespace

CBreakpointTable::CBreakpointTable(float start, std::int32_t count, float step) {
  if (count < 2) throw GSysMemoryException();
  m_pPositions = Allocate(count);
  try {
    m_pValues = Allocate(count);
    m_pInverseSpacing = Allocate(count);
  } catch (...) {
    delete[] m_pPositions;
    delete[] m_pValues;
    throw;
  }
  m_lCount = count;
  float x = start;
  for (std::int32_t i = 0; i < count; ++i) {
    m_pPositions[i] = x;
    x += step;
    m_pValues[i] = 1.0f;
    m_pInverseSpacing[i] = 1.0f / step;
  }
  m_bUniform = 1;
}

CBreakpointTable::CBreakpointTable(const float* positions, std::int32_t count) {
  if (!positions || count < 2) throw GSysMemoryException();
  m_pPositions = Allocate(count);
  try {
    m_pValues = Allocate(count);
    m_pInverseSpacing = Allocate(count);
  } catch (...) {
    delete[] m_pPositions;
    delete[] m_pValues;
    throw;
  }
  m_lCount = count;
  for (std::int32_t i = 0; i < count; ++i) {
    m_pPositions[i] = positions[i];
    m_pValues[i] = 1.0f;
  }
  for (std::int32_t i = 0; i + 1 < count; ++i)
    m_pInverseSpacing[i] = 1.0f / (positions[i + 1] - positions[i]);
  m_pInverseSpacing[count - 1] = m_pInverseSpacing[count - 2];
}

CBreakpointTable::~CBreakpointTable() {
  delete[] m_pPositions;
  delete[] m_pValues;
  delete[] m_pInverseSpacing;
}

void CBreakpointTable::SetValue(std::int32_t index, float value) {
  if (index >= 0 && index < m_lCount) m_pValues[index] = value;
}

void CBreakpointTable::SetValues(const float* values) {
  for (std::int32_t i = 0; i < m_lCount; ++i) m_pValues[i] = values[i];
}

void CBreakpointTable::SetExtrapolation(bool enable, float lower, float upper) {
  m_bExtrapolate = enable ? 1 : 0;
  m_fLower = lower;
  m_fUpper = upper;
}

float CBreakpointTable::Limit(float y) const {
  if (y < m_fLower) return m_fLower;
  if (y > m_fUpper) return m_fUpper;
  return y;
}

float CBreakpointTable::Lookup(float x) const {
  const std::int32_t n = m_lCount;
  const float* p = m_pPositions;
  const float* v = m_pValues;
  if (x < p[0]) {
    if (!m_bExtrapolate) return v[0];
    const float f = (x - p[0]) * m_pInverseSpacing[0];
    return Limit(v[0] + f * (v[1] - v[0]));
  }
  std::int32_t i = n - 1;
  if (x < p[n - 1]) {
    if (m_bUniform) {
      const float fi = (x - p[0]) * m_pInverseSpacing[0];
      i = fi < static_cast<float>(n) ? static_cast<std::int32_t>(fi) : n - 1;
    } else {
      i = 0;
      while (i < n - 1 && !(p[i + 1] > x)) ++i;
    }
  }
  if (i < n - 1) {
    const float f = (x - p[i]) * m_pInverseSpacing[i];
    return (1.0f - f) * v[i] + f * v[i + 1];
  }
  if (!m_bExtrapolate) return v[n - 1];
  return Limit(v[n - 1] + (x - p[n - 1]) * m_pInverseSpacing[n - 2] * (v[n - 1] - v[n - 2]));
}

}  // namespace pdx::plugins
