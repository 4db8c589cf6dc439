#include "core/plugin_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "base/system_log.h"
#include "core/text_buffers.h"
#include "core/view_framework.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

std::int32_t ChannelFormatCount(std::int32_t format) {
  static constexpr std::int32_t kCounts[] = {0, 1, 2, 4, 4, 6, 7, 8, 8};
  return (format >= 0 && format <= 8) ? kCounts[format] : 0;
}

CPluginCore::CPluginCore(const char* name, const char* shortName, const char* longName,
                         std::int32_t subID)
    : m_pszName(name), m_pszShortName(shortName), m_pszLongName(longName), m_lSubID(subID) {
  for (CSliceProcessor*& p : m_apProcessors) p = &CSliceProcessor::Null();
}

CPluginCore::~CPluginCore() {
  m_alHostInfo.clear();
  m_OwnedObjects.clear();
  m_Parameters.clear();
}

std::int32_t CPluginCore::TestPluginFrameworkFlag(std::int32_t which) {
  switch (which) {
    case 1:
      return (kProductVariant & 1) ? 1 : 0;
    case 2:
      return (kProductVariant & 2) ? 1 : 0;
    case 4:
      return (kProductVariant & 4) ? 1 : 0;
    default:
      return 0;
  }
}

void CPluginCore::SetIdentity(std::int32_t pluginID, std::uint32_t flags, const char* category) {
  m_lPluginID = pluginID;
  m_ulFlags = flags;
  m_pszCategory = category;
}

void CPluginCore::GetName(char* buffer, std::int32_t size) const {
  const char* name = m_pszName;
  if (m_pszShortName && TextLength(m_pszName) > size - 1) name = m_pszShortName;
  CopyText(buffer, size, name);
}

void CPluginCore::GetLongName(char* buffer, std::int32_t size) const {
  if (m_pszLongName && TextLength(m_pszLongName) <= size - 1)
    CopyText(buffer, size, m_pszLongName);
  else
    GetName(buffer, size);
}

std::int32_t CPluginCore::GetFixedChannelFormat() const {
  std::int32_t sum = 0;
  for (std::int32_t f = 1; f <= 8; ++f)
    if (m_ulFlags & (0x100u << f)) sum += f;
  return sum;
}

void CPluginCore::SetActive(std::int32_t active) {
  m_bActive = active;
  if (IsInitialized() && active != 0) {
    BusyScope busy(*this);
    Activate();
  }
}

std::int32_t CPluginCore::Initialize() {
  if (IsInitialized()) return -1003;
  if (m_pHost == nullptr) return -1005;
  try {
    m_Parameters.emplace_back();  // parameter 0
    std::int32_t result;
    {
      BusyScope busy(*this);
      result = BuildParameters();
    }
    if (result == 0) ClearStateBits(kStateSettingsModified);
    m_apProcessors[0] = m_apProcessors[2] = GetSliceProcessor();
    NotifyChangeCallback(1);
    m_bInitialized.store(1, std::memory_order_release);
    UpdateAfterChange();
    return result;
  } catch (...) {
    // Unit code that threw leaves the plug-in uninitialised.
    return 1;
  }
}

void CPluginCore::ServeReset() {
  FlushParameterChanges();
  m_lRenderTime = 0;
  PrepareToPlay();
}

void CPluginCore::ProcessWithGain(const ChannelBuffers& buffers) {
  Process(buffers);
  if (m_bGainStageOn) ApplyOutputGain(m_lNumOutputs, buffers);
}

void CPluginCore::Render(const ChannelBuffers& buffers) {
  if (!IsInitialized()) return;
  std::int32_t idle = 0;
  if (!m_bRendering.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return;
  m_lRenderTime = buffers.sampleTime;

  const std::int32_t ins =
      m_lChannelConfig >= 0 && m_lNumInputBuses > 0 ? m_alInputBusChannels[0] : 0;
  const std::int32_t outs =
      m_lChannelConfig >= 0 && m_lNumOutputBuses > 0 ? m_alOutputBusChannels[0] : 0;
  bool missing = (ins > 0 && buffers.inputs == nullptr) || (outs > 0 && buffers.outputs == nullptr);
  for (std::int32_t c = 0; !missing && c < ins; ++c) missing = buffers.inputs[c] == nullptr;
  for (std::int32_t c = 0; !missing && c < outs; ++c) missing = buffers.outputs[c] == nullptr;
  if (missing) {
    if (buffers.outputs)
      for (std::int32_t c = 0; c < outs; ++c)
        if (float* out = buffers.outputs[c])
          std::fill(out, out + std::max(buffers.frames, 0), 0.0f);
    m_bRendering.store(0, std::memory_order_release);
    return;
  }

  // A reset asked for during an earlier render is served first.
  if (m_bResetRequested.exchange(0, std::memory_order_acq_rel)) ServeReset();

  if (m_bCrossfadeRequested.load(std::memory_order_acquire)) {
    BeginFadeOut();
    ProcessWithGain(buffers);
    DispatchParameterChanges();
    BeginFadeIn();
  } else {
    DispatchParameterChanges();
    ProcessWithGain(buffers);
  }
  m_bRendering.store(0, std::memory_order_release);
}

void CPluginCore::ApplyOutputGain(std::int32_t channels, const ChannelBuffers& buffers) {
  const std::int32_t frames = buffers.frames;
  float target = m_fGain * m_fGainScale;
  float start = m_fCurrentGain;
  bool ramp = true;
  switch (m_lGainState) {
    case 1:
      target = 0.0f;
      m_lGainState = 2;
      break;
    case 2:
      start = 0.0f;
      ramp = false;
      break;
    case 3:
      m_lGainState = 0;
      break;
    case 4:
      start = target;
      m_lGainState = 0;
      break;
    default:
      break;
  }
  if (buffers.outputs == nullptr || frames <= 0) {
    m_fCurrentGain = ramp ? target : start;
    return;
  }
  if (ramp && start != target) {
    const float step = (target - start) / static_cast<float>(frames);
    float g = start;
    for (std::int32_t c = 0; c < channels; ++c) {
      float* out = buffers.outputs[c];
      g = start;
      for (std::int32_t i = 0; i < frames; ++i) {
        if (out) out[i] *= g + step;
        g += step;
      }
    }
    m_fCurrentGain = g;
    return;
  }
  const float g = start;
  for (std::int32_t c = 0; c < channels; ++c) {
    float* out = buffers.outputs[c];
    if (out == nullptr) continue;
    if (g == 0.0f)
      std::fill(out, out + frames, 0.0f);
    else if (std::fabs(g - 1.0f) > 1e-10f)
      for (std::int32_t i = 0; i < frames; ++i) out[i] *= g;
  }
  m_fCurrentGain = g;
}

void CPluginCore::SetStatusWord(std::int32_t value) {
  if (m_lStatusWord.exchange(value, std::memory_order_acq_rel) != value) NotifyHost(-1, 5);
}

void CPluginCore::SetNotifyState(std::int32_t value) {
  if (m_lNotifyState.exchange(value, std::memory_order_acq_rel) != value && m_pfnHostCallback)
    m_pfnHostCallback(m_pHostCallbackContext, 525);
}

void CPluginCore::NotifyLatencyChanged() {
  if (m_pfnHostCallback) m_pfnHostCallback(m_pHostCallbackContext, 524);
}

bool CPluginCore::SetSettingsModified(bool on) {
  const std::uint32_t before =
      on ? m_ulState.fetch_or(kStateSettingsModified, std::memory_order_acq_rel)
         : m_ulState.fetch_and(~kStateSettingsModified, std::memory_order_acq_rel);
  const bool was = (before & kStateSettingsModified) != 0;
  if (on && !was && m_lBusyDepth == 0) NotifyHost(-1, 8);
  return was;
}

std::int32_t CPluginCore::GetSettingsChunk(void* buffer) {
  const std::int32_t size = WriteSettingsChunk(buffer);
  if (buffer) SetSettingsModified(false);
  return size;
}

void CPluginCore::NumberParameters() {
  const std::int32_t count = GetParameterCount();
  for (std::int32_t i = 1; i < count; ++i)
    if (CPluginParameter* p = GetParameter(i)) p->SetIndex(i);
}

void CPluginCore::AddParameter(COwnedObject* object) {
  m_OwnedObjects.emplace_back(GThrowIfNull(object));
}

void CPluginCore::AppendParameter(CPluginParameter* parameter) {
  // Entry i of the table is parameter i.
  m_Parameters.emplace_back(GThrowIfNull(parameter));
  parameter->SetIndex(static_cast<std::int32_t>(m_Parameters.size()) - 1);
}

void CPluginCore::DestroyParameters() {
  m_OwnedObjects.clear();
}

void CPluginCore::SetParameterValues(std::int32_t count, std::span<const double> values) {
  for (std::int32_t i = 1; i < count && static_cast<std::size_t>(i - 1) < values.size(); ++i)
    if (CPluginParameter* p = GetParameter(i)) p->SetValue(static_cast<float>(values[i - 1]));
}

void CPluginCore::ApplyParameterSubset(const ParameterSubset& subset) {
  const std::int32_t count = GetParameterCount();
  for (std::int32_t i = 1; i < count; ++i) {
    CPluginParameter* p = GetParameter(i);
    if (!p) continue;
    if (std::find(subset.visible.begin(), subset.visible.end(), i - 1) == subset.visible.end()) {
      p->AddFlags(0x210);
      p->ClearFlags(0x40);
    }
  }
  auto fix = [](CPluginParameter* p) {
    p->AddFlags(kParamFixed);
    p->ClearFlags(0x40);
  };
  if (subset.hasStepPairs) {
    for (std::size_t k = 0; k + 1 < subset.stepPairs.size(); k += 2)
      if (CPluginParameter* p = GetParameter(subset.stepPairs[k] + 1)) {
        p->SetStep(subset.stepPairs[k + 1], 3, nullptr);
        fix(p);
      }
  } else if (subset.hasValuePairs) {
    for (const ParameterSubset::ValuePair& pair : subset.valuePairs)
      if (CPluginParameter* p = GetParameter(pair.position + 1)) {
        p->SetStepByValue(pair.value, 3, nullptr);
        fix(p);
      }
  }
}

std::int32_t CPluginCore::GetParameterStep(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  return p ? std::max(p->GetStep(), 0) : 0;
}

CPluginParameter* CPluginCore::VisibleParameter(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  if (p && (p->GetFlags() & 0x210) == 0x210) return nullptr;
  return p;
}

void CPluginCore::GetParameterName(std::int32_t i, char* buffer, std::int32_t size) {
  if (CPluginParameter* p = GetParameter(i))
    p->GetName(buffer, size);
  else
    CopyText(buffer, size, "");
}

std::int32_t CPluginCore::GetParameterValue(std::int32_t i, float* value) {
  CPluginParameter* p = GetParameter(i);
  if (!p) return 0;
  *value = p->GetValue();
  return 1;
}

std::int32_t CPluginCore::GetParameterValueText(std::int32_t i, char* buffer, std::int32_t size,
                                                std::int32_t step) {
  CPluginParameter* p = GetParameter(i);
  if (!p) {
    CopyText(buffer, size, "");
    return -1;
  }
  p->GetValueText(buffer, size, step);
  return 0;
}

void CPluginCore::GetParameterUnitText(std::int32_t i, char* buffer, std::int32_t size) {
  if (CPluginParameter* p = GetParameter(i))
    p->GetUnitText(buffer, size);
  else
    CopyText(buffer, size, "");
}

std::int32_t CPluginCore::GetParameterStepTag(std::int32_t i, std::int32_t step) {
  CPluginParameter* p = GetParameter(i);
  return p ? p->GetStepTag(step) : 0;
}

std::int32_t CPluginCore::GetParameterDefaultStep(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  if (!p) return 0;
  std::int32_t step = 0;
  return p->StepForValue(p->GetReferenceValue(), &step) ? step : 0;
}

std::int32_t CPluginCore::IsValidParameterStep(std::int32_t i, std::int32_t step) {
  CPluginParameter* p = GetParameter(i);
  return p && p->IsValidStep(step) ? 1 : 0;
}

std::int32_t CPluginCore::GetParameterStepCount(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  return p ? p->GetStepCount() : 0;
}

void CPluginCore::SetParameterActive(std::int32_t i, std::int32_t on) {
  if (CPluginParameter* p = GetParameter(i)) p->SetActive(on);
}

std::uint32_t CPluginCore::GetParameterFlags(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  return p ? p->GetFlags() : 0x40310u;
}

void CPluginCore::GetVisibleParameterName(std::int32_t i, char* buffer, std::int32_t size) {
  if (CPluginParameter* p = VisibleParameter(i))
    p->GetName(buffer, size);
  else
    CopyText(buffer, size, "");
}

void CPluginCore::GetVisibleParameterGroup(std::int32_t i, char* buffer, std::int32_t size) {
  CopyText(buffer, size, "");
  if (CPluginParameter* p = VisibleParameter(i))
    if (p->GetGroup()) CopyText(buffer, size, p->GetGroup());
}

std::int32_t CPluginCore::GetVisibleParameterValue(std::int32_t i, float* value) {
  CPluginParameter* p = VisibleParameter(i);
  if (!p) return 0;
  *value = p->GetValue();
  return 1;
}

std::int32_t CPluginCore::GetVisibleParameterValueText(std::int32_t i, char* buffer,
                                                       std::int32_t size, std::int32_t step) {
  CPluginParameter* p = VisibleParameter(i);
  if (!p) {
    CopyText(buffer, size, "");
    return -1;
  }
  p->GetValueText(buffer, size, step);
  return 0;
}

std::int32_t CPluginCore::GetVisibleParameterStepCount(std::int32_t i) {
  CPluginParameter* p = VisibleParameter(i);
  return p ? p->GetStepCount() : 0;
}

std::int32_t CPluginCore::GetVisibleParameterStep(std::int32_t i) {
  CPluginParameter* p = VisibleParameter(i);
  return p ? std::max(p->GetStep(), 0) : 0;
}

float CPluginCore::GetVisibleParameterDefault(std::int32_t i) {
  CPluginParameter* p = VisibleParameter(i);
  return p ? p->GetReferenceValue() : 0.0f;
}

std::int32_t CPluginCore::GetVisibleStepValue(std::int32_t i, std::int32_t step, float* value) {
  *value = 0.0f;
  CPluginParameter* p = VisibleParameter(i);
  return p ? p->ValueForStep(step, value) : 0;
}

std::int32_t CPluginCore::GetVisibleValueStep(std::int32_t i, float value, std::int32_t* step) {
  *step = 0;
  CPluginParameter* p = VisibleParameter(i);
  return p ? p->StepForValue(value, step) : 0;
}

std::int32_t CPluginCore::GetVisibleTextStep(std::int32_t i, const char* text, std::int32_t* step) {
  *step = 0;
  CPluginParameter* p = VisibleParameter(i);
  return p ? p->StepForText(text, step) : 0;
}

std::int32_t CPluginCore::SetParameterValueFromHost(std::int32_t i, float value) {
  CPluginParameter* p = VisibleParameter(i);
  if (!p) return 0;
  if (!(p->GetFlags() & kParamFixed)) {
    SetStateBits(kStateHostChange);
    p->SetStepByValue(value, 3, nullptr);
    ClearStateBits(kStateHostChange);
  }
  return 1;
}

std::int32_t CPluginCore::SetParameterStepFromHost(std::int32_t i, std::int32_t step,
                                                   std::int32_t source) {
  CPluginParameter* p = VisibleParameter(i);
  if (!p) return 0;
  if (!(p->GetFlags() & kParamFixed)) {
    SetStateBits(kStateHostChange);
    p->SetStep(step, source, nullptr);
    ClearStateBits(kStateHostChange);
  }
  return 1;
}

void CPluginCore::SetParameterStep(std::int32_t i, std::int32_t step, std::int32_t source) {
  CPluginParameter* p = GetParameter(i);
  if (p && !(p->GetFlags() & kParamFixed)) p->SetStep(step, source, nullptr);
}

// ---- channel configuration ----

std::int32_t CPluginCore::GetInputChannels(std::int32_t bus) const {
  if (m_lChannelConfig < 0 || bus < 0 || bus >= m_lNumInputBuses) return 0;
  return m_alInputBusChannels[bus];
}

std::int32_t CPluginCore::GetOutputChannels(std::int32_t bus) const {
  if (m_lChannelConfig < 0 || bus < 0 || bus >= m_lNumOutputBuses) return 0;
  return m_alOutputBusChannels[bus];
}

std::int32_t CPluginCore::GetInputBusFormat(std::int32_t bus) const {
  if (!m_pChannelConfig || bus < 0 || bus >= 16) return 0;
  return m_pChannelConfig->inputFormats[bus];
}

std::int32_t CPluginCore::GetOutputBusFormat(std::int32_t bus) const {
  if (!m_pChannelConfig || bus < 0 || bus >= 16) return 0;
  return m_pChannelConfig->outputFormats[bus];
}

std::int32_t CPluginCore::GetChannelConfigCount() {
  if (m_lNumChannelConfigs < 0) {
    std::int32_t n = 0;
    if (const ChannelConfig* const* list = GetChannelConfigurations())
      while (list[n]) ++n;
    m_lNumChannelConfigs = n;
  }
  return m_lNumChannelConfigs;
}

namespace {
const ChannelConfig* ConfigAt(CPluginCore& core, const ChannelConfig* const* list,
                              std::int32_t index) {
  if (!list || index < 0 || index >= core.GetChannelConfigCount()) return nullptr;
  return list[index];
}
std::int32_t BusCount(std::int32_t n) {
  return std::clamp(n, 0, 16);
}
}  // namespace

std::int32_t CPluginCore::GetConfigInputBusCount(std::int32_t index) {
  const ChannelConfig* c = ConfigAt(*this, GetChannelConfigurations(), index);
  return c ? c->numInputBuses : 0;
}

std::int32_t CPluginCore::GetConfigInputFormat(std::int32_t index, std::int32_t bus) {
  const ChannelConfig* c = ConfigAt(*this, GetChannelConfigurations(), index);
  return (c && bus >= 0 && bus < 16) ? c->inputFormats[bus] : 0;
}

std::int32_t CPluginCore::GetConfigOutputBusCount(std::int32_t index) {
  const ChannelConfig* c = ConfigAt(*this, GetChannelConfigurations(), index);
  return c ? c->numOutputBuses : 0;
}

std::int32_t CPluginCore::GetConfigOutputFormat(std::int32_t index, std::int32_t bus) {
  const ChannelConfig* c = ConfigAt(*this, GetChannelConfigurations(), index);
  return (c && bus >= 0 && bus < 16) ? c->outputFormats[bus] : 0;
}

std::int32_t CPluginCore::FindChannelConfig(std::int32_t in, std::int32_t out) {
  const ChannelConfig* const* list = GetChannelConfigurations();
  const std::int32_t count = GetChannelConfigCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const ChannelConfig* c = list[i];
    const std::int32_t buses = c->numInputBuses;
    bool inputs = false;
    if (in == 0)
      inputs = buses <= 0;
    else if (buses == 1)
      inputs = ChannelFormatCount(c->inputFormats[0]) == in;
    else if (buses == 2)
      inputs = ChannelFormatCount(c->inputFormats[0]) == in &&
               ChannelFormatCount(c->inputFormats[1]) == in;
    if (!inputs) continue;
    std::int32_t sum = 0;
    for (std::int32_t b = 0; b < BusCount(c->numOutputBuses); ++b)
      sum += ChannelFormatCount(c->outputFormats[b]);
    if (sum == out) return i;
  }
  return -1;
}

std::int32_t CPluginCore::SelectChannelConfig(std::int32_t index) {
  if (m_lChannelConfig >= 0 || index < 0) return 0;
  const ChannelConfig* const* list = GetChannelConfigurations();
  if (!list || index >= GetChannelConfigCount()) return 0;
  const ChannelConfig* c = list[index];
  m_lChannelConfig = index;
  m_pChannelConfig = c;
  m_lChannelConfigId = c->id;
  m_lNumInputBuses = BusCount(c->numInputBuses);
  m_lTotalInputChannels = 0;
  for (std::int32_t b = 0; b < m_lNumInputBuses; ++b) {
    m_alInputBusChannels[b] = ChannelFormatCount(c->inputFormats[b]);
    m_lTotalInputChannels += m_alInputBusChannels[b];
  }
  m_lNumOutputBuses = BusCount(c->numOutputBuses);
  m_lTotalOutputChannels = 0;
  for (std::int32_t b = 0; b < m_lNumOutputBuses; ++b) {
    m_alOutputBusChannels[b] = ChannelFormatCount(c->outputFormats[b]);
    m_lTotalOutputChannels += m_alOutputBusChannels[b];
  }
  ChannelConfigurationChanged();
  return 1;
}

std::int32_t* CPluginCore::GetChannelOrder(std::int32_t format) {
  const std::int32_t n = ChannelFormatCount(format);
  std::vector<std::pair<float, std::int32_t>> pairs;
  for (std::int32_t c = 0; c < n; ++c)
    pairs.emplace_back(m_pHost ? m_pHost->GetSpeakerAngle(format, c) : 0.0f, c);
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto* order = new std::int32_t[static_cast<std::size_t>(std::max(n, 1))];
  for (std::int32_t c = 0; c < n; ++c) order[c] = pairs[c].second;
  return order;
}

void CPluginCore::ReleaseChannelOrder(std::int32_t* array) {
  delete[] array;
}

void CPluginCore::AliasInputsToOutputs(ChannelBuffers& buffers) const {
  const bool selected = m_lChannelConfig >= 0;
  if (selected && GetInputChannels(0) < GetOutputChannels(0)) return;
  if (buffers.inputs == buffers.outputs || !buffers.inputs || !buffers.outputs) return;
  const std::int32_t n = selected ? GetOutputChannels(0) : 0;
  for (std::int32_t c = 0; c < n; ++c) buffers.inputs[c] = buffers.outputs[c];
}

void CPluginCore::ApplyNoteTuning(const float* table) {
  GetSliceProcessor()->ApplyNoteTuning(table);
}

CSliceProcessor* CPluginCore::GetProcessor(std::int32_t which) const {
  if (which < 0 || which > 2) return &CSliceProcessor::Null();
  return m_apProcessors[which];
}

std::int32_t CPluginCore::ProcessorGetBool(std::int32_t id, std::int32_t element,
                                           std::int32_t which) {
  return ProcessorGetInt(id, element, which) != 0 ? 1 : 0;
}

std::int32_t CPluginCore::ProcessorGetInt(std::int32_t id, std::int32_t element,
                                          std::int32_t which) {
  const void* p = GetProcessor(which)->GetKeyedValue(id, 4, element, 0);
  std::int32_t v = 0;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

float CPluginCore::ProcessorGetFloat(std::int32_t id, std::int32_t element, std::int32_t which) {
  const void* p = GetProcessor(which)->GetKeyedValue(id, 4, element, 0);
  float v = 0.0f;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

std::int32_t CPluginCore::ProcessorSetProperty(std::int32_t which, std::int32_t id,
                                               std::int32_t size, std::int32_t element,
                                               const void* value) {
  GetProcessor(which)->SetKeyedValue(id, value, size, element, 0);
  return 0;
}

void* CPluginCore::ProcessorCall(std::int32_t which, std::int32_t id, std::int32_t size,
                                 std::int32_t element, std::int32_t extra) {
  return GetProcessor(which)->GetKeyedValue(id, size, element, extra);
}

// ---- change dispatch ----

void CPluginCore::DispatchParameterChanges() {
  const std::int32_t count = m_lChangeCount.exchange(0, std::memory_order_acq_rel);
  if (count == 0) return;
  const std::int32_t changed = m_lChangedParameter.exchange(-1, std::memory_order_acq_rel);
  if (m_bCrossfadeRequested.exchange(0, std::memory_order_acq_rel)) {
    if (count == 1 && changed > 0) {
      ParameterChanged(changed);
      return;
    }
    const std::int32_t n = GetParameterCount();
    for (std::int32_t i = 1; i < n; ++i)
      if (CPluginParameter* p = GetParameter(i); p && p->GetCrossfade()) ParameterChanged(i);
  }
  ParametersChanged(0);
}

void CPluginCore::FlushParameterChanges() {
  DispatchParameterChanges();
  if (m_bCrossfadeRequested.exchange(0, std::memory_order_acq_rel)) JumpToGain();
}

void CPluginCore::UpdateAfterChange() {
  if (!IsInitialized()) return;
  // The update runs unit code that the audio thread also runs: it takes
  // the render claim, and when a render holds it the next render serves it.
  std::int32_t idle = 0;
  if (!m_bRendering.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
    m_bResetRequested.store(1, std::memory_order_release);
    return;
  }
  m_bResetRequested.store(0, std::memory_order_release);
  ServeReset();
  m_bRendering.store(0, std::memory_order_release);
}

void CPluginCore::NotifyChangeCallback(std::int32_t kind) {
  if (m_pfnChangeCallback) m_pfnChangeCallback(m_pChangeCallbackContext, GetTailTime(), kind);
}

void CPluginCore::NotifyHost(std::int32_t index, std::int32_t kind) {
  if (!m_pHost) return;
  m_pHost->NotifyAnyChange(index, kind);
  if (GetState() & kStateOwnChange) return;
  if (kind < 4 && index >= 0 && GetVisibleParameterStepCount(index) == 0) return;
  m_pHost->NotifyChange(index, kind);
}

// ---- virtual defaults ----

std::int32_t CPluginCore::SupportsChannelCounts(std::int32_t in, std::int32_t out) {
  return FindChannelConfig(in, out) != -1 ? 1 : 0;
}

std::int32_t CPluginCore::GetMaxSideChainChannels() {
  const ChannelConfig* const* list = GetChannelConfigurations();
  std::int32_t best = 0;
  const std::int32_t count = GetChannelConfigCount();
  for (std::int32_t i = 0; list && i < count; ++i)
    if (list[i]->numInputBuses == 2)
      best = std::max(best, ChannelFormatCount(list[i]->inputFormats[1]));
  return best;
}

void CPluginCore::SetChannelCounts(std::int32_t in, std::int32_t out) {
  if (GetChannelConfigurations()) {
    SelectChannelConfig(FindChannelConfig(in, out));
  } else {
    m_lNumInputs = in;
    m_lNumOutputs = out;
  }
}

void CPluginCore::GetChannelCounts(std::int32_t& in, std::int32_t& out) {
  in = m_lNumInputs;
  out = m_lNumOutputs;
}

void CPluginCore::SetTempo(float bpm) {
  if (bpm == m_fTempo) return;
  m_fTempo = bpm;
  if (IsInitialized()) TempoChanged(bpm);
}

void CPluginCore::ResetToDefaults(std::int32_t i) {
  auto reset = [](CPluginParameter* p, std::int32_t source) {
    if (!p) return;
    if (p->GetStepCount() != 0)
      p->SetStepByValue(p->GetReferenceValue(), source, nullptr);
    else
      p->SetStep(0, source, nullptr);
  };
  if (i != 0) {
    reset(GetParameter(i), 4);
    return;
  }
  const std::int32_t values = GetSettingsValueCount();
  const std::int32_t count = GetParameterCount();
  for (std::int32_t k = values; k < count; ++k) reset(GetParameter(k), 5);
  for (std::int32_t k = 1; k < values; ++k) reset(GetParameter(k), 5);
  if (m_bActive) Activate();
}

void CPluginCore::ChannelConfigurationChanged() {
  m_lNumInputs = m_lNumInputBuses > 0 ? m_alInputBusChannels[0] : 0;
  m_lNumOutputs = 0;
  for (std::int32_t b = 0; b < m_lNumOutputBuses; ++b) m_lNumOutputs += m_alOutputBusChannels[b];
}

CPluginParameter* CPluginCore::GetParameter(std::int32_t i) {
  if (i < 0 || i >= GetParameterCount() || static_cast<std::size_t>(i) >= m_Parameters.size())
    return nullptr;
  return m_Parameters[static_cast<std::size_t>(i)].get();
}

// The platform's user notification belongs to the plug-in GUI platform
// layer; headless, the alert is a log line and answers 0 (the OK button).
std::int32_t CPluginCore::ShowAlert(const char* title, const char* message, std::int32_t) {
  base::SystemLog(std::string("ALERT: ") + (title ? title : "") + " " + (message ? message : ""));
  return 0;
}

}  // namespace pdx::plugins
