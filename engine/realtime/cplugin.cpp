#include "realtime/cplugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/clock.h"
#include "realtime/audio_driver.h"
#include "realtime/channel_formats.h"

namespace pdx {

namespace {

void CopyText(char* buffer, std::int32_t size, std::string_view text) {
  if (!buffer || size <= 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

void MarkOwnerPlanChanged(CPLUGIN* p) {
  if (CAudioDriver* d = p->OwnerDriver()) d->CommitChannelChanges(0);
}

}  // namespace

CPLUGIN::CPLUGIN() : creationTick(base::TicksNow()) {
  pluginID = MakerCode("Plug");
  makerCode = MakerCode("Base");
  engineWord = static_cast<std::int32_t>(RealtimeGlobals().WorkerCount.load());
}

std::int32_t CPLUGIN::GetName(std::int32_t size, char* buffer) {
  CopyText(buffer, size, "");
  return 0;
}

std::int32_t CPLUGIN::GetLongName(std::int32_t size, char* buffer) {
  return GetName(size, buffer);
}

std::int32_t CPLUGIN::GetProperty(std::int32_t selector) {
  switch (selector) {
    case 513:
      return pluginID;
    case 514:
      return makerCode;
    case 515:
      return parameterCount;
    case 556:
      return -1;
    case 557:
      return stateFlags.load(std::memory_order_relaxed);
    default:
      return 0;
  }
}

std::int32_t CPLUGIN::GetParameterName(std::int32_t i, std::int32_t size, char* buffer) {
  if (i <= 0) {
    CopyText(buffer, size, "Bypass");
    return 0;
  }
  CopyText(buffer, size, "-");
  return -1;
}

std::int32_t CPLUGIN::GetParameterGroup(std::int32_t, std::int32_t size, char* buffer) {
  CopyText(buffer, size, "");
  return -1;
}

std::int16_t CPLUGIN::GetParameterValueText(std::int32_t i, std::int32_t size, char* buffer,
                                            std::int32_t step) {
  if (i == 0) {
    CopyText(buffer, size, step != 0 ? "bypassed" : "enabled");
    return 0;
  }
  CopyText(buffer, size, "-");
  return -1;
}

std::int32_t CPLUGIN::ParameterStepFromText(std::int32_t, std::string_view, std::int32_t* step) {
  if (step) *step = -1;
  return -1;
}

std::uint32_t CPLUGIN::GetParameterFlags(std::int32_t) {
  return 0;
}

std::int16_t CPLUGIN::GetParameterUnitText(std::int32_t i, std::int32_t size, char* buffer) {
  const char unit[3] = {'U', static_cast<char>('0' + i), 0};
  CopyText(buffer, size, unit);
  return 0;
}

std::int32_t CPLUGIN::GetParameterStepCount(std::int32_t i) {
  return i <= 0 ? 1 : 0;
}
std::int32_t CPLUGIN::GetParameterDefaultStep(std::int32_t) {
  return -1;
}
std::int32_t CPLUGIN::GetParameterStep(std::int32_t i) {
  return i == 0 ? (stateFlags.load(std::memory_order_relaxed) & kPluginBypassed) : 0;
}

std::int32_t CPLUGIN::SetParameterStep(std::int32_t i, std::int32_t value) {
  if (i != 0) return -1;
  const std::int32_t before = stateFlags.load(std::memory_order_relaxed);
  std::int32_t status = 0;
  if (value != 0) {
    stateFlags.fetch_or(kPluginBypassed, std::memory_order_relaxed);
  } else {
    if ((before & kPluginBypassed) != 0 && resetOnResume != 0) {
      resetOnResume = 0;
      resetFlag = 1;
      status = Reset();
    }
    stateFlags.fetch_and(kPluginRegrouping | kPluginActive | kPluginUnassigned,
                         std::memory_order_relaxed);
  }
  if (stateFlags.load(std::memory_order_relaxed) != before && owner &&
      (optionFlags & kPluginBypassChangesPlan) != 0) {
    MarkOwnerPlanChanged(this);
    OwnerDriver()->plugin_changed.store(1, std::memory_order_relaxed);
  }
  return status;
}

void CPLUGIN::GetEditorSize(std::int32_t* width, std::int32_t* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}

void CPLUGIN::SetChangeCallback(EngineParameterCallback callback, void* context) {
  changeCallback = callback;
  changeContext = context;
}

void CPLUGIN::SelectConfiguration(std::int32_t a, std::int32_t b, std::int32_t index) {
  selectedConfiguration = index;
  SetChannelConfiguration(a, b, index);
}

void CPLUGIN::SetChannelConfiguration(std::int32_t inputs, std::int32_t outputs,
                                      std::int32_t configuration) {
  inputBusFormats[1] = kFormatStereo;
  if (configuration >= 0) {
    inputBusCount = std::clamp(GetConfigBusCount(configuration, true), 0, 2);
    for (std::int32_t b = 0; b < inputBusCount; ++b)
      inputBusFormats[b] = GetConfigBusFormat(configuration, true, b);
    outputBusCount = std::clamp(GetConfigBusCount(configuration, false), 0, 16);
    std::int32_t channels = 0;
    std::int32_t mask = 0;
    for (std::int32_t b = 0; b < outputBusCount; ++b) {
      outputBusFormats[b] = GetConfigBusFormat(configuration, false, b);
      if (outputBusFormats[b] == kFormatStereo && channels < 30) mask |= 3 << channels;
      channels += GetChannelCount(outputBusFormats[b]);
    }
    inputChannels = GetChannelCount(inputBusFormats[0]);
    outputChannels = channels;
    stereoOutputMask = mask;
    configurationIndex = configuration;
    return;
  }
  inputBusCount = inputs > 0 ? 1 : 0;
  outputBusCount = 1;
  inputBusFormats[0] = inputs < 2 ? kFormatMono : kFormatStereo;
  outputBusFormats[0] = outputs < 2 ? kFormatMono : kFormatStereo;
  configurationIndex = 0;
  inputChannels = inputs;
  outputChannels = outputs;
}

void CPLUGIN::Activate() {
  stateFlags.fetch_or(kPluginActive, std::memory_order_relaxed);
  SetActive(1);
}

void CPLUGIN::Deactivate() {
  stateFlags.fetch_and(~kPluginActive, std::memory_order_relaxed);
  SetActive(0);
}

std::int32_t CPLUGIN::PostParameterMessage(std::int32_t index, std::int32_t value,
                                           std::int32_t sample_time) {
  CAudioDriver* d = OwnerDriver();
  if (sample_time < 0 || !d) return -1;
  RealtimeEngineState& g = *d->globals;
  const std::int32_t now = g.CurrentSampleTime.load(std::memory_order_relaxed);
  if (sample_time < now &&
      d->time_base_stamp.load(std::memory_order_relaxed) !=
          g.TimeBaseStamp.load(std::memory_order_relaxed))
    return 0;
  if (d->offline_state.load(std::memory_order_relaxed) == 1) return -1;
  AutomationNode* node = AllocAutomationNode(d);
  if (!node) return -1;
  node->time = sample_time & ~31;
  node->value1 = index;
  node->value2 = value;
  QueueAutomationNode(pending, node);
  return 0;
}

std::int32_t CPLUGIN::SetSideChain(std::int32_t kind, std::int32_t index, std::int32_t mode) {
  sideChainMode = mode;
  sideChainSource = nullptr;
  if (CAudioDriver* d = OwnerDriver()) {
    MDStream* s = d->FindStream(kind, index);
    if (s && s->StreamInUse()) sideChainSource = s;
    d->CommitChannelChanges(0);
  }
  return 0;
}

std::int32_t AttachToChain(CPLUGIN* plugin, CAudioDriver* driver, std::atomic<CPLUGIN*>* head,
                           std::int32_t position) {
  plugin->owner = driver;
  if (!plugin->CanAttach(driver, head->load(std::memory_order_relaxed), position)) return -50;
  std::atomic<CPLUGIN*>* link = head;
  for (std::int32_t i = 0; i < position; ++i) {
    CPLUGIN* p = link->load(std::memory_order_relaxed);
    if (!p) break;
    link = &p->next;
  }
  plugin->Reset();
  plugin->next.store(link->load(std::memory_order_relaxed), std::memory_order_relaxed);
  link->store(plugin, std::memory_order_release);
  plugin->resetFlag = 1;
  return 0;
}

std::int32_t DetachFromChain(CPLUGIN* plugin, std::atomic<CPLUGIN*>* head) {
  std::atomic<CPLUGIN*>* link = head;
  while (true) {
    CPLUGIN* p = link->load(std::memory_order_relaxed);
    if (!p) return -1;
    if (p == plugin) break;
    link = &p->next;
  }
  link->store(plugin->next.load(std::memory_order_relaxed), std::memory_order_release);
  const std::uint32_t deadline = base::TicksNow() + 600;
  while (plugin->renderingFlag.load(std::memory_order_acquire) != 0 &&
         static_cast<std::int32_t>(base::TicksNow() - deadline) < 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const bool still = plugin->renderingFlag.load(std::memory_order_acquire) != 0;
  plugin->owner = nullptr;
  return still ? -2 : 0;
}

std::int32_t GetProcessingCount(const CPLUGIN* plugin) {
  return plugin ? plugin->renderingFlag.load(std::memory_order_relaxed) : 0;
}

void OnPluginPropertyChanged(CPLUGIN* plugin, std::int32_t selector) {
  if (!plugin || selector != 525) return;
  if (plugin->GetProperty(525) != 0 && plugin->owner) MarkOwnerPlanChanged(plugin);
}

void FormatFixedPoint(char* buffer, std::int32_t value, std::int32_t decimals) {
  if (!buffer) return;
  char digits[16];
  const bool negative = value < 0;
  std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && n < 15);
  // At least one digit in front of the point.
  while (decimals > 0 && n <= decimals && n < 15) digits[n++] = '0';
  int out = 0;
  if (negative) buffer[out++] = '-';
  for (int i = n - 1; i >= 0 && out < 15; --i) {
    buffer[out++] = digits[i];
    if (decimals > 0 && i == decimals && out < 15) buffer[out++] = '.';
  }
  buffer[out] = 0;
}

}  // namespace pdx
