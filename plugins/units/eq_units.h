// The single-band EQ units (a parametric bell, low- and high-pass filters
// of selectable order, low and high shelves, fixed-slope high and low cuts)
// and the legacy three-band units ("DJ EQ", "Cadmor EQ"). They have no
// editor of their own: the host presents their parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "core/plugin_core.h"
#include "filters/eq_bands.h"

namespace pdx::plugins::units {

// The category texts (the DEL characters are part of them).
inline constexpr const char* kSingleBandCategory = "EQ:\x7F" "Single Band";
inline constexpr const char* kLegacyEqCategory = "EQ:\x7F\x7F" "Legacy";

// Whether the reduced edition of the built-in units runs: the framework
// flag 4, unless a test has set an answer (-1 clears it).
bool ReducedEdition();
void SetReducedEditionForTests(std::int32_t answer);

class CSingleBandUnit : public CPluginCore {
 public:
  ~CSingleBandUnit() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override { return 1.0f; }  // the processing cost
  CEqBandBase* Band() const { return m_pBand.get(); }

 protected:
  CSingleBandUnit(const char* name, const char* shortName, std::int32_t id);
  // Creates the band, initialises it for the channel counts and returns its status.
  std::int32_t MakeBand(std::unique_ptr<CEqBandBase> band);
  void FinishTable(std::initializer_list<double> defaults);
  std::unique_ptr<CEqBandBase> m_pBand;
};

class CParametricEQUnit : public CSingleBandUnit {
 public:
  static constexpr std::int32_t kPluginID = 139;
  CParametricEQUnit();
  std::int32_t BuildParameters() override;
  void ParametersChanged(std::int32_t) override;
};

// Low Pass Filter ("Treble Reduction") and High Pass Filter ("Bass Reduction").
class CPassFilterUnit : public CSingleBandUnit {
 public:
  std::int32_t BuildParameters() override;
  void ParametersChanged(std::int32_t) override;
  std::int32_t ParameterChanged(std::int32_t i) override;
  float GetTailTime() override;

 protected:
  CPassFilterUnit(bool lowPass, std::int32_t id);
  bool m_bLowPass;
};
class CLowPassUnit : public CPassFilterUnit {
 public:
  static constexpr std::int32_t kPluginID = 140;
  CLowPassUnit() : CPassFilterUnit(true, kPluginID) {}
};
class CHighPassUnit : public CPassFilterUnit {
 public:
  static constexpr std::int32_t kPluginID = 141;
  CHighPassUnit() : CPassFilterUnit(false, kPluginID) {}
};

class CShelvingEQUnit : public CSingleBandUnit {
 public:
  std::int32_t BuildParameters() override;
  void ParametersChanged(std::int32_t) override;

 protected:
  CShelvingEQUnit(bool low, std::int32_t id);
  bool m_bLow;
};
class CLowShelvingEQUnit : public CShelvingEQUnit {
 public:
  static constexpr std::int32_t kPluginID = 142;
  CLowShelvingEQUnit() : CShelvingEQUnit(true, kPluginID) {}
};
class CHighShelvingEQUnit : public CShelvingEQUnit {
 public:
  static constexpr std::int32_t kPluginID = 143;
  CHighShelvingEQUnit() : CShelvingEQUnit(false, kPluginID) {}
};

class CCutUnit : public CSingleBandUnit {
 public:
  std::int32_t BuildParameters() override;
  void ParametersChanged(std::int32_t) override;

 protected:
  CCutUnit(bool highCut, std::int32_t id);
  bool m_bHighCut;
};
class CHighCutUnit : public CCutUnit {
 public:
  static constexpr std::int32_t kPluginID = 171;
  CHighCutUnit() : CCutUnit(true, kPluginID) {}
};
class CLowCutUnit : public CCutUnit {
 public:
  static constexpr std::int32_t kPluginID = 172;
  CLowCutUnit() : CCutUnit(false, kPluginID) {}
};

// High shelf, bell and low shelf in that order.
class CLegacyEQUnit : public CPluginCore {
 public:
  ~CLegacyEQUnit() override;
  std::int32_t BuildParameters() override;
  const ChannelConfig* const* GetChannelConfigurations() override;
  void ParametersChanged(std::int32_t) override;
  void Process(const ChannelBuffers& buffers) override;
  void PrepareToPlay() override;
  float GetTailTime() override { return 1.0f; }
  CEqPeakBand* Peak() const { return m_pPeak.get(); }
  CEqHighShelf1* HighShelf() const { return m_pHighShelf.get(); }
  CEqLowShelf1* LowShelf() const { return m_pLowShelf.get(); }
  std::int32_t PeakActive() const { return m_bPeakActive; }
  std::int32_t LowShelfActive() const { return m_bLowShelfActive; }

 protected:
  CLegacyEQUnit(bool cadmor, const char* name, const char* shortName, std::int32_t id);
  bool m_bCadmor;
  std::unique_ptr<CEqHighShelf1> m_pHighShelf;
  std::unique_ptr<CEqPeakBand> m_pPeak;
  std::unique_ptr<CEqLowShelf1> m_pLowShelf;
  std::int32_t m_bPeakActive = 0;
  std::int32_t m_bLowShelfActive = 0;
};
class CDJEQUnit : public CLegacyEQUnit {
 public:
  static constexpr std::int32_t kPluginID = 167;
  CDJEQUnit() : CLegacyEQUnit(false, "DJ EQ", nullptr, kPluginID) {}
};
class CCadmorEQUnit : public CLegacyEQUnit {
 public:
  static constexpr std::int32_t kPluginID = 174;
  CCadmorEQUnit() : CLegacyEQUnit(true, "Cadmor EQ", "CadmEQ", kPluginID) {}
};

}  // namespace pdx::plugins::units
