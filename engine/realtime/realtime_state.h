// The process-wide words of the real-time engine: the engine's preference
// fields that the audio driver reads, the worker count and clock scale of
// the worker threads, the nine load records, the device lists, the open
// and closed audio-file lists and the counters the driver keeps across
// drivers. They live in the engine state (Engine().Realtime), so every test
// starts from a fresh engine; a driver keeps a reference for its lifetime.
//
// Fields read or written on real-time threads are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "realtime/device_list.h"

namespace pdx {

struct CPLUGIN;
struct AudioFileEntry;

// One load record of the load meter: slots 0 to 7 have one each, record 8
// measures the deferred disk work.
struct LoadRecord {
  std::atomic<std::uint64_t> start_time{0};
  std::atomic<std::uint64_t> end_time{0};
  // Runs in progress that use this record, per slot number.
  std::array<std::atomic<std::uint8_t>, 8> activity{};
  // Double-buffered peaks in per mille: the writer raises the entry at the
  // index, the reader flips the index.
  std::array<std::atomic<std::int32_t>, 2> peak_a{};
  std::array<std::atomic<std::int32_t>, 2> peak_b{};
  std::atomic<std::int32_t> peak_a_index{0};
  std::atomic<std::int32_t> peak_b_index{0};
  std::atomic<std::int32_t> maximum{0};
  std::atomic<std::int32_t> worst{0};
  std::atomic<std::int32_t> worst_position{0};
  std::atomic<std::uint64_t> total_period{0};
  std::atomic<std::uint64_t> total_busy{0};
  // The process-wide output position the maxima are taken against.
  const std::atomic<std::uint32_t>* output_position = nullptr;
};

inline constexpr int kLoadRecordCount = 9;
inline constexpr int kDiskLoadRecord = 8;

// The fields of the engine's preference record that the device-layer
// driver reads and the device change handling writes.
struct EnginePreferenceRecord {
  // "System Default" or a device name (at most 31 characters).
  char OutputDeviceName[32] = "System Default";
  char InputDeviceName[32] = "System Default";
  // Buffer frames = 512 shifted left by it (right when negative).
  std::int8_t BufferSizeExponent = 0;
  // The audio settings block handed to the driver: byte 0 the flag byte,
  // byte 2 the ramp time in milliseconds, bit 0 of byte 4 live mode.
  std::array<std::uint8_t, 8> AudioSettings{};
  // Frames added to the record latency offset (signed).
  std::int16_t RecordingDelay = 0;
};

// Sets a device-name field of the preference record (cut to 31 bytes
// without splitting a UTF-8 character, the rest zero-filled).
void SetPreferenceDeviceName(char (&field)[32], std::string_view name);

// Shows the plug-ins of a stream's chain that are inside their render call:
// calls `report` with each one's name. Without one installed, the driver
// names the plug-ins whose rendering flag is set.
using PlugInRenderingProbe = void (*)(CPLUGIN* chain, void (*report)(const char* name, void* ctx),
                                      void* ctx);

struct RealtimeEngineState {
  RealtimeEngineState();
  ~RealtimeEngineState();  // frees the audio-file entries still listed
  RealtimeEngineState(const RealtimeEngineState&) = delete;
  RealtimeEngineState& operator=(const RealtimeEngineState&) = delete;

  // --- engine preferences read by the driver ---
  EnginePreferenceRecord Preferences;
  // The process buffer range (0 to 3): target slot block 512 << range.
  std::uint8_t ProcessBufferRange = 0;
  // Global option flags: bit 2 serial disk reads (copied into the
  // driver's flag byte by ServiceErrors).
  std::uint8_t GlobalOptionFlags = 0;

  // --- worker threads ---
  // 0 on a single-processor system, else the processor count (at most 8).
  std::atomic<std::int32_t> WorkerCount{0};
  // Host-clock units per millisecond, computed once.
  double TimeScale = 0;
  // False makes the worker start behave as on a system whose
  // multiprocessing services are not initialised (no threads at all).
  bool MultiprocessingInitialized = true;
  // The record GetPeakLoad reads (the output stage's by default).
  std::atomic<std::int32_t> PeakLoadRecordIndex{7};

  // --- load meter ---
  std::array<LoadRecord, kLoadRecordCount> LoadRecords;
  // The output position after every cycle (read by the load meter).
  std::atomic<std::uint32_t> CurrentOutputPosition{0};

  // --- open ---
  // The pipeline depth of the device-layer driver (7, or 6 in live mode).
  std::int32_t PipelineDepth = 7;
  std::uint32_t LargestRingLength = 0;
  // Engine latency in frames, computed by the open.
  std::int32_t EngineLatency = 0;
  // Bytes of sample memory allocated (planes and their slack).
  std::atomic<std::int64_t> AllocatedSampleMemory{0};
  // Test seam: allocations beyond this many bytes fail (0: no limit).
  std::int64_t SampleMemoryLimit = 0;
  // The frame count last given to the audio-file access layer ('xsfe')
  // and its process-wide flag ('xspl').
  std::uint32_t AudioFileAccessFrames = 0;
  std::uint32_t AudioFileAccessFlag = 0;
  // The uses of the engine's plug-in list and the Audio Unit list.
  std::int32_t EnginePlugInListUses = 0;
  std::int32_t AudioUnitListUses = 0;
  PlugInRenderingProbe RenderingProbe = nullptr;

  // --- timed changes ---
  // The engine's current sample time (-1: none) and its time-base stamp,
  // kept by the sequencer (installed by the sequencer's clock); a timed
  // change earlier than the current time is dropped while a driver's stamp
  // differs from the engine's.
  std::atomic<std::int32_t> CurrentSampleTime{-1};
  std::atomic<std::int32_t> TimeBaseStamp{0};
  // The sample position of the change being dispatched (-1: not sequenced).
  std::atomic<std::int32_t> DispatchTime{-1};
  // Non-zero when the processor has a four-wide float vector unit; the
  // peak, scale and mix kernels take their vector paths only while it is
  // set (tests clear it to force the scalar paths).
  std::atomic<std::uint8_t> VectorUnitFlag{0};

  // --- device list ---
  AudioDeviceList DeviceList;
  // The interface model last detected while building the list, and the
  // model of the opened device.
  std::int32_t DetectedInterfaceModel = 0;
  std::int32_t OpenedInterfaceModel = 0;
  // True when input and output are different devices.
  bool SeparateDevices = false;

  // --- audio files ---
  AudioFileEntry* OpenAudioFiles = nullptr;    // newest first
  AudioFileEntry* ClosedAudioFiles = nullptr;  // waiting to be freed
};

// The state of the current engine (made on first use).
RealtimeEngineState& RealtimeGlobals();
// A reference that keeps it alive.
std::shared_ptr<RealtimeEngineState> RealtimeGlobalsRef();

}  // namespace pdx
