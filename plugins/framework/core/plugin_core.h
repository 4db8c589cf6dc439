// CPluginCore: the root of every built-in instrument and effect. It holds
// the plug-in's identity, channel configuration, parameter table and host
// attachment, the render entry with its click-free output-gain stage, and
// the bookkeeping that carries parameter changes from the changing thread
// to the audio thread.
//
// Threads: parameters change on any thread; the change count, the changed
// index, the two marks, the crossfade and reset requests and the state
// word are atomics. The audio thread takes the change count by exchange
// with 0 at the start of its next render, so no change is lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/plugin_host.h"
#include "core/slice_processor.h"

namespace pdx::plugins {

class CPluginParameter;

// Objects a unit hands to the core to keep alive with the plug-in.
class COwnedObject {
 public:
  virtual ~COwnedObject() = default;
};

// The MIDI record handed to HandleMIDIEvent.
struct PluginMidiEvent {
  std::int32_t time = 0;
  std::uint8_t status = 0;  // channel bits cleared
  std::uint8_t channel = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  float value = 0.0f;
};

// Channel configuration record: 35 32-bit words.
struct ChannelConfig {
  std::int32_t id = 0;
  std::int32_t numInputBuses = 0;
  std::int32_t inputFormats[16] = {};
  std::int32_t numOutputBuses = 0;
  std::int32_t outputFormats[16] = {};
};
static_assert(sizeof(ChannelConfig) == 35 * 4);

// Channel count of a channel format code (0 for unknown codes).
std::int32_t ChannelFormatCount(std::int32_t format);

// A subset of a plug-in's parameters shown to the host, with presets.
struct ParameterSubset {
  std::span<const std::int32_t> visible;  // 0-based positions (index - 1)
  std::int32_t presetCount = 0;
  std::span<const std::int32_t> stepPairs;  // (position, step) pairs, flattened
  struct ValuePair {
    std::int32_t position;
    float value;
  };
  std::span<const ValuePair> valuePairs;
  bool hasStepPairs = false;
  bool hasValuePairs = false;
};

// Flag bits of the flag word.
inline constexpr std::uint32_t kPluginHasEditor = 0x1;
inline constexpr std::uint32_t kPluginFlag6 = 0x40;
inline constexpr std::uint32_t kPluginInstrument = 0x100;
inline constexpr std::uint32_t kPluginFlag18 = 0x40000;
// State bits.
inline constexpr std::uint32_t kStateDisplayStale = 0x1;
inline constexpr std::uint32_t kStateHostChange = 0x1000000;
inline constexpr std::uint32_t kStateOwnChange = 0x2000000;
inline constexpr std::uint32_t kStateSettingsModified = 0x4000000;

// The build's product-variant word.
inline constexpr std::uint32_t kProductVariant = 2;

class CPluginCore {
 public:
  using HostCallback = void (*)(void* context, std::int32_t code);
  using ChangeCallback = void (*)(void* context, float value, std::int32_t kind);

  CPluginCore(const char* name, const char* shortName, const char* longName, std::int32_t subID);
  CPluginCore(const CPluginCore&) = delete;
  CPluginCore& operator=(const CPluginCore&) = delete;

  // ---- non-virtual operations ----
  static std::int32_t TestPluginFrameworkFlag(std::int32_t which);
  void SetHost(CPluginHost* host) { m_pHost = host; }
  CPluginHost* GetHost() const { return m_pHost; }
  void SetSampleRate(float rate) { m_fSampleRate = rate; }
  float GetSampleRate() const { return m_fSampleRate; }
  void SetMaxFramesPerSlice(std::int32_t frames) { m_lMaxFramesPerSlice = frames; }
  std::int32_t GetMaxFramesPerSlice() const { return m_lMaxFramesPerSlice; }
  void SetIdentity(std::int32_t pluginID, std::uint32_t flags, const char* category);
  void SetHostCallback(HostCallback callback, void* context) {
    m_pfnHostCallback = callback;
    m_pHostCallbackContext = context;
  }
  void SetChangeCallback(ChangeCallback callback, void* context) {
    m_pfnChangeCallback = callback;
    m_pChangeCallbackContext = context;
  }

  void GetName(char* buffer, std::int32_t size) const;
  void GetLongName(char* buffer, std::int32_t size) const;
  const char* GetNameText() const { return m_pszName; }
  std::int32_t GetPluginID() const { return m_lPluginID; }
  const char* GetCategory() const { return m_pszCategory; }
  std::int32_t GetStatusWord() const { return m_lStatusWord.load(std::memory_order_relaxed); }
  void* GetUnitHelper() const { return m_pUnitHelper; }
  void SetUnitHelper(void* helper) { m_pUnitHelper = helper; }
  std::uint32_t GetFlags() const { return m_ulFlags; }
  std::int32_t IsInstrument() const { return (m_ulFlags & kPluginInstrument) ? 1 : 0; }
  std::int32_t GetFlag6() const { return (m_ulFlags & kPluginFlag6) ? 1 : 0; }
  std::int32_t GetFlag18() const { return (m_ulFlags & kPluginFlag18) ? 1 : 0; }
  std::int32_t HasEditorFlag() const { return (m_ulFlags & kPluginHasEditor) ? 1 : 0; }
  std::int32_t GetFixedChannelFormat() const;
  std::int32_t GetSubID() const { return m_lSubID; }
  std::int32_t GetNotifyState() const { return m_lNotifyState.load(std::memory_order_relaxed); }
  bool IsInitialized() const { return m_bInitialized.load(std::memory_order_acquire) != 0; }
  bool IsActive() const { return m_bActive != 0; }

  void SetActive(std::int32_t active);
  std::int32_t Initialize();
  void Render(const ChannelBuffers& buffers);

  void SetStatusWord(std::int32_t value);
  void SetNotifyState(std::int32_t value);
  void NotifyLatencyChanged();
  void BeginLoading() { ++m_lLoadingDepth; }
  void EndLoading() { --m_lLoadingDepth; }
  bool SetSettingsModified(bool on);
  std::uint32_t GetState() const { return m_ulState.load(std::memory_order_acquire); }
  // Request bits of the state word (editor effects of a change, the own
  // change bracket): set and cleared atomically from any thread.
  void SetStateBits(std::uint32_t bits) { m_ulState.fetch_or(bits, std::memory_order_acq_rel); }
  void ClearStateBits(std::uint32_t bits) { m_ulState.fetch_and(~bits, std::memory_order_acq_rel); }

  std::int32_t GetSettingsChunk(void* buffer);
  // Copies the 24-byte header into dst in big-endian order; 1 when it
  // had to convert.
  static std::int32_t NormalizeSettingsHeader(void* dst, const void* chunk);
  std::int32_t RestoreSettings(const void* chunk, std::int32_t size, std::int32_t flags);

  void NumberParameters();
  void AddParameter(COwnedObject* object);
  // Appends a parameter to the table; its index is its position.
  void AppendParameter(CPluginParameter* parameter);
  void DestroyParameters();
  void SetParameterValues(std::int32_t count, std::span<const double> values);
  void ApplyParameterSubset(const ParameterSubset& subset);
  std::int32_t GetParameterStep(std::int32_t i);

  // Parameter pass-through operations.
  void GetParameterName(std::int32_t i, char* buffer, std::int32_t size);
  std::int32_t GetParameterValue(std::int32_t i, float* value);
  std::int32_t GetParameterValueText(std::int32_t i, char* buffer, std::int32_t size,
                                     std::int32_t step);
  void GetParameterUnitText(std::int32_t i, char* buffer, std::int32_t size);
  std::int32_t GetParameterStepTag(std::int32_t i, std::int32_t step);
  std::int32_t GetParameterDefaultStep(std::int32_t i);
  std::int32_t IsValidParameterStep(std::int32_t i, std::int32_t step);
  std::int32_t GetParameterStepCount(std::int32_t i);
  void SetParameterActive(std::int32_t i, std::int32_t on);
  std::uint32_t GetParameterFlags(std::int32_t i);
  void GetVisibleParameterName(std::int32_t i, char* buffer, std::int32_t size);
  void GetVisibleParameterGroup(std::int32_t i, char* buffer, std::int32_t size);
  std::int32_t GetVisibleParameterValue(std::int32_t i, float* value);
  std::int32_t GetVisibleParameterValueText(std::int32_t i, char* buffer, std::int32_t size,
                                            std::int32_t step);
  std::int32_t GetVisibleParameterStepCount(std::int32_t i);
  std::int32_t GetVisibleParameterStep(std::int32_t i);
  float GetVisibleParameterDefault(std::int32_t i);
  std::int32_t GetVisibleStepValue(std::int32_t i, std::int32_t step, float* value);
  std::int32_t GetVisibleValueStep(std::int32_t i, float value, std::int32_t* step);
  std::int32_t GetVisibleTextStep(std::int32_t i, const char* text, std::int32_t* step);
  std::int32_t SetParameterValueFromHost(std::int32_t i, float value);
  std::int32_t SetParameterStepFromHost(std::int32_t i, std::int32_t step, std::int32_t source);
  void SetParameterStep(std::int32_t i, std::int32_t step, std::int32_t source);

  // Channel configuration.
  std::int32_t GetInputChannels(std::int32_t bus) const;
  std::int32_t GetOutputChannels(std::int32_t bus) const;
  std::int32_t GetInputBusFormat(std::int32_t bus) const;
  std::int32_t GetOutputBusFormat(std::int32_t bus) const;
  std::int32_t HasSideChainInput() const { return m_lNumInputBuses >= 2 ? 1 : 0; }
  std::int32_t GetChannelConfigCount();
  std::int32_t GetConfigInputBusCount(std::int32_t index);
  std::int32_t GetConfigInputFormat(std::int32_t index, std::int32_t bus);
  std::int32_t GetConfigOutputBusCount(std::int32_t index);
  std::int32_t GetConfigOutputFormat(std::int32_t index, std::int32_t bus);
  std::int32_t FindChannelConfig(std::int32_t inChannels, std::int32_t outChannels);
  std::int32_t SelectChannelConfig(std::int32_t index);
  std::int32_t GetSelectedChannelConfig() const { return m_lChannelConfig; }
  std::int32_t* GetChannelOrder(std::int32_t format);
  static void ReleaseChannelOrder(std::int32_t* array);
  void AliasInputsToOutputs(ChannelBuffers& buffers) const;
  void ApplyNoteTuning(const float* table);

  // Processor pass-through.
  std::int32_t ProcessorGetBool(std::int32_t id, std::int32_t element, std::int32_t which);
  std::int32_t ProcessorGetInt(std::int32_t id, std::int32_t element, std::int32_t which);
  float ProcessorGetFloat(std::int32_t id, std::int32_t element, std::int32_t which);
  std::int32_t ProcessorSetProperty(std::int32_t which, std::int32_t id, std::int32_t size,
                                    std::int32_t element, const void* value);
  void* ProcessorCall(std::int32_t which, std::int32_t id, std::int32_t size, std::int32_t element,
                      std::int32_t extra);
  CSliceProcessor* GetProcessor(std::int32_t which) const;

  void DispatchParameterChanges();
  void FlushParameterChanges();
  void UpdateAfterChange();
  void NotifyChangeCallback(std::int32_t kind);
  void NotifyHost(std::int32_t index, std::int32_t kind);

  // Fields the parameters and the host layer read and set.
  void MarkParametersChanged() {
    m_bParametersChanged.store(1, std::memory_order_release);
    m_bParametersChangedAlt.store(1, std::memory_order_release);
  }
  std::int32_t TakeParametersChanged() {
    return m_bParametersChanged.exchange(0, std::memory_order_acq_rel);
  }
  std::int32_t ParametersChangedMark() const { return m_bParametersChanged.load(); }
  std::int32_t ParametersChangedAltMark() const { return m_bParametersChangedAlt.load(); }
  void ClearParametersChangedAlt() { m_bParametersChangedAlt.store(0); }
  std::int32_t GetRestoreMode() const { return m_lRestoreMode.load(std::memory_order_acquire); }
  void SetRestoreMode(std::int32_t mode) { m_lRestoreMode.store(mode, std::memory_order_release); }
  std::int32_t GetChangeCount() const { return m_lChangeCount.load(std::memory_order_acquire); }
  std::int32_t GetChangedParameter() const { return m_lChangedParameter.load(); }
  bool CrossfadeRequested() const { return m_bCrossfadeRequested.load() != 0; }
  std::int32_t GetGainState() const { return m_lGainState; }
  float GetCurrentGain() const { return m_fCurrentGain; }
  void SetGain(float gain) { m_fGain = gain; }
  void SetGainScale(float scale) { m_fGainScale = scale; }
  void SetGainStageOn(bool on) { m_bGainStageOn = on ? 1 : 0; }
  std::int32_t GetRenderTime() const { return m_lRenderTime; }
  float GetTempo() const { return m_fTempo; }
  std::int32_t GetHostMode() const { return m_lHostMode; }
  std::int32_t GetViewState() const { return m_lViewState; }
  void SetViewState(std::int32_t state) { m_lViewState = state; }
  std::vector<std::int32_t>& HostInfo() { return m_alHostInfo; }
  float GetCompareTolerance() const { return m_fCompareTolerance; }
  void SetCompareTolerance(float tolerance) { m_fCompareTolerance = tolerance; }
  bool SettingsRestored() const { return m_bSettingsRestored != 0; }
  void SetSettingsRestored(bool on) { m_bSettingsRestored = on ? 1 : 0; }
  std::int32_t BusyDepth() const { return m_lBusyDepth; }
  std::int32_t NumInputs() const { return m_lNumInputs; }
  std::int32_t NumOutputs() const { return m_lNumOutputs; }

  // RAII bracket for calls into unit code made by the framework.
  class BusyScope {
   public:
    explicit BusyScope(CPluginCore& core) : core_(core) { ++core_.m_lBusyDepth; }
    ~BusyScope() { --core_.m_lBusyDepth; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    CPluginCore& core_;
  };

  // ---- virtual operations, in slot order ----
  virtual ~CPluginCore();
  virtual std::int32_t SupportsChannelCounts(std::int32_t in, std::int32_t out);
  virtual std::int32_t GetMaxSideChainChannels();
  virtual void SetChannelCounts(std::int32_t in, std::int32_t out);
  virtual void GetChannelCounts(std::int32_t& in, std::int32_t& out);
  virtual std::int32_t QueryZero() { return 0; }
  virtual std::int32_t GetHostProperty(std::int32_t) { return -1; }
  virtual std::int32_t GetLatencySamples() { return 0; }
  virtual std::int32_t GetPeakVoiceCount(std::int32_t /*reset*/) { return -1; }
  virtual std::int32_t GetActiveVoiceCount() { return -1; }
  virtual float GetLoadProgress() { return m_lLoadingDepth < 1 ? 100.0f : -1.0f; }
  virtual void SetHostMode(std::int32_t mode) { m_lHostMode = mode; }
  virtual void SetTempo(float bpm);
  virtual void HandleMIDIEvent(const void* /*event*/) {}
  virtual void Idle() {}
  virtual void* GetSelf() { return this; }
  virtual std::int32_t GetProgramCount() { return 0; }
  virtual std::int32_t GetProgramName(std::int32_t /*program*/, char* /*buffer*/,
                                      std::int32_t /*size*/) {
    return 0;
  }
  virtual std::int32_t GetProgram() { return 0; }
  virtual std::int32_t SetProgram(std::int32_t) { return 24864; }
  virtual std::int32_t GetParameterCount() {
    return static_cast<std::int32_t>(m_Parameters.size());
  }
  virtual std::int32_t GetSettingsValueCount() { return GetParameterCount(); }
  virtual std::int32_t IsOwnSettingsChunk(const void* chunk, std::int32_t size);
  virtual std::int32_t GetAllFileReferences(void*) { return 0; }
  virtual std::int32_t GetUsedFileReferences(void*) { return 0; }
  virtual std::int32_t SetFileReferences(void*) { return 0; }
  virtual void ResetToDefaults(std::int32_t i);
  virtual std::int32_t Activate() { return 0; }
  virtual std::int32_t HasEditor() { return 0; }
  struct EditorSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  virtual EditorSize GetEditorSize() { return {}; }
  virtual std::int32_t CreateEditorView(void* /*parent*/, std::int32_t /*idBase*/) { return 0; }
  virtual std::int32_t DestroyEditorView() { return 0; }
  virtual void EditorOpened(void*) {}
  virtual void EditorClosed(void*) {}
  virtual std::int32_t RenderEditorImage(const char* /*name*/, std::int32_t, std::int32_t) {
    return 0;
  }
  virtual std::int32_t GetDisplayData(std::int32_t /*kind*/, void* /*out*/, std::int32_t) {
    return 0;
  }
  virtual std::int32_t GetHostValue531() { return 0; }
  virtual CSliceProcessor* GetSliceProcessor() { return &CSliceProcessor::Null(); }
  virtual float GetTailTime() { return 5.0f; }
  virtual void HostHint() {}
  virtual void RequestCrossfade() { m_bCrossfadeRequested.store(1, std::memory_order_release); }
  virtual bool IsSilent() { return m_lGainState == 2; }
  virtual void CountParameterChange() { m_lChangeCount.fetch_add(1, std::memory_order_acq_rel); }
  virtual void ParametersChanged(std::int32_t) {}
  virtual std::int32_t ParameterChanged(std::int32_t i) { return i; }
  virtual void SetChangedParameter(std::int32_t i) {
    m_lChangedParameter.store(i, std::memory_order_release);
  }
  virtual std::int32_t BuildParameters() = 0;
  virtual const ChannelConfig* const* GetChannelConfigurations() = 0;
  virtual void ChannelConfigurationChanged();
  virtual void Process(const ChannelBuffers& buffers) = 0;
  virtual void PrepareToPlay() = 0;
  virtual void TempoChanged(float) {}
  virtual void BeginFadeOut() {
    m_bGainStageOn = 1;
    m_lGainState = 1;
  }
  virtual void BeginFadeIn() { m_lGainState = 3; }
  virtual void JumpToGain() { m_lGainState = 4; }
  virtual void ApplyOutputGain(std::int32_t channels, const ChannelBuffers& buffers);
  virtual CPluginParameter* GetParameter(std::int32_t i);
  virtual std::int32_t WriteSettingsChunk(void* buffer);
  virtual std::int32_t ReadSettingsChunk(const void* chunk, std::int32_t size, std::int32_t flags);
  virtual void ViewStateChanged(std::int32_t) {}
  virtual void SwapSettingsValues(void* dst, const void* src, std::int32_t size);
  virtual std::int32_t ShowAlert(const char* title, const char* message, std::int32_t kind);

 protected:
  std::int32_t m_lNumInputs = 1;
  std::int32_t m_lNumOutputs = 1;
  float m_fSampleRate = 0.0f;
  CPluginHost* m_pHost = nullptr;
  std::int32_t m_lMaxFramesPerSlice = 4096;
  std::atomic<std::int32_t> m_bInitialized{0};
  std::int32_t m_bActive = 0;
  std::int32_t m_lNumChannelConfigs = -1;
  std::int32_t m_lChannelConfig = -1;
  std::int32_t m_lChannelConfigId = 0;
  const ChannelConfig* m_pChannelConfig = nullptr;
  std::int32_t m_lNumInputBuses = 0;
  std::int32_t m_lTotalInputChannels = 0;
  std::int32_t m_alInputBusChannels[16] = {};
  std::int32_t m_lNumOutputBuses = 0;
  std::int32_t m_lTotalOutputChannels = 0;
  std::int32_t m_alOutputBusChannels[16] = {};
  const char* m_pszName;
  const char* m_pszShortName;
  const char* m_pszLongName;
  const char* m_pszCategory = "";
  std::int32_t m_lPluginID = 0;
  std::uint32_t m_ulFlags = 0;
  std::atomic<std::uint32_t> m_ulState{0};
  std::atomic<std::int32_t> m_lNotifyState{0};
  std::int32_t m_lBusyDepth = 0;
  HostCallback m_pfnHostCallback = nullptr;
  void* m_pHostCallbackContext = nullptr;
  std::int32_t m_lLoadingDepth = 0;
  float m_fTempo = 0.0f;
  std::int32_t m_lRenderTime = 0;
  std::atomic<std::int32_t> m_lStatusWord{0};
  std::int32_t m_lHostMode = 0;
  std::atomic<std::int32_t> m_bRendering{0};
  std::int32_t m_lGainState = 4;
  float m_fGain = 1.0f;
  float m_fGainScale = 1.0f;
  float m_fCurrentGain = 1.0f;
  std::int32_t m_bGainStageOn = 0;
  std::atomic<std::int32_t> m_bCrossfadeRequested{0};
  std::vector<std::unique_ptr<CPluginParameter>> m_Parameters;
  std::vector<std::unique_ptr<COwnedObject>> m_OwnedObjects;
  std::atomic<std::int32_t> m_bParametersChanged{0};
  std::atomic<std::int32_t> m_bParametersChangedAlt{1};
  std::atomic<std::int32_t> m_lChangedParameter{-1};
  std::atomic<std::int32_t> m_lChangeCount{1};
  std::atomic<std::int32_t> m_lRestoreMode{-1};
  std::int32_t m_bSettingsRestored = 0;
  std::int32_t m_lViewState = 0;
  std::int32_t m_lSubID;
  std::vector<std::int32_t> m_alHostInfo;
  float m_fCompareTolerance = 0.005f;
  CSliceProcessor* m_apProcessors[3];
  void* m_pUnitHelper = nullptr;
  ChangeCallback m_pfnChangeCallback = nullptr;
  void* m_pChangeCallbackContext = nullptr;
  // A reset asked for while a render was in progress; the next render
  // serves it before processing.
  std::atomic<std::int32_t> m_bResetRequested{0};

  friend class CPluginParameter;

 private:
  void ServeReset();
  void ProcessWithGain(const ChannelBuffers& buffers);
  CPluginParameter* VisibleParameter(std::int32_t i);
};

}  // namespace pdx::plugins
