// The EQ band filters: a second-order peak, first-order high and low
// shelves, second-order shelves with a slope, and cascades of first-order
// high-cut and low-cut sections. Each runs on one or two channels, designs
// from musical parameters with clamping and a status code, glides to new
// coefficients once running, and evaluates its magnitude response at a
// table of display frequencies (sin w, cos w, sin 2w, cos 2w blocks).
#pragma once

#include <cstdint>
#include <vector>

#include "base/channel_processor.h"

namespace pdx::plugins {

// Five coefficient slots and a sample counter.
template <typename T>
struct CoefficientSet {
  T c[5] = {};
  std::int32_t counter = 0;
};

// What every band class shares: channel set-up, the block entry, the tail
// and the cached magnitude response.
class CEqBandBase : public CChannelProcessor {
 public:
  CEqBandBase() : CChannelProcessor(0) {}
  ~CEqBandBase() override = default;

  std::int32_t Init(std::int32_t numInputs, std::int32_t numOutputs);
  std::int32_t Process(const ChannelBuffers& buffers) override;
  // Clears the signal state; a pending glide lands on its target.
  virtual std::int32_t Reset() = 0;
  std::int32_t GetTailSamples() const { return m_lTailSamples; }
  // outGains[i] = inGains[i] x |H| at each display point; 0, or 1 when the
  // cache cannot be allocated. A new point count reallocates the cache
  // (the editor calls this off the audio thread).
  std::int32_t GetMagnitudeResponse(const float* inGains, float* outGains, const float* table,
                                    std::int32_t n);
  bool IsRunning() const { return m_lSampleTime != 0; }

 protected:
  virtual std::int32_t StateFloatsPerChannel() const = 0;
  virtual float ResponseAt(const float* table, std::int32_t n, std::int32_t i) const = 0;
  void MarkDesigned(float fs);
  static float ClampRate(float fs, std::int32_t& status);
  // Keeps a corner below half the sample rate.
  static float BelowNyquist(float f, float fs) { return f < 0.49f * fs ? f : 0.49f * fs; }

  std::vector<double> m_State;
  std::int32_t m_lTailSamples = 0;
  std::vector<float> m_Response;
  std::int32_t m_bResponseValid = 0;
  std::int32_t m_bDesigned = 0;
};

class CEqPeakBand : public CEqBandBase {
 public:
  static constexpr std::int32_t kGlide = 256;
  std::int32_t SetParameters(float frequency, float gain, std::int32_t ramp, float q, float fs);
  std::int32_t Reset() override;
  void ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) override;
  float DesignedQ() const { return m_fDesignedQ; }
  const CoefficientSet<float>& Current() const { return m_Current; }
  const CoefficientSet<float>& Target() const { return m_Target; }

 protected:
  std::int32_t StateFloatsPerChannel() const override { return 2; }
  float ResponseAt(const float* table, std::int32_t n, std::int32_t i) const override;

 private:
  CoefficientSet<float> m_Current, m_Target, m_Step, m_Saved;
  float m_fLastFrequency = 0, m_fLastGain = 0, m_fLastQ = 0;
  float m_fG = 0, m_fA1 = 0, m_fA2 = 0;
  float m_fDesignedQ = 0;
};

// First-order shelves; `High` selects the high shelf.
class CEqShelf1 : public CEqBandBase {
 public:
  std::int32_t SetParameters(float frequency, std::int32_t ramp, float gain, float fs);
  std::int32_t Reset() override;
  void ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) override;
  const CoefficientSet<float>& Current() const { return m_Current; }

 protected:
  explicit CEqShelf1(bool high) : m_bHigh(high) {}
  std::int32_t StateFloatsPerChannel() const override { return 2; }
  float ResponseAt(const float* table, std::int32_t n, std::int32_t i) const override;

 private:
  bool m_bHigh;
  CoefficientSet<float> m_Current, m_Target, m_Step, m_Saved;
  std::int32_t m_lLastRamp = 0;
  float m_fLastFrequency = 0, m_fLastGain = 0;
  float m_fG = 0, m_fP = 0;
};
class CEqHighShelf1 : public CEqShelf1 {
 public:
  CEqHighShelf1() : CEqShelf1(true) {}
};
class CEqLowShelf1 : public CEqShelf1 {
 public:
  CEqLowShelf1() : CEqShelf1(false) {}
};

// Cascades of 1 to 12 first-order sections.
class CEqCut : public CEqBandBase {
 public:
  std::int32_t SetParameters(float frequency, float stages, float rampTime, float fs);
  std::int32_t Reset() override;
  void ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) override;
  std::int32_t Stages() const { return m_lStages; }
  // The corner the sections are designed for (before warping).
  float CorrectedCorner() const { return m_fCorner; }

 protected:
  explicit CEqCut(bool highCut) : m_bHighCut(highCut) {}
  std::int32_t StateFloatsPerChannel() const override { return 12; }
  float ResponseAt(const float* table, std::int32_t n, std::int32_t i) const override;

 private:
  bool m_bHighCut;
  CoefficientSet<float> m_Current, m_Target, m_Step, m_Saved;
  std::int32_t m_lStages = 1;
  float m_fLastFrequency = 0, m_fLastStages = 0, m_fLastRampTime = 0;
  float m_fC = 0, m_fP = 0, m_fCorner = 0;
};
class CEqHighCut : public CEqCut {
 public:
  CEqHighCut() : CEqCut(true) {}
};
class CEqLowCut : public CEqCut {
 public:
  CEqLowCut() : CEqCut(false) {}
};

// Second-order shelves with slope, in double precision.
class CEqShelf2 : public CEqBandBase {
 public:
  static constexpr std::int32_t kGlide = 500;
  std::int32_t SetParameters(float frequency, std::int32_t ramp, float gain, float slope, float fs);
  std::int32_t Reset() override;
  void ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) override;
  // b2, b1, b0, a1, a2 as designed.
  const double* DesignedCoefficients() const { return m_adDesigned; }

 protected:
  explicit CEqShelf2(bool high) : m_bHigh(high) {}
  std::int32_t StateFloatsPerChannel() const override { return 2; }
  float ResponseAt(const float* table, std::int32_t n, std::int32_t i) const override;

 private:
  bool m_bHigh;
  CoefficientSet<double> m_Current, m_Target, m_Step, m_Saved;
  std::int32_t m_lLastRamp = 0;
  float m_fLastFrequency = 0, m_fLastGain = 0, m_fLastSlope = 0;
  double m_adDesigned[5] = {};
};
class CEqHighShelf2 : public CEqShelf2 {
 public:
  CEqHighShelf2() : CEqShelf2(true) {}
};
class CEqLowShelf2 : public CEqShelf2 {
 public:
  CEqLowShelf2() : CEqShelf2(false) {}
};

}  // namespace pdx::plugins
