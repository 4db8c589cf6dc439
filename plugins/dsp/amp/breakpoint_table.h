// CBreakpointTable: a piecewise-linear curve through breakpoints, on an
// even grid or at given ascending positions; values outside the table hold
// the end values or, with extrapolation on, continue the end segments
// within two limits.
#pragma once

#include <cstdint>

namespace pdx::plugins {

class CBreakpointTable {
 public:
  // Grid: count positions from start, step apart (count >= 2).
  CBreakpointTable(float start, std::int32_t count, float step);
  // Positions given (count >= 2, ascending).
  CBreakpointTable(const float* positions, std::int32_t count);
  virtual ~CBreakpointTable();
  CBreakpointTable(const CBreakpointTable&) = delete;
  CBreakpointTable& operator=(const CBreakpointTable&) = delete;

  void SetValue(std::int32_t index, float value);
  void SetValues(const float* values);
  void SetExtrapolation(bool enable, float lower, float upper);
  float Lookup(float x) const;
  std::int32_t Count() const { return m_lCount; }
  float Position(std::int32_t i) const { return m_pPositions[i]; }

 private:
  float Limit(float y) const;
  std::int32_t m_lCount = 0;
  float* m_pPositions = nullptr;
  float* m_pValues = nullptr;
  float* m_pInverseSpacing = nullptr;
  float m_fLower = 0.0f;
  float m_fUpper = 1.0f;
  std::int32_t m_bUniform = 0;
  std::int32_t m_bExtrapolate = 0;
};

}  // namespace pdx::plugins
