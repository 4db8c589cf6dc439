// Engine start-up, idle and shutdown. The application starts the engine
// once, before its first document, from a start record filled from the
// user defaults; an idle timer of the application calls EngineIdle for the
// main document; the application shuts the engine down when it ends.
// Beside them: the processor-load meters the load display reads, the
// computer keyboard's velocity offset and a few engine-wide host settings.
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/host_frame.h"

namespace pdx {

// The start record: nine words, zeroed by the caller before it fills them,
// read only during EngineStartup.
struct EngineStartRecord {
  // The program name: what "^P" stands for in alerts, and with "Graphic2"
  // appended the name of the image resources.
  const char* programName = nullptr;
  // Output and input device names; null means "System Default".
  const char* outputDeviceName = nullptr;
  const char* inputDeviceName = nullptr;
  std::int32_t reserved = 0;
  // Paths whose file locations the engine keeps (null: none).
  const char* const* fileLocations = nullptr;
  // The latency choice (the preferences' latency code).
  std::int32_t audioLatency = 0;
  // Non-zero sets, zero clears the engine's safety-buffer flag.
  std::int32_t safetyBuffer = 0;
  // Raises the engine's number of audio tracks when larger.
  std::int32_t numberOfAudioTracks = 0;
  // Not read by the start.
  std::int32_t numberOfInstrumentTracks = 0;
};
// Pointer-sized fields where the record carries pointers.
static_assert(sizeof(EngineStartRecord) == 4 * sizeof(void*) + (sizeof(void*) == 8 ? 8 : 4) + 16);

inline constexpr const char* kImageResourceSuffix = "Graphic2";
inline constexpr const char* kImageResourceFolder = "Images";
// The stored number of audio tracks is one byte.
inline constexpr std::int32_t kMaxStoredAudioTracks = 255;
// The open-file limit the start raises the process to.
inline constexpr std::uint64_t kMinimumOpenFiles = 8192;

// Makes the engine's process-wide state. The program calls it first, on
// the main thread, before anything else reaches the engine (callbacks and
// alerts come before EngineStartup); EngineStartup makes it too.
void PrepareEngineState();
// Starts the engine: only the first call (of a start count of 0) brings it
// up; every call counts. Always 0.
std::int32_t EngineStartup(const EngineStartRecord* record);
// Counts down; the call that reaches 0 releases the image resources and
// runs the engine's final clean-up (audio and sequencer stopped, the
// engine no longer running).
void EngineShutdown();
// The engine's start count.
std::int32_t EngineStartCount();

// The idle pass for a document: nothing while song data is read (0); with
// a null handle the engine's idle tasks without a document (0); otherwise,
// when the handle's song is the engine's active song, the handle becomes
// the current handle and the idle tasks run. 1 unless song data is being
// read.
std::int32_t EngineIdle(VRDOCUMENT* handle);

// Smoothed processor loads, updated at most every 40 ticks: a higher raw
// load is taken at once, a lower one halves the distance.
std::int16_t GetCoreLoadMeter(std::int32_t processor);
std::int16_t GetTotalLoadMeter();
inline constexpr std::uint32_t kLoadMeterTicks = 40;
// The processors the real-time engine uses, at least 1.
std::int32_t GetProcessorCount();
// The computer keyboard's velocity offset from a sensitivity of 0..127:
// value - 64, halved above 64, divided by 3 below.
void SetKeyboardSensitivity(std::int32_t value);
std::int32_t KeyboardVelocityOffset();
// A new empty string, after setting the engine's string flag.
std::string MakeEmptyEngineString();
// 1 when the engine's optional test hook is set and answers 0.
std::int32_t CallEngineTestHook();
void SetEngineTestHook(std::int32_t (*hook)());

}  // namespace pdx
