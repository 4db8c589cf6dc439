#include "units/eq_units.h"

#include <atomic>
#include <new>
#include <vector>

#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "parameters/plugin_parameter.h"
#include "units/unit_factories.h"

namespace pdx::plugins::units {

namespace {

constexpr ChannelConfig kMono{3, 1, {1}, 1, {1}};
constexpr ChannelConfig kStereo{10, 1, {2}, 1, {2}};
constexpr const ChannelConfig* kConfigs[] = {&kMono, &kStereo, nullptr};

std::atomic<std::int32_t> g_reducedOverride{-1};

CLinearParameter* Linear(CPluginCore* owner, const char* name, const char* shortName,
                         const char* unit, float lo, float hi, std::int32_t steps,
                         std::uint32_t options, std::int32_t precision) {
  return new CLinearParameter(name, shortName, unit, lo, hi, steps, owner, options, "%f", precision);
}

CLogParameter* Log(CPluginCore* owner, const char* name, const char* shortName, const char* unit,
                   float lo, float hi, std::int32_t steps) {
  return new CLogParameter(name, shortName, unit, steps, owner, 0, "%f", -2, lo, hi);
}

void Append(CPluginCore* owner, CPluginParameter* p, std::uint32_t bits = 0) {
  owner->AppendParameter(p);
  if (bits) p->AddFlags(bits);
}

float Value(CPluginCore* unit, std::int32_t i) {
  CPluginParameter* p = unit->GetParameter(i);
  return p ? p->GetValue() : 0.0f;
}

void Defaults(CPluginCore* unit, std::initializer_list<double> defaults) {
  unit->NumberParameters();
  const std::vector<double> values(defaults);
  unit->SetParameterValues(unit->GetParameterCount(), values);
  unit->ResetToDefaults(0);
}

}  // namespace

bool ReducedEdition() {
  const std::int32_t forced = g_reducedOverride.load(std::memory_order_relaxed);
  return forced >= 0 ? forced != 0 : CPluginCore::TestPluginFrameworkFlag(4) != 0;
}

void SetReducedEditionForTests(std::int32_t answer) { g_reducedOverride.store(answer); }

// ---- factories ----

CPluginCore* CreateParametricEQUnit(std::int32_t) { return new CParametricEQUnit; }
CPluginCore* CreateLowPassUnit(std::int32_t) { return new CLowPassUnit; }
CPluginCore* CreateHighPassUnit(std::int32_t) { return new CHighPassUnit; }
CPluginCore* CreateLowShelvingEQUnit(std::int32_t) { return new CLowShelvingEQUnit; }
CPluginCore* CreateHighShelvingEQUnit(std::int32_t) { return new CHighShelvingEQUnit; }
CPluginCore* CreateHighCutUnit(std::int32_t) { return new CHighCutUnit; }
CPluginCore* CreateLowCutUnit(std::int32_t) { return new CLowCutUnit; }
CPluginCore* CreateDJEQUnit(std::int32_t) { return new CDJEQUnit; }
CPluginCore* CreateCadmorEQUnit(std::int32_t) { return new CCadmorEQUnit; }

// ---- single band ----

CSingleBandUnit::CSingleBandUnit(const char* name, const char* shortName, std::int32_t id)
    : CPluginCore(name, shortName, nullptr, 0) {
  SetIdentity(id, 0x0, kSingleBandCategory);
}

CSingleBandUnit::~CSingleBandUnit() {
  DestroyParameters();
  m_pBand.reset();
}

const ChannelConfig* const* CSingleBandUnit::GetChannelConfigurations() { return kConfigs; }

std::int32_t CSingleBandUnit::MakeBand(std::unique_ptr<CEqBandBase> band) {
  m_pBand.reset(GThrowIfNull(band.release()));
  return m_pBand->Init(m_lNumInputs, m_lNumOutputs);
}

void CSingleBandUnit::Process(const ChannelBuffers& buffers) {
  if (m_pBand) m_pBand->ProcessBlock(buffers);
}

void CSingleBandUnit::PrepareToPlay() {
  if (m_pBand) m_pBand->Reset();
}

CParametricEQUnit::CParametricEQUnit() : CSingleBandUnit("Parametric EQ", "ParEQ", kPluginID) {}

std::int32_t CParametricEQUnit::BuildParameters() {
  const std::int32_t status = MakeBand(std::unique_ptr<CEqBandBase>(new (std::nothrow) CEqPeakBand));
  Append(this, Linear(this, "Gain", "Gain", "dB", -18, 18, 72, 1, 0), 0xC00);
  Append(this, Log(this, "Frequency", "Freq", "Hz", 20, 20000, 119));
  Append(this, Log(this, "Q-Factor", "Q", "", 0.1f, 10, 30), 0x1C00);
  Defaults(this, {0.0, 1000.0, 0.7});
  return status;
}

void CParametricEQUnit::ParametersChanged(std::int32_t) {
  auto* band = static_cast<CEqPeakBand*>(m_pBand.get());
  if (!band) return;
  band->SetParameters(Value(this, 2), Value(this, 1), 1, Value(this, 3), GetSampleRate());
  SetStatusWord(band->GetTailSamples());
}

CPassFilterUnit::CPassFilterUnit(bool lowPass, std::int32_t id)
    : CSingleBandUnit(lowPass ? (ReducedEdition() ? "Treble Reduction" : "Low Pass Filter")
                              : (ReducedEdition() ? "Bass Reduction" : "High Pass Filter"),
                      lowPass ? (ReducedEdition() ? "TrebRed" : "LoPass")
                              : (ReducedEdition() ? "BassRed" : "HiPass"),
                      id),
      m_bLowPass(lowPass) {}

std::int32_t CPassFilterUnit::BuildParameters() {
  std::unique_ptr<CEqBandBase> band;
  if (m_bLowPass)
    band.reset(new (std::nothrow) CEqHighCut);
  else
    band.reset(new (std::nothrow) CEqLowCut);
  const std::int32_t status = MakeBand(std::move(band));
  Append(this, Log(this, "Frequency", "Freq", "Hz", 20, 20000, 119));
  Append(this, Linear(this, "Order", "Order", "n", 1, 12, 11, 0, 0));
  Append(this, Log(this, "Smoothing", m_bLowPass ? "Smooth" : "smooth", "ms", 10, 5000, 119));
  Defaults(this, {m_bLowPass ? 7000.0 : 400.0, 3.0, 20.0});
  if (ReducedEdition()) {
    static constexpr std::int32_t kVisible[] = {0};
    static constexpr std::int32_t kFixed[] = {1, 7, 2, 21};
    ParameterSubset subset;
    subset.visible = kVisible;
    subset.stepPairs = kFixed;
    subset.hasStepPairs = true;
    ApplyParameterSubset(subset);
  }
  return status;
}

void CPassFilterUnit::ParametersChanged(std::int32_t) {
  auto* band = static_cast<CEqCut*>(m_pBand.get());
  if (!band) return;
  band->SetParameters(Value(this, 1), Value(this, 2), Value(this, 3), GetSampleRate());
  SetStatusWord(band->GetTailSamples());
}

std::int32_t CPassFilterUnit::ParameterChanged(std::int32_t i) {
  if (i == 2) NotifyChangeCallback(8);  // the order changes the processing cost
  return i;
}

float CPassFilterUnit::GetTailTime() {
  return Value(this, 2) * (m_lNumOutputs == 1 ? 0.2f : 0.36f);
}

CShelvingEQUnit::CShelvingEQUnit(bool low, std::int32_t id)
    : CSingleBandUnit(low ? "Low Shelving EQ" : "High Shelving EQ", low ? "LoShlv" : "HiShlv", id),
      m_bLow(low) {}

std::int32_t CShelvingEQUnit::BuildParameters() {
  std::unique_ptr<CEqBandBase> band;
  if (m_bLow)
    band.reset(new (std::nothrow) CEqLowShelf1);
  else
    band.reset(new (std::nothrow) CEqHighShelf1);
  const std::int32_t status = MakeBand(std::move(band));
  Append(this, Linear(this, "Gain", "Gain", "dB", -18, 18, 72, 1, 0), 0xC00);
  Append(this, Log(this, "Frequency", "Freq", "Hz", 20, 20000, 119));
  Defaults(this, {0.0, m_bLow ? 100.0 : 10000.0});
  return status;
}

void CShelvingEQUnit::ParametersChanged(std::int32_t) {
  auto* band = static_cast<CEqShelf1*>(m_pBand.get());
  if (!band) return;
  band->SetParameters(Value(this, 2), 1, Value(this, 1), GetSampleRate());
  SetStatusWord(band->GetTailSamples());
}

CCutUnit::CCutUnit(bool highCut, std::int32_t id)
    : CSingleBandUnit(highCut ? "High Cut" : "Low Cut", highCut ? "HighCut" : "LowCut", id),
      m_bHighCut(highCut) {}

std::int32_t CCutUnit::BuildParameters() {
  std::unique_ptr<CEqBandBase> band;
  if (m_bHighCut)
    band.reset(new (std::nothrow) CEqHighCut);
  else
    band.reset(new (std::nothrow) CEqLowCut);
  const std::int32_t status = MakeBand(std::move(band));
  auto* label = new CPluginParameter("", this);
  Append(this, label);
  label->SetSpecial(0.0f, "n/a");
  label->ClearFlags(0x8);
  Append(this, Log(this, "Frequency", "Freq", "Hz", 20, 20000, 119));
  Defaults(this, {0.0, m_bHighCut ? 7000.0 : 400.0});
  return status;
}

void CCutUnit::ParametersChanged(std::int32_t) {
  auto* band = static_cast<CEqCut*>(m_pBand.get());
  if (!band) return;
  band->SetParameters(Value(this, 2), 3.0f, 10.0f, GetSampleRate());
  SetStatusWord(band->GetTailSamples());
}

// ---- legacy three-band ----

CLegacyEQUnit::CLegacyEQUnit(bool cadmor, const char* name, const char* shortName,
                             std::int32_t id)
    : CPluginCore(name, shortName, nullptr, 0), m_bCadmor(cadmor) {
  SetIdentity(id, 0x0, kLegacyEqCategory);
}

CLegacyEQUnit::~CLegacyEQUnit() {
  DestroyParameters();
  m_pHighShelf.reset();
  m_pPeak.reset();
  m_pLowShelf.reset();
}

const ChannelConfig* const* CLegacyEQUnit::GetChannelConfigurations() { return kConfigs; }

std::int32_t CLegacyEQUnit::BuildParameters() {
  m_pHighShelf.reset(GThrowIfNull(new (std::nothrow) CEqHighShelf1));
  m_pPeak.reset(GThrowIfNull(new (std::nothrow) CEqPeakBand));
  m_pLowShelf.reset(GThrowIfNull(new (std::nothrow) CEqLowShelf1));
  const std::int32_t status = m_pHighShelf->Init(m_lNumInputs, m_lNumOutputs) +
                              m_pPeak->Init(m_lNumInputs, m_lNumOutputs) +
                              m_pLowShelf->Init(m_lNumInputs, m_lNumOutputs);
  if (!m_bCadmor) {
    Append(this, Linear(this, "High Shelf", "HiShlf", "dB", -30, 18, 96, 1, 0));
    Append(this, Log(this, "Frequency", "Freq", "Hz", 50, 10000, 20));
    Append(this, Log(this, "Q-Factor", "Q", "", 0.7f, 4, 4));
    Append(this, Linear(this, "Gain", "Gain", "dB", -30, 18, 96, 1, 0));
    Append(this, Linear(this, "Low Shelf", "LoShlf", "dB", -30, 18, 96, 1, 0));
    Defaults(this, {0.0, 1000.0, 0.7, 0.0, 0.0});
  } else {
    Append(this, Linear(this, "High Shelf", "HiShlf", "dB", -18, 18, 72, 1, 0), 0xC00);
    Append(this, Log(this, "High Frequency", "HiFreq", "Hz", 1000, 20000, 20));
    Append(this, Log(this, "Frequency", "MdFreq", "Hz", 50, 10000, 20));
    Append(this, Log(this, "Q-Factor", "Mid Q", "", 0.7f, 4, 4), 0x1C00);
    Append(this, Linear(this, "Gain", "MdGain", "dB", -18, 18, 72, 1, 0), 0xC00);
    Append(this, Linear(this, "Low Shelf", "LoShlf", "dB", -18, 18, 72, 1, 0), 0xC00);
    Append(this, Log(this, "Low Frequency", "LoFreq", "Hz", 20, 1000, 20));
    Defaults(this, {0.0, 10000.0, 1000.0, 0.7, 0.0, 0.0, 50.0});
  }
  return status;
}

void CLegacyEQUnit::ParametersChanged(std::int32_t) {
  if (!m_pPeak) return;
  const float fs = GetSampleRate();
  if (!m_bCadmor) {
    m_bPeakActive = Value(this, 4) != 0.0f;
    m_bLowShelfActive = Value(this, 5) != 0.0f;
    m_pHighShelf->SetParameters(15000.0f, 1, Value(this, 1), fs);
    m_pPeak->SetParameters(Value(this, 2), Value(this, 4), 1, Value(this, 3), fs);
    m_pLowShelf->SetParameters(50.0f, 1, Value(this, 5), fs);
  } else {
    m_bPeakActive = Value(this, 5) != 0.0f;
    m_bLowShelfActive = Value(this, 6) != 0.0f;
    m_pHighShelf->SetParameters(Value(this, 2), 1, Value(this, 1), fs);
    m_pPeak->SetParameters(Value(this, 3), Value(this, 5), 1, Value(this, 4), fs);
    m_pLowShelf->SetParameters(Value(this, 7), 1, Value(this, 6), fs);
  }
  SetStatusWord(m_pHighShelf->GetTailSamples() + m_pPeak->GetTailSamples() +
                m_pLowShelf->GetTailSamples());
}

void CLegacyEQUnit::Process(const ChannelBuffers& buffers) {
  if (!m_pHighShelf) return;
  m_pHighShelf->ProcessBlock(buffers);
  // The later stages work in place on the outputs.
  float* inPlace[4] = {};
  for (std::int32_t c = 0; c < m_lNumOutputs && c < 2; ++c)
    inPlace[c] = buffers.outputs ? buffers.outputs[c] : nullptr;
  const ChannelBuffers chained{buffers.sampleTime, buffers.frames, inPlace, buffers.outputs};
  if (m_bPeakActive) m_pPeak->ProcessBlock(chained);
  if (m_bLowShelfActive) m_pLowShelf->ProcessBlock(chained);
}

void CLegacyEQUnit::PrepareToPlay() {
  if (!m_pHighShelf) return;
  m_pHighShelf->Reset();
  m_pPeak->Reset();
  m_pLowShelf->Reset();
}

}  // namespace pdx::plugins::units
