#include "realtime/engine_neighbours.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

#include "audio/records.h"
#include "audiofiles/audio_file_interface.h"
#include "environment/driver_neighbours.h"
#include "realtime/realtime_state.h"

namespace pdx {

// The audio-file services' global information; the engine keeps its own
// copy of the two values as well.
std::int32_t SetAudioFileAccessProperty(std::uint32_t property, std::uint32_t specifier_size,
                                        std::uint32_t specifier, std::uint32_t size,
                                        const void* value) {
  if (value && size != 0 && (size == 4 || property != audio::FourCC("xsfe"))) {
    AudioFileSetGlobalInfo(property, specifier_size, specifier_size ? &specifier : nullptr, size,
                           value);
  }
  RealtimeEngineState& g = RealtimeGlobals();
  if (property == audio::FourCC("xsfe")) {
    if (size != 4 || !value) return audio::kBadPropertySizeError;
    std::memcpy(&g.AudioFileAccessFrames, value, 4);
    return 0;
  }
  if (property == audio::FourCC("xspl")) {
    if (size >= 4 && value) std::memcpy(&g.AudioFileAccessFlag, value, 4);
    return 0;
  }
  return 0;
}

std::string FormatMemorySize(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (v >= 1024.0 && unit < 3) {
    v /= 1024.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", v, kUnits[unit]);
}

void SetDetectedInterfaceModel(std::int32_t model) {
  RealtimeGlobals().DetectedInterfaceModel = model;
}
void OpenInterfaceModel(std::int32_t model) {
  RealtimeGlobals().OpenedInterfaceModel = model;
}

std::int32_t IsCoreAudioDriver(std::int32_t type) {
  // A driver type is a 16-bit value: only the low 16 bits count.
  return static_cast<std::uint16_t>(type) == 1 ? 1 : 0;
}

void* AcquireSharedPluginHost() {
  // No shared plug-in host exists until the plug-in host provides one:
  // there is no handle to give out.
  return nullptr;
}
std::int32_t AcquireEnginePlugInList() {
  ++RealtimeGlobals().EnginePlugInListUses;
  auto& h = DriverHooks().AcquirePluginRegistry;
  return h ? h() : 0;
}
void ReleaseEnginePlugInList() {
  RealtimeEngineState& g = RealtimeGlobals();
  if (g.EnginePlugInListUses > 0) --g.EnginePlugInListUses;
  if (auto& h = DriverHooks().ReleasePluginRegistry) h();
}
CPLUGIN* CreateEnginePlugIn(std::int32_t n) {
  auto& h = DriverHooks().CreateBuiltInPlugin;
  return h ? h(n) : nullptr;
}
void* AcquireAudioUnitHostInfo() {
  // Likewise: the plug-in host's Audio Unit family provides it.
  return nullptr;
}
void ReleaseAudioUnitList() {
  RealtimeEngineState& g = RealtimeGlobals();
  if (g.AudioUnitListUses > 0) --g.AudioUnitListUses;
}
CPLUGIN* CreateAudioUnitPlugIn(std::int32_t) {
  return nullptr;
}
CPLUGIN* CreateSamplerPlugIn(std::int32_t) {
  return nullptr;
}
CPLUGIN* CreateSamplerVariantPlugIn(std::int32_t) {
  return nullptr;
}
void ReleaseEnginePlugInObject(CPLUGIN* object) {
  if (auto& h = DriverHooks().ReleaseBuiltInPlugin) h(object);
}
void KickSamplerStreaming(std::int32_t) {}
void RefreshInstrumentState() {}
void PrepareRecordStart() {}

MemoryReserve::MemoryReserve(std::size_t bytes) : block_(std::malloc(bytes)) {}

void MemoryReserve::Release() {
  std::free(block_);
  block_ = nullptr;
}

}  // namespace pdx
