#include "pluginhost/builtin_plugin_wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine_state.h"
#include "core/song_data_stream.h"
#include "core/text_buffers.h"
#include "pluginhost/plugin_host_services.h"
#include "song/tuning.h"
#include "toolbox/compat/files.h"

namespace pdx {

using plugins::CopyText;

namespace {

constexpr std::int32_t kSpeakerIds[9][8] = {
    {0},
    {0},
    {0, 1},
    {0, 1, 4, 5},
    {0, 1, 7, 6},
    {0, 1, 4, 5, 7, 8},
    {0, 1, 4, 5, 7, 6, 8},
    {0, 1, 4, 5, 2, 3, 7, 8},
    {0, 1, 4, 5, 9, 10, 7, 8},
};

struct RegistryState {
  std::mutex mutex;
  std::int32_t uses = 0;
  std::unique_ptr<PluginRegistry> registry;
};
RegistryState& Registry() {
  static RegistryState state;
  return state;
}

// Appends the channel buffers of a bus in the plug-in's channel order.
template <std::size_t N>
void AppendBus(const EnginePluginBus& bus, std::array<float*, N>& out, std::size_t& used) {
  const std::int32_t n = plugins::ChannelFormatCount(bus.format);
  for (std::int32_t k = 0; k < n && used < N; ++k) {
    const std::int32_t id = SpeakerIdFor(bus.format, k);
    out[used++] = (bus.speakers && id < bus.speakerCount) ? bus.speakers[id] : nullptr;
  }
}

}  // namespace

std::int32_t SpeakerIdFor(std::int32_t format, std::int32_t channel) {
  if (format < 0 || format > 8 || channel < 0 || channel > 7) return 0;
  return kSpeakerIds[format][channel];
}

// ---- registry ----

std::int32_t AcquirePluginRegistry() {
  RegistryState& s = Registry();
  std::lock_guard lock(s.mutex);
  if (s.uses++ == 0) {
    s.registry = std::make_unique<PluginRegistry>();
    if (auto& h = PluginHostServices().ShowStartupText) h("Initializing Plug-Ins...");
  }
  return s.registry->GetRegistryCount();
}

void ReleasePluginRegistry() {
  RegistryState& s = Registry();
  std::lock_guard lock(s.mutex);
  if (s.uses > 0 && --s.uses == 0) s.registry.reset();
}

const PluginRegistry* CurrentPluginRegistry() {
  RegistryState& s = Registry();
  std::lock_guard lock(s.mutex);
  return s.registry.get();
}

CPLUGIN* CreateBuiltInPlugin(std::int32_t index) {
  const PluginRegistry* registry = CurrentPluginRegistry();
  if (!registry || index < 0 || index >= registry->GetRegistryCount()) return nullptr;
  auto wrapper = std::make_unique<MDPlugTibrand>(index);
  if (!wrapper->Plugin()) return nullptr;  // the unit is not built yet
  return wrapper.release();
}

// ---- construction ----

MDPlugTibrand::MDPlugTibrand(std::int32_t index)
    : MDPlugTibrand(CurrentPluginRegistry() ? CurrentPluginRegistry()->GetRegistryID(index) : 0,
                    CurrentPluginRegistry() ? CurrentPluginRegistry()->CreateRegistryPlugin(index)
                                            : nullptr) {}

MDPlugTibrand::MDPlugTibrand(std::int32_t id, plugins::CPluginCore* plugin) : m_pPlugin(plugin) {
  pluginID = id;
  makerCode = MakerCode("VRFX");
  stateWordA = stateWordB = 1;
  if (m_pPlugin) {
    m_pPlugin->SetHost(this);
    m_pPlugin->SetHostCallback(&MDPlugTibrand::OnPluginNotification, this);
    instrumentWord = GetProperty(520) != 0 ? 1 : 0;
  }
}

MDPlugTibrand::~MDPlugTibrand() {
  delete m_pPlugin;
  m_pPlugin = nullptr;
  if (m_lImageId != 0)
    if (auto& h = PluginHostServices().DropNamedImage) h("MDPlugTibrand", m_lImageId);
}

void MDPlugTibrand::OnPluginNotification(void* context, std::int32_t code) {
  auto* self = static_cast<MDPlugTibrand*>(context);
  if (code != 525 || !self || self->GetProperty(525) == 0 || !self->owner) return;
  if (auto& h = PluginHostServices().RequestReevaluation) h(self->owner, 0);
}

// ---- engine requests ----

std::int32_t MDPlugTibrand::GetName(std::int32_t size, char* buffer) {
  if (!m_pPlugin) return CPLUGIN::GetName(size, buffer);
  m_pPlugin->GetName(buffer, size + 1);
  return 0;
}

std::int32_t MDPlugTibrand::GetLongName(std::int32_t size, char* buffer) {
  if (!m_pPlugin) return CPLUGIN::GetLongName(size, buffer);
  m_pPlugin->GetLongName(buffer, size);
  return 0;
}

std::int32_t MDPlugTibrand::GetProperty(std::int32_t selector) {
  if (!m_pPlugin) return CPLUGIN::GetProperty(selector);
  plugins::CPluginCore& p = *m_pPlugin;
  std::int32_t answer = -1;
  switch (selector) {
    case 516:
      answer = p.GetProgramCount();
      break;
    case 517:
      answer = p.HasEditor();
      break;
    case 518:
      answer = p.GetFlag6();
      break;
    case 519:
      answer = p.HasSideChainInput();
      break;
    case 520:
      answer = p.IsInstrument();
      break;
    case 522:
      answer = p.GetFixedChannelFormat();
      break;
    case 523:
      // The category text travels as its address on the engine's side.
      return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(p.GetCategory()) != 0);
    case 524:
      answer = p.GetLatencySamples();
      break;
    case 525:
      answer = p.GetNotifyState();
      break;
    case 528:
      answer = 1;
      break;
    case 531:
      answer = p.GetHostValue531();
      break;
    case 532:
      answer = p.GetSubID();
      break;
    case 533:
      answer = static_cast<std::int32_t>(p.HostInfo().size());
      break;
    case 544:
      answer = p.GetChannelConfigCount();
      break;
    case 550:
      answer = p.GetFlag18();
      break;
    case 556:
      answer = p.GetActiveVoiceCount();
      break;
    default:
      if (selector >= 534 && selector <= 542) {
        const std::size_t k = static_cast<std::size_t>(selector - 534);
        answer = k < p.HostInfo().size() ? p.HostInfo()[k] : 0;
      } else if (selector >= 551 && selector <= 555) {
        answer = p.GetHostProperty(selector - 551);
      }
      break;
  }
  return answer < 0 ? CPLUGIN::GetProperty(selector) : answer;
}

std::int32_t MDPlugTibrand::GetParameterName(std::int32_t i, std::int32_t size, char* buffer) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterName(i, size, buffer);
  m_pPlugin->GetVisibleParameterName(i, buffer, size);
  return 0;
}

std::int32_t MDPlugTibrand::GetParameterGroup(std::int32_t i, std::int32_t size, char* buffer) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterGroup(i, size, buffer);
  m_pPlugin->GetVisibleParameterGroup(i, buffer, size);
  return 0;
}

std::int16_t MDPlugTibrand::GetParameterValueText(std::int32_t i, std::int32_t size, char* buffer,
                                                  std::int32_t step) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterValueText(i, size, buffer, step);
  return static_cast<std::int16_t>(m_pPlugin->GetVisibleParameterValueText(i, buffer, size, step));
}

std::int32_t MDPlugTibrand::ParameterStepFromText(std::int32_t i, std::string_view text,
                                                  std::int32_t* step) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::ParameterStepFromText(i, text, step);
  // At most 255 bytes of UTF-8, cut at a character boundary.
  std::size_t n = std::min<std::size_t>(text.size(), 255);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  const std::string copy(text.substr(0, n));
  return m_pPlugin->GetVisibleTextStep(i, copy.c_str(), step) ? 0 : -1;
}

std::uint32_t MDPlugTibrand::GetParameterFlags(std::int32_t i) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterFlags(i);
  return m_pPlugin->GetParameterFlags(i);
}

std::int16_t MDPlugTibrand::GetParameterUnitText(std::int32_t i, std::int32_t size, char* buffer) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterUnitText(i, size, buffer);
  m_pPlugin->GetParameterUnitText(i, buffer, size);
  return 0;
}

std::int32_t MDPlugTibrand::GetParameterStepCount(std::int32_t i) {
  if (i < 1) return 1;
  return m_pPlugin ? m_pPlugin->GetVisibleParameterStepCount(i) : 0;
}

std::int32_t MDPlugTibrand::GetParameterDefaultStep(std::int32_t i) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterDefaultStep(i);
  if (m_pPlugin->GetVisibleParameterStepCount(i) == 0) return -1;
  std::int32_t step = 0;
  return m_pPlugin->GetVisibleValueStep(i, m_pPlugin->GetVisibleParameterDefault(i), &step) ? step
                                                                                            : -1;
}

std::int32_t MDPlugTibrand::GetParameterStep(std::int32_t i) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::GetParameterStep(i);
  return m_pPlugin->GetVisibleParameterStep(i);
}

std::int32_t MDPlugTibrand::SetParameterStep(std::int32_t i, std::int32_t step) {
  if (i <= 0 || !m_pPlugin) return CPLUGIN::SetParameterStep(i, step);
  if (m_pPlugin->GetVisibleParameterStepCount(i) != 0) {
    m_lHostChangeIndex = i;
    m_lHostChangeValue = step;
    m_pPlugin->SetParameterStepFromHost(i, step, 3);
    m_lHostChangeIndex = 0;
  }
  return 0;
}

std::int32_t MDPlugTibrand::GetProgramCount() {
  return m_pPlugin ? m_pPlugin->GetProgramCount() : 0;
}

std::int32_t MDPlugTibrand::GetProgramName(std::int32_t program, std::int32_t size, char* buffer) {
  if (!m_pPlugin) return -1;
  return m_pPlugin->GetProgramName(program, buffer, size) ? 0 : -1;
}

std::int32_t MDPlugTibrand::GetProgram() {
  return m_pPlugin ? m_pPlugin->GetProgram() : 0;
}

std::int32_t MDPlugTibrand::SetProgram(std::int32_t program) {
  return m_pPlugin ? m_pPlugin->SetProgram(program) : 0;
}

std::int32_t MDPlugTibrand::GetSettingsChunk(void* buffer) {
  return m_pPlugin ? m_pPlugin->GetSettingsChunk(buffer) : 0;
}

std::int32_t MDPlugTibrand::RestoreSettings(const void* chunk, std::int32_t size,
                                            std::int32_t flags) {
  if (!m_pPlugin) return -1;
  PluginProgressScope progress;
  m_bImageStale = 1;
  return m_pPlugin->RestoreSettings(chunk, size, flags) ? 0 : -1;
}

std::int32_t MDPlugTibrand::IsOwnSettings(const void* chunk, std::int32_t size) {
  return m_pPlugin ? m_pPlugin->IsOwnSettingsChunk(chunk, size) : 0;
}

void MDPlugTibrand::GetEditorSize(std::int32_t* width, std::int32_t* height) {
  const plugins::CPluginCore::EditorSize s =
      m_pPlugin ? m_pPlugin->GetEditorSize() : plugins::CPluginCore::EditorSize{};
  if (width) *width = s.width;
  if (height) *height = s.height;
}

std::int32_t MDPlugTibrand::OpenEditor(void* parent, std::int32_t idBase) {
  if (!m_pPlugin) return -10108;
  const std::int32_t r = m_pPlugin->CreateEditorView(parent, idBase);
  if (r == 1) return 0;
  m_pPlugin->DestroyEditorView();
  return r == 3 ? -10109 : -10108;
}

std::int32_t MDPlugTibrand::CloseEditor() {
  return (m_pPlugin && m_pPlugin->DestroyEditorView() != 0) ? 0 : -1;
}

void MDPlugTibrand::SetViewState(std::int32_t state) {
  if (!m_pPlugin) return;
  m_pPlugin->SetViewState(state);
  m_pPlugin->ViewStateChanged(state);
}

std::int32_t MDPlugTibrand::GetEditorImage(std::int32_t a, std::int32_t b, void** out) {
  PluginHostServiceHooks& hooks = PluginHostServices();
  if (m_bImageStale) {
    m_bImageStale = 0;
    if (m_lImageId != 0 && hooks.DropNamedImage) hooks.DropNamedImage("MDPlugTibrand", m_lImageId);
    m_lImageId = 0;
  }
  if (m_lImageId == 0 && m_pPlugin)
    m_lImageId = m_pPlugin->RenderEditorImage("MDPlugTibrand", a, b);
  if (m_lImageId == 0) return 0;
  if (out) {
    void* image =
        hooks.FindNamedImage ? hooks.FindNamedImage("MDPlugTibrand", m_lImageId) : nullptr;
    *out = (image && hooks.CopyImageForHost) ? hooks.CopyImageForHost(image) : nullptr;
  }
  return 1;
}

void MDPlugTibrand::SetChangeCallback(EngineParameterCallback callback, void* context) {
  m_pfnParamCallback = callback;
  m_pParamCallbackContext = context;
  m_lHostChangeIndex = 0;
}

std::int32_t MDPlugTibrand::GetFileReferences(void* list) {
  return m_pPlugin ? m_pPlugin->GetAllFileReferences(list) : 0;
}

std::int32_t MDPlugTibrand::SetFileReferences(void* list) {
  return m_pPlugin ? m_pPlugin->SetFileReferences(list) : 0;
}

std::int32_t MDPlugTibrand::GetConfigBusCount(std::int32_t config, bool isInput) {
  if (!m_pPlugin) return 0;
  return isInput ? m_pPlugin->GetConfigInputBusCount(config)
                 : m_pPlugin->GetConfigOutputBusCount(config);
}

std::int32_t MDPlugTibrand::GetConfigBusFormat(std::int32_t config, bool isInput,
                                               std::int32_t bus) {
  if (!m_pPlugin) return 0;
  return isInput ? m_pPlugin->GetConfigInputFormat(config, bus)
                 : m_pPlugin->GetConfigOutputFormat(config, bus);
}

void MDPlugTibrand::Process(const EnginePluginInputs& inputs, const EnginePluginOutputs& outputs,
                            std::int32_t frames, std::int32_t time, const float* tuning) {
  if (!m_pPlugin) return;
  m_Record.sampleTime = time;
  m_Record.frames = frames;
  m_Inputs.fill(nullptr);
  m_Outputs.fill(nullptr);
  std::size_t ins = 0;
  for (std::int32_t k = 0; k < inputs.count && inputs.buses; ++k)
    AppendBus(inputs.buses[k], m_Inputs, ins);
  const bool inPlace = inputs.word == 0 && outputs.count == 1 && inputs.count >= 1 &&
                       outputs.buses && inputs.buses &&
                       outputs.buses[0].format == inputs.buses[0].format;
  if (inPlace) {
    std::copy(m_Inputs.begin(), m_Inputs.end(), m_Outputs.begin());
    inPlaceWord = 1;
  } else {
    std::size_t outs = 0;
    for (std::int32_t k = 0; k < outputs.count && outputs.buses; ++k)
      AppendBus(outputs.buses[k], m_Outputs, outs);
    inPlaceWord = 0;
  }
  m_Record.inputs = m_Inputs.data();
  m_Record.outputs = m_Outputs.data();
  if (tuning) m_pPlugin->ApplyNoteTuning(tuning);
  m_pPlugin->Render(m_Record);
}

std::int32_t MDPlugTibrand::Reset() {
  if (m_pPlugin) m_pPlugin->UpdateAfterChange();
  return 0;
}

void* MDPlugTibrand::GetInnerObject() {
  return m_pPlugin ? m_pPlugin->GetSelf() : nullptr;
}

std::int32_t MDPlugTibrand::Initialise(std::int32_t maxFrames, double sampleRate,
                                       std::int32_t mode) {
  if (!m_pPlugin) return -108;
  m_pPlugin->SetSampleRate(static_cast<float>(sampleRate));
  m_pPlugin->SetMaxFramesPerSlice(maxFrames);
  m_pPlugin->SetHostMode(mode);
  CSong* song = Engine().CurrentSong;
  m_pPlugin->SetTempo(song ? static_cast<float>(SongStartTempo(song)) / 10000.0f : 120.0f);
  const std::int32_t r = m_pPlugin->Initialize();
  if (r == -9999) return -128;
  if (r != 0) return -108;
  parameterCount = m_pPlugin->GetParameterCount();
  return 0;
}

void MDPlugTibrand::SelectConfiguration(std::int32_t a, std::int32_t b, std::int32_t index) {
  // A configuration below 0 chooses none of the plug-in's: the engine still
  // learns the channel counts it asked for.
  if (index >= 0 && m_pPlugin) m_pPlugin->SelectChannelConfig(index);
  CPLUGIN::SelectConfiguration(a, b, index);
}

void MDPlugTibrand::SetTempo(float bpm) {
  if (m_pPlugin) m_pPlugin->SetTempo(bpm);
}

std::int32_t MDPlugTibrand::GetStatusWord() {
  return m_pPlugin ? m_pPlugin->GetStatusWord() : 0;
}

void MDPlugTibrand::MidiEvent(const EngineMidiEvent& event) {
  if (!m_pPlugin) return;
  plugins::PluginMidiEvent record;
  record.time = event.time;
  record.status = static_cast<std::uint8_t>(event.status & 0xF0);
  record.channel = static_cast<std::uint8_t>(event.status & 0x0F);
  record.data1 = event.data1;
  record.data2 = event.data2;
  record.value = static_cast<float>(event.value);
  m_pPlugin->HandleMIDIEvent(&record);
}

std::int32_t MDPlugTibrand::Idle() {
  if (!m_pPlugin) return 0;
  m_pPlugin->Idle();
  const float progress = m_pPlugin->GetLoadProgress();
  return (progress < 100.0f || std::isnan(progress)) ? 1 : 0;
}

void MDPlugTibrand::EditorOpened(void* view) {
  if (m_pPlugin) m_pPlugin->EditorOpened(view);
  CPLUGIN::EditorOpened(view);
}

void MDPlugTibrand::EditorClosed(void* view) {
  if (m_pPlugin) m_pPlugin->EditorClosed(view);
  CPLUGIN::EditorClosed(view);
}

void MDPlugTibrand::SetActive(std::int32_t active) {
  CPLUGIN::SetActive(active);
  if (m_pPlugin) m_pPlugin->SetActive(active > 0 ? 1 : 0);
}

// ---- host services ----

std::int32_t MDPlugTibrand::GetGlobalTuning() {
  CSong* song = Engine().CurrentSong;
  if (!song) return 0;
  // The 8-bit value saturates rather than wrap: 200 cents read as 127.
  return std::clamp(GetSongTuningCents(song), -127, 127);
}

void MDPlugTibrand::NotifyChange(std::int32_t index, std::int32_t kind) {
  if (!m_pfnParamCallback) return;
  if (kind == 2 || kind == 3) m_bImageStale = 1;
  if (index >= 0 && m_lHostChangeIndex != 0) kind = -kind;
  m_pfnParamCallback(m_pParamCallbackContext, index, kind);
}

void MDPlugTibrand::GetTransportInfo(std::int32_t position, std::int32_t b, std::int32_t* record) {
  if (!record) return;
  std::int32_t state[11] = {};
  if (auto& h = PluginHostServices().GetTransportState) {
    h(position, b, state);
  } else {
    CSong* song = Engine().CurrentSong;
    state[0] = song ? SongStartTempo(song) / 10 : 120000;
    state[1] = 4;
    state[2] = 4;
  }
  std::copy(std::begin(state), std::end(state), record);
  record[5] = 15360;
}

float MDPlugTibrand::GetSpeakerAngle(std::int32_t format, std::int32_t channel) {
  auto& h = PluginHostServices().SpeakerAngle;
  return (h && format >= 0 && format <= 8 && channel >= 0 && channel <= 7) ? h(format, channel)
                                                                           : 0.0f;
}

const char* MDPlugTibrand::GetSpeakerName(std::int32_t format, std::int32_t channel) {
  auto& h = PluginHostServices().SpeakerNameForId;
  m_SpeakerName = h ? h(SpeakerIdFor(format, channel)) : std::string();
  return m_SpeakerName.c_str();
}

std::int32_t MDPlugTibrand::GetSpeakerId(std::int32_t format, std::int32_t channel) {
  return SpeakerIdFor(format, channel);
}

std::int32_t MDPlugTibrand::GetSongFolderPath(char* buffer, std::int32_t size) {
  auto& h = PluginHostServices().LocateFileNearSong;
  const std::string path = h ? h() : std::string();
  CopyText(buffer, size + 1, path.c_str());  // at most size characters
  return 1;
}

const char* MDPlugTibrand::OpenPanelTitle(const char* prompt) {
  static constexpr const char* kTitles[] = {
      "Load audio file",       "Load spectrum from setting file",
      "Import 2nd Kit",        "Load Sample",
      "Load Impulse Response", "Load Coded Impulse Response for Deconvolution",
      "Load test signal"};
  if (prompt)
    for (const char* t : kTitles)
      if (std::strcmp(prompt, t) == 0) return t;
  if (prompt && std::strstr(prompt, "Please locate")) return "Please locate: ";
  return "Missing File Open panel dialog prompt!";
}

std::int32_t MDPlugTibrand::ChooseFile(void* a, void* b, const char* prompt, void* c, void* d,
                                       void* e) {
  auto& h = PluginHostServices().RunOpenPanel;
  return h ? h(a, b, OpenPanelTitle(prompt), c, d, e) : 0;
}

std::int32_t MDPlugTibrand::ResolveFileSpec(void*, void*, void* spec) {
  auto& h = PluginHostServices().FindEngineFile;
  if (!h || !spec) return 0;
  const auto* file = static_cast<const FSSpec*>(spec);
  const std::size_t n = std::min<std::size_t>(file->name[0], 63);
  return h(std::string(reinterpret_cast<const char*>(file->name + 1), n)) ? 1 : 0;
}

std::intptr_t MDPlugTibrand::SamplerService(std::int32_t operation, void* object, std::intptr_t a,
                                            std::intptr_t b) {
  auto& h = PluginHostServices().SamplerService;
  return h ? h(operation, object, a, b) : 0;
}

}  // namespace pdx
