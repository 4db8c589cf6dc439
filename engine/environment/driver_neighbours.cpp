#include "environment/driver_neighbours.h"

#include <fmt/format.h>

#include "base/engine_state.h"
#include "environment/driver_records.h"

namespace pdx {

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kDriverHooksPart = RegisterEngineStatePart(+[] { DriverHooks(); });
}  // namespace

DriverNeighbourHooks& DriverHooks() {
  DriverRecordState& s = DriverRecords();
  if (!s.hooks) {
    CheckEngineStatePartUse("audio driver hooks");
    s.hooks = std::make_unique<DriverNeighbourHooks>();
  }
  return *s.hooks;
}

std::int32_t AudioCompileJob(std::int32_t type, std::int32_t mode, void* item,
                             std::int32_t change) {
  if (mode < 0) return 0;
  if (auto& h = DriverHooks().AudioCompileJob) return h(type, mode, item, change);
  return 0;
}

void BuildPluginCatalogue(std::int32_t type) {
  if (auto& h = DriverHooks().BuildPluginCatalogue) h(type);
}

void UpdateConfigRecordState(EngineChannel* channel) {
  if (!channel || channel->driver_type == kCoreAudioDriverType) return;
  if (auto& h = DriverHooks().UpdateConfigRecordState) h(channel);
}

std::int32_t SendChannelValue(EngineChannel* channel, std::int32_t what, std::int32_t value) {
  if (!channel || !channel->owner || !channel->value_handler) return 0;
  value = what == 7 ? (value & 0xFF) : (value & 0x7F);
  DriverRecordState& s = DriverRecords();
  ++s.send_value_nesting;
  const std::int32_t r =
      channel->value_handler(channel, what, value, static_cast<std::uint32_t>(value & 127) << 24);
  --s.send_value_nesting;
  return r;
}

void ResetChannelMix(EngineChannel* channel) {
  if (!channel) return;
  SendChannelValue(channel, 10, (channel->index & 1) != 0 ? 127 : 0);
  const bool full = channel->kind == kChannelOutput || channel->kind == kChannelBus ||
                    channel->kind == kChannelMaster;
  SendChannelValue(channel, 7, full ? 90 : 0);
  SendChannelValue(channel, 24, 0);
}

void CoreAudioDeviceService(AudioDriverTypeInfo* rec) {
  if (!rec) return;
  rec->service_flags ^= 0x1;
  for (DriverDeviceEntry* e = rec->device_list; e; e = e->next) {
    if ((e->flags & 0x1) == 0) continue;
    e->flags &= ~0x1u;
    if (e->service) e->service(e);
  }
}

void EngineFirstUseInit() {
  ++DriverRecords().first_use_count;
}

std::int32_t UpdateAudioBinState() {
  if (auto& h = DriverHooks().UpdateAudioBinState) return h();
  return 0;
}

void SamplerLoadBracket(std::int32_t open, std::int32_t force) {
  DriverRecordState& s = DriverRecords();
  s.sampler_load_nesting += open != 0 ? 1 : -1;
  if (auto& h = DriverHooks().SamplerLoadBracket) h(open, force);
}

std::int32_t SamplerLoadNesting() {
  return DriverRecords().sampler_load_nesting;
}

std::int32_t StartAudioFileLayer() {
  if (auto& h = DriverHooks().StartAudioFileLayer) return h();
  return 0;
}

std::int32_t StopAudioFileLayer() {
  if (auto& h = DriverHooks().StopAudioFileLayer) return h();
  return 0;
}

void RunPluginViewUpdate() {
  if (auto& h = DriverHooks().RunPluginViewUpdate) h();
}

std::string GetAudioDriverTypeName(std::int32_t type) {
  return type == 1 ? "Core Audio" : fmt::format("Driver {}", type);
}

std::string GetAudioDriverName(std::int32_t type) {
  if (auto& h = DriverHooks().GetAudioDriverName) return h(type);
  return GetAudioDriverTypeName(type);
}

}  // namespace pdx
