// CPLUGIN: the engine's plug-in object as the channel strips hold it, in
// the least form the built-in plug-in wrapper needs: the identity and
// state words the engine reads, the requests in the order the engine
// makes them (each answering neutrally), the engine's own bypass
// parameter (index 0 and below) and its own property answers. The engine's
// plug-in host layer owns the class and completes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pdx {

// A bus the engine hands to a plug-in: its channel format and its channel
// buffers indexed by speaker identifier.
struct EnginePluginBus {
  std::int32_t format = 0;
  float* const* speakers = nullptr;
  std::int32_t speakerCount = 0;  // entries of `speakers`
};
// The input list: bus count, a further word (0 allows in-place), buses.
struct EnginePluginInputs {
  std::int32_t count = 0;
  std::int32_t word = 0;
  const EnginePluginBus* buses = nullptr;
};
struct EnginePluginOutputs {
  std::int32_t count = 0;
  const EnginePluginBus* buses = nullptr;
};
// The engine's MIDI event record: the time is its second word.
struct EngineMidiEvent {
  std::int32_t word0 = 0;
  std::int32_t time = 0;
  std::uint8_t status = 0;  // with the channel
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::int8_t value = 0;
};

using EngineParameterCallback = void (*)(void* context, std::int32_t index, std::int32_t kind);

inline constexpr std::int32_t MakerCode(const char (&code)[5]) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(code[0]) << 24) | (static_cast<std::uint32_t>(code[1]) << 16) |
      (static_cast<std::uint32_t>(code[2]) << 8) | static_cast<std::uint32_t>(code[3]));
}

struct CPLUGIN {
  CPLUGIN() = default;
  virtual ~CPLUGIN() = default;
  CPLUGIN(const CPLUGIN&) = delete;
  CPLUGIN& operator=(const CPLUGIN&) = delete;

  virtual std::int32_t GetName(std::int32_t size, char* buffer);
  virtual std::int32_t GetLongName(std::int32_t size, char* buffer);
  virtual std::int32_t GetProperty(std::int32_t selector);
  virtual std::int32_t GetParameterName(std::int32_t i, std::int32_t size, char* buffer);
  virtual std::int32_t GetParameterGroup(std::int32_t i, std::int32_t size, char* buffer);
  virtual std::int16_t GetParameterValueText(std::int32_t i, std::int32_t size, char* buffer,
                                             std::int32_t step);
  virtual std::int32_t ParameterStepFromText(std::int32_t i, std::string_view text,
                                             std::int32_t* step);
  virtual std::uint32_t GetParameterFlags(std::int32_t i);
  virtual std::int16_t GetParameterUnitText(std::int32_t i, std::int32_t size, char* buffer);
  virtual std::int32_t GetParameterStepCount(std::int32_t i);
  virtual std::int32_t GetParameterDefaultStep(std::int32_t i);
  virtual std::int32_t GetParameterStep(std::int32_t i);
  virtual std::int32_t SetParameterStep(std::int32_t i, std::int32_t step);
  virtual std::int32_t GetProgramCount() { return 0; }
  virtual std::int32_t GetProgramName(std::int32_t, std::int32_t, char*) { return -1; }
  virtual std::int32_t GetProgram() { return 0; }
  virtual std::int32_t SetProgram(std::int32_t) { return 0; }
  virtual std::int32_t GetSettingsChunk(void*) { return 0; }
  virtual std::int32_t RestoreSettings(const void*, std::int32_t, std::int32_t) { return -1; }
  virtual std::int32_t IsOwnSettings(const void*, std::int32_t) { return 0; }
  virtual void GetEditorSize(std::int32_t* width, std::int32_t* height);
  virtual std::int32_t OpenEditor(void*, std::int32_t) { return -1; }
  virtual std::int32_t CloseEditor() { return -1; }
  virtual void SetViewState(std::int32_t) {}
  virtual std::int32_t GetEditorImage(std::int32_t, std::int32_t, void**) { return 0; }
  virtual void SetChangeCallback(EngineParameterCallback callback, void* context);
  virtual std::int32_t GetFileReferences(void*) { return 0; }
  virtual std::int32_t SetFileReferences(void*) { return 0; }
  virtual std::int32_t GetConfigBusCount(std::int32_t, bool) { return 0; }
  virtual std::int32_t GetConfigBusFormat(std::int32_t, bool, std::int32_t) { return 0; }
  virtual void Process(const EnginePluginInputs&, const EnginePluginOutputs&, std::int32_t,
                       std::int32_t, const float*) {}
  virtual std::int32_t Reset() { return 0; }
  virtual void* GetInnerObject() { return nullptr; }
  virtual std::int32_t Initialise(std::int32_t, double, std::int32_t) { return -108; }
  virtual void SelectConfiguration(std::int32_t a, std::int32_t b, std::int32_t index);
  virtual void SetTempo(float) {}
  virtual std::int32_t GetStatusWord() { return 0; }
  virtual void MidiEvent(const EngineMidiEvent&) {}
  virtual std::int32_t Idle() { return 0; }
  virtual void EditorOpened(void*) {}
  virtual void EditorClosed(void*) {}
  virtual void SetActive(std::int32_t active) { activeWord = active; }

  // Identity and state words.
  std::int32_t pluginID = 0;
  std::int32_t makerCode = 0;
  std::int32_t instrumentWord = 0;
  std::int32_t stateWordA = 0;
  std::int32_t stateWordB = 0;
  std::int32_t inPlaceWord = 0;
  std::int32_t parameterCount = 0;
  std::int32_t activeWord = 0;
  std::int32_t storedWord557 = 0;
  std::int32_t selectedConfiguration = -1;
  // The engine object that owns this plug-in (handed to re-evaluation).
  void* owner = nullptr;
  // The engine's bypass parameter.
  std::int32_t bypassStep = 0;
  EngineParameterCallback changeCallback = nullptr;
  void* changeContext = nullptr;
};

}  // namespace pdx
