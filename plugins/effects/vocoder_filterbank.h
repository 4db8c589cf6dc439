// CVocoderFilterbank: the processing object of the "Vardel 20 Filterbank"
// effect (least form): the input runs through two banks of 5 to 20
// band-pass filters, A and B, each band at its level, crossfaded by
// "Level A<>B", then the output level. The LFOs, distortion and the
// remaining settings are stored for the effect's own issue to complete.
// CLinearLookup: the small piecewise-linear table its editor and unit use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/slice_processor.h"
#include "filters/vocoder_banks.h"
#include "processing/dsp_base.h"

namespace pdx::plugins {

class CLinearLookup {
 public:
  explicit CLinearLookup(std::int32_t points);
  // Later points take the same x until they are set.
  void SetX(std::int32_t index, float x);
  void SetYTable(const float* y) { m_pY = y; }
  float ValueAt(float x) const;
  std::int32_t Points() const { return static_cast<std::int32_t>(m_X.size()); }

 private:
  std::vector<float> m_X;
  const float* m_pY = nullptr;
};

class CVocoderFilterbank : public CDspBase, public CSliceProcessor {
 public:
  static constexpr std::int32_t kParameters = 62;
  CVocoderFilterbank(double sampleRate, std::int32_t inputs, std::int32_t outputs,
                     CPluginCore* owner = nullptr, std::int32_t maxFrames = 4096);
  ~CVocoderFilterbank() override;

  // The unit's parameter index (0..61) and value; other indices are ignored.
  void SetParameter(std::int32_t index, float value);
  void Reset();
  std::int32_t TailLength() const { return static_cast<std::int32_t>(CDspBase::SampleRate() / 2.0f); }
  std::int32_t RenderSlice(const ChannelBuffers& buffers) override;
  void ResetProcessor() override { Reset(); }
  float Value(std::int32_t index) const {
    return index >= 0 && index < kParameters ? m_Values[static_cast<std::size_t>(index)] : 0.0f;
  }

 private:
  void Design();
  std::int32_t m_lInputs, m_lOutputs;
  std::array<float, kParameters> m_Values{};
  bool m_bDirty = true;
  std::unique_ptr<CVocoderSynthesisBank> m_pBank[2];
  std::vector<float> m_Input, m_Levels, m_Out[2][2];
};

}  // namespace pdx::plugins
