// The least forms of services of other subsystems that the engine's
// start, idle and shutdown call and that those subsystems do not provide
// yet: the process limits, the engine preferences, the image resources of
// the plug-in editors, the engine's idle pass and final clean-up, the
// status text, the outside audio interface's control panel and the Audio
// Unit manager (Linux has no Audio Units). When an owner builds one of
// them, it replaces the form here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pdx {

// Raises the open-file limit to at least 8192 (as far as the hard limit
// allows) and seeds the random-number generator with the tick count.
void RaiseProcessLimits();

// Fills the engine preference record with its defaults the first time in
// an engine (the stored preferences have no reader yet).
void LoadEnginePreferences();
bool EnginePreferencesLoaded();

// The image resources of the plug-in editors: every ".res" bundle in the
// named folder of the program's resources. The progress reporter gets a
// text per bundle; the filter may rename (or, returning null, skip) one.
using ImageProgressFn = void (*)(const char* text);
using ImageNameFilterFn = const char* (*)(const char* name);
struct ImageResourceRegistry {
  std::string name;
  std::string folder;
  std::vector<std::filesystem::path> bundles;
};
std::shared_ptr<ImageResourceRegistry> LoadImageResources(std::int32_t, const char* name,
                                                          std::int32_t, const char* folder,
                                                          ImageProgressFn progress,
                                                          ImageNameFilterFn filter);
void ShutdownImageResources();
// The filter that keeps every name as it is.
const char* KeepImageName(const char* name);

// The engine's idle pass: its message processing (which forwards messages
// to the document's callbacks), then its deferred calls and the
// performance object's clean-up.
void RunEngineIdleTasks();
// When the engine runs: stops audio and the sequencer and releases what
// the start made; the engine is then no longer running.
void EngineFinalCleanup();
bool EngineRunning();

// The engine's status text (start-up progress): handed to the host's
// status-text callback; an empty text clears it.
void SetStatusCText(const char* text);
using StatusTextCallbackFn = void (*)(void* target, const char* selector, const char* text);
void SetEngineStatusTextCallback(void* target, const char* selector, StatusTextCallbackFn fn);
// Routes the engine's status texts (sequencer start and audio drivers)
// through SetStatusCText.
void InstallStatusTextHooks();

// The outside audio interface's control panel: with flag 256 whether it is
// available (positive), with 0 opens it. None here: 0.
std::int32_t InterfaceControlPanel(std::int32_t flags);
// The Audio Unit manager window (no Audio Units on this platform).
void RunAudioUnitManager(std::int32_t argument);

}  // namespace pdx
