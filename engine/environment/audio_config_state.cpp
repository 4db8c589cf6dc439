#include "environment/audio_config_state.h"

#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/audio_config_reader.h"
#include "environment/audio_config_records.h"
#include "environment/audio_objects.h"

namespace pdx {

namespace {

using namespace conf_kind;

// Whether a channel works as a stereo channel: a stereo kind, or a mono
// kind whose format can be switched and that is used as stereo.
bool WorksInStereo(const SAUCONFNODE* channel) {
  if (IsConfStereoKind(channel->Kind())) return true;
  return (channel->Flags() & conf_cap::kSwitchableFormat) != 0 && channel->StereoMode() == 1;
}

void InstallHooks() {
  EngineHooks& hooks = Engine().Hooks;
  hooks.GetAudioObjectConfigRecordOf = [](const std::uint8_t* object) -> const std::uint8_t* {
    const SAUCONFNODE* record =
        GetAudioObjectConfigRecordOf(reinterpret_cast<const CInstCommon*>(object), nullptr);
    return record != nullptr ? record->Bytes() : nullptr;
  };
  hooks.GetFreezeState = [](std::int32_t reference) { return AudioObjectFreezeState(reference); };
  // The loader's conversion and reading of a loaded song's configurations.
  hooks.Project.SwapSongAudioConfigurations = [] { SwapSongAudioConfigurations(); };
  hooks.Project.ReadAllAudioConfigurations = [] { return ReadAllAudioConfigurations(); };
  InstallAudioObjectHooks();
}

}  // namespace

AudioConfigState::AudioConfigState() = default;
AudioConfigState::~AudioConfigState() = default;

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kAudioConfigPart =
    RegisterEngineStatePart(+[] { AudioConfigGlobals(); });
}  // namespace

AudioConfigState& AudioConfigGlobals() {
  std::shared_ptr<AudioConfigState>& p = Engine().AudioConfig;
  if (!p) {
    CheckEngineStatePartUse("audio configuration");
    p = std::make_shared<AudioConfigState>();
    InstallHooks();
  }
  return *p;
}

// --- routing ---

SAUCONFNODE* DefaultResolveInput(SAUCONFNODE* top, SAUCONFNODE* channel) {
  if (top == nullptr || channel == nullptr) return nullptr;
  const std::int32_t input = channel->Input();
  if (input < 0) return nullptr;
  const std::int32_t kind = channel->Kind();
  const bool aux = kind == kAux || kind == kAuxPair;
  if (IsConfStereoKind(kind)) {
    const std::int32_t pairs = top->Count(kInputPair);
    if (input < pairs) return GetConfigChannel(top, kInputPair, input);
    return aux ? GetConfigChannel(top, kBusPair, input - pairs) : nullptr;
  }
  if (WorksInStereo(channel)) {
    const std::int32_t pairs = aux ? top->Count(kInput) / 2 : top->Count(kInputPair);
    if (input < pairs) return GetConfigChannel(top, kInputPair, input);
    return aux ? GetConfigChannel(top, kBus, input - pairs) : nullptr;
  }
  const std::int32_t inputs = top->Count(kInput);
  if (input < inputs) return GetConfigChannel(top, kInput, input);
  return aux ? GetConfigChannel(top, kBus, input - inputs) : nullptr;
}

SAUCONFNODE* DefaultResolveOutput(SAUCONFNODE* top, SAUCONFNODE* channel) {
  if (top == nullptr || channel == nullptr) return nullptr;
  const std::int32_t output = channel->Output();
  if (output < 0) return nullptr;
  const std::int32_t outputs = top->Count(kOutputPair);
  if (output < outputs) return GetConfigChannel(top, kOutputPair, output);
  if ((channel->Flags() & conf_cap::kOutputToBus) == 0) return nullptr;
  const std::int32_t bus_kind =
      (channel->Flags() & conf_cap::kBusPanCentred) != 0 ? kBus : kBusPair;
  return GetConfigChannel(top, bus_kind, output - outputs);
}

SAUCONFNODE* DefaultResolveSendDestination(SAUCONFNODE* top, SAUCONFNODE* channel,
                                           const SAUCONFSEND* send) {
  if (top == nullptr || channel == nullptr || send == nullptr) return nullptr;
  std::int32_t d = send->Destination();
  if (d < 0) return nullptr;
  const std::int32_t order_mono[] = {kOutput, kBus, kOutputPair, kBusPair};
  const std::int32_t order_stereo[] = {kOutputPair, kBusPair};
  const bool stereo = IsConfStereoKind(channel->Kind());
  const std::int32_t* order = stereo ? order_stereo : order_mono;
  const int n = stereo ? 2 : 4;
  for (int i = 0; i < n; ++i) {
    const std::int32_t count = top->Count(order[i]);
    if (d < count) return GetConfigChannel(top, order[i], d);
    d -= count;
  }
  return nullptr;
}

void DefaultUpdateWideFlag(SAUCONFNODE* /*top*/, SAUCONFNODE* channel) {
  if (channel == nullptr) return;
  const bool wide = WorksInStereo(channel) || channel->U8(SAUCONFNODE::kChannelCount) >= 2;
  const std::uint32_t flags = channel->Flags();
  channel->SetFlags(wide ? flags | conf_cap::kWide : flags & ~conf_cap::kWide);
}

SAUCONFNODE* ResolveInput(SAUCONFNODE* top, SAUCONFNODE* channel) {
  if (auto& h = AudioConfigGlobals().Services.ResolveInput) return h(top, channel);
  return DefaultResolveInput(top, channel);
}

SAUCONFNODE* ResolveOutput(SAUCONFNODE* top, SAUCONFNODE* channel) {
  if (auto& h = AudioConfigGlobals().Services.ResolveOutput) return h(top, channel);
  return DefaultResolveOutput(top, channel);
}

SAUCONFNODE* ResolveSendDestination(SAUCONFNODE* top, SAUCONFNODE* channel,
                                    const SAUCONFSEND* send) {
  if (auto& h = AudioConfigGlobals().Services.ResolveSendDestination) return h(top, channel, send);
  return DefaultResolveSendDestination(top, channel, send);
}

void UpdateWideFlag(SAUCONFNODE* top, SAUCONFNODE* channel) {
  if (auto& h = AudioConfigGlobals().Services.UpdateWideFlag) return h(top, channel);
  DefaultUpdateWideFlag(top, channel);
}

SAUCONFNODE* FindBusReturn(SAUCONFNODE* top, SAUCONFNODE* bus) {
  if (auto& h = AudioConfigGlobals().Services.FindBusReturn) return h(top, bus);
  return nullptr;
}

std::int32_t MoveSlotAutomation(std::int32_t mode, std::int32_t object, std::int32_t slot,
                                std::int32_t new_object, std::int32_t new_slot) {
  if (auto& h = AudioConfigGlobals().Services.MoveSlotAutomation)
    return h(mode, object, slot, new_object, new_slot);
  return 0;
}

// --- plug-in host services ---

void AddAuxChannels(SAUCONFNODE* config, std::int32_t n) {
  if (auto& h = AudioConfigGlobals().Services.AddAuxChannels) h(config, n);
}

void UpdateEngineChannels(std::int32_t driver_type, std::int32_t flag) {
  if (auto& h = AudioConfigGlobals().Services.UpdateEngineChannels) h(driver_type, flag);
}

bool FreezeFileExists(EngineChannel* channel, std::int32_t stamp) {
  if (auto& h = AudioConfigGlobals().Services.FreezeFileExists) return h(channel, stamp);
  return false;
}

void MarkConfigChanged(std::uint16_t value) {
  AudioConfigState& s = AudioConfigGlobals();
  if (s.ConfigChangedMark == 0) s.ConfigChangedMark = value;
}

std::int32_t RebuildSoloState(SAUCONFNODE* config, SAUCONFNODE* exclusive, std::int32_t /*flag*/) {
  if (config == nullptr) return 0;
  std::int32_t soloed = 0;
  for (std::int32_t p = 0; p < config->TotalCount(); ++p) {
    auto* r = static_cast<SAUCONFNODE*>(GetConfigRecordByIndex(config, p));
    if (r == nullptr || !IsConfChannelKind(r->Kind())) continue;
    r->SetU8(SAUCONFNODE::kMute, r->U8(SAUCONFNODE::kMute) & 0x01);
    std::uint8_t solo = r->U8(SAUCONFNODE::kSolo);
    if (r->InUse() <= 0) {
      solo = 0;
    } else if (exclusive != nullptr && r != exclusive) {
      solo &= 0x02;
    }
    r->SetU8(SAUCONFNODE::kSolo, solo);
    if ((solo & 0x01) != 0 && (r->Flags() & conf_cap::kCopyLevels) != 0) ++soloed;
  }
  return soloed;
}

}  // namespace pdx
