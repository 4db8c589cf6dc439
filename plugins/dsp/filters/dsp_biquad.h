// CDspBiquad: one-channel second-order filter module with thirteen designs
// (low-, band- and high-pass, peaks, first- and second-order shelves,
// first-order low- and high-pass, all-passes), run in direct form II. It
// replaces its output buffer or adds into it.
#pragma once

#include <cstdint>

#include "base/dsp_module.h"

namespace pdx::plugins {

class CDspBiquad : public CDspModule {
 public:
  explicit CDspBiquad(CDspBase* host);

  void SetInput(std::int32_t, float* buffer) override { m_pInput = InputOrZero(buffer); }
  void SetOutput(std::int32_t, float* buffer) override { m_pOutput = OutputOrScratch(buffer); }
  void Prepare() override { UpdateCoefficients(); }
  void Reset() override { m_fW1 = m_fW2 = 0.0f; }
  void Process() override;

  void SetFrequency(float hz);
  void SetQ(float q);
  void SetGainDb(float db);
  void SetOutputGain(float gain);
  void SetType(std::int32_t type);
  void SetPrototype(float c1, float c2);
  void SetResponse(float q, float r);
  void SetOutputMode(std::int32_t mode) { m_lOutputMode = mode; }
  // b0, b1, b2, a2, a1, d.
  void GetCoefficients(float* out) const;
  void UpdateCoefficients();

  float Frequency() const { return m_fFrequency; }
  float PrototypeC1() const { return m_fC1; }
  float PrototypeC2() const { return m_fC2; }

 private:
  const float* m_pInput;
  float* m_pOutput;
  float m_fDirect = 0.0f;
  float m_fFrequency = 1000.0f;
  float m_fQ = 1.0f;
  float m_fOutputGain = 1.0f;
  float m_fGainDb = 0.0f;
  float m_fC1 = 1.2872f;
  float m_fC2 = 0.4142f;
  float m_fA1 = 0.0f, m_fA2 = 0.0f, m_fB0 = 0.0f, m_fB1 = 0.0f, m_fB2 = 0.0f;
  float m_fW1 = 0.0f, m_fW2 = 0.0f;
  std::int32_t m_lType = 0;
  std::int32_t m_lOutputMode = 1;
};

}  // namespace pdx::plugins
