// The Fat EQ unit: five switchable bands (shelf or cut, bell or slope
// shelf, bell, bell or slope shelf, shelf or cut) and a master level, with
// an editor that shows the summed response of the active bands.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/channel_processor.h"
#include "core/plugin_base.h"
#include "filters/eq_bands.h"

namespace pdx::plugins::units {

class CFatEQUnit : public CPluginBase {
 public:
  static constexpr std::int32_t kPluginID = 173;
  static constexpr std::int32_t kPoints = 329;
  static constexpr std::int32_t kCurveLength = 372;

  CFatEQUnit();
  ~CFatEQUnit() override;

  std::int32_t BuildParameters() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void ParametersChanged(std::int32_t) override;
  std::int32_t ParameterChanged(std::int32_t i) override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override;  // the processing cost
  void BuildEditor() override;
  void OnEditorOpened() override { ControlMessageHandled(1, 0); }
  void ControlMessageHandled(std::int32_t parameter, std::int32_t code) override;
  void UpdateEditorDisplays() override;

  // The display curve for the current parameters (editor thread).
  const std::array<std::int32_t, kCurveLength>& ComputeCurve();
  const std::array<std::int32_t, kCurveLength>& Curve() const { return m_Curve; }
  bool CurveStale() const { return m_bCurveStale.load(); }
  // Inspection.
  std::int32_t BandActive(std::int32_t band) const;
  std::int32_t BandMode(std::int32_t band) const;
  CEqBandBase* BandObject(std::int32_t object) const;
  CGainStage* Master() const { return m_pMaster.get(); }
  static std::int32_t LiveInstances();
  static bool SharedTablesBuilt();

 private:
  // The nine band objects of one band set (audio, or the editor's copies).
  struct Bands {
    std::unique_ptr<CEqLowShelf1> band1Shelf;
    std::unique_ptr<CEqLowCut> band1Cut;
    std::unique_ptr<CEqPeakBand> band2Bell;
    std::unique_ptr<CEqLowShelf2> band2Shelf;
    std::unique_ptr<CEqPeakBand> band3Bell;
    std::unique_ptr<CEqPeakBand> band4Bell;
    std::unique_ptr<CEqHighShelf2> band4Shelf;
    std::unique_ptr<CEqHighShelf1> band5Shelf;
    std::unique_ptr<CEqHighCut> band5Cut;
    void Make();
    std::int32_t Init(std::int32_t in, std::int32_t out);
    CEqBandBase* At(std::int32_t i) const;
  };
  struct Settings {
    float p[26] = {};
    std::int32_t active[6] = {};
    std::int32_t mode[6] = {};
  };
  Settings ReadSettings();
  void Design(Bands& bands, const Settings& s);
  void Apply();

  Bands m_Audio;
  Bands m_Display;  // the editor's copies: the curve never reads the audio objects
  std::unique_ptr<CGainStage> m_pMaster;
  std::atomic<std::int32_t> m_lActive[6] = {};
  std::atomic<std::int32_t> m_lMode[6] = {};
  std::atomic_flag m_Applying = ATOMIC_FLAG_INIT;
  std::atomic<bool> m_bApplyPending{false};
  std::atomic<bool> m_bCurveStale{true};
  std::array<float, kPoints> m_Magnitudes{};
  std::array<std::int32_t, kCurveLength> m_Curve{};
  void* m_pGraph = nullptr;
  bool m_bCounted = false;
};

}  // namespace pdx::plugins::units
