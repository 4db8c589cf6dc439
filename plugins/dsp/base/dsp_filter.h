// CDspFilter: the general resonant filter module: a two-integrator
// state-variable filter whose output mixes the input with its high-pass,
// band-pass and low-pass states by type (0..13). Cut-off, resonance and
// gain can be modulated once per control slice. The cut-off position 0..1
// maps exponentially onto 20 Hz .. 20 kHz through a 129-entry coefficient
// table that the filters of one sample rate share.
#pragma once

#include <cstdint>

#include "base/dsp_module.h"

namespace pdx::plugins {

class CDspFilter : public CDspModule {
 public:
  static constexpr std::int32_t kTableSize = 129;

  // ownTable: build a table of its own instead of sharing one.
  CDspFilter(CDspBase* host, bool ownTable = false);
  ~CDspFilter() override;

  void SetInput(std::int32_t index, float* buffer) override;
  void SetOutput(std::int32_t index, float* buffer) override;
  void SetControlInput(std::int32_t index, float* buffer) override;
  // Rebuilds the cut-off table when the host's sample rate is no longer the
  // one it was built for. Runs off the audio thread, like construction.
  void Prepare() override;
  void Reset() override;
  void Trigger() override;
  void Process() override;
  void ProcessInterleaved(std::int32_t stride, std::int32_t offset,
                          CDspModule* const* siblings) override;
  void Ping();
  void ProcessStrided(std::int32_t stride, std::int32_t offset);
  // One voice of interleaved voice buffers (lane `lane` of `stride`).
  void ProcessLane(std::int32_t stride, std::int32_t lane) { ProcessStrided(stride, lane); }
  // Four voices at once, one per vector lane (stride 4), where the vector
  // unit is there; otherwise voice by voice through ProcessLane. The
  // vector path steps the gain at each slice start and adds no guard.
  void ProcessGroup(std::int32_t stride, std::int32_t unused, CDspFilter* const* voices);

  void SetType(std::int32_t type);
  void SetResonance(float value);
  void SetFrequency(float position);
  void SetGain(float gain);
  void SetGainDb(float db);
  void SetResonanceCurve(std::int32_t curve) { m_lResonanceCurve = curve; }
  void SetResonanceCompensation(std::int32_t flag);
  void SetFrequencyLimitScale(float value) { m_fLimitScale = value; }
  void SetChannelSharing(std::int32_t mode);
  bool IsRinging() const;

  const float* Table() const { return m_pTable; }
  float TableRate() const { return m_fTableRate; }
  float BandState() const { return m_fBand; }
  float LowState() const { return m_fLow; }
  float Damping() const { return m_fDamping; }
  std::int32_t Type() const { return m_lType; }
  // The shared table's rate (0 when none) and the live filter count.
  static float SharedTableRate();
  static std::int32_t LiveCount();

 private:
  void AcquireTable(bool ownTable);
  void ReleaseTable();
  void Run(std::int32_t stride, std::int32_t offset, bool strided);
  void ProcessGroupVector(CDspFilter* const* voices);

  float* m_pTable = nullptr;
  float m_fTableRate = 0.0f;
  bool m_bOwnTable = false;
  const float* m_pInput;
  float* m_pOutput;
  const float* m_pGainMod;
  const float* m_pFrequencyMod;
  const float* m_pResonanceMod;
  float m_fBand = 0.0f;
  float m_fLow = 0.0f;
  float m_fGain = 1.0f;
  float m_fCurrentGain = 1.0f;
  float m_fCutoff = 0.0f;
  float m_fDamping = 0.0f;
  float m_fHigh = 0.0f, m_fHighDamped = 0.0f;
  float m_fBandMix = 0.0f, m_fBandDamped = 0.0f;
  float m_fLowMix = 0.0f, m_fLowDamped = 0.0f;
  float m_fDry = 0.0f;
  float m_fResonance = 1.0f;
  float m_fTypeGain = 1.0f;
  float m_fCompensation = 0.207f;
  float m_fLimitScale = 1.0f;
  std::int32_t m_lType = 0;
  std::int32_t m_lResonanceCurve = 0;
  std::int32_t m_bSharedInput = 0;
  std::int32_t m_bSharedModulation = 0;
  std::int32_t m_bFirstBlock = 1;
};

}  // namespace pdx::plugins
