// CDspSmoother: turns a parameter value into a control-rate signal that
// glides toward it, exponentially with a time constant or linearly over a
// set time, one value per control slice of its processing context.
#pragma once

#include <cstdint>

#include "base/dsp_module.h"

namespace pdx::plugins {

// The one-pole coefficient that closes 90 percent of a step in `ms` at
// `rate` updates per second (1 for a time of 0).
float SmoothingCoefficient(float ms, float rate);

class CDspSmoother : public CDspModule {
 public:
  explicit CDspSmoother(CDspBase* host) : CDspModule(host) {}

  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void Reset() override;
  void Process() override { ProcessInterleaved(1, 0, nullptr); }
  void ProcessInterleaved(std::int32_t stride, std::int32_t offset,
                          CDspModule* const* siblings) override;
  virtual float* GetInput(std::int32_t index) { return index == 0 ? m_pInput : nullptr; }
  virtual float* GetOutput(std::int32_t index) {
    return index <= 1 && index >= 0 ? m_pOutput : nullptr;
  }

  void SetTarget(float value, bool jump);
  void SetTime(float milliseconds);
  void SetMode(std::int32_t mode);
  void SetCurve(float x);
  float GetValue(bool target) const { return (target || m_bJumpNext) ? m_fTarget : m_fCurrent; }
  float Coefficient() const { return m_fCoefficient; }
  float Step() const { return m_fStep; }
  std::int32_t RemainingSteps() const { return m_lRemaining; }
  float TimeScale() const { return m_fTimeScale; }

 private:
  void UpdateCoefficients();
  float* m_pInput = nullptr;
  float* m_pOutput = nullptr;
  float m_fCurrent = 0.0f;
  float m_fStep = 0.0f;
  float m_fTarget = 0.0f;
  float m_fCoefficient = 1.0f;
  float m_fTime = 0.0f;
  float m_fTimeScale = 1.0f;
  std::int32_t m_lRemaining = 0;
  std::int32_t m_lRouting = 0;
  std::int32_t m_lMode = 1;
  std::int32_t m_bJumpNext = 1;
};

}  // namespace pdx::plugins
