// The services the built-in plug-in wrapper asks of engine subsystems that
// are not built yet, as one hook table. Each hook names the subsystem that
// installs it; until then each call answers the neutral value stated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pdx {

struct PluginHostServiceHooks {
  // --- installed by the real-time engine ---
  // Marks the engine object that owns a plug-in for re-evaluation of its
  // processing set-up.
  std::function<void(void* owner, std::int32_t)> RequestReevaluation;  // nothing
  // Tempo (thousandths of bpm), numerator, denominator, then position words.
  std::function<void(std::int32_t position, std::int32_t b, std::int32_t* record)>
      GetTransportState;  // song start tempo, 4/4 (120000, 4, 4 without a song)

  // --- installed by the plug-in host layer ---
  std::function<std::string(std::int32_t speakerId)> SpeakerNameForId;  // ""
  // Speaker angles by channel format 0..8 and channel 0..7.
  std::function<float(std::int32_t format, std::int32_t channel)> SpeakerAngle;  // 0

  // --- installed by the engine's window toolkit and dialogs ---
  std::function<void(const char* text)> ShowStartupText;  // nothing
  // The open panel; answers the panel's result (0 = cancelled).
  std::function<std::int32_t(void* a, void* b, const std::string& title, void* c, void* d,
                             void* e)>
      RunOpenPanel;  // 0
  // The full path of the file spec near the current song.
  std::function<std::string()> LocateFileNearSong;  // ""
  // Finds an engine file by name; true when found.
  std::function<bool(const std::string& name)> FindEngineFile;  // false

  // --- installed by the audio bin: the engine's progress scope ---
  std::function<void()> BeginProgressScope;  // nothing
  std::function<void()> EndProgressScope;    // nothing

  // --- installed by the sampler engine ---
  std::function<std::intptr_t(std::int32_t operation, void* object, std::intptr_t a,
                              std::intptr_t b)>
      SamplerService;  // 0

  // --- installed by the plug-in GUI framework: named images ---
  std::function<void(const char* name, std::int32_t id)> DropNamedImage;   // nothing
  std::function<void*(const char* name, std::int32_t id)> FindNamedImage;  // null
  // Draws a named image into a new window-system image (autoreleased).
  std::function<void*(void* image)> CopyImageForHost;  // null
};

PluginHostServiceHooks& PluginHostServices();

// RAII bracket of the engine's progress scope.
class PluginProgressScope {
 public:
  PluginProgressScope();
  ~PluginProgressScope();
  PluginProgressScope(const PluginProgressScope&) = delete;
  PluginProgressScope& operator=(const PluginProgressScope&) = delete;
};

}  // namespace pdx
