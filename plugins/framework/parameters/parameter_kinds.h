// Parameter kinds with a value range: linear, square-law, two-range,
// bipolar power curve, and the MIDI controller kind whose steps are the
// controllers of the chosen groups (with "Off", aftertouch, velocity,
// pitch bend and the learn entry).
#pragma once

#include <cstdint>
#include <memory>

#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

class CLinearParameter : public CPluginParameter {
 public:
  CLinearParameter(const char* longName, const char* shortName, const char* unit, float minimum,
                   float maximum, std::int32_t maxStep, CPluginCore* owner,
                   std::uint32_t formatFlags, const char* format, std::int32_t precision);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  bool WholeNumbers() const { return m_bWhole != 0; }

 private:
  float m_fMin, m_fMax, m_fIncrement;
  std::int32_t m_bWhole = 0;
};

class CSquareParameter : public CPluginParameter {
 public:
  CSquareParameter(const char* longName, const char* shortName, const char* unit, float minimum,
                   float maximum, std::int32_t maxStep, CPluginCore* owner,
                   std::uint32_t formatFlags, const char* format, std::int32_t precision);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;

 private:
  float m_fMin, m_fRootMin, m_fMax, m_fStepsPerRoot;
};

class CTwoRangeParameter : public CPluginParameter {
 public:
  CTwoRangeParameter(const char* longName, const char* shortName, const char* unit, float minimum,
                     float split, float maximum, std::int32_t splitStep, std::int32_t maxStep,
                     CPluginCore* owner, std::uint32_t formatFlags, const char* format,
                     std::int32_t precision);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;

 private:
  float m_fMin, m_fMax, m_fSplit;
  std::int32_t m_lSplitStep;
  float m_fLowerIncrement, m_fUpperIncrement;
};

class CBipolarCurveParameter : public CPluginParameter {
 public:
  CBipolarCurveParameter(const char* longName, const char* shortName, const char* unit, float inner,
                         float outer, float curve, std::int32_t maxStep, bool reverseUpper,
                         bool reverseLower, CPluginCore* owner, std::uint32_t formatFlags,
                         const char* format, std::int32_t precision);
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  std::int32_t CentreStep() const { return m_lCentre; }

 private:
  float m_fA, m_fB, m_fC, m_fSign;
  std::int32_t m_lCentre;
  std::int32_t m_bReverseUpper, m_bReverseLower;
};

// Controller numbers besides 0..127.
inline constexpr std::int32_t kControllerOff = -1;
inline constexpr std::int32_t kControllerAftertouch = 128;
inline constexpr std::int32_t kControllerVelocity = 129;
inline constexpr std::int32_t kControllerPitchbend = 130;
inline constexpr std::int32_t kControllerLearn = 131;

class CMidiControllerParameter : public CPluginParameter {
 public:
  CMidiControllerParameter(const char* longName, const char* shortName, bool shortNames,
                           std::uint32_t groupMask, CPluginCore* owner, std::uint32_t extraFlags,
                           std::int32_t volumePanEnabled);
  bool IsValidStep(std::int32_t step) override;
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  std::int32_t GetValueText(char* buffer, std::int32_t size, std::int32_t step) override;
  std::int32_t GetStepTag(std::int32_t step) override;
  std::int32_t SetControllerEnabled(float controller, std::int32_t enabled);
  // The short name of a step's controller (the step tag as text).
  const char* StepShortName(std::int32_t step) const;
  std::int32_t ControllerOfStep(std::int32_t step) const;

  static std::int32_t CountControllers(std::uint32_t groupMask, std::int32_t* controllerToStep);
  static const char* ControllerName(std::int32_t controller, bool shortName);

 private:
  std::unique_ptr<std::int32_t[]> m_ControllerToStep;  // 133, index controller + 1
  std::unique_ptr<std::int32_t[]> m_StepToController;
  std::unique_ptr<std::int32_t[]> m_StepEnabled;
  std::int32_t m_bShortNames;
};

}  // namespace pdx::plugins
