// Control-rate modules: CDspBreakpointMap maps one control signal onto up
// to 20 outputs through a table of evenly spaced breakpoints;
// CDspLevelFollower follows the peak level of up to 16 inputs with attack
// and release; CDspControlledGain scales one or two signals by a gain made
// per slice from gain, divisor and multiplier controls, ramping across the
// slice.
#pragma once

#include <cstdint>
#include <limits>

#include "base/dsp_module.h"

namespace pdx::plugins {

class CDspBreakpointMap : public CDspModule {
 public:
  static constexpr std::int32_t kMaxOutputs = 20;
  CDspBreakpointMap(CDspBase* host, std::int32_t outputs, std::int32_t capacity);
  ~CDspBreakpointMap() override;

  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void Process() override;
  virtual void ProcessRange(const float* input, float* const* outputs, std::int32_t count);

  void SetUsedCount(std::int32_t count);
  void SetUniformPositions(std::int32_t which, float start, float step);
  void SetValue(std::int32_t output, std::int32_t breakpoint, float value);
  void SetColumn(std::int32_t output, const float* source, std::int32_t which);
  std::int32_t UsedCount() const { return m_lUsed; }

 private:
  std::int32_t m_lOutputs;
  std::int32_t m_lCapacity;
  std::int32_t m_lUsed;
  const float* m_pInput;
  float* m_apOutputs[kMaxOutputs] = {};
  float* m_pPositions = nullptr;
  float* m_pValues = nullptr;
  float* m_pInverse = nullptr;
};

class CDspLevelFollower : public CDspModule {
 public:
  static constexpr std::int32_t kMaxInputs = 16;
  explicit CDspLevelFollower(CDspBase* host);

  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void Prepare() override;
  void Reset() override;
  void Process() override;
  virtual void SetAttack(float ms);
  virtual void SetRelease(float ms);
  void SetInputGain(float gain) { m_fInputGain = gain; }
  void SetCeiling(float ceiling) { m_fCeiling = ceiling; }
  float BlockPeak() const { return m_fBlockPeak; }
  std::int32_t ConnectedCount() const { return m_lConnected; }

 private:
  float* m_pOutput = nullptr;
  const float* m_apInputs[kMaxInputs];
  std::int32_t m_lConnected = 1;
  float m_fPeak = 0.0f;
  float m_fLevel = 0.0f;
  float m_fAttack = 1.0f;
  float m_fRelease = 1.0f;
  float m_fDecay = 1.0f;
  float m_fBlockPeak = 0.0f;
  float m_fInputGain = 1.0f;
  float m_fCeiling = std::numeric_limits<float>::max();
};

class CDspControlledGain : public CDspModule {
 public:
  // The gain never exceeds +40 dB, whatever the controls ask.
  static constexpr float kMaxGain = 100.0f;
  explicit CDspControlledGain(CDspBase* host);

  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void SetControlInput(std::int32_t index, float* buffer) override;
  void Reset() override { m_fState = 0.0f; }
  void Process() override;
  void ProcessInterleaved(std::int32_t, std::int32_t, CDspModule* const*) override {}
  virtual void SetExponent(float e);
  float State() const { return m_fState; }

 private:
  const float* m_apInputs[2];
  float* m_apOutputs[2];
  std::int32_t m_lChannels = 1;
  const float* m_pGain = nullptr;
  const float* m_pDivisor = nullptr;
  const float* m_pMultiplier = nullptr;
  float m_fState = 0.0f;
  float m_fExponent = 1.0f;
  std::int32_t m_bExponent = 0;
};

}  // namespace pdx::plugins
