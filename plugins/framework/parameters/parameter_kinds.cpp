#include "parameters/parameter_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/text_buffers.h"

namespace pdx::plugins {

namespace {

bool Whole(float x) {
  return std::floor(x + 0.5f) == x;
}

std::int32_t Trunc(double x) {
  if (!(x > -2147483648.0 && x < 2147483648.0)) return x > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<std::int32_t>(x);
}

struct ControllerName {
  std::int32_t number;
  const char* longName;
  const char* shortName;
};

constexpr ControllerName kNamed[] = {
    {-1, "Off", "Off"},
    {0, "0 Bank Select", "0 BnkSel"},
    {1, "1 Mod Wheel", "1 ModWhl"},
    {2, "2 Breath", "2 Breath"},
    {4, "4 Foot", "4 Foot"},
    {5, "5 Portamento Time", "5 PrtTim"},
    {6, "6 Data Entry", "6 Data"},
    {7, "7 Volume", "7 Vol"},
    {8, "8 Balance", "8 Balnce"},
    {10, "10 Panorama", "10 Pan"},
    {11, "11 Expression", "11 Exp"},
    {16, "16 Gereral Purpose 1", "16 GP1"},
    {17, "17 Gereral Purpose 2", "17 GP2"},
    {18, "18 Gereral Purpose 3", "18 GP3"},
    {19, "19 Gereral Purpose 4", "19 GP4"},
    {64, "64 Sustain", "64 Sustn"},
    {65, "65 Portamento", "65 Porta"},
    {66, "66 Sostenuto", "66 Sosten"},
    {67, "67 Soft", "67 Soft"},
    {70, "70 Sound Variation", "70 SndVar"},
    {71, "71 Harmonic Content", "71 HarCnt"},
    {72, "72 Release Time", "72 RelTim"},
    {73, "73 Attack Time", "73 AttTim"},
    {74, "74 Brightness", "74 Bright"},
    {80, "80 General Purpose 5", "80 GP5"},
    {81, "81 General Purpose 6", "81 GP6"},
    {82, "82 General Purpose 7", "82 GP7"},
    {83, "83 General Purpose 8", "83 GP8"},
    {84, "84 Porta Control", "84 PrtCtr"},
    {91, "91 FX1 Depth", "91 FX1"},
    {92, "92 FX2 Depth", "92 FX2"},
    {93, "93 FX3 Depth", "93 FX3"},
    {94, "94 FX4 Depth", "94 FX4"},
    {95, "95 Phaser Depth", "95 PhDpth"},
    {96, "96 Data Increment", "96 DtaInc"},
    {97, "97 Data Decrement", "97 DtaDec"},
    {98, "98 NRPN LSB", "98 NRPN L"},
    {99, "99 NRPN MSB", "99 NRPN M"},
    {100, "100 RPN LSB", "100 RPN L"},
    {101, "101 RPN MSB", "101 RPN M"},
    {120, "120 All Sounds Off", "120 SndOff"},
    {121, "121 Reset All Ctrl", "121 RstCtr"},
    {122, "122 Local Control", "122 Local"},
    {123, "123 All Notes Off", "123 AlNOff"},
    {124, "124 Omni Off", "124 OmniOf"},
    {125, "125 Omni On", "125 OmniOn"},
    {126, "126 Mono On", "126 MonoOn"},
    {127, "127 Poly On", "127 PolyOn"},
    {128, "Aftertouch", "Touch"},
    {129, "Velocity", "Velo"},
    {130, "Pitchbend", "Pitch"},
    {131, "- Learn -", "-Learn-"},
};

// The bare numbers of the other records, as constant texts.
constexpr std::array<std::array<char, 4>, 128> kNumbers = [] {
  std::array<std::array<char, 4>, 128> t{};
  for (int n = 0; n < 128; ++n) {
    int i = 0;
    if (n >= 100) t[n][i++] = static_cast<char>('0' + n / 100);
    if (n >= 10) t[n][i++] = static_cast<char>('0' + n / 10 % 10);
    t[n][i] = static_cast<char>('0' + n % 10);
  }
  return t;
}();

struct Group {
  std::uint32_t bit;
  std::int32_t first, last;
};
constexpr Group kGroups[] = {{0x2, 131, 131},    {0x1, -1, -1},       {0x4, 128, 128},
                             {0x8, 129, 129},    {0x10, 130, 130},    {0x200, 0, 0},
                             {0x400, 1, 1},      {0x800, 2, 31},      {0x1000, 32, 32},
                             {0x2000, 33, 63},   {0x4000, 64, 69},    {0x8000, 70, 95},
                             {0x10000, 96, 101}, {0x20000, 102, 119}, {0x40000, 120, 127}};

}  // namespace

// ---- linear ----

CLinearParameter::CLinearParameter(const char* longName, const char* shortName, const char* unit,
                                   float minimum, float maximum, std::int32_t maxStep,
                                   CPluginCore* owner, std::uint32_t formatFlags,
                                   const char* format, std::int32_t precision)
    : CPluginParameter(longName, shortName, unit, maxStep, owner, formatFlags, format, precision),
      m_fMin(minimum),
      m_fMax(maximum),
      m_fIncrement(maxStep != 0 ? (maximum - minimum) / static_cast<float>(maxStep) : 0.0f) {
  m_bWhole = maxStep > 0 && Whole(minimum) && Whole(maximum) && Whole(m_fIncrement);
  SetValue(minimum);
}

std::int32_t CLinearParameter::ValueForStep(std::int32_t s, float* value) {
  const float lo = std::min(m_fMin, m_fMax), hi = std::max(m_fMin, m_fMax);
  if (s < 0) {
    *value = lo;
    return 0;
  }
  if (s > m_lMaxStep) {
    *value = hi;
    return 0;
  }
  float v;
  if (m_bWhole) {
    const std::int64_t a = static_cast<std::int64_t>(m_fMin), b = static_cast<std::int64_t>(m_fMax);
    v = static_cast<float>(a + s * ((b - a) / m_lMaxStep));
  } else {
    const double t = m_lMaxStep != 0 ? static_cast<double>(s) / m_lMaxStep : 0.0;
    v = RoundToPrecision(static_cast<float>(m_fMin + (static_cast<double>(m_fMax) - m_fMin) * t));
  }
  *value = std::clamp(v, lo, hi);
  return 1;
}

std::int32_t CLinearParameter::StepForValue(float v, std::int32_t* step) {
  const bool rising = m_fMax >= m_fMin;
  const float lo = std::min(m_fMin, m_fMax), hi = std::max(m_fMin, m_fMax);
  if (v < lo)
    *step = rising ? 0 : m_lMaxStep;
  else if (v > hi)
    *step = rising ? m_lMaxStep : 0;
  else if (m_fIncrement == 0.0f || std::isnan(v))
    *step = 0;
  else
    *step = std::clamp(Trunc((v - m_fMin) / m_fIncrement + 0.5f), 0, m_lMaxStep);
  return 1;
}

// ---- square law ----

CSquareParameter::CSquareParameter(const char* longName, const char* shortName, const char* unit,
                                   float minimum, float maximum, std::int32_t maxStep,
                                   CPluginCore* owner, std::uint32_t formatFlags,
                                   const char* format, std::int32_t precision)
    : CPluginParameter(longName, shortName, unit, maxStep, owner, formatFlags, format, precision),
      m_fMin(minimum),
      m_fRootMin(std::sqrt(std::max(minimum, 0.0f))),
      m_fMax(maximum) {
  const float span = std::sqrt(std::max(maximum, 0.0f)) - m_fRootMin;
  m_fStepsPerRoot = span != 0.0f ? static_cast<float>(maxStep) / span : 0.0f;
  SetValue(minimum);
}

std::int32_t CSquareParameter::ValueForStep(std::int32_t s, float* value) {
  if (s <= 0) {
    *value = m_fMin;
    return s == 0;
  }
  if (s >= m_lMaxStep) {
    *value = m_fMax;
    return s == m_lMaxStep;
  }
  const float root = static_cast<float>(s) / m_fStepsPerRoot + m_fRootMin;
  *value = std::clamp(RoundToPrecision(root * root), m_fMin, m_fMax);
  return 1;
}

std::int32_t CSquareParameter::StepForValue(float v, std::int32_t* step) {
  if (v < m_fMin)
    *step = 0;
  else if (v > m_fMax)
    *step = m_lMaxStep;
  else if (std::isnan(v))
    *step = 0;
  else
    *step =
        std::clamp(Trunc((std::sqrt(static_cast<double>(v)) - m_fRootMin) * m_fStepsPerRoot + 0.5),
                   0, m_lMaxStep);
  return 1;
}

// ---- two ranges ----

CTwoRangeParameter::CTwoRangeParameter(const char* longName, const char* shortName,
                                       const char* unit, float minimum, float split, float maximum,
                                       std::int32_t splitStep, std::int32_t maxStep,
                                       CPluginCore* owner, std::uint32_t formatFlags,
                                       const char* format, std::int32_t precision)
    : CPluginParameter(longName, shortName, unit, maxStep, owner, formatFlags, format, precision),
      m_fMin(minimum),
      m_fMax(maximum),
      m_fSplit(split),
      m_lSplitStep(splitStep),
      m_fLowerIncrement(splitStep != 0 ? (split - minimum) / static_cast<float>(splitStep) : 0.0f),
      m_fUpperIncrement(maxStep != splitStep
                            ? (maximum - split) / static_cast<float>(maxStep - splitStep)
                            : 0.0f) {
  SetValue(minimum);
}

std::int32_t CTwoRangeParameter::ValueForStep(std::int32_t s, float* value) {
  if (s < 0) {
    *value = m_fMin;
    return 0;
  }
  if (s > m_lMaxStep) {
    *value = m_fMax;
    return 0;
  }
  const float v = s <= m_lSplitStep
                      ? m_fMin + static_cast<float>(s) * m_fLowerIncrement
                      : m_fSplit + static_cast<float>(s - m_lSplitStep) * m_fUpperIncrement;
  *value = std::clamp(RoundToPrecision(v), m_fMin, m_fMax);
  return 1;
}

std::int32_t CTwoRangeParameter::StepForValue(float v, std::int32_t* step) {
  if (v < m_fMin || std::isnan(v))
    *step = 0;
  else if (v <= m_fSplit)
    *step = m_fLowerIncrement != 0.0f ? Trunc((v - m_fMin) / m_fLowerIncrement + 0.5f) : 0;
  else if (v <= m_fMax)
    *step = (m_fUpperIncrement != 0.0f ? Trunc((v - m_fSplit) / m_fUpperIncrement + 0.5f) : 0) +
            m_lSplitStep;
  else
    *step = m_lMaxStep;
  *step = std::clamp(*step, 0, m_lMaxStep);
  return 1;
}

// ---- bipolar curve ----

CBipolarCurveParameter::CBipolarCurveParameter(const char* longName, const char* shortName,
                                               const char* unit, float inner, float outer,
                                               float curve, std::int32_t maxStep, bool reverseUpper,
                                               bool reverseLower, CPluginCore* owner,
                                               std::uint32_t formatFlags, const char* format,
                                               std::int32_t precision)
    : CPluginParameter(longName, shortName, unit, maxStep, owner, formatFlags, format, precision),
      m_fA(inner),
      m_fB(outer),
      m_fC(curve),
      m_fSign((static_cast<std::int32_t>(curve) % 2) != 0 ? -1.0f : 1.0f),
      m_lCentre(static_cast<std::int32_t>(static_cast<float>(maxStep) * 0.5f + 0.5f)),
      m_bReverseUpper(reverseUpper),
      m_bReverseLower(reverseLower) {
  if (reverseUpper || reverseLower) SetSpecial(0.0f, "Off");
  SetValue(inner);
}

std::int32_t CBipolarCurveParameter::ValueForStep(std::int32_t s, float* value) {
  const std::int32_t n = m_lMaxStep;
  if (s < 0) {
    *value = m_bReverseLower ? m_fA : m_fB;
    return 0;
  }
  if (s > n) {
    *value = m_bReverseUpper ? m_fA : m_fB;
    return 0;
  }
  if (s == m_lCentre) {
    *value = 0.0f;
    return 1;
  }
  const double span = n > 2 ? static_cast<double>(n - 2) : 1.0;
  float v;
  if (s > m_lCentre) {
    const double x = m_bReverseUpper ? n - s + 1 : s - m_lCentre;
    const double t = 2.0 * (x - 1.0) / span;
    v = static_cast<float>(m_fA + (static_cast<double>(m_fB) - m_fA) *
                                      std::pow(t, static_cast<double>(m_fC)));
  } else {
    const double x = m_bReverseLower ? -(s + 1) : s - m_lCentre;
    const double t = 2.0 * (x + 1.0) / span;
    v = static_cast<float>(-m_fA - (static_cast<double>(m_fB) - m_fA) * m_fSign *
                                       std::pow(t, static_cast<double>(m_fC)));
  }
  v = RoundToPrecision(v);
  *value = v < 0.0f ? std::clamp(v, -m_fB, -m_fA) : std::clamp(v, m_fA, m_fB);
  return 1;
}

std::int32_t CBipolarCurveParameter::StepForValue(float v, std::int32_t* step) {
  const std::int32_t n = m_lMaxStep;
  const float magnitude = std::fabs(v);
  if (std::isnan(v) || magnitude < m_fA) {
    *step = m_lCentre;
    return 1;
  }
  if (magnitude > m_fB) {
    *step = v < 0.0f ? 0 : n;
    return 1;
  }
  const double t = m_fB != m_fA ? (magnitude - m_fA) / (static_cast<double>(m_fB) - m_fA) : 0.0;
  const double root = m_fC != 0.0f ? std::pow(t, 1.0 / m_fC) : 0.0;
  if (v > 0.0f) {
    const double x = 1.0 + root * (n - 2) / 2.0;
    *step = m_bReverseUpper
                ? Trunc(n + 1 - x + 0.5)
                : m_lCentre + static_cast<std::int32_t>(std::floor(static_cast<float>(x) + 0.5f));
  } else {
    const double x = -1.0 - root * (n - 2) / 2.0;
    *step = m_bReverseLower
                ? Trunc(-1.0 - x + 0.5)
                : m_lCentre + static_cast<std::int32_t>(std::floor(static_cast<float>(x) + 0.5f));
  }
  *step = std::clamp(*step, 0, n);
  return 1;
}

// ---- MIDI controller ----

std::int32_t CMidiControllerParameter::CountControllers(std::uint32_t mask, std::int32_t* map) {
  std::int32_t count = 0;
  for (const Group& g : kGroups) {
    if (!(mask & g.bit)) continue;
    for (std::int32_t c = g.first; c <= g.last; ++c) {
      if (map) map[c + 1] = count;
      ++count;
    }
  }
  return count;
}

const char* CMidiControllerParameter::ControllerName(std::int32_t controller, bool shortName) {
  for (const auto& r : kNamed)
    if (r.number == controller) return shortName ? r.shortName : r.longName;
  if (controller >= 0 && controller < 128)
    return kNumbers[static_cast<std::size_t>(controller)].data();
  return nullptr;
}

CMidiControllerParameter::CMidiControllerParameter(const char* longName, const char* shortName,
                                                   bool shortNames, std::uint32_t groupMask,
                                                   CPluginCore* owner, std::uint32_t extraFlags,
                                                   std::int32_t volumePanEnabled)
    : CPluginParameter(longName, shortName, "", CountControllers(groupMask, nullptr) - 1, owner, 0,
                       "%f", 0),
      m_bShortNames(shortNames) {
  const std::int32_t count = std::max(m_lMaxStep + 1, 1);
  m_ControllerToStep = std::make_unique<std::int32_t[]>(133);
  std::fill(m_ControllerToStep.get(), m_ControllerToStep.get() + 133, -1);
  CountControllers(groupMask, m_ControllerToStep.get());
  m_StepToController = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(count));
  m_StepEnabled = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(count));
  for (std::int32_t c = -1; c <= 131; ++c) {
    const std::int32_t s = m_ControllerToStep[c + 1];
    if (s >= 0 && s < count) m_StepToController[s] = c;
  }
  for (std::int32_t s = 0; s < count; ++s) m_StepEnabled[s] = 1;
  for (std::int32_t c : {7, 10})
    if (const std::int32_t s = m_ControllerToStep[c + 1]; s >= 0)
      m_StepEnabled[s] = volumePanEnabled;
  SetValue(-1.0f);
  m_ulFlags |= extraFlags | 1;
  m_ulFormatFlags &= ~kFormatAutoDecimals;
}

bool CMidiControllerParameter::IsValidStep(std::int32_t s) {
  return s >= 0 && s <= m_lMaxStep && m_StepEnabled[s] != 0;
}

std::int32_t CMidiControllerParameter::ControllerOfStep(std::int32_t s) const {
  return m_StepToController[std::clamp(s, 0, std::max(m_lMaxStep, 0))];
}

std::int32_t CMidiControllerParameter::ValueForStep(std::int32_t s, float* value) {
  *value = static_cast<float>(ControllerOfStep(s));
  return 1;
}

std::int32_t CMidiControllerParameter::StepForValue(float v, std::int32_t* step) {
  if (std::isnan(v)) return 0;
  const std::int32_t k = Trunc(static_cast<double>(v) + 1.5);
  if (k < 0 || k > 132) return 0;
  *step = m_ControllerToStep[k];
  return *step != -1 ? 1 : 0;
}

const char* CMidiControllerParameter::StepShortName(std::int32_t s) const {
  if (s < 0 || s > m_lMaxStep) return nullptr;
  return ControllerName(m_StepToController[s], true);
}

std::int32_t CMidiControllerParameter::GetValueText(char* buffer, std::int32_t size,
                                                    std::int32_t s) {
  if (s < 0 || s > m_lMaxStep) {
    CopyText(buffer, size, "");
    return 1;
  }
  const char* name = ControllerName(m_StepToController[s], m_bShortNames != 0);
  if (name)
    CopyText(buffer, size, name);
  else
    CopyText(buffer, size, ("(noname " + std::to_string(s) + ")").c_str());
  return 1;
}

std::int32_t CMidiControllerParameter::GetStepTag(std::int32_t s) {
  // The tag is the short name's address on the 32-bit original; here the
  // text itself is served by StepShortName and the tag is the controller.
  return (s < 0 || s > m_lMaxStep) ? 0 : m_StepToController[s];
}

std::int32_t CMidiControllerParameter::SetControllerEnabled(float controller,
                                                            std::int32_t enabled) {
  for (std::int32_t s = 0; s <= m_lMaxStep; ++s)
    if (static_cast<float>(m_StepToController[s]) == controller) {
      m_StepEnabled[s] = enabled;
      SetActive(1);
      return 1;
    }
  return 0;
}

}  // namespace pdx::plugins
