#include "parameters/plugin_parameter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "core/text_buffers.h"
#include "core/view_framework.h"
#include "parameters/value_format.h"

namespace pdx::plugins {

namespace {

std::uint64_t PackCache(std::int32_t step, float value) {
  return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value)) << 32) |
         static_cast<std::uint32_t>(step + 2);
}

// The generator of Randomize: one per thread, so no thread shares state,
// seeded from one process-wide seed.
std::atomic<std::uint32_t> g_randomSeed{0x5EED1234u};
std::minstd_rand& RandomGenerator() {
  thread_local std::minstd_rand generator(g_randomSeed.load());
  return generator;
}

bool StartsWithNoCase(const char* text, const char* prefix, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (text[k] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(text[k])) !=
        std::tolower(static_cast<unsigned char>(prefix[k])))
      return false;
  }
  return true;
}

}  // namespace

CPluginParameter::CPluginParameter(const char* longName, const char* shortName,
                                   const char* unitText, std::int32_t maxStep, CPluginCore* owner,
                                   std::uint32_t formatFlags, const char* format,
                                   std::int32_t precision)
    : m_pszLongName(longName),
      m_pszShortName(shortName),
      m_pOwner(GThrowIfNull(owner)),
      m_lMaxStep(maxStep),
      m_lStep(-1),
      m_bChanged(1),
      m_pszUnit(GThrowIfNull(unitText)),
      m_lPrecision(precision < 0 ? -precision : precision),
      m_lPrecisionLimit(precision < 0 ? -precision : 0),
      m_ulFlags(maxStep == 0 ? 0x30u : 0u),
      m_ulFormatFlags(formatFlags),
      m_ulRestoreMask(0xFFFFFFFFu) {
  const char* f = GThrowIfNull(format);
  if (*f == 'r') {
    m_ulFormatFlags |= kFormatCoarse;
    ++f;
  }
  m_Format = f;
  if (m_Format.size() >= 2 && m_Format[0] == '#') {
    if (std::isdigit(static_cast<unsigned char>(m_Format[1]))) m_lFormatDigits = m_Format[1] - '0';
    if (m_Format.size() >= 4 && std::isdigit(static_cast<unsigned char>(m_Format[3])))
      m_lFormatDecimals = m_Format[3] - '0';
  }
  if (m_Format == "%f") m_ulFormatFlags |= kFormatAutoDecimals;
}

CPluginParameter::CPluginParameter(const char* longName, CPluginCore* owner)
    : m_pszLongName(longName),
      m_pszShortName(nullptr),
      m_pOwner(GThrowIfNull(owner)),
      m_lMaxStep(0),
      m_lStep(0),
      m_bChanged(0),
      m_pszUnit(""),
      m_ulFlags(kParamPlaceholderFlags),
      m_ulRestoreMask(0) {
  m_lAutoDecimals = 0;
}

CPluginParameter::~CPluginParameter() = default;

void CPluginParameter::MarkChanged() {
  m_bChanged.store(1, std::memory_order_release);
  m_pOwner->MarkParametersChanged();
}

bool CPluginParameter::IsValidStep(std::int32_t step) {
  return step >= 0 && step <= m_lMaxStep;
}

void CPluginParameter::SetStep(std::int32_t step, std::int32_t source, CParameterListener* except) {
  const std::int32_t n = m_lMaxStep;
  std::int32_t candidate = std::clamp(step, 0, std::max(n, 0));
  const std::int32_t current = m_lStep.load(std::memory_order_acquire);

  // Validity search (kinds with holes in their range).
  if (source <= 4 && !IsValidStep(candidate)) {
    auto up = [&](std::int32_t from) {
      for (std::int32_t t = from + 1; t <= n; ++t)
        if (IsValidStep(t)) return t;
      return -1;
    };
    auto down = [&](std::int32_t from) {
      for (std::int32_t t = from - 1; t >= 0; --t)
        if (IsValidStep(t)) return t;
      return -1;
    };
    std::int32_t found;
    if (candidate > current) {
      found = up(candidate);
      if (found < 0) found = down(candidate);
    } else {
      found = down(candidate);
      if (found < 0) found = up(candidate);
    }
    candidate = found < 0 ? current : found;
    MarkChanged();
  }

  // Validators.
  if (source <= 4 && m_Validators) {
    bool altered = false;
    for (CParameterListener* v : *m_Validators) {
      if (v == except) continue;
      const std::int32_t answer = v->CheckStep(m_lIndex, candidate, source);
      if (answer < 0) {
        MarkChanged();
        return;
      }
      if (answer != candidate) altered = true;
      candidate = answer;
    }
    if (altered && candidate == current) MarkChanged();
  }

  bool changed = false;
  if (candidate == current) {
    if (source <= 3) return;
  } else {
    changed = true;
    MarkChanged();
    if (!(m_ulFlags & kParamNoSettingsMark)) m_pOwner->SetSettingsModified(true);
    m_lStep.store(candidate, std::memory_order_release);
  }
  InvalidateCache();

  if (source >= 2) {
    if (m_bCrossfade && !m_pOwner->IsSilent()) m_pOwner->RequestCrossfade();
    // The changed index is published before the count, so the audio
    // thread that takes the count finds the index that goes with it.
    if (m_lIndex != -1 && m_bCrossfade) m_pOwner->SetChangedParameter(m_lIndex);
    m_pOwner->CountParameterChange();
    if (m_lIndex != -1) {
      if (changed)
        m_pOwner->NotifyHost(
            m_lIndex, (source == 2 || source == 5 || (m_ulFlags & kParamReportKind3)) ? 3 : 2);
      if (!m_bCrossfade) m_pOwner->ParameterChanged(m_lIndex);
    }
  }
  if (source >= 1 && m_StepListeners) {
    const std::int32_t now = m_lStep.load(std::memory_order_acquire);
    for (CParameterListener* l : *m_StepListeners)
      if (l != except) l->StepChanged(m_lIndex, now, source);
  }
}

std::int32_t CPluginParameter::SetStepByValue(float value, std::int32_t source,
                                              CParameterListener* except) {
  if ((static_cast<std::uint32_t>(m_pOwner->GetRestoreMode()) & m_ulRestoreMask) == 0) return 1;
  std::int32_t step = 0;
  if (StepForValue(value, &step)) {
    SetStep(step, source, except);
    return 1;
  }
  if (source == 5 && StepForValue(m_fReference, &step)) SetStep(step, 5, except);
  return 0;
}

std::int32_t CPluginParameter::SetFromText(const char* text, std::int32_t source) {
  std::int32_t step = 0;
  const bool ok =
      m_pTextSource ? m_pTextSource->StepForText(text, &step) : StepForText(text, &step);
  if (ok) SetStep(step, source, nullptr);
  MarkChanged();
  return ok ? 1 : 0;
}

std::int32_t CPluginParameter::GetUnitText(char* buffer, std::int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  if (m_bUnitSuppressed) {
    buffer[0] = '\0';
    m_bUnitSuppressed = 0;
    return 1;
  }
  CopyText(buffer, size, m_pszUnit);
  return 1;
}

std::int32_t CPluginParameter::ValueForStep(std::int32_t step, float* value) {
  *value = static_cast<float>(step);
  return 1;
}

std::int32_t CPluginParameter::StepForValue(float value, std::int32_t* step) {
  // Truncation toward zero; a NaN or a value outside the 32-bit range
  // gives the smallest value, as the conversion instruction does.
  if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f)
    *step = INT32_MIN;
  else
    *step = static_cast<std::int32_t>(value);
  return 1;
}

std::int32_t CPluginParameter::StepForText(const char* text, std::int32_t* step) {
  if (m_pTextSource) return m_pTextSource->StepForText(text, step) ? 1 : 0;
  *step = 0;
  if (text == nullptr) return 0;
  const std::size_t n = std::strlen(text);
  if (m_pszSpecialText && StartsWithNoCase(m_pszSpecialText, text, n))
    return StepForValue(m_fSpecialValue, step);
  float value = 0.0f;
  if (ParseValueText(text, &value)) return StepForValue(value, step);
  return 0;
}

std::int32_t CPluginParameter::GetValueText(char* buffer, std::int32_t size, std::int32_t step) {
  if (m_pTextSource) return m_pTextSource->GetValueText(buffer, size, step) ? 1 : 0;
  if (step < 0 || step > m_lMaxStep) {
    CopyText(buffer, size, "");
    return 0;
  }
  float value = 0.0f;
  const std::int32_t ok = ValueForStep(step, &value);
  FormatValue(value, buffer, size);
  return ok;
}

float CPluginParameter::GetValue() {
  const std::int32_t step = m_lStep.load(std::memory_order_acquire);
  const std::uint64_t cache = m_Cache.load(std::memory_order_acquire);
  if (cache != kNoCache &&
      static_cast<std::uint32_t>(cache) == static_cast<std::uint32_t>(step + 2))
    return std::bit_cast<float>(static_cast<std::uint32_t>(cache >> 32));
  float value = 0.0f;
  ValueForStep(step < 0 ? 0 : step, &value);
  m_Cache.store(PackCache(step, value), std::memory_order_release);
  return value;
}

std::int32_t CPluginParameter::Forward(char* buffer, std::int32_t size) {
  const std::int32_t step = std::max(m_lStep.load(std::memory_order_acquire), 0);
  if (m_pTextSource) return m_pTextSource->GetValueText(buffer, size, step) ? 1 : 0;
  return GetValueText(buffer, size, step);
}

void CPluginParameter::GetName(char* buffer, std::int32_t size) const {
  if (buffer == nullptr || size < 1) return;
  const std::int32_t longLength = TextLength(m_pszLongName);
  if (m_pszPrefix == nullptr) {
    const char* name =
        (longLength <= size - 1 || m_pszShortName == nullptr) ? m_pszLongName : m_pszShortName;
    CopyText(buffer, size, name);
    return;
  }
  const std::int32_t prefixLength = TextLength(m_pszPrefix);
  const char* name = (prefixLength + longLength <= size - 1 || m_pszShortName == nullptr)
                         ? m_pszLongName
                         : m_pszShortName;
  std::string text = std::string(m_pszPrefix) + (name ? name : "");
  CopyText(buffer, size, text.c_str());
}

void CPluginParameter::SetValue(float value, CParameterListener* except) {
  if (value != m_fReference) {
    m_fReference = value;
    if (m_ValueListeners)
      for (CParameterListener* l : *m_ValueListeners)
        if (l != except) l->ValueChanged(m_lIndex, value);
  }
  // With no step set yet, a filled cache shows the new default.
  if (m_lStep.load(std::memory_order_acquire) == -1) {
    std::uint64_t cache = m_Cache.load(std::memory_order_acquire);
    if (cache != kNoCache && static_cast<std::uint32_t>(cache) == 1u)
      m_Cache.compare_exchange_strong(cache, PackCache(-1, value), std::memory_order_acq_rel);
  }
}

void CPluginParameter::SetActive(std::int32_t flag) {
  m_bChanged.store(flag ? 1 : 0, std::memory_order_release);
  if (flag) m_pOwner->MarkParametersChanged();
}

void CPluginParameter::SetEditing(bool editing, CParameterListener* except) {
  bool agreed = true;
  if (m_EditListeners && editing != (m_bEditing != 0))
    for (CParameterListener* l : *m_EditListeners)
      if (l != except && !l->EditStateChanged(m_lIndex, editing)) agreed = false;
  if (editing) {
    if (m_bEditing) return;
    m_bEditing = 1;
    if (agreed) m_pOwner->NotifyHost(m_lIndex, 0);
  } else {
    if (!m_bEditing) return;
    m_bEditing = 0;
    if (agreed) m_pOwner->NotifyHost(m_lIndex, 1);
  }
}

void CPluginParameter::SeedRandom(std::uint32_t seed) {
  g_randomSeed.store(seed == 0 ? 1u : seed);
  RandomGenerator().seed(seed == 0 ? 1u : seed);
}

void CPluginParameter::Randomize(float amount, std::int32_t source) {
  if (m_ulFlags & kParamFixed) return;
  const std::int32_t r = static_cast<std::int32_t>(RandomGenerator()());
  const float u = static_cast<float>(r - 0x3FFFFFFF) * 4.656613e-10f;
  float offset = u * amount * 0.01f * static_cast<float>(m_lMaxStep);
  const std::int32_t c = std::max(m_lStep.load(std::memory_order_acquire), 0);
  if (c == 0) offset = std::fabs(offset);
  if (c == m_lMaxStep) offset = -std::fabs(offset);
  const std::int32_t d = static_cast<std::int32_t>(offset >= 0 ? offset + 0.5f : offset - 0.5f);
  SetStep(std::max(c + d, 0), source, nullptr);
}

float CPluginParameter::RoundToPrecision(float value) const {
  if (m_lPrecision == 0 || value == 0.0f) return value;
  const float lower = std::pow(10.0f, static_cast<float>(m_lPrecision - 1));
  const float upper = std::pow(10.0f, static_cast<float>(m_lPrecision));
  const float limit =
      m_lPrecisionLimit > 0 ? std::pow(10.0f, static_cast<float>(m_lPrecisionLimit)) : 0.0f;
  float scale = 1.0f;
  auto allowed = [&] { return m_lPrecisionLimit <= 0 || scale < limit; };
  while (std::fabs(value) >= upper && allowed()) {
    value /= 10.0f;
    scale *= 10.0f;
  }
  while (std::fabs(value) < lower && allowed()) {
    value *= 10.0f;
    scale /= 10.0f;
  }
  float r;
  if (!(m_ulFormatFlags & kFormatCoarse) || value < 0.0f) {
    r = std::floor(value + 0.5f);
  } else {
    const double exponent = std::floor(std::log10(static_cast<double>(value)));
    const float m = static_cast<float>(static_cast<double>(value) * std::pow(10.0, -exponent));
    if (m < 2.0f)
      r = std::floor(value * 5.0f + 0.5f) * 0.2f;
    else if (m < 5.0f)
      r = std::floor(value * 2.0f + 0.5f) * 0.5f;
    else
      r = std::floor(value + 0.5f);
  }
  return r * scale;
}

void CPluginParameter::ComputeAutoDecimals() {
  m_lAutoDecimals = 0;
  bool negative = false;
  for (std::int32_t s = 0; s <= m_lMaxStep; ++s) {
    float v = 0.0f;
    ValueForStep(s, &v);
    std::string text = FormatNumber("%f", v).substr(0, 19);
    if (text.find('-') != std::string::npos) negative = true;
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) continue;
    for (std::int32_t k = 1; k <= 3 && dot + k < text.size(); ++k)
      if (text[dot + k] >= '1' && text[dot + k] <= '9')
        m_lAutoDecimals = std::max(m_lAutoDecimals, k);
  }
  if (!negative) m_ulFormatFlags &= ~kFormatPlusSign;
}

void CPluginParameter::FormatValue(float value, char* buffer, std::int32_t size) {
  if (buffer == nullptr || size < 1) return;
  if (m_pszSpecialText && value == m_fSpecialValue) {
    CopyText(buffer, size, m_pszSpecialText);
    m_bUnitSuppressed = 1;
    return;
  }
  std::string scratch;
  if (m_lFormatDigits == 0) {
    scratch = FormatNumber(m_Format, value);
  } else {
    std::int32_t count = 1;
    const float magnitude = std::fabs(value);
    if (magnitude > 1.0f) {
      count = 0;
      float p = 1.0f;
      while (p <= magnitude && count < 40) {
        p *= 10.0f;
        ++count;
      }
    }
    if (count >= m_lFormatDigits)
      scratch = FormatNumber("%.0f", value);
    else
      scratch = FormatNumber("%.*f", value, std::min(m_lFormatDigits - count, m_lFormatDecimals));
  }
  std::string text;
  if (m_ulFormatFlags & kFormatAutoDecimals) {
    if (m_lAutoDecimals < 0) ComputeAutoDecimals();
    if ((m_ulFormatFlags & kFormatPlusSign) && !scratch.empty() && scratch[0] != '-' &&
        scratch[0] != '0')
      text += '+';
    const std::size_t dot = scratch.find('.');
    text += scratch.substr(0, dot);
    if (dot != std::string::npos && m_lAutoDecimals > 0)
      text += scratch.substr(dot, static_cast<std::size_t>(m_lAutoDecimals) + 1);
  } else {
    if ((m_ulFormatFlags & kFormatPlusSign) && !scratch.empty() && scratch[0] != '-' &&
        scratch[0] != '0')
      text += '+';
    text += scratch;
  }
  CopyText(buffer, size, text.c_str());
}

std::int32_t CPluginParameter::ParseValueText(const char* text, float* value) {
  *value = 0.0f;
  if (text == nullptr) return 0;
  std::string copy = text;
  if (copy.find('.') == std::string::npos) {
    const std::size_t comma = copy.find(',');
    if (comma != std::string::npos) copy[comma] = '.';
  }
  float parsed = 0.0f;
  if (!ReadNumber(copy, parsed)) return 0;
  *value = parsed;
  if (parsed == 0.0f && copy.find('0') == std::string::npos) return 0;
  return 1;
}

void CPluginParameter::AddListener(CParameterListener* listener, std::uint32_t mask) {
  auto add = [&](std::unique_ptr<std::vector<CParameterListener*>>& list) {
    if (!list) list = std::make_unique<std::vector<CParameterListener*>>();
    list->push_back(listener);
  };
  if (mask & kListenValidate) add(m_Validators);
  if (mask & kListenStep) add(m_StepListeners);
  if (mask & kListenEdit) add(m_EditListeners);
  if (mask & kListenValue) add(m_ValueListeners);
}

void CPluginParameter::RemoveListener(CParameterListener* listener) {
  for (auto* list : {&m_Validators, &m_StepListeners, &m_EditListeners, &m_ValueListeners}) {
    if (!*list) continue;
    auto it = std::find((*list)->begin(), (*list)->end(), listener);
    if (it != (*list)->end()) (*list)->erase(it);
  }
}

}  // namespace pdx::plugins
