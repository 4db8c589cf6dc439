// CChannelProcessor: the processing base of the EQ band filters and several
// effect processing objects: channel counts, block time, an optional slice
// limit and a bypass flag; routes a block to per-channel, stereo and
// side-chain operations. CGainStage: gain with balance, phase inversion,
// channel swap and mono sum, gliding to new gains sample by sample.
#pragma once

#include <cstdint>

#include "core/slice_processor.h"
#include "core/value_source.h"

namespace pdx::plugins {

class CChannelProcessor : public CValueSource {
 public:
  explicit CChannelProcessor(std::int32_t maxSlice)
      : m_lSliceArgument(maxSlice), m_lMaxSlice(maxSlice) {}

  // Runs Process once, or slice by slice when a slice limit is set.
  std::int32_t ProcessBlock(const ChannelBuffers& buffers);

  virtual std::int32_t Process(const ChannelBuffers&) { return 0; }
  virtual void Bypass(const ChannelBuffers& buffers);
  virtual void ProcessChannels(const ChannelBuffers& buffers);
  virtual void ProcessStereo(const ChannelBuffers& buffers);
  virtual void ProcessChannelsSideChain(const ChannelBuffers& buffers);
  virtual void ProcessStereoSideChain(const ChannelBuffers& buffers);
  virtual void ProcessChannel(const float*, float*, std::int32_t, std::int32_t) {}
  virtual void ProcessChannelSideChain(const float*, float*, const float*, std::int32_t,
                                       std::int32_t) {}
  virtual void ProcessStereoPair(const float*, const float*, float*, float*, std::int32_t) {}
  virtual void ProcessStereoPairSideChain(const float*, const float*, float*, float*, const float*,
                                          const float*, std::int32_t) {}

  std::int32_t NumInputs() const { return m_lNumInputs; }
  std::int32_t NumOutputs() const { return m_lNumOutputs; }
  std::int32_t SampleTime() const { return m_lSampleTime; }
  void SetBypass(bool on) { m_bBypass = on ? 1 : 0; }

 protected:
  std::int32_t m_lNumInputs = 0;
  std::int32_t m_lNumOutputs = 0;
  std::int32_t m_alReserved[2] = {};
  std::int32_t m_lSampleTime = 0;
  std::int32_t m_lSliceArgument;
  std::int32_t m_lMaxSlice;
  std::int32_t m_bBypass = 0;
};

class CGainStage : public CChannelProcessor {
 public:
  CGainStage() : CChannelProcessor(0) {}
  std::int32_t Init(std::int32_t numInputs, std::int32_t numOutputs);
  std::int32_t Reset();
  // gain dB (-100..24), balance % (-100..100), the four switches 0..1;
  // 1001 when a value was clamped.
  std::int32_t SetParameters(float gain, float balance, float invertLeft, float invertRight,
                             float swap, float mono);
  std::int32_t GetTailSamples() const { return 0; }
  std::int32_t GetStatusWord() const { return 0; }
  std::int32_t Process(const ChannelBuffers& buffers) override;
  void ProcessChannel(const float* in, float* out, std::int32_t frames,
                      std::int32_t channel) override;
  void ProcessStereoPair(const float* inL, const float* inR, float* outL, float* outR,
                         std::int32_t frames) override;

  float TargetGain(std::int32_t c) const { return m_afTarget[c & 1]; }
  float CurrentGain(std::int32_t c) const { return m_afCurrent[c & 1]; }

 private:
  float m_afTarget[2] = {};
  float m_afCurrent[2] = {};
  std::int32_t m_bSwap = 0;
  std::int32_t m_bMono = 0;
};

}  // namespace pdx::plugins
