#include "units/track_oscillator_unit.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/editor_views.h"
#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "units/rate_parameter.h"
#include "units/unit_factories.h"
#include "units/unit_parameters.h"
#include "units/vardel_control_factory.h"

namespace pdx::plugins::units {

namespace {

constexpr ChannelConfig kMonoSide{9, 2, {1, 1}, 1, {2}};
constexpr ChannelConfig kStereoSide{12, 2, {2, 2}, 1, {2}};
constexpr const ChannelConfig* kConfigs[] = {&kMonoSide, &kStereoSide, nullptr};

constexpr const char* kTypes[38] = {
    "user",   "chromatic", "maj scale", "min scale", "maj chord", "6",       "6/9",
    "7",      "7sus4",     "7/b5",      "7/b9",      "7/9",       "7/#9",    "7/#11",
    "7/b13",  "7/13",      "mj7",       "mj7/9",     "mj7/#11",   "add9",    "m",
    "m6",     "m7",        "m7/b5",     "m7/9",      "m7/11",     "m/mj7",   "m/mj7/9",
    "m add9", "dim",       "dim 7",     "aug",       "aug 7",     "aug j7",  "sus2",
    "sus4",   "drone",     "single"};
constexpr const char* kRoots[13] = {"",   "C", "C#", "D",  "D#", "E", "F",
                                    "F#", "G", "G#", "A",  "A#", "B"};
constexpr const char* kQuantize[12][2] = {
    {"Quantize C", "Qtz C"},     {"Quantize Cis", "Qtz Cis"}, {"Quantize D", "Qtz D"},
    {"Quantize Dis", "Qtz Dis"}, {"Quantize E", "Qtz E"},     {"Quantize F", "Qtz F"},
    {"Quantize Fis", "Qtz Fis"}, {"Quantize G", "Qtz G"},     {"Quantize Gis", "Qtz Gis"},
    {"Quantize A", "Qtz A"},     {"Quantize Ais", "Qtz Ais"}, {"Quantize B", "Qtz B"}};
constexpr const char* kWaves[8] = {"TRI", "SAW DN", "SAW UP", "RECT1",
                                   "RECT2", "S/H", "LAG S/H", "SINE"};

// Triad quality and added intervals of each chord type (4..37).
struct ChordRecipe {
  std::int32_t triad;
  std::int32_t add[3];
};
constexpr ChordRecipe kChords[34] = {
    {1, {-1, -1, -1}}, {1, {9, -1, -1}},  {1, {9, 2, -1}},   {1, {10, -1, -1}},
    {5, {10, -1, -1}}, {0, {0, 4, 6}},    {1, {10, 1, -1}},  {1, {10, 2, -1}},
    {1, {10, 3, -1}},  {1, {10, 6, -1}},  {1, {10, 8, -1}},  {1, {10, 9, -1}},
    {1, {11, -1, -1}}, {1, {11, 2, -1}},  {1, {11, 6, -1}},  {1, {2, -1, -1}},
    {2, {-1, -1, -1}}, {2, {9, -1, -1}},  {2, {10, -1, -1}}, {4, {10, -1, -1}},
    {2, {10, 2, -1}},  {2, {10, 5, -1}},  {2, {11, -1, -1}}, {2, {11, 2, -1}},
    {2, {2, -1, -1}},  {4, {-1, -1, -1}}, {4, {9, -1, -1}},  {3, {-1, -1, -1}},
    {3, {10, -1, -1}}, {3, {11, -1, -1}}, {6, {-1, -1, -1}}, {5, {-1, -1, -1}},
    {7, {-1, -1, -1}}, {0, {0, -1, -1}}};

CListParameter* List(CPluginCore* owner, const char* name, const char* shortName,
                     std::initializer_list<const char*> names,
                     std::initializer_list<float> values = {}) {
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

CPluginCore* CreateTrackOscillatorUnit(std::int32_t) { return new CTrackOscillatorUnit; }

CTrackOscillatorUnit::CTrackOscillatorUnit()
    : CVardelPluginBase(kPluginID, "Vardel 20 TrackOscillator", "Vardel TO") {
  SetIdentity(kPluginID, 0x20001, "Filter");
}

CTrackOscillatorUnit::~CTrackOscillatorUnit() {
  DestroyParameters();
  m_pDsp.reset();
}

const ChannelConfig* const* CTrackOscillatorUnit::GetChannelConfigurations() { return kConfigs; }

float CTrackOscillatorUnit::Value(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  return p ? p->GetValue() : 0.0f;
}

void CTrackOscillatorUnit::Set(std::int32_t index, float value) {
  if (CPluginParameter* p = GetParameter(index)) p->SetStepByValue(value, 0, nullptr);
  if (m_pDsp) m_pDsp->SetParameter(index, value);
}

std::int32_t CTrackOscillatorUnit::BuildParameters() {
  SetEditorLayout(556, 253, 64);
  m_pDsp.reset(GThrowIfNull(new (std::nothrow) CVocoderCore(
      GetSampleRate(), GetInputChannels(0), GetInputChannels(1), GetOutputChannels(0), this,
      GetMaxFramesPerSlice())));
  m_pChord.reset(GThrowIfNull(new (std::nothrow) CChord(0)));
  m_pScale.reset(GThrowIfNull(new (std::nothrow) CScale));
  if (MarkDefaultsPending() != 1) return -9999;
  m_bBuilding = 1;
  struct Slot {
    CPluginParameter* p;
    std::int32_t base;
  };
  std::vector<Slot> table;
  auto add = [&](CPluginParameter* p, std::int32_t base) {
    AppendParameter(p);
    table.push_back({p, base});
  };
  auto lin = [&](const char* n, const char* s, const char* u, float lo, float hi, std::int32_t st,
                 std::int32_t base) {
    add(new CLinearParameter(n, s, u, lo, hi, st, this, 0, "%f", 0), base);
  };
  auto log = [&](const char* n, const char* s, const char* u, float lo, float hi, std::int32_t st,
                 std::int32_t base) {
    add(new CLogParameter(n, s, u, st, this, 0, "%f", -2, lo, hi), base);
  };
  add(List(this, "Analysis In", "Analysis", {"Track", "SideCh"}), 1);
  add(List(this, "Synthesis In", "Synthesis", {"Track ", "SideCh", "Osc.  "}), 2);
  lin("Bands", "Bands", "", 5, 20, 15, 3);
  log("Low Frequency", "Low Freq.", "Hz", 75, 750, 100, 4);
  log("High Frequency", "Hi Freq.", "Hz", 800, 8000, 100, 5);
  lin("Formant Shift", "Shift", "", -1, 1, 100, 6);
  add(new CRateParameter("LFO Rate", "LFO Rate", "Hz", 200, this, 0.1f, 100.0f, "%3.2f", 3), 42);
  add(List(this, "LFO Waveform", "LFO Wave", {kWaves[0], kWaves[1], kWaves[2], kWaves[3],
                                              kWaves[4], kWaves[5], kWaves[6], kWaves[7]}),
      43);
  lin("LFO -> Formant", "LFO Formant", "", 0, 1, 100, 44);
  add(new CCurveParameter("TO Vibrato", "TO Vib", "", 120, this, 0, "%f", 3, 0, 1, 3, 0), 45);
  log("Formant Stretch", "Stretch", "", 0.5f, 2, 100, 7);
  log("Resonance", "Resonance", "", 0.5f, 4, 100, 8);
  add(List(this, "LowBand Mode", "LB Mode", {"LP", "BP"}, {1.0f, 0.0f}), 111);
  add(List(this, "HiBand Mode", "HB Mode", {"HP", "BP"}, {1.0f, 0.0f}), 112);
  add(new COnOffParameter("Freeze", "Freeze", this, 0), 9);
  log("Attack", "Attack", "ms", 0.2f, 200, 100, 10);
  log("Release", "Release", "ms", 2, 2000, 100, 11);
  add(new CTwoRangeParameter("Stereo", "Stereo", "", 0, 1, 5, 50, 100, this, 0, "%f", 0), 12);
  add(List(this, "U/V Source", "U/V Src,", {" OFF  ", "Noise ", "N +Syn", "Blend "}), 13);
  lin("U/V Sensivity", "U/V Sens", "%", 0, 100, 100, 14);
  lin("U/V Level", "U/V Level", "%", 0, 100, 100, 15);
  lin("Osc. Pitch", "OscPitch", "", -24, 24, 48, 16);
  lin("Osc. Ratio", "Osc. Ratio", "", 0.5f, 3.5f, 120, 17);
  lin("FM intensity", "FM int", "%", 0, 100, 100, 18);
  log("Max. Frequency", "max. Freq", "Hz", 40, 4000, 100, 67);
  add(new CCurveParameter("Glide", "Glide", "ms", 120, this, 0, "%f", 3, 0, 1000, 3, 0), 68);
  lin("Qtz. Strength", "Qtz.Str.", "%", 0, 100, 100, 69);
  for (std::int32_t k = 0; k < 12; ++k)
    add(new COnOffParameter(kQuantize[k][0], kQuantize[k][1], this, 0), 70 + k);
  auto* root = List(this, "Root", "Root",
                    {kRoots[0], kRoots[1], kRoots[2], kRoots[3], kRoots[4], kRoots[5], kRoots[6],
                     kRoots[7], kRoots[8], kRoots[9], kRoots[10], kRoots[11], kRoots[12]});
  add(root, 115);
  std::vector<ListEntry> types;
  for (std::int32_t k = 0; k < 38; ++k) types.push_back(ListEntry{kTypes[k], nullptr, float(k), 0, 1});
  add(new CListParameter("Scale/Chord Type", "Scale/Chord", "", this, types), 116);
  lin("Tune", "Tune", "", 425, 455, 120, 82);
  add(List(this, "Out", "Out", {" Voc  ", " Syn  ", " Ana  "}), 19);
  lin("Output Level", "Out Level", "dB", -60, 60, 120, 20);
  auto* stereoMode = List(this, "Stereo Mode", "Stereo Mode", {"m/s", "s/s"});
  add(stereoMode, 87);
  m_Parameters.emplace_back();  // 46 and 47 stay empty
  m_Parameters.emplace_back();
  NumberParameters();
  for (const Slot& s : table) SetSlot(s.base, s.p);
  for (std::int32_t k = 1; k <= 12; ++k) root->SetStepEnabled(k, false);
  stereoMode->SetStepEnabled(1, false);
  SetDefaultValues();
  m_bBuilding = 0;
  return 0;
}

void CTrackOscillatorUnit::ParametersChanged(std::int32_t) {
  if (!m_pDsp) return;
  static constexpr std::int32_t kOrder[31] = {1,  2,  3,  45, 4,  5,  6,  11, 12, 13, 14,
                                              0,  15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                              25, 26, 27, 42, 43, 44, 7,  8,  9};
  float values[31];
  for (std::int32_t i = 0; i < 31; ++i) values[i] = kOrder[i] ? Value(kOrder[i]) : 0.0f;
  m_pDsp->Configure(values, GetSampleRate());
  SetStatusWord(m_pDsp->TailLength());
}

void CTrackOscillatorUnit::RootEntriesEnabled(bool notes) {
  // The editor's root menu shows its enabled look while a note root can be chosen.
  if (EditorOpen())
    if (GControl* menu = GetControl(31)) menu->SetViewActivity(notes ? 2 : 0);
  auto* root = dynamic_cast<CListParameter*>(GetParameter(40));
  if (!root) return;
  root->SetStepEnabled(0, !notes);
  for (std::int32_t k = 1; k <= 12; ++k) root->SetStepEnabled(k, notes);
}

void CTrackOscillatorUnit::ClearRoot(float root) {
  if (root <= 0.0f) return;
  m_fRememberedRoot = root;
  RootEntriesEnabled(false);
  Set(40, 0.0f);
}

std::int32_t CTrackOscillatorUnit::ParameterChanged(std::int32_t index) {
  if (m_pDsp) m_pDsp->SetParameter(index, Value(index));
  if (m_bBuilding) return index;
  float r = Value(40);
  float t = Value(41);
  if (index == 40) {
    if (r > 0.0f) {
      RootEntriesEnabled(true);
      if (t == 0.0f || t == 1.0f) {
        t = 2.0f;
        Set(41, t);
      }
    }
    if (!(r == 0.0f && t == 0.0f)) Recompute(r, t);
  } else if (index >= 28 && index <= 39) {
    for (std::int32_t k = 0; k < 12; ++k) m_QuantizeMemory[static_cast<std::size_t>(k)] = Value(28 + k);
    Set(41, 0.0f);
    ClearRoot(r);
  } else if (index == 41) {
    if (t > 1.0f && r == 0.0f) {
      RootEntriesEnabled(true);
      r = m_fRememberedRoot;
      Set(40, r);
      Recompute(r, t);
    } else if (t > 1.0f) {
      Recompute(r, t);
    } else if (t == 0.0f) {
      for (std::int32_t k = 0; k < 12; ++k) Set(28 + k, m_QuantizeMemory[static_cast<std::size_t>(k)]);
      ClearRoot(r);
    } else if (t == 1.0f) {
      ClearRoot(r);
      Recompute(0.0f, t);
    }
  }
  if (index == 2 || index == 3 || index == 19) NotifyChangeCallback(8);
  return index;
}

void CTrackOscillatorUnit::Recompute(float root, float type) {
  m_pChord->Clear();
  const NoteDescriptor note = CChord::SetRootAndType(static_cast<std::int32_t>(root) - 1, 2);
  m_pChord->SetRoot(note);
  m_pScale->SetRoot(note, true);
  const auto t = static_cast<std::int32_t>(type);
  std::uint32_t set;
  if (t >= 1 && t <= 3) {
    m_pScale->SetScaleKind(t == 1 ? CKey::kChromatic : t == 2 ? CKey::kMajorScale : CKey::kNaturalMinor);
    set = m_pScale->PitchClasses();
  } else {
    const ChordRecipe& c = kChords[t >= 4 && t <= 37 ? t - 4 : 0];
    m_pChord->SetTriad(c.triad);
    for (std::int32_t a : c.add)
      if (a >= 0) m_pChord->AddInterval(a);
    set = m_pChord->PitchClasses();
  }
  for (std::int32_t k = 0; k < 12; ++k) Set(28 + k, (set >> k) & 1u ? 1.0f : 0.0f);
}

float CTrackOscillatorUnit::GetTailTime() {
  const auto bands = static_cast<std::int32_t>(Value(3));
  float cost = static_cast<float>((bands - 1) / 4) + 3.0f;
  if (Value(2) == 2.0f) cost += 2.0f;
  if (Value(19) != 0.0f) cost += 2.0f;
  return cost;
}

void CTrackOscillatorUnit::Process(const ChannelBuffers& buffers) {
  if (m_pDsp) m_pDsp->Process(buffers);
}

void CTrackOscillatorUnit::PrepareToPlay() {
  if (m_pDsp) m_pDsp->Reset();
}

void CTrackOscillatorUnit::ComputeBandDisplay() {
  auto fraction = [&](std::int32_t i) {
    CPluginParameter* p = GetParameter(i);
    const std::int32_t steps = p ? p->GetStepCount() : 0;
    return p && steps > 0 ? static_cast<float>(p->GetStep()) / static_cast<float>(steps) : 0.0f;
  };
  const float a = fraction(4), b = fraction(5);
  const std::int32_t n = std::clamp(static_cast<std::int32_t>(Value(3)), 2, 20);
  const float c = 0.19999998807907104f;
  m_Analysis.assign(static_cast<std::size_t>(n), 0.0f);
  for (std::int32_t i = 0; i < n; ++i)
    m_Analysis[static_cast<std::size_t>(i)] =
        c * a + 0.3f + static_cast<float>(i) * (c * b + c - c * a) / static_cast<float>(n - 1);
  m_Synthesis = m_Analysis;
  for (float& p : m_Synthesis) p += 0.25f * Value(6);
  const float m = (m_Synthesis.front() + m_Synthesis.back()) / 2.0f, s = Value(11);
  for (float& p : m_Synthesis) p = m + s * (p - m);
}

void CTrackOscillatorUnit::ControlMessageHandled(std::int32_t parameter, std::int32_t) {
  if (parameter != 3 && parameter != 4 && parameter != 5 && parameter != 6 && parameter != 11) return;
  ComputeBandDisplay();
  if (m_pDisplay && m_pFactory) {
    m_pFactory->SetDisplayLayer(m_pDisplay, 0, m_Analysis);
    m_pFactory->SetDisplayLayer(m_pDisplay, 1, m_Synthesis);
  }
}

void CTrackOscillatorUnit::OnEditorOpened() {
  ControlMessageHandled(4, 0);
  ControlMessageHandled(0, 32);
}

void CTrackOscillatorUnit::BuildEditor() {
  void* background = AddImageView("vardel_back_to", 1, 0, 0);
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
  put("range slider", 8, 4, 200, 22, 174, 22, "vardel_lin_01", 5);
  put("small knob", 7, 16, 27, 13, 42, 42, "", 0);
  put("small knob", 9, 17, 93, 13, 42, 42, "", 0);
  const std::int32_t k1[4][4] = {{15, 20, 422, 20}, {10, 24, 62, 107}, {13, 12, 332, 140}, {16, 21, 422, 150}};
  for (const auto& k : k1) put("small knob", k[0], k[1], k[2], k[3], 42, 42, "", 1);
  put("small knob", 14, 7, 363, 206, 42, 42, "arc 90", 2);
  put("small knob", 17, 18, 494, 182, 42, 42, "", 0);
  put("large knob", 18, 11, 198, 134, 50, 50, "arc 90", 1);
  put("large knob", 19, 6, 263, 134, 50, 50, "arc 90", 1);
  put("value text", 27, 3, 142, 80, 19, 12, "", 0);
  put("value text", 28, 23, 20, 122, 30, 12, "", 0);
  put("value text", 29, 22, 119, 122, 18, 12, "", 0);
  put("value text", 30, 42, 145, 122, 35, 12, "", 0);
  put("value text", 31, 40, 87, 209, 18, 23, "large font", 0);
  put("value text", 33, 25, 136, 182, 36, 12, "", 0);
  put("value text", 34, 7, 321, 225, 38, 12, "small font", 0);
  put("value text", 38, 4, 204, 45, 55, 12, "", 0);
  put("value text", 39, 5, 317, 45, 55, 12, "", 0);
  put("menu", 32, 41, 106, 209, 40, 12, "", 0);
  const std::int32_t menus[5][4] = {{25, 1, 15, 70}, {26, 2, 15, 88}, {35, 19, 420, 94}, {37, 45, 492, 156}, {36, 43, 492, 12}};
  for (const auto& m : menus) put("menu", m[0], m[1], m[2], m[3], 46, 12, "", 0);
  for (std::int32_t i = 0; i < 7; ++i) put("button", 40 + i, 8, 215 + 21 * i, 197, 0, 0, "vardel_button_02", i);
  for (std::int32_t i = 0; i < 7; ++i) put("group", 62, 8, 40 + i, 0, 0, 0, "", i);
  static constexpr std::int32_t kKeyX[12] = {90, 93, 96, 99, 102, 108, 111, 114, 117, 120, 123, 126};
  static constexpr std::int32_t kShape[12] = {0, 1, 2, 1, 3, 0, 1, 2, 1, 2, 1, 3};
  for (std::int32_t k = 0; k < 12; ++k)
    put("key button", 47 + k, 28 + k, kKeyX[k], 178, 0, 0, "vardel_button_04", kShape[k]);
  put("button", 59, 13, 172, 80, 0, 0, "vardel_button_03", 0);
  put("button", 60, 14, 382, 80, 0, 0, "vardel_button_03", 1);
  put("button", 61, 15, 150, 25, 0, 0, "vardel_button_01", 0);
  put("horizontal slider", 23, 27, 16, 184, 72, 9, "vardel_lin_08", 0);
  put("horizontal slider", 24, 26, 16, 209, 72, 9, "vardel_lin_08", 0);
  put("horizontal slider", 20, 9, 164, 215, 81, 16, "vardel_lin_02", 0);
  put("horizontal slider", 21, 10, 164, 235, 81, 16, "vardel_lin_02", 0);
  put("vertical slider", 22, 44, 509, 40, 16, 106, "vardel_thumb_04", 0);
  m_pDisplay = put("band display", kDisplayControl, 0, 195, 56, 186, 71, "vardel_graph_01", 0);
  for (std::int32_t c : {22, 21, 20, 24, 23, 7, 9, 10, 15, 13, 16, 14, 17, 18, 19})
    put("value tip", c, 0, c == 17 ? -90 : c == 22 ? -65 : 0, 0, 0, 0, "", 0);
  put("link button", 18, 0, 217, 128, 12, 12, "", 50);
  put("link button", 14, 0, 378, 194, 12, 12, "", 204);
  put("knob marks", 19, 0, 263, 134, 25, 0, "", 5);
  if (auto* rec = dynamic_cast<CRecordingVardelFactory*>(m_pFactory.get()))
    if (VardelControlFactories().Recorded) VardelControlFactories().Recorded(*rec);
}

}  // namespace pdx::plugins::units
