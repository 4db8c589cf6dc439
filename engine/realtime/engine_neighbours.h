// What the audio driver uses of the engine's other subsystems, each in the
// least form the driver needs until its owner provides it: the audio-file
// access property, memory sizes and
// the interface-model support of the audio bin, the driver type names, and
// the plug-in families (engine plug-ins, Audio Units, the sampler), none
// of which exists yet, so no plug-in object is ever made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdx {

struct CPLUGIN;

// The audio-file access layer's properties: 'xsfe' (4 bytes: a frame
// count; another size gives '!siz'), 'xspl' (a process-wide flag); other
// codes do nothing. Returns a status.
std::int32_t SetAudioFileAccessProperty(std::uint32_t property, std::uint32_t, std::uint32_t,
                                        std::uint32_t size, const void* value);

// A byte count with one decimal and its unit ("1.5 MB").
std::string FormatMemorySize(std::uint64_t bytes);

// Interface models found while listing devices and of the opened device.
void SetDetectedInterfaceModel(std::int32_t model);
void OpenInterfaceModel(std::int32_t model);

// (The display name of a driver type, GetAudioDriverTypeName, is in
// environment/driver_neighbours.h.)
// 1 for driver type 1 (the device-layer driver), else 0; only the low 16
// bits of the type count.
std::int32_t IsCoreAudioDriver(std::int32_t type);

// Plug-in families. The two host handles are null until the plug-in host
// exists; a driver keeps what it is given and never uses a null handle.
void* AcquireSharedPluginHost();
// The built-in plug-in registry's use count; answers its entry count.
std::int32_t AcquireEnginePlugInList();
void ReleaseEnginePlugInList();
CPLUGIN* CreateEnginePlugIn(std::int32_t n);
void* AcquireAudioUnitHostInfo();
void ReleaseAudioUnitList();
CPLUGIN* CreateAudioUnitPlugIn(std::int32_t n);
CPLUGIN* CreateSamplerPlugIn(std::int32_t sub_number);
CPLUGIN* CreateSamplerVariantPlugIn(std::int32_t n);
void ReleaseEnginePlugInObject(CPLUGIN* object);
// Refreshes the engine's cached state of the current instrument object
// (installed by project checks and conversion; nothing until then).
void RefreshInstrumentState();
// The sampler's streaming service (kicked once per cycle when it exists).
void KickSamplerStreaming(std::int32_t caller);

// The recording side's start hook, run before the slots are pre-rolled.
void PrepareRecordStart();

// The source record of SetChannelInput: a stream, optionally a plug-in
// whose side chain it feeds, and a bus count.
struct ChannelInputSource {
  std::int32_t kind = 0;
  std::int32_t index = 0;
  CPLUGIN* plugin = nullptr;
  std::int32_t bus_count = 0;
};

// Memory held for the length of an operation so that it fails early
// rather than leave the system without memory.
class MemoryReserve {
 public:
  explicit MemoryReserve(std::size_t bytes);
  ~MemoryReserve() { Release(); }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  explicit operator bool() const { return block_ != nullptr; }
  void Release();

 private:
  void* block_ = nullptr;
};

}  // namespace pdx
