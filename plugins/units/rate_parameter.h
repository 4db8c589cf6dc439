// CRateParameter (least form until the plug-in GUI layer's parameter kinds
// land): a tempo-syncable rate. Steps 0-34 are tempo divisions with the
// values -35 .. -1, shown by their division names; the free steps that
// follow lie logarithmically between the minimum and the maximum (one free
// step of a zero range gives the value 0.0).
#pragma once

#include <cstdint>

#include "parameters/plugin_parameter.h"

namespace pdx::plugins::units {

class CRateParameter : public CPluginParameter {
 public:
  static constexpr std::int32_t kDivisions = 35;
  CRateParameter(const char* longName, const char* shortName, const char* unitText,
                 std::int32_t freeSteps, CPluginCore* owner, float minimum, float maximum,
                 const char* format, std::int32_t precision);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  std::int32_t GetValueText(char* buffer, std::int32_t size, std::int32_t step) override;
  static const char* DivisionName(std::int32_t division);

 private:
  std::int32_t m_lFree;
  float m_fMin, m_fMax;
};

}  // namespace pdx::plugins::units
