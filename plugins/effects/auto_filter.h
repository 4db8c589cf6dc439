// CAutoFilter: the automatic filter's processing core (least form): a
// state-variable filter whose cut-off is the base cut-off moved by a
// free-running LFO, with soft-clip input and output distortion, an output
// level and a dry mix. The ladder modes, the envelope, the tempo-synced
// LFO and the side-chain keying are completed by the effect's own issue;
// the values for them are kept as handed over.
#pragma once

#include <array>
#include <cstdint>

#include "core/slice_processor.h"

namespace pdx::plugins {

class CAutoFilter : public CSliceProcessor {
 public:
  static constexpr std::int32_t kValues = 28;
  CAutoFilter(double sampleRate, std::int32_t inputs, std::int32_t sideChainInputs,
              std::int32_t outputs, CPluginCore* owner);
  // The 28 values in the unit's order, the sample rate and the edition flag.
  virtual void SetParameters(const float* values, float sampleRate, std::int32_t reduced);
  void Reset();
  // The tail in frames, for the unit's status word.
  std::int32_t GetTailFrames() const { return m_lTailFrames; }
  std::int32_t RenderSlice(const ChannelBuffers& buffers) override;
  void ResetProcessor() override { Reset(); }
  std::int32_t SetCount() const { return m_lSetCount; }
  std::int32_t SideChainInputs() const { return m_lSideChain; }
  float Value(std::int32_t position) const {
    return position >= 1 && position <= kValues ? m_Values[static_cast<std::size_t>(position - 1)] : 0.0f;
  }

 private:
  std::int32_t m_lInputs, m_lSideChain, m_lOutputs;
  std::array<float, kValues> m_Values{};
  float m_fRate;
  std::int32_t m_lTailFrames;
  std::int32_t m_lSetCount = 0;
  float m_fPhase = 0.0f;
  std::array<float, 2> m_afBand{}, m_afLow{};
};

}  // namespace pdx::plugins
