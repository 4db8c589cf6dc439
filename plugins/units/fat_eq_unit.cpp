#include "units/fat_eq_unit.h"

#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "parameters/plugin_parameter.h"
#include "units/fx_control_factory.h"
#include "units/unit_factories.h"
#include "units/unit_parameters.h"

namespace pdx::plugins::units {

namespace {

constexpr ChannelConfig kMono{3, 1, {1}, 1, {1}};
constexpr ChannelConfig kStereo{10, 1, {2}, 1, {2}};
constexpr const ChannelConfig* kConfigs[] = {&kMono, &kStereo, nullptr};
constexpr const char* kButtonImage = "uv_fx_button_02";

// The tables every Fat EQ shares: built off the audio thread by the first
// BuildParameters that finds them missing, freed with the last instance.
struct SharedTables {
  std::mutex mutex;
  std::int32_t instances = 0;
  std::vector<float> trig;  // 4 x 329: sin w, cos w, sin 2w, cos 2w
  std::vector<float> db;    // 200 entries
};

SharedTables& Tables() {
  static SharedTables tables;
  return tables;
}

void BuildTables(SharedTables& t, double rate) {
  const std::int32_t n = CFatEQUnit::kPoints;
  t.trig.assign(static_cast<std::size_t>(4 * n), 0.0f);
  for (std::int32_t i = 0; i < n; ++i) {
    const double w = 2.0 * 3.14159265358979323846 * 20.0 * std::pow(10.0, 3.0 * i / 328.0) / rate;
    t.trig[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(w));
    t.trig[static_cast<std::size_t>(n + i)] = static_cast<float>(std::cos(w));
    t.trig[static_cast<std::size_t>(2 * n + i)] = static_cast<float>(std::sin(2 * w));
    t.trig[static_cast<std::size_t>(3 * n + i)] = static_cast<float>(std::cos(2 * w));
  }
  t.db.assign(200, 0.0f);
  for (std::int32_t k = 1; k < 200; ++k)
    t.db[static_cast<std::size_t>(k)] = static_cast<float>(20.0 * std::log10(0.05 * k));
}

float DbOf(const std::vector<float>& table, float m) {
  if (m == 0.0f) return 0.0f;
  float offset = 0.0f;
  if (m < 1.0f) {
    m *= 10.0f;
    offset = -20.0f;
  }
  if (m >= 10.0f) return 20.0f;
  if (m < 1.0f) return -20.0f;
  const auto k = static_cast<std::int32_t>(m * 0.1f * 199.0f + 0.5f);
  return offset + table[static_cast<std::size_t>(std::min(k, 199))];
}

CListParameter* MakeList(const char* name, CPluginCore* owner, const char* a, const char* b) {
  std::vector<ListEntry> entries = {ListEntry{a, nullptr, 0.0f, 0, 1},
                                    ListEntry{b, nullptr, 1.0f, 0, 1}};
  return new CListParameter(name, name, "", owner, entries);
}

}  // namespace

CPluginCore* CreateFatEQUnit(std::int32_t) { return new CFatEQUnit; }

void CFatEQUnit::Bands::Make() {
  band1Shelf.reset(GThrowIfNull(new (std::nothrow) CEqLowShelf1));
  band1Cut.reset(GThrowIfNull(new (std::nothrow) CEqLowCut));
  band2Bell.reset(GThrowIfNull(new (std::nothrow) CEqPeakBand));
  band2Shelf.reset(GThrowIfNull(new (std::nothrow) CEqLowShelf2));
  band3Bell.reset(GThrowIfNull(new (std::nothrow) CEqPeakBand));
  band4Bell.reset(GThrowIfNull(new (std::nothrow) CEqPeakBand));
  band4Shelf.reset(GThrowIfNull(new (std::nothrow) CEqHighShelf2));
  band5Shelf.reset(GThrowIfNull(new (std::nothrow) CEqHighShelf1));
  band5Cut.reset(GThrowIfNull(new (std::nothrow) CEqHighCut));
}

CEqBandBase* CFatEQUnit::Bands::At(std::int32_t i) const {
  CEqBandBase* all[9] = {band1Shelf.get(), band1Cut.get(),   band2Bell.get(),
                         band2Shelf.get(), band3Bell.get(),  band4Bell.get(),
                         band4Shelf.get(), band5Shelf.get(), band5Cut.get()};
  return i >= 0 && i < 9 ? all[i] : nullptr;
}

std::int32_t CFatEQUnit::Bands::Init(std::int32_t in, std::int32_t out) {
  std::int32_t status = 0;
  for (std::int32_t i = 0; i < 9; ++i) status += At(i)->Init(in, out);
  return status;
}

CFatEQUnit::CFatEQUnit() : CPluginBase("Fat EQ", "FatEQ", nullptr, 0) {
  SetIdentity(kPluginID, 0x1, "EQ");
  std::lock_guard lock(Tables().mutex);
  ++Tables().instances;
  m_bCounted = true;
}

CFatEQUnit::~CFatEQUnit() {
  DestroyParameters();
  m_pMaster.reset();
  if (!m_bCounted) return;
  SharedTables& t = Tables();
  std::lock_guard lock(t.mutex);
  if (--t.instances == 0) {
    t.trig.clear();
    t.trig.shrink_to_fit();
    t.db.clear();
    t.db.shrink_to_fit();
  }
}

std::int32_t CFatEQUnit::LiveInstances() {
  std::lock_guard lock(Tables().mutex);
  return Tables().instances;
}

bool CFatEQUnit::SharedTablesBuilt() {
  std::lock_guard lock(Tables().mutex);
  return !Tables().trig.empty();
}

const ChannelConfig* const* CFatEQUnit::GetChannelConfigurations() { return kConfigs; }

std::int32_t CFatEQUnit::BuildParameters() {
  SetEditorLayout(440, 329, 47);
  m_Audio.Make();
  m_Display.Make();
  m_pMaster.reset(GThrowIfNull(new (std::nothrow) CGainStage));
  {
    SharedTables& t = Tables();
    std::lock_guard lock(t.mutex);
    if (t.trig.empty()) BuildTables(t, GetSampleRate() > 0 ? GetSampleRate() : 44100.0);
  }
  std::int32_t status = m_Audio.Init(m_lNumInputs, m_lNumOutputs) +
                        m_pMaster->Init(m_lNumInputs, m_lNumOutputs);
  m_Display.Init(1, 1);
  auto linear = [&](const char* n, const char* s, const char* u, float lo, float hi,
                    std::int32_t steps, std::uint32_t options, std::uint32_t bits) {
    auto* p = new CLinearParameter(n, s, u, lo, hi, steps, this, options, "%f", 0);
    AppendParameter(p);
    if (bits) p->AddFlags(bits);
  };
  auto log = [&](const char* n, const char* s, const char* u, float lo, float hi,
                 std::int32_t steps, std::uint32_t bits) {
    auto* p = new CLogParameter(n, s, u, steps, this, 0, "%f", -2, lo, hi);
    AppendParameter(p);
    if (bits) p->AddFlags(bits);
  };
  auto onOff = [&](const char* n) { AppendParameter(new COnOffParameter(n, n, this, 0)); };
  onOff("Band 1");
  AppendParameter(MakeList("Mode 1", this, "Shelf", "Cut"));
  log("Frequency 1", "Freq 1", "Hz", 20, 20000, 119, 0);
  linear("Order 1", "Order 1", "", 1, 10, 9, 0, 0x1C00);
  linear("Gain 1", "Gain 1", "dB", -18, 18, 72, 1, 0xC00);
  onOff("Band 2");
  AppendParameter(MakeList("Mode 2", this, "Par", "Shelf"));
  log("Frequency 2", "Freq 2", "Hz", 20, 20000, 119, 0);
  log("Q-Factor 2", "Q 2", "", 0.1f, 10, 30, 0x1C00);
  linear("Gain 2", "Gain 2", "dB", -18, 18, 72, 1, 0xC00);
  onOff("Band 3");
  log("Frequency 3", "Freq 3", "Hz", 20, 20000, 119, 0);
  log("Q-Factor 3", "Q 3", "", 0.1f, 10, 30, 0x1C00);
  linear("Gain 3", "Gain 3", "dB", -18, 18, 72, 1, 0xC00);
  onOff("Band 4");
  AppendParameter(MakeList("Mode 4", this, "Par", "Shelf"));
  log("Frequency 4", "Freq 4", "Hz", 20, 20000, 119, 0);
  log("Q-Factor 4", "Q 4", "", 0.1f, 10, 30, 0x1C00);
  linear("Gain 4", "Gain 4", "dB", -18, 18, 72, 1, 0xC00);
  onOff("Band 5");
  AppendParameter(MakeList("Mode 5", this, "Shelf", "Cut"));
  log("Frequency 5", "Freq 5", "Hz", 20, 20000, 119, 0);
  linear("Order 5", "Order 5", "", 1, 10, 9, 0, 0x1C00);
  linear("Gain 5", "Gain 5", "dB", -18, 18, 72, 1, 0xC00);
  linear("Masterlevel", "Level", "dB", -20, 20, 80, 0, 0xC00);
  NumberParameters();
  const std::vector<double> defaults = {1, 0, 20,   3,   0, 1, 0, 200,   0.7, 0, 1,     1000, 0.7,
                                        0, 1, 0, 4000, 0.7, 0, 1, 0, 10000, 3,   0, 0};
  SetParameterValues(GetParameterCount(), defaults);
  ResetToDefaults(0);
  return status;
}

CFatEQUnit::Settings CFatEQUnit::ReadSettings() {
  Settings s;
  for (std::int32_t i = 1; i <= 25; ++i) {
    CPluginParameter* p = GetParameter(i);
    s.p[i] = p ? p->GetValue() : 0.0f;
  }
  const float* p = s.p;
  s.mode[1] = p[2] != 0;
  s.mode[2] = p[7] != 0;
  s.mode[4] = p[16] != 0;
  s.mode[5] = p[21] != 0;
  s.active[2] = p[6] != 0 && p[10] != 0;
  s.active[4] = p[15] != 0 && p[19] != 0;
  s.active[1] = s.mode[1] ? p[1] != 0 : (p[1] != 0 && p[5] != 0);
  s.active[5] = s.mode[5] ? p[20] != 0 : (p[20] != 0 && p[24] != 0);
  s.active[3] = 1;
  return s;
}

void CFatEQUnit::Design(Bands& b, const Settings& s) {
  const float fs = GetSampleRate();
  const float* p = s.p;
  const float g1 = p[1] != 0 ? p[5] : 0, g2 = p[6] != 0 ? p[10] : 0, g3 = p[11] != 0 ? p[14] : 0;
  const float g4 = p[15] != 0 ? p[19] : 0, g5 = p[20] != 0 ? p[24] : 0;
  b.band1Shelf->SetParameters(p[3], 1, g1, fs);
  b.band1Cut->SetParameters(p[3], p[4], 10, fs);
  b.band2Bell->SetParameters(p[8], g2, 1, p[9], fs);
  b.band2Shelf->SetParameters(p[8], 1, g2, p[9], fs);
  b.band3Bell->SetParameters(p[12], g3, 1, p[13], fs);
  b.band4Bell->SetParameters(p[17], g4, 1, p[18], fs);
  b.band4Shelf->SetParameters(p[17], 1, g4, p[18], fs);
  b.band5Shelf->SetParameters(p[22], 1, g5, fs);
  b.band5Cut->SetParameters(p[22], p[23], 10, fs);
}

void CFatEQUnit::ParametersChanged(std::int32_t) {
  // One application at a time: an entry that meets another one under way
  // leaves its change pending, and the running one applies it before it
  // leaves, so no change is lost.
  m_bApplyPending.store(true);
  while (m_bApplyPending.load()) {
    if (m_Applying.test_and_set(std::memory_order_acquire)) return;
    m_bApplyPending.store(false);
    Apply();
    m_Applying.clear(std::memory_order_release);
  }
}

void CFatEQUnit::Apply() {
  if (!m_pMaster) return;
  const Settings s = ReadSettings();
  for (std::int32_t b = 1; b <= 5; ++b) {
    m_lMode[b].store(s.mode[b]);
    m_lActive[b].store(s.active[b]);
  }
  m_Audio.band1Cut->SetBypass(!s.active[1]);
  m_Audio.band5Cut->SetBypass(!s.active[5]);
  Design(m_Audio, s);
  m_pMaster->SetParameters(s.p[25], 0, 0, 0, 0, 0);
  std::int32_t tail = 0;
  for (std::int32_t i = 0; i < 9; ++i) tail += m_Audio.At(i)->GetTailSamples();
  SetStatusWord(tail);
  m_bCurveStale.store(true);
}

std::int32_t CFatEQUnit::ParameterChanged(std::int32_t i) {
  switch (i) {
    case 1: case 5: case 6: case 10: case 11: case 14: case 15: case 19: case 20: case 24:
      NotifyChangeCallback(8);
      break;
    default:
      break;
  }
  return i;
}

float CFatEQUnit::GetTailTime() {
  static constexpr std::int32_t kOn[5] = {1, 6, 11, 15, 20}, kGain[5] = {5, 10, 14, 19, 24};
  std::int32_t n = 0;
  for (std::int32_t b = 0; b < 5; ++b) {
    CPluginParameter* on = GetParameter(kOn[b]);
    CPluginParameter* gain = GetParameter(kGain[b]);
    if (on && gain && on->GetValue() != 0 && gain->GetValue() != 0) ++n;
  }
  return 0.4f * static_cast<float>(n);
}

std::int32_t CFatEQUnit::BandActive(std::int32_t band) const {
  return band >= 1 && band <= 5 ? m_lActive[band].load() : 0;
}

std::int32_t CFatEQUnit::BandMode(std::int32_t band) const {
  return band >= 1 && band <= 5 ? m_lMode[band].load() : 0;
}

CEqBandBase* CFatEQUnit::BandObject(std::int32_t object) const { return m_Audio.At(object); }

void CFatEQUnit::Process(const ChannelBuffers& buffers) {
  if (!m_pMaster) return;
  m_Audio.band3Bell->ProcessBlock(buffers);
  float* inPlace[4] = {};
  for (std::int32_t c = 0; c < m_lNumOutputs && c < 2; ++c)
    inPlace[c] = buffers.outputs ? buffers.outputs[c] : nullptr;
  const ChannelBuffers chained{buffers.sampleTime, buffers.frames, inPlace, buffers.outputs};
  auto mode = [&](std::int32_t b) { return m_lMode[b].load(std::memory_order_relaxed); };
  (mode(1) ? static_cast<CEqBandBase*>(m_Audio.band1Cut.get()) : m_Audio.band1Shelf.get())
      ->ProcessBlock(chained);
  (mode(2) ? static_cast<CEqBandBase*>(m_Audio.band2Shelf.get()) : m_Audio.band2Bell.get())
      ->ProcessBlock(chained);
  (mode(4) ? static_cast<CEqBandBase*>(m_Audio.band4Shelf.get()) : m_Audio.band4Bell.get())
      ->ProcessBlock(chained);
  (mode(5) ? static_cast<CEqBandBase*>(m_Audio.band5Cut.get()) : m_Audio.band5Shelf.get())
      ->ProcessBlock(chained);
  m_pMaster->ProcessBlock(chained);
}

void CFatEQUnit::PrepareToPlay() {
  if (!m_pMaster) return;
  for (std::int32_t i = 0; i < 9; ++i) m_Audio.At(i)->Reset();
  // The master stage keeps no signal state; it starts at its level rather
  // than fading in from silence after a reset.
  m_pMaster->Reset();
}

const std::array<std::int32_t, CFatEQUnit::kCurveLength>& CFatEQUnit::ComputeCurve() {
  if (!m_pMaster) return m_Curve;
  const Settings s = ReadSettings();
  Design(m_Display, s);
  SharedTables& t = Tables();
  std::vector<float> trig, db;
  {
    std::lock_guard lock(t.mutex);
    trig = t.trig;
    db = t.db;
  }
  if (trig.empty()) return m_Curve;
  m_Magnitudes.fill(static_cast<float>(std::pow(10.0, s.p[25] / 20.0)));
  float* m = m_Magnitudes.data();
  auto apply = [&](CEqBandBase* band) { band->GetMagnitudeResponse(m, m, trig.data(), kPoints); };
  apply(m_Display.band3Bell.get());
  if (s.active[1]) apply(s.mode[1] ? static_cast<CEqBandBase*>(m_Display.band1Cut.get()) : m_Display.band1Shelf.get());
  if (s.active[2]) apply(s.mode[2] ? static_cast<CEqBandBase*>(m_Display.band2Shelf.get()) : m_Display.band2Bell.get());
  if (s.active[4]) apply(s.mode[4] ? static_cast<CEqBandBase*>(m_Display.band4Shelf.get()) : m_Display.band4Bell.get());
  if (s.active[5]) apply(s.mode[5] ? static_cast<CEqBandBase*>(m_Display.band5Cut.get()) : m_Display.band5Shelf.get());
  m_Curve.fill(0);
  for (std::int32_t i = 0; i < kPoints; ++i) {
    const float v = -2.3333f * DbOf(db, m_Magnitudes[static_cast<std::size_t>(i)]);
    m_Curve[static_cast<std::size_t>(24 + i)] =
        static_cast<std::int32_t>(v < 0 ? v - 1.0f + 0.5f : v + 0.5f);
  }
  return m_Curve;
}

void CFatEQUnit::ControlMessageHandled(std::int32_t parameter, std::int32_t) {
  if (parameter != 0) m_bCurveStale.store(true);
}

void CFatEQUnit::UpdateEditorDisplays() {
  if (!m_bCurveStale.exchange(false)) return;
  ComputeCurve();
  if (m_pGraph && FxControlFactories().SetGraphCurve)
    FxControlFactories().SetGraphCurve(m_pGraph, 0, m_Curve.data(), kCurveLength);
}

void CFatEQUnit::BuildEditor() {
  void* background = AddImageView("uv_fx_back_fateq", 1, 0, 0);
  std::unique_ptr<GFxControlFactory> factory =
      MakeFxControlFactory(this, background, FxControlStyle{});
  GFxControlFactory& f = *factory;
  f.Button(8, 0, 53, 8, kButtonImage, 11, 1);
  f.Button(7, 0, 77, 8, kButtonImage, 10, 1);
  f.Button(9, 0, 118, 8, kButtonImage, 10, 1);
  f.Button(10, 0, 142, 8, kButtonImage, 13, 1);
  f.Button(11, 0, 250, 8, kButtonImage, 13, 1);
  f.Button(12, 0, 274, 8, kButtonImage, 9, 1);
  f.Button(13, 0, 316, 8, kButtonImage, 9, 1);
  f.Button(14, 0, 340, 8, kButtonImage, 12, 1);
  static constexpr std::int32_t kX[5] = {50, 116, 182, 248, 314};
  static constexpr std::int32_t kKnobX[5] = {40, 106, 172, 238, 304};
  static constexpr std::int32_t kFreq[5] = {3, 8, 12, 17, 22}, kGain[5] = {5, 10, 14, 19, 24},
                                kShape[5] = {4, 9, 13, 18, 23};
  for (std::int32_t b = 0; b < 5; ++b) f.ValueField(15 + b, kFreq[b], kX[b], 145);
  for (std::int32_t b = 0; b < 5; ++b) f.StockKnob(20 + b, 27 + b, kGain[b], kKnobX[b], 166);
  for (std::int32_t b = 0; b < 5; ++b) f.ValueField(32 + b, kShape[b], kX[b], 268);
  static constexpr std::int32_t kOnControl[5] = {39, 37, 40, 38, 41}, kOn[5] = {1, 6, 11, 15, 20},
                                kOnX[5] = {61, 128, 194, 260, 326};
  for (std::int32_t b = 0; b < 5; ++b)
    f.Button(kOnControl[b], kOn[b], kOnX[b], 294, kButtonImage, b, 1);
  f.GrowFrames(32, 36, 15);
  f.GrowFrames(15, 19, 15);
  m_pGraph = f.Graph(42, "uv_fx_graph_fateq", 18, 33, 381, 101);
  ComputeCurve();
  if (m_pGraph && FxControlFactories().SetGraphCurve)
    FxControlFactories().SetGraphCurve(m_pGraph, 0, m_Curve.data(), kCurveLength);
  f.StockFader(25, 26, 25, 379, 165);
  f.ControlGroup(43, 2, {7, 8});
  f.ControlGroup(44, 7, {10, 9});
  f.ControlGroup(45, 16, {11, 12});
  f.ControlGroup(46, 21, {13, 14});
  FinishFxControlFactory(std::move(factory));
}

}  // namespace pdx::plugins::units
