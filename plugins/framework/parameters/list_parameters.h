// The list, logarithmic and power-curve parameter kinds used by the plug-in
// units (the plug-in GUI layer completes them): a list parameter's steps
// are named entries with values and tags; a log parameter spaces its steps
// logarithmically between a minimum and a maximum; a curve parameter
// follows a power curve with a linear share.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

struct ListEntry {
  const char* name = nullptr;
  const char* shortName = nullptr;
  float value = 0.0f;
  std::int32_t tag = 0;
  std::int32_t enabled = 1;
};

class CListParameter : public CPluginParameter {
 public:
  CListParameter(const char* longName, const char* shortName, const char* unitText,
                 CPluginCore* owner, std::span<const ListEntry> entries);
  bool IsValidStep(std::int32_t step) override;
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  std::int32_t StepForText(const char* text, std::int32_t* step) override;
  std::int32_t GetValueText(char* buffer, std::int32_t size, std::int32_t step) override;
  std::int32_t GetStepTag(std::int32_t step) override;
  void SetStepEnabled(std::int32_t step, bool enabled);
  std::int32_t EntryCount() const { return static_cast<std::int32_t>(m_Entries.size()); }

 private:
  const ListEntry& Entry(std::int32_t step) const;
  std::vector<ListEntry> m_Entries;
};

class CLogParameter : public CPluginParameter {
 public:
  CLogParameter(const char* longName, const char* shortName, const char* unitText,
                std::int32_t maxStep, CPluginCore* owner, std::uint32_t formatFlags,
                const char* format, std::int32_t precision, float minimum, float maximum);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;

 private:
  float m_fMin;
  float m_fMax;
  double m_dStepFactor;  // log10(max / min) / N
};

class CCurveParameter : public CPluginParameter {
 public:
  CCurveParameter(const char* longName, const char* shortName, const char* unitText,
                  std::int32_t maxStep, CPluginCore* owner, std::uint32_t formatFlags,
                  const char* format, std::int32_t precision, float minimum, float maximum,
                  float exponent, float linearShare);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  float GetMinimum() const { return m_fMin; }
  float GetMaximum() const { return m_fMax; }

 protected:
  // The unrounded value of a position 0..1 of the range.
  float CurveValue(double position) const;

  float m_fMin;
  float m_fMax;
  float m_fExponent;
  float m_fLinearShare;
};

}  // namespace pdx::plugins
