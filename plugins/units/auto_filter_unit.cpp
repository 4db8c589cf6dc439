#include "units/auto_filter_unit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/editor_views.h"
#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "units/eq_units.h"
#include "units/fx_control_factory.h"
#include "units/rate_parameter.h"
#include "units/unit_factories.h"
#include "units/unit_parameters.h"

namespace pdx::plugins::units {

namespace {

constexpr ChannelConfig kMonoSide{5, 2, {1, 1}, 1, {1}};
constexpr ChannelConfig kMonoSideStereo{9, 2, {1, 1}, 1, {2}};
constexpr ChannelConfig kStereoSide{12, 2, {2, 2}, 1, {2}};
constexpr const ChannelConfig* kConfigs[] = {&kMonoSide, &kMonoSideStereo, &kStereoSide, nullptr};

CListParameter* List(CPluginCore* owner, const char* name, const char* shortName,
                     std::initializer_list<const char*> names) {
  std::vector<ListEntry> entries;
  float k = 0;
  for (const char* n : names) entries.push_back(ListEntry{n, nullptr, k++, 0, 1});
  return new CListParameter(name, shortName, "", owner, entries);
}

// The engine's argument order: the parameter at each position.
constexpr std::int32_t kOrder[28] = {1,  2,  3,  4,  5,  6,  23, 7,  8,  9,  10, 11, 12, 13,
                                     14, 30, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 28};

}  // namespace

CPluginCore* CreateAutoFilterUnit(std::int32_t) { return new CAutoFilterUnit; }

CAutoFilterUnit::CAutoFilterUnit()
    : CPluginBase(ReducedEdition() ? "Automatic Filter" : "AutoFilter", "AutoFlt", nullptr, 0),
      m_bReduced(ReducedEdition()) {
  SetIdentity(kPluginID, 0x1, "Filter");
}

CAutoFilterUnit::~CAutoFilterUnit() {
  DestroyParameters();
  m_pEngine.reset();
}

const ChannelConfig* const* CAutoFilterUnit::GetChannelConfigurations() { return kConfigs; }

float CAutoFilterUnit::Value(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  return p ? p->GetValue() : 0.0f;
}

std::int32_t CAutoFilterUnit::BuildParameters() {
  SetEditorLayout(750, 367, 76);
  m_pEngine.reset(GThrowIfNull(new (std::nothrow) CAutoFilter(
      GetSampleRate(), GetInputChannels(0), GetInputChannels(1), GetOutputChannels(0), this)));
  const bool r = m_bReduced;
  auto lin = [&](const char* n, const char* s, const char* u, float lo, float hi, std::int32_t st,
                 std::uint32_t options = 0) {
    AppendParameter(new CLinearParameter(n, s, u, lo, hi, st, this, options, "%f", 0));
  };
  auto twoRange = [&](const char* n, const char* s) {
    AppendParameter(new CTwoRangeParameter(n, s, "ms", 0, 200, 1000, 50, 100, this, 0, "%f", 0));
  };
  lin("Input Distortion", "InDist", "%", 0, 400, 100);
  lin("Output Distortion", "OutDst", "%", 0, 400, 100);
  lin(r ? "Frequency" : "Cutoff", r ? "Frq" : "Cutoff", "%", 0, 100, 100);
  lin("Resonance", "Res", "%", 0, 100, 100);
  lin("Fatness", "Fat", "%", 0, 100, 100);
  AppendParameter(List(this, "Filter Mode", "Mode",
                       {"6dB", "12dB", "18dB", "24dB", "MM HP", "MM BP", "MM LP", "Peak", "Notch"}));
  AppendParameter(new CLogParameter(r ? "Rate" : "LFO Rate Coarse", r ? "Rate" : "LfoCrs", "Hz", 100,
                                    this, 0, "%f", -2, r ? 0.1f : 0.01f, r ? 20.0f : 10000.0f));
  lin("LFO Rate Fine", "LfoFne", "%", 87, 113, 127);
  lin("Rate Modulation", "SpdMod", "%", 0, 100, 100);
  lin("Stereophase", "Phase", "\xC2\xB0", -180, 180, 36, 1);
  if (r)
    AppendParameter(List(this, "Waveform", "Wave", {"Up", "Down", "Up & Down"}));
  else
    AppendParameter(List(this, "Waveform", "Wave", {"Up", "Down", "Tri", "PW", "RND"}));
  lin("Pulsewidth", "PW", "%", 0, 100, 100);
  lin(r ? "Intensity" : "LFO->Cutoff Modulation", r ? "Int." : "Mod.", "%", 0, 100, 100);
  AppendParameter(new COnOffParameter("Retrigger", "Retrig", this, 0));
  lin("LFO Delay (Legacy)", "LfoDel", "", -50, 50, 100, 1);
  lin("Threshold", "Thrshd", "dB", -100, 0, 100);
  twoRange("Attack", "Attack");
  twoRange("Decay", "Decay");
  lin("Sustain", "Sus", "%", 0, 100, 100);
  twoRange("Release", "Rel");
  lin("ADSR->Cutoff Modulation", "EnvMod", "%", 0, 100, 100);
  lin("Env->ADSR Modulation", "LfoMod", "%", 0, 100, 100);
  lin("Main Out", "Main", "dB", -50, 0, 100);
  AppendParameter(List(this, "Region Gate", "Gate", {"On", "Off"}));
  AppendParameter(new COnOffParameter("Beat Sync.", "Beat", this, 0));
  AppendParameter(new CRateParameter("Rate", "Rate", "Hz", 1, this, 0.0f, 0.0f, "%f", 3));
  lin("Sync Phase", "Sync", "\xC2\xB0", -180, 180, 32);
  AppendParameter(new CCurveParameter("Dry Signal", "DrySig", "%", 150, this, 0, "%f", 3, 0, 200, 2, 0));
  m_Parameters.emplace_back();  // 29 stays empty
  auto* decay = new CBipolarCurveParameter("LFO Decay/Delay", "LfoDcyDly", "ms", 0.1f, 10000.0f, 4.0f,
                                           200, false, false, this, 0, "#3.2f", 2);
  AppendParameter(decay);
  decay->SetSpecial(0.0f, "Off");
  NumberParameters();
  AddParameter(static_cast<COwnedObject*>(new CParameterCurveLink(this, 15, 30)));
  const std::vector<double> defaults = {
      0, 0, 50, 0, 0, 3, 1.0, 100, 0, 0, r ? 0.0 : 3.0, 50, 0, 0, 0, -20, 0, 50, 50, 50,
      r ? 0.0 : 50.0, r ? 0.0 : 50.0, 0, 1, r ? 1.0 : 0.0, r ? -20.0 : 0.0, 180, 0, 0, 0};
  SetParameterValues(31, defaults);
  ResetToDefaults(0);
  if (r) {
    static constexpr std::int32_t kVisible[] = {2, 3, 25, 10, 12};
    static constexpr std::int32_t kFixed[] = {0, 0, 1, 0, 4, 100, 5, 3, 8, 0, 9, 18, 11, 50, 13, 0,
                                              14, 50, 20, 0, 22, 100, 23, 1, 24, 1, 26, 32, 27, 0, 29, 100};
    ParameterSubset subset;
    subset.visible = kVisible;
    subset.stepPairs = kFixed;
    subset.hasStepPairs = true;
    ApplyParameterSubset(subset);
  }
  return 0;
}

void CAutoFilterUnit::ParametersChanged(std::int32_t) {
  if (!m_pEngine) return;
  std::array<float, 28> values{};
  bool changed = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = Value(kOrder[i]);
    changed = changed || values[i] != m_Sent[i];
  }
  if (changed) {
    m_Sent = values;
    m_pEngine->SetParameters(values.data(), GetSampleRate(), m_bReduced ? 1 : 0);
  }
  SetStatusWord(m_pEngine->GetTailFrames());
}

void CAutoFilterUnit::Process(const ChannelBuffers& buffers) {
  if (m_pEngine) m_pEngine->Process(buffers);
}

void CAutoFilterUnit::PrepareToPlay() {
  if (m_pEngine) m_pEngine->Reset();
}

float CAutoFilterUnit::GetTailTime() { return m_lNumOutputs == 1 ? 2.0f : 5.0f; }

void CAutoFilterUnit::ControlMessageHandled(std::int32_t parameter, std::int32_t) {
  if (parameter != 7 && parameter != 8 && parameter != 25 && parameter != 26) return;
  CPluginParameter* coarse = GetParameter(7);
  CPluginParameter* fine = GetParameter(8);
  if (!coarse || !fine) return;
  if (Value(25) == 0.0f) {
    const std::int32_t step = fine->GetStep();
    const std::int32_t d = step - m_lLastFineStep;
    const auto limit = static_cast<std::int32_t>(0.8f * static_cast<float>(fine->GetStepCount()));
    if (d > limit)
      coarse->SetStep(std::max(coarse->GetStep() - 2, 0), 3, nullptr);
    else if (d < -limit)
      coarse->SetStep(std::min(coarse->GetStep() + 2, coarse->GetStepCount()), 3, nullptr);
    m_lLastFineStep = step;
    if (GControl* field = GetControl(kRateField)) {
      char text[32];
      std::snprintf(text, sizeof text, "%5.3fHz", coarse->GetValue() * 0.01f * fine->GetValue());
      field->SetValueTexts(0, text, "");
      field->SetValue(0, field->GetRange(0) / 2.0f, false, true);
    }
  } else if (GControl* panel = GetControl(48)) {
    char text[15];
    if (CPluginParameter* rate = GetParameter(26)) rate->GetValueText(text, sizeof text, rate->GetStep());
    panel->SetValueTexts(0, text, "");
    panel->Redraw();
  }
  GControl* knob = GetControl(65);
  GControl* field = GetControl(66);
  GControl* sync = GetControl(14);
  if (knob && field && sync && m_pSyncPhaseCover) {
    const bool on = Value(25) != 0.0f;
    knob->SetViewActivity(on ? 2 : 0);
    field->SetViewActivity(on ? 2 : 0);
    if (FxControlFactories().ShowView) FxControlFactories().ShowView(m_pSyncPhaseCover, !on);
  }
}

void CAutoFilterUnit::ApplyTypedRate(const std::string& text) {
  if (text.empty()) return;
  const double r = std::strtod(text.c_str(), nullptr);
  CPluginParameter* coarse = GetParameter(7);
  CPluginParameter* fine = GetParameter(8);
  if (!coarse || !fine) return;
  coarse->SetStepByValue(static_cast<float>(r), 3, nullptr);
  const float c = coarse->GetValue();
  if (c > 0.0f) fine->SetStepByValue(static_cast<float>(100.0 * r / c), 3, nullptr);
}

void CAutoFilterUnit::ListenToMessage(GMessage& message) {
  if (static_cast<std::int32_t>(message.source) == kRateField)
    if (GControl* field = GetControl(kRateField)) ApplyTypedRate(field->GetValueText(0));
  CPluginBase::ListenToMessage(message);
}

void CAutoFilterUnit::OnEditorOpened() {
  ControlMessageHandled(7, 0);
  ControlMessageHandled(25, 0);
}

void CAutoFilterUnit::BuildEditor() {
  void* background = AddImageView("uv_fx_back_autofilter", 1, 0, 0);
  std::unique_ptr<GFxControlFactory> factory =
      MakeFxControlFactory(this, background, FxControlStyle{});
  GFxControlFactory& f = *factory;
  f.StockFader(59, 30, 16, 12, 17);
  const std::int32_t adsr[4][3] = {{57, 19, 17}, {16, 56, 18}, {17, 58, 19}, {9, 52, 20}};
  for (std::int32_t k = 0; k < 4; ++k) f.StockKnob(adsr[k][0], adsr[k][1], adsr[k][2], 83 + 74 * k, 70);
  f.StockKnob(13, 55, 22, 379, 70);
  f.StockFader(53, 25, 21, 462, 17);
  f.StockKnob(24, 15, 3, 526, 27);
  f.StockKnob(60, 49, 4, 600, 27);
  f.Element("horizontal slider", 11, 37, 5, 0, 524, 117, "", 0);
  f.Element("phase knob", 65, 66, 27, 0, 157, 211, "uv_fx_rad_06_00", 0);
  m_pSyncPhaseCover = f.Element("cover image", 0, 0, 0, 0, 157, 210, "uv_fx_graph_disable_02", 0);
  f.StockCentreKnob(21, 7, 30, 231, 211);
  f.StockKnob(50, 33, 9, 305, 211);
  f.Element("horizontal slider", 18, 26, 12, 0, 303, 312, "", 0);
  f.StockFader(45, 20, 13, 462, 188);
  f.StockKnob(22, 8, 1, 526, 267);
  f.StockKnob(51, 10, 2, 600, 267);
  f.StockFader(63, 64, 28, 688, 17);
  f.StockFader(68, 69, 23, 688, 188);
  if (m_lNumOutputs >= 2)
    f.Element("phase knob", 12, 23, 10, 0, 379, 211, "uv_fx_rad_06_00", 0);
  else
    f.Image(379, 210, "uv_fx_graph_disable_01", 0);
  f.Button(14, 25, 137, 217, "uv_fx_button_01", 0, 1);
  f.Button(70, 14, 122, 326, "uv_fx_button_01", 0, 1);
  const std::int32_t waves[5][3] = {{31, 164, 17}, {32, 191, 18}, {34, 218, 14}, {35, 245, 15}, {36, 272, 16}};
  for (const auto& w : waves) f.Button(w[0], 0, w[1], 328, "uv_fx_button_02", w[2], 1);
  f.ControlGroup(61, 11, {32, 31, 34, 35, 36});
  const std::int32_t modes[7][4] = {{38, 531, 213, 5}, {39, 565, 213, 6}, {40, 599, 213, 7}, {41, 634, 213, 8},
                                    {42, 560, 170, 23}, {43, 587, 170, 24}, {44, 614, 170, 25}};
  for (const auto& m : modes) f.Button(m[0], 0, m[1], m[2], "uv_fx_button_02", m[3], 1);
  f.ControlGroup(62, 6, {38, 39, 40, 41, 42, 43, 44});
  f.Element("double knob", 28, 0, 7, 8, 15, 213, "", 0);
  f.Element("wide value field", kRateField, 0, 0, 0, 34, 322, "uv_fx_button_52", 1);
  m_pRateView = f.Element("rate panel", 0, 0, 0, 0, 21, 202, "uv_fx_back_autofilter_rate", 0);
  f.Element("plain knob", 29, 0, 26, 0, 21 + 11, 202 + 29, "", 0);
  f.Element("wide value field", 48, 0, 26, 0, 21 + 13, 202 + 120, "uv_fx_button_52", 0);
  f.Element("view switch", 75, 0, 25, 0, 0, 0, "", 1);
  FinishFxControlFactory(std::move(factory));
}

}  // namespace pdx::plugins::units
