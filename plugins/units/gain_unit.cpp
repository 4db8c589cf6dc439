#include "units/gain_unit.h"

#include <new>

#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "units/channel_configurations.h"
#include "units/fx_control_factory.h"
#include "units/unit_factories.h"
#include "units/unit_parameters.h"

namespace pdx::plugins::units {

namespace {

constexpr ChannelConfig kMonoToMono{3, 1, {1}, 1, {1}};
constexpr ChannelConfig kMonoToStereo{7, 1, {1}, 1, {2}};
constexpr ChannelConfig kStereoToStereo{10, 1, {2}, 1, {2}};
constexpr const ChannelConfig* kConfigs[] = {&kMonoToMono, &kMonoToStereo, &kStereoToStereo,
                                             nullptr};

constexpr const char* kButtonImage = "uv_fx_button_01";

CListParameter* MakeList(const char* name, const char* shortName, CPluginCore* owner,
                         std::initializer_list<const char*> names) {
  std::vector<ListEntry> entries;
  float k = 0.0f;
  for (const char* n : names) entries.push_back(ListEntry{n, nullptr, k++, 0, 1});
  return new CListParameter(name, shortName, "", owner, entries);
}

}  // namespace

CPluginCore* CreateGainUnit(std::int32_t) {
  return new CGainUnit;
}

CGainUnit::CGainUnit() : CPluginBase("Gain", nullptr, nullptr, 0) {
  SetIdentity(kPluginID, 0x1, "Utility");
}

CGainUnit::~CGainUnit() {
  DestroyParameters();  // the links go before the parameters
  m_pDsp.reset();
}

const ChannelConfig* const* CGainUnit::GetChannelConfigurations() {
  return kConfigs;
}

std::int32_t CGainUnit::BuildParameters() {
  SetEditorLayout(275, 175, 17);
  m_pDsp.reset(GThrowIfNull(new (std::nothrow) CGainStage));
  const std::int32_t status = m_pDsp->Init(m_lNumInputs, m_lNumOutputs);
  const bool stereoIn = m_lNumInputs == 2;
  const bool stereoOut = m_lNumOutputs == 2;

  auto* oldGain =
      new CLinearParameter("(old Gain)", "(old Gain)", "dB", -96, 24, 120, this, 1, "%f", 0);
  AppendParameter(oldGain);
  oldGain->AddFlags(0x218);
  AppendParameter(
      MakeList("(old Phase)", "(old Phase)", this, {"Norm", "Inv", "L-  R+", "L+  R-"}));
  AppendParameter(new CLinearParameter(stereoIn ? "Balance" : "Pan", stereoIn ? "Bal" : "Pan", "%",
                                       -100, 100, 400, this, 1, "%0.1f", 0));
  AppendParameter(MakeList("(old Options)", "(old Options)", this, {"Normal", "SwapLR", "Mono"}));
  auto* gain = new CLinearParameter("Gain", "Gain", "dB", -96, 24, 1200, this, 1 | 0x8, "%0.1f", 0);
  AppendParameter(gain);
  AppendParameter(MakeList(stereoIn ? "Phase Left" : "Phase Invert", stereoIn ? "Phase L" : "Phase",
                           this, {"Norm", "Inv"}));
  if (stereoIn)
    AppendParameter(MakeList("Phase Right", "Phase R", this, {"Norm", "Inv"}));
  else if (stereoOut)
    m_Parameters.emplace_back();  // index 7 stays reserved
  if (stereoOut) {
    AppendParameter(MakeList("Swap L/R", "Swap", this, {"Norm", "Swap"}));
    AppendParameter(MakeList("Make Mono", "Mono", this, {"Stereo", "Mono"}));
  }
  NumberParameters();

  AddParameter(static_cast<COwnedObject*>(new CParameterCoupler(this, 1, 5, false)));
  AddParameter(static_cast<COwnedObject*>(new CGainPhaseLink(this, 2, 6, stereoIn ? 7 : 0)));
  if (stereoIn) AddParameter(static_cast<COwnedObject*>(new CGainOptionsLink(this, 4, 8, 9)));

  const std::vector<double> defaults(static_cast<std::size_t>(GetParameterCount() - 1), 0.0);
  SetParameterValues(GetParameterCount(), defaults);
  ResetToDefaults(0);
  return status;
}

void CGainUnit::ParametersChanged(std::int32_t) {
  auto value = [&](std::int32_t i) {
    CPluginParameter* p = GetParameter(i);
    return p ? p->GetValue() : 0.0f;
  };
  const float gain = value(5);
  const float left = value(6);
  const float right = m_lNumInputs == 2 ? value(7) : left;
  const bool stereoOut = m_lNumOutputs == 2;
  const float balance = stereoOut ? value(3) : 0.0f;
  const float swap = stereoOut ? value(8) : 0.0f;
  const float mono = stereoOut ? value(9) : 0.0f;
  if (!m_pDsp) return;
  m_pDsp->SetParameters(gain, balance, left, right, swap, mono);
  SetStatusWord(m_pDsp->GetStatusWord());
}

void CGainUnit::Process(const ChannelBuffers& buffers) {
  if (m_pDsp) m_pDsp->ProcessBlock(buffers);
}

void CGainUnit::PrepareToPlay() {
  if (m_pDsp) m_pDsp->Reset();
}

void CGainUnit::BuildEditor() {
  void* background = AddImageView("uv_fx_back_gainer", 1, 0, 0);
  std::unique_ptr<GFxControlFactory> factory =
      MakeFxControlFactory(this, background, FxControlStyle{});
  GFxControlFactory& f = *factory;
  f.StockFader(7, 8, 5, 25, 24);
  if (m_lNumInputs == 2) {
    f.Button(10, 6, 148, 23, kButtonImage, 3, 1);
    f.Button(11, 7, 193, 23, kButtonImage, 3, 1);
    f.Image(119, 30, "uv_fx_graph_left_right", 0);
    f.Image(221, 30, "uv_fx_graph_left_right", 1);
    f.StockCentreKnob(12, 13, 3, 107, 71);
    f.Button(15, 8, 218, 82, kButtonImage, 3, 1);
    f.Button(16, 9, 218, 123, kButtonImage, 3, 1);
  } else {
    f.Button(10, 6, 174, 23, kButtonImage, 3, 1);
    f.Image(107, 70, "uv_fx_graph_disable_01", 0);
    f.Image(218, 82, kButtonImage, 3);
    f.Image(218, 123, kButtonImage, 4);
  }
  FinishFxControlFactory(std::move(factory));
}

void CGainUnit::ControlMessageHandled(std::int32_t parameter, std::int32_t) {
  if (parameter != 9) return;
  GControl* swap = GetControl(kSwapControl);
  if (!swap) return;
  swap->SetViewActivity(GetParameterStep(9) != 0 ? 0 : 2);
}

}  // namespace pdx::plugins::units
