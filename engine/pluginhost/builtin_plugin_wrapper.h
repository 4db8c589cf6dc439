// MDPlugTibrand: the engine's plug-in object for a built-in plug-in. It
// owns one CPluginCore made by the registry's factory, turns the engine's
// requests into the core's operations and serves the core's host requests
// (tuning, transport, speakers, files, sampler). Also the registry's use
// count (AcquirePluginRegistry / ReleasePluginRegistry) and the engine's
// create-by-number of registry entries (CreateBuiltInPlugin).
#pragma once

#include <array>
#include <cstdint>

#include "core/plugin_core.h"
#include "realtime/cplugin.h"
#include "pluginhost/plugin_registry.h"

namespace pdx {

// The speaker identifier of channel k of a bus of channel format f (0..8).
std::int32_t SpeakerIdFor(std::int32_t format, std::int32_t channel);

class MDPlugTibrand : public CPLUGIN, public plugins::CPluginHost {
 public:
  static constexpr std::size_t kMaxInputs = 23;
  static constexpr std::size_t kMaxOutputs = 41;

  // Wraps a new object of registry entry `index` (null when the entry's
  // unit is missing).
  explicit MDPlugTibrand(std::int32_t index);
  // Wraps a plug-in object made elsewhere (takes ownership).
  MDPlugTibrand(std::int32_t pluginID, plugins::CPluginCore* plugin);
  ~MDPlugTibrand() override;

  plugins::CPluginCore* Plugin() const { return m_pPlugin; }
  const plugins::ChannelBuffers& BufferRecord() const { return m_Record; }
  const std::array<float*, kMaxInputs>& InputPointers() const { return m_Inputs; }
  const std::array<float*, kMaxOutputs>& OutputPointers() const { return m_Outputs; }
  bool ImageStale() const { return m_bImageStale != 0; }

  // ---- engine requests ----
  std::int32_t GetName(std::int32_t size, char* buffer) override;
  std::int32_t GetLongName(std::int32_t size, char* buffer) override;
  std::int32_t GetProperty(std::int32_t selector) override;
  std::int32_t GetParameterName(std::int32_t i, std::int32_t size, char* buffer) override;
  std::int32_t GetParameterGroup(std::int32_t i, std::int32_t size, char* buffer) override;
  std::int16_t GetParameterValueText(std::int32_t i, std::int32_t size, char* buffer,
                                     std::int32_t step) override;
  std::int32_t ParameterStepFromText(std::int32_t i, std::string_view text,
                                     std::int32_t* step) override;
  std::uint32_t GetParameterFlags(std::int32_t i) override;
  std::int16_t GetParameterUnitText(std::int32_t i, std::int32_t size, char* buffer) override;
  std::int32_t GetParameterStepCount(std::int32_t i) override;
  std::int32_t GetParameterDefaultStep(std::int32_t i) override;
  std::int32_t GetParameterStep(std::int32_t i) override;
  std::int32_t SetParameterStep(std::int32_t i, std::int32_t step) override;
  std::int32_t GetProgramCount() override;
  std::int32_t GetProgramName(std::int32_t program, std::int32_t size, char* buffer) override;
  std::int32_t GetProgram() override;
  std::int32_t SetProgram(std::int32_t program) override;
  std::int32_t GetSettingsChunk(void* buffer) override;
  std::int32_t RestoreSettings(const void* chunk, std::int32_t size, std::int32_t flags) override;
  std::int32_t IsOwnSettings(const void* chunk, std::int32_t size) override;
  void GetEditorSize(std::int32_t* width, std::int32_t* height) override;
  std::int32_t OpenEditor(void* parent, std::int32_t idBase) override;
  std::int32_t CloseEditor() override;
  void SetViewState(std::int32_t state) override;
  std::int32_t GetEditorImage(std::int32_t a, std::int32_t b, void** out) override;
  void SetChangeCallback(EngineParameterCallback callback, void* context) override;
  std::int32_t GetFileReferences(void* list) override;
  std::int32_t SetFileReferences(void* list) override;
  std::int32_t GetConfigBusCount(std::int32_t config, bool isInput) override;
  std::int32_t GetConfigBusFormat(std::int32_t config, bool isInput, std::int32_t bus) override;
  void Process(const EnginePluginInputs& inputs, const EnginePluginOutputs& outputs,
               std::int32_t frames, std::int32_t time, const float* tuning) override;
  std::int32_t Reset() override;
  void* GetInnerObject() override;
  std::int32_t Initialise(std::int32_t maxFrames, double sampleRate, std::int32_t mode) override;
  void SelectConfiguration(std::int32_t a, std::int32_t b, std::int32_t index) override;
  void SetTempo(float bpm) override;
  std::int32_t GetStatusWord() override;
  void MidiEvent(const EngineMidiEvent& event) override;
  std::int32_t Idle() override;
  void EditorOpened(void* view) override;
  void EditorClosed(void* view) override;
  void SetActive(std::int32_t active) override;

  // ---- host services ----
  std::int32_t GetGlobalTuning() override;
  std::int32_t QueryHostFlag() override { return 1; }
  void NotifyChange(std::int32_t index, std::int32_t kind) override;
  void NotifyAnyChange(std::int32_t, std::int32_t) override {}
  void GetTransportInfo(std::int32_t position, std::int32_t b, std::int32_t* record) override;
  float GetSpeakerAngle(std::int32_t format, std::int32_t channel) override;
  const char* GetSpeakerName(std::int32_t format, std::int32_t channel) override;
  std::int32_t GetSpeakerId(std::int32_t format, std::int32_t channel) override;
  std::int32_t GetSongFolderPath(char* buffer, std::int32_t size) override;
  std::int32_t QueryHostZero() override { return 0; }
  void HostNoOp() override {}
  std::int32_t ChooseFile(void* a, void* b, const char* prompt, void* c, void* d, void* e) override;
  std::int32_t ResolveFileSpec(void* a, void* b, void* spec) override;
  std::intptr_t SamplerService(std::int32_t operation, void* object, std::intptr_t a,
                               std::intptr_t b) override;

  // The engine notification routine installed into the core (code 525).
  static void OnPluginNotification(void* wrapper, std::int32_t code);
  // The open panel's title for a plug-in's prompt.
  static const char* OpenPanelTitle(const char* prompt);

 private:
  plugins::ChannelBuffers m_Record;
  std::array<float*, kMaxInputs> m_Inputs{};
  std::array<float*, kMaxOutputs> m_Outputs{};
  plugins::CPluginCore* m_pPlugin = nullptr;
  std::int32_t m_lImageId = 0;
  std::int32_t m_bImageStale = 1;
  EngineParameterCallback m_pfnParamCallback = nullptr;
  void* m_pParamCallbackContext = nullptr;
  std::int32_t m_lHostChangeIndex = 0;
  std::int32_t m_lHostChangeValue = 0;
  std::string m_SpeakerName;
};

// The registry's use count: the first acquire builds the registry (and
// shows the start-up text); answers the entry count. The last release
// drops it.
std::int32_t AcquirePluginRegistry();
void ReleasePluginRegistry();
// The registry while acquired, else null.
const PluginRegistry* CurrentPluginRegistry();
// An MDPlugTibrand for registry entry `index`; null when the registry is
// not acquired, the index is outside it or the entry's unit is missing.
CPLUGIN* CreateBuiltInPlugin(std::int32_t index);

}  // namespace pdx
