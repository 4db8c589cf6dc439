// CMidiControllerState: the base of every instrument's voice engine. It
// keeps every MIDI controller's value (7- and 14-bit), channel pressure,
// velocity and pitch bend, decodes non-registered parameter numbers, and
// declares the voice operations the instrument DSP base drives.
#pragma once

#include <array>
#include <cstdint>

#include "processing/dsp_base.h"

namespace pdx::plugins {

class CMidiControllerState {
 public:
  static constexpr std::int32_t kMaxVoices = 96;

  CMidiControllerState(CDspBase* host, std::int32_t channels, std::int32_t second);
  virtual ~CMidiControllerState();
  CMidiControllerState(const CMidiControllerState&) = delete;
  CMidiControllerState& operator=(const CMidiControllerState&) = delete;

  virtual void ResetVoices() = 0;
  virtual void PrepareVoices() = 0;
  virtual void TouchMemory(std::int32_t) {}
  virtual void StartVoice(std::int32_t voice, float eventOffset, float pitch, float velocity,
                          std::int32_t startMode) = 0;
  virtual void ReleaseVoice(std::int32_t voice, float releaseVelocity) = 0;
  virtual std::int32_t FadeVoice(std::int32_t, std::int32_t) { return 0; }
  virtual std::int32_t SetVoiceTuning(std::int32_t, float, std::int32_t) { return 0; }
  virtual void FirstNoteStarted(float) {}
  virtual void AllVoicesReleased() {}
  virtual void OnNoteStarted(float) {}
  virtual void OnNoteReleased(float) {}
  virtual void NoteStarted(float velocity) { OnNoteStarted(velocity); }
  virtual void NoteReleased(float velocity) { OnNoteReleased(velocity); }
  virtual void Render(float** inputs, float** outputs) = 0;
  virtual void SetPitchBend(float) {}
  virtual void PitchBendChanged(float) {}
  virtual void ControllerChanged(float) {}
  virtual void ModulationChanged(float) {}
  virtual void VolumeChanged(float) {}
  virtual void PanChanged(float) {}
  virtual void PressureChanged(float) {}
  virtual void SetPolyPressure(std::int32_t, float) {}
  virtual void ExpressionChanged(float) {}
  virtual void NrpnCoarse(std::int32_t, std::int32_t) {}
  virtual void NrpnFine(std::int32_t, std::int32_t) {}
  virtual void ExpandInterleaved(float* buffer, std::int32_t count, std::int32_t stride,
                                 std::int32_t repeat);
  virtual void SumGroups(float* buffer, std::int32_t stride, std::int32_t count,
                         std::int32_t group);
  virtual void SumChannels(float* destination, const float* source, std::int32_t channels,
                           std::int32_t frames, std::int32_t stride);
  virtual void DecimateToSlices(const float* source, float* destination, std::int32_t frames,
                                std::int32_t stride);

  void SetController(std::int32_t number, std::int32_t value);
  void ClearParameterSelection();

  CDspBase* Host() const { return m_pHost; }
  std::int32_t VoiceActive(std::int32_t voice) const {
    return (voice >= 0 && voice < kMaxVoices) ? m_alVoiceActive[voice] : 0;
  }
  std::int32_t ActiveVoices() const { return m_lActiveVoices; }
  std::int32_t ChannelCount() const { return m_lChannels; }
  std::int32_t CurrentController() const { return m_lCurrentController; }
  std::int32_t RawValue(std::int32_t i) const { return m_alRaw[static_cast<std::size_t>(i)]; }
  float Value(std::int32_t i) const { return m_afValues[static_cast<std::size_t>(i)]; }
  static std::int32_t InstanceCount();

 protected:
  CDspBase* m_pHost;
  std::array<std::int32_t, kMaxVoices> m_alVoiceActive{};
  std::int32_t m_lActiveVoices = 0;
  std::int32_t m_lChannels;
  std::int32_t m_lSecond;
  std::int32_t m_lCurrentController = 0;
  std::array<std::int32_t, 132> m_alRaw{};
  std::array<float, 132> m_afValues{};
  std::int32_t m_lNrpnHigh = 0;
  std::int32_t m_lNrpnLow = 0;
  std::int32_t m_abCoarse[2] = {};  // set by the MSB, the LSB
  std::int32_t m_abFine[2] = {};
};

}  // namespace pdx::plugins
