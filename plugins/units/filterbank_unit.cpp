#include "units/filterbank_unit.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "units/rate_parameter.h"
#include "units/unit_factories.h"
#include "units/unit_parameters.h"
#include "units/vardel_control_factory.h"

namespace pdx::plugins::units {

namespace {

constexpr ChannelConfig kMonoToStereo{7, 1, {1}, 1, {2}};
constexpr ChannelConfig kStereo{10, 1, {2}, 1, {2}};
constexpr const ChannelConfig* kConfigs[] = {&kMonoToStereo, &kStereo, nullptr};

// Names of the forty level parameters ("Level  1 A" .. "Level 20 B").
struct LevelNames {
  char name[40][16];
  char shortName[40][8];
  LevelNames() {
    for (int k = 0; k < 40; ++k) {
      const int band = k % 20 + 1;
      const char bank = k < 20 ? 'A' : 'B';
      std::snprintf(name[k], sizeof name[k], "Level %2d %c", band, bank);
      std::snprintf(shortName[k], sizeof shortName[k], "Lvl%2d%c", band, bank);
    }
  }
};
const LevelNames& Names() {
  static const LevelNames names;
  return names;
}

CListParameter* List(CPluginCore* owner, const char* name, const char* shortName,
                     std::initializer_list<const char*> names, std::initializer_list<float> values = {}) {
  std::vector<ListEntry> entries;
  auto v = values.begin();
  float k = 0;
  for (const char* n : names) {
    entries.push_back(ListEntry{n, nullptr, v != values.end() ? *v++ : k, 0, 1});
    k += 1;
  }
  return new CListParameter(name, shortName, "", owner, entries);
}

}  // namespace

CPluginCore* CreateFilterbankUnit(std::int32_t) { return new CFilterbankUnit; }

CFilterbankUnit::CFilterbankUnit() : CVardelPluginBase(kPluginID, "Vardel 20 Filterbank", "Vardel FB") {
  SetIdentity(kPluginID, 0x20001, "Filter");
  m_SnapshotA.fill(100.0f);
  m_SnapshotB.fill(100.0f);
}

CFilterbankUnit::~CFilterbankUnit() {
  DestroyParameters();
  m_pDsp.reset();
}

const ChannelConfig* const* CFilterbankUnit::GetChannelConfigurations() { return kConfigs; }

float CFilterbankUnit::Value(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  return p ? p->GetValue() : 0.0f;
}

std::int32_t CFilterbankUnit::BuildParameters() {
  SetEditorLayout(469, 279, 54);
  m_pDsp.reset(GThrowIfNull(new (std::nothrow) CVocoderFilterbank(
      GetSampleRate(), GetInputChannels(0), GetOutputChannels(0), this, GetMaxFramesPerSlice())));
  m_pLevelCurve.reset(GThrowIfNull(new (std::nothrow) CLinearLookup(20)));
  for (std::int32_t i = 0; i < 20; ++i) m_pLevelCurve->SetX(i, static_cast<float>(i));
  if (MarkDefaultsPending() != 1) return -9999;
  std::vector<std::pair<CPluginParameter*, std::int32_t>> slots;
  auto add = [&](CPluginParameter* p, std::int32_t base) {
    AppendParameter(p);
    slots.push_back({p, base});
  };
  auto level = [&](std::int32_t k, std::int32_t base) {
    add(new CCurveParameter(Names().name[k], Names().shortName[k], "%", 120, this, 0, "%f", 0, 0,
                            100, 2, 0),
        base);
  };
  auto lin = [&](const char* n, const char* s, const char* u, float lo, float hi, std::int32_t st,
                 std::int32_t base) {
    add(new CLinearParameter(n, s, u, lo, hi, st, this, 0, "%f", 0), base);
  };
  auto log = [&](const char* n, const char* s, const char* u, float lo, float hi, std::int32_t base) {
    add(new CLogParameter(n, s, u, 100, this, 0, "%f", -2, lo, hi), base);
  };
  auto waves = [&](const char* shortName, std::int32_t base) {
    add(List(this, "LFO Waveform", shortName,
             {"TRI", "SAW DN", "SAW UP", "RECT1", "RECT2", "S/H", "LAG S/H", "SINE"}),
        base);
  };
  for (std::int32_t k = 0; k < 20; ++k) level(k, 21 + k);
  lin("BoostA", "BoostA", "dB", -20, 20, 120, 108);
  lin("Bands", "Bands", "", 5, 20, 15, 3);
  add(new CTwoRangeParameter("Stereo", "Stereo", "", 0, 1, 5, 50, 100, this, 0, "%f", 0), 12);
  auto* stereoMode = List(this, "Stereo Mode", "StrMde", {"m/s", "s/s"});
  add(stereoMode, 87);
  log("Low Frequency", "LoFreq.", "Hz", 75, 750, 4);
  log("High Frequency", "HiFreq.", "Hz", 800, 8000, 5);
  add(new CTwoRangeParameter("Formant Shift", "Shift", "", -2, 0, 2, 50, 100, this, 0, "%f", 0), 6);
  log("Resonance", "Res", "", 0.5f, 16, 8);
  add(List(this, "Slope", "Slope", {" 1 ", " 2 "}), 41);
  add(new CRateParameter("LFO1 Rate", "Lfo1Rt", "Hz", 200, this, 0.1f, 200.0f, "%f", 0), 42);
  waves("Lfo1Wv", 43);
  add(new CCurveParameter("LFO -> Formant", "LfoFmt", "", 100, this, 0, "%f", 0, 0, 1, 2, 0), 44);
  for (std::int32_t k = 20; k < 40; ++k) level(k, 46 + (k - 20));
  lin("BoostB", "BoostB", "dB", -20, 20, 120, 109);
  lin("Level A<>B", "A<>B", "%", 0, 100, 100, 66);
  add(new COnOffParameter("Distortion", "Dist", this, 0), 110);
  add(List(this, "LowBand Mode", "LB Mode", {"LP", "BP"}, {1.0f, 0.0f}), 111);
  add(List(this, "HiBand Mode", "HB Mde", {"HP", "BP"}, {1.0f, 0.0f}), 112);
  add(new CRateParameter("LFO2 Rate", "Lfo2Rt", "Hz", 200, this, 0.1f, 100.0f, "%f", 0), 85);
  waves("Lfo2Wv", 86);
  lin("LFO -> Xfade", "LfoXfd", "", 0, 1, 100, 84);
  lin("Output Level", "OutLvl", "dB", -60, 60, 120, 20);
  for (int k = 0; k < 3; ++k) m_Parameters.emplace_back();  // 62-64 stay empty
  NumberParameters();
  for (const auto& [p, base] : slots) SetSlot(base, p);
  stereoMode->SetStepEnabled(1, false);
  auto resend = [&](std::int32_t i) {
    if (CPluginParameter* p = GetParameter(i)) {
      if (p->GetStepCount() == 0)
        p->SetStep(0, 0, nullptr);
      else
        p->SetStepByValue(p->GetValue(), 0, nullptr);
    }
  };
  for (std::int32_t i = 33; i <= 52; ++i) resend(i);
  for (std::int32_t i : {25, 26, 28, 23, 24}) resend(i);
  SetDefaultValues();
  for (std::int32_t i = 1; i <= 61; ++i) m_pDsp->SetParameter(i, Value(i));
  return 0;
}

void CFilterbankUnit::ParametersChanged(std::int32_t) {
  if (m_pDsp) SetStatusWord(m_pDsp->TailLength());
}

std::int32_t CFilterbankUnit::ParameterChanged(std::int32_t index) {
  if (index == 22) {
    if (m_lLastChanged != 22) {
      for (std::int32_t i = 0; i < 20; ++i) {
        m_SnapshotA[static_cast<std::size_t>(i)] = Value(1 + i);
        m_SnapshotB[static_cast<std::size_t>(i)] = Value(33 + i);
      }
      m_fPreviousBandCount = m_fBandCount;
    }
    const auto n = static_cast<std::int32_t>(Value(22));
    const float r = n > 1 ? (m_fPreviousBandCount - 1.0f) / static_cast<float>(n - 1) : 0.0f;
    SetStateBits(kStateOwnChange);
    for (std::int32_t bank = 0; bank < 2; ++bank) {
      m_pLevelCurve->SetYTable(bank == 0 ? m_SnapshotA.data() : m_SnapshotB.data());
      for (std::int32_t i = 0; i < n; ++i)
        if (CPluginParameter* p = GetParameter((bank == 0 ? 1 : 33) + i))
          p->SetStepByValue(m_pLevelCurve->ValueAt(static_cast<float>(i) * r), 3, nullptr);
    }
    ClearStateBits(kStateOwnChange);
  } else if (m_lLastChanged == 22) {
    m_fBandCount = Value(22);
  }
  if (m_pDsp) m_pDsp->SetParameter(index, Value(index));
  if (index == 22 || index == 24) NotifyChangeCallback(8);
  m_lLastChanged = index;
  return index;
}

float CFilterbankUnit::GetTailTime() {
  const std::int32_t k = std::clamp((static_cast<std::int32_t>(Value(22)) - 5) / 4, 0, 3);
  static constexpr float kMidSide[4] = {3, 4, 5, 5}, kSideSide[4] = {5, 7, 9, 11};
  return Value(24) == 0.0f ? kMidSide[k] : kSideSide[k];
}

void CFilterbankUnit::Process(const ChannelBuffers& buffers) {
  if (m_pDsp) m_pDsp->Process(buffers);
}

void CFilterbankUnit::PrepareToPlay() {
  if (m_pDsp) m_pDsp->Reset();
  m_lLastChanged = 65;
}

std::int32_t CFilterbankUnit::ReadSettingsChunk(const void* chunk, std::int32_t size,
                                                std::int32_t flags) {
  SetStateBits(kRebindBars);
  return CVardelPluginBase::ReadSettingsChunk(chunk, size, flags);
}

void CFilterbankUnit::ControlMessageHandled(std::int32_t parameter, std::int32_t) {
  if (parameter == 22) SetStateBits(kRebindBars);
}

void CFilterbankUnit::EditorIdle() {
  if (!(GetState() & kRebindBars) || !EditorOpen() || !m_pFactory) return;
  ClearStateBits(kRebindBars);
  const std::int32_t n = std::clamp(static_cast<std::int32_t>(Value(22)), 5, 20);
  m_pFactory->BindBars(m_pBarsA, 1, n);
  m_pFactory->BindBars(m_pBarsB, 33, n);
  m_lBoundBars = n;
}

void CFilterbankUnit::BuildEditor() {
  void* background = AddImageView("vardel_back_fb", 1, 0, 0);
  if (VardelControlFactories().Create)
    m_pFactory = VardelControlFactories().Create(this, background);
  else
    m_pFactory = std::make_unique<CRecordingVardelFactory>();
  CVardelControlFactory& f = *m_pFactory;
  auto put = [&](const char* kind, std::int32_t index, std::int32_t parameter, std::int32_t x,
                 std::int32_t y, std::int32_t w, std::int32_t h, const char* image,
                 std::int32_t value) {
    return f.Place(VardelElement{kind, index, parameter, x, y, w, h, image, value});
  };
  put("range slider", 14, 25, 26, 100, 229, 22, "vardel_lin_01", 26);
  put("value text", 29, 25, 113, 46, 55, 12, "", 0);
  put("value text", 30, 26, 257, 46, 55, 12, "", 0);
  for (std::int32_t i = 0; i < 7; ++i) {
    put("button", 31 + i, 31, 196, 213 + 9 * i, 0, 0, "vardel_button_09", i);
    put("button", 39 + i, 59, 218, 213 + 9 * i, 0, 0, "vardel_button_09", i);
  }
  for (std::int32_t i = 0; i < 7; ++i) {
    put("group", 50, 31, 31 + i, 0, 0, 0, "", i);
    put("group", 51, 59, 39 + i, 0, 0, 0, "", i);
  }
  put("large knob", 7, 27, 49, 56, 50, 50, "arc 90", 1);
  put("knob marks", 7, 0, 49, 56, 25, 0, "", 5);
  put("small knob", 10, 28, 53, 141, 42, 42, "", 1);
  put("small knob", 9, 21, 322, 63, 42, 42, "arc 90", 0);
  put("small knob", 8, 53, 322, 144, 42, 42, "arc 90", 1);
  put("small knob", 11, 30, 147, 219, 42, 42, "arc 90", 2);
  put("small knob", 12, 58, 233, 219, 42, 42, "arc 90", 2);
  put("small knob", 13, 23, 407, 194, 42, 42, "", 2);
  put("horizontal slider", 15, 32, 68, 244, 80, 16, "vardel_lin_02", 0);
  put("horizontal slider", 16, 60, 279, 244, 80, 16, "vardel_lin_02", 0);
  put("vertical slider", 17, 61, 422, 46, 16, 106, "vardel_thumb_04", 0);
  put("arc knob", 18, 54, 370, 56, 45, 143, "vardel_thumb_04", 83);
  put("value text", 27, 22, 38, 117, 16, 12, "", 1);
  put("value text", 22, 30, 149, 265, 38, 12, "", 2);
  put("value text", 23, 58, 235, 265, 38, 12, "", 2);
  put("menu", 26, 24, 406, 167, 44, 12, "", 0);
  put("menu", 28, 29, 371, 117, 16, 12, "", 0);
  put("button", 47, 56, 75, 117, 0, 0, "vardel_button_03", 0);
  put("button", 48, 57, 332, 117, 0, 0, "vardel_button_03", 1);
  put("button", 49, 55, 421, 16, 0, 0, "vardel_button_01", 1);
  m_pBarsA = put("level bars", 52, 1, 108, 60, 208, 68, "vardel_graph_04", 0);
  m_pBarsB = put("level bars", 53, 33, 108, 135, 208, 68, "vardel_graph_03", 0);
  put("link button", 9, 0, 337, 51, 12, 12, "", 60);
  put("link button", 8, 0, 337, 133, 12, 12, "", 60);
  for (std::int32_t c : {7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 52, 53})
    put("value tip", c, 0, 0, 0, 0, 0, "", 0);
  if (auto* rec = dynamic_cast<CRecordingVardelFactory*>(m_pFactory.get()))
    if (VardelControlFactories().Recorded) VardelControlFactories().Recorded(*rec);
  ControlMessageHandled(22, 0);
}

}  // namespace pdx::plugins::units
