#include "hostapi/host_callbacks.h"

#include <array>

#include "base/engine_state.h"
#include "base/message_queue.h"
#include "hostapi/callback_grace.h"
#include "hostapi/host_state.h"
#include "realtime/performance_object.h"

namespace pdx {

namespace {

// Message codes of the engine that reach the slots, and their flags.
constexpr std::uint32_t kRecordFlag400 = 0x400;
constexpr std::uint32_t kRecordFlag800 = 0x800;

template <typename Fn>
void StoreSlot(VRDOCUMENT* handle, int slot, void* target, const char* selector, Fn function) {
  if (handle == nullptr) return;
  const HostCallback* fresh =
      function != nullptr
          ? new HostCallback{reinterpret_cast<HostCallbackFunction>(function), target, selector}
          : nullptr;
  const HostCallback* old = handle->callbacks[static_cast<std::size_t>(slot)].exchange(fresh);
  if (old != nullptr) {
    // An engine thread may be calling the old triple right now.
    WaitForCallbackReaders();
    delete old;
  }
}

// The callback of a slot of the current handle, or null. Engine threads
// call it inside a read section and use the result only inside it.
const HostCallback* CurrentSlot(int slot) {
  VRDOCUMENT* handle = GetCurrentDocumentHandle();
  if (handle == nullptr) return nullptr;
  const HostCallback* c = handle->callbacks[static_cast<std::size_t>(slot)].load();
  return c != nullptr && c->function != nullptr ? c : nullptr;
}

template <typename Fn>
Fn As(const HostCallback* c) {
  return reinterpret_cast<Fn>(c->function);
}

void CallMessageSlot(int slot, const void* argument) {
  if (const HostCallback* c = CurrentSlot(slot))
    As<MessageCallbackFn>(c)(c->target, c->selector, argument);
}

// --- the performance object's hooks (sequencer and real-time threads) ---

void ForwardInputActivity(std::int32_t port, std::uint8_t mb0, std::uint8_t mb1, std::uint8_t mb2,
                          CInstCommon* object, std::int64_t refcon) {
  CallbackReadSection section;
  if (const HostCallback* c = CurrentSlot(kSlotMidiActivityInput))
    As<MidiActivityInputFn>(c)(c->target, c->selector, port, mb0, mb1, mb2, object, refcon);
}

void ForwardOutputActivity(std::int32_t port, std::uint8_t imb0, std::uint8_t imb1,
                           std::uint8_t imb2, std::uint8_t mb0, std::uint8_t mb1, std::uint8_t mb2,
                           CInstCommon* object, std::int32_t layer, std::int32_t gindex,
                           std::int32_t out_part, std::int32_t copy_count, std::int64_t refcon) {
  CallbackReadSection section;
  if (const HostCallback* c = CurrentSlot(kSlotMidiActivityOutput))
    As<MidiActivityOutputFn>(c)(c->target, c->selector, port, imb0, imb1, imb2, mb0, mb1, mb2,
                                object, layer, gindex, out_part, copy_count, refcon);
}

void ForwardMappingActivity(std::int32_t port, std::uint8_t imb0, std::uint8_t imb1,
                            std::uint8_t imb2, std::uint8_t mb0, std::uint8_t mb1, std::uint8_t mb2,
                            CInstCommon* object, std::int32_t gindex, std::int32_t out_part,
                            std::int32_t copy_count, std::int64_t refcon) {
  CallbackReadSection section;
  if (const HostCallback* c = CurrentSlot(kSlotMidiActivityMapping))
    As<MidiActivityMappingFn>(c)(c->target, c->selector, port, imb0, imb1, imb2, mb0, mb1, mb2,
                                 object, gindex, out_part, copy_count, refcon);
}

bool ForwardParameterInquiry(std::int32_t destination, std::int32_t slot, std::int32_t parameter,
                             std::int32_t* value) {
  CallbackReadSection section;
  const HostCallback* c = CurrentSlot(kSlotParameterInquiry);
  if (c == nullptr) return false;
  const std::int32_t answer =
      As<ParameterInquiryFn>(c)(c->target, c->selector, destination, slot, parameter);
  if (value != nullptr) *value = answer;
  return true;
}

void ForwardProgramChange(std::int32_t program) {
  CallbackReadSection section;
  if (const HostCallback* c = CurrentSlot(kSlotProgramChange))
    As<ProgramChangeFn>(c)(c->target, c->selector, program);
}

}  // namespace

// --- records ---

double GetProgressPercent(const ProgressRecord* record) {
  return record != nullptr ? record->percent : 0.0;
}

const char* GetProgressText(const ProgressRecord* record) {
  return record != nullptr ? record->text : nullptr;
}

// --- setters ---

#define PDX_SLOT_SETTER(name, slot, type)                            \
  void name(VRDOCUMENT* h, void* target, const char* sel, type fn) { \
    StoreSlot(h, slot, target, sel, fn);                             \
  }
PDX_SLOT_SETTER(SetMessage129Callback, kSlotMessage129, MessageCallbackFn)
PDX_SLOT_SETTER(SetMessage135Callback, kSlotMessage135, MessageCallbackFn)
PDX_SLOT_SETTER(SetHostCallbackSlot3, kSlotUnused3, MessageCallbackFn)
PDX_SLOT_SETTER(SetMidiDeviceChangedCallback, kSlotMidiDeviceChanged, MessageCallbackFn)
PDX_SLOT_SETTER(SetAudioDeviceAddedCallback, kSlotAudioDeviceAdded, MessageCallbackFn)
PDX_SLOT_SETTER(SetAudioDeviceRemovedCallback, kSlotAudioDeviceRemoved, MessageCallbackFn)
PDX_SLOT_SETTER(SetMessage152Callback, kSlotMessage152, MessageCallbackFn)
PDX_SLOT_SETTER(SetMessage151Callback, kSlotMessage151, MessageCallbackFn)
PDX_SLOT_SETTER(SetStartupTextCallback, kSlotStartupText, StartupTextCallbackFn)
PDX_SLOT_SETTER(SetMessage278Callback, kSlotMessage278, MessageCallbackFn)
PDX_SLOT_SETTER(SetMessage167Callback, kSlotMessage167, MessageCallbackFn)
PDX_SLOT_SETTER(SetValueChangeCallback, kSlotValueChange, ValueChangeCallbackFn)
PDX_SLOT_SETTER(SetMessage131Callback, kSlotMessage131, MessageCallbackFn)
PDX_SLOT_SETTER(SetMidiActivityInputCallback, kSlotMidiActivityInput, MidiActivityInputFn)
PDX_SLOT_SETTER(SetMidiActivityOutputCallback, kSlotMidiActivityOutput, MidiActivityOutputFn)
PDX_SLOT_SETTER(SetMidiActivityMappingCallback, kSlotMidiActivityMapping, MidiActivityMappingFn)
PDX_SLOT_SETTER(SetParameterInquiryCallback, kSlotParameterInquiry, ParameterInquiryFn)
PDX_SLOT_SETTER(SetProgramChangeCallback, kSlotProgramChange, ProgramChangeFn)
PDX_SLOT_SETTER(SetPluginParameterChangedCallback, kSlotPluginParameterChanged,
                PluginParameterChangedFn)
PDX_SLOT_SETTER(SetPluginWindowTitleCallback, kSlotPluginWindowTitle, ObjectTextCallbackFn)
PDX_SLOT_SETTER(SetChannelStripNameCallback, kSlotChannelStripName, ObjectTextCallbackFn)
#undef PDX_SLOT_SETTER

void StoreHostCallback(VRDOCUMENT* handle, int slot, const HostCallback& callback) {
  if (slot < 0 || slot >= kHostCallbackSlotCount) return;
  StoreSlot(handle, slot, callback.target, callback.selector, callback.function);
}

HostCallback GetHostCallback(const VRDOCUMENT* handle, int slot) {
  if (handle == nullptr || slot < 0 || slot >= kHostCallbackSlotCount) return {};
  const HostCallback* c = handle->callbacks[static_cast<std::size_t>(slot)].load();
  return c != nullptr ? *c : HostCallback{};
}

// --- forwarding the engine's messages ---

void ForwardEngineMessages() {
  VRDOCUMENT* handle = GetCurrentDocumentHandle();
  if (handle == nullptr) return;
  CSongContextGuard guard(handle);
  EngineState& e = Engine();
  if (e.CurrentSong == nullptr) return;
  const auto song_word = reinterpret_cast<std::uintptr_t>(e.CurrentSong);
  HostInterfaceState& host = HostGlobals();

  ForEachUMessage(*e.MessageQueue.UMsgReadBuffer, [&](const UMESSAGE& m) {
    if (m.Word(12) != song_word) return;
    if ((m.code & kRecordFlag800) != 0) return;
    switch (m.code & ~kRecordFlag400) {
      case 129: {
        const auto& h = host.TransportReport.halves;
        const std::array<std::uint32_t, 2> words = {(std::uint32_t{h[0]} << 16) | h[1],
                                                    (std::uint32_t{h[2]} << 16) | h[3]};
        CallMessageSlot(kSlotMessage129, words.data());
        break;
      }
      case 131:
        CallMessageSlot(kSlotMessage131, &host.TransportReport.byte);
        break;
      case 135:
        CallMessageSlot(kSlotMessage135, nullptr);
        break;
      case 140:
        CallMessageSlot(kSlotMidiDeviceChanged, nullptr);
        break;
      case 151:
        CallMessageSlot(kSlotMessage151, nullptr);
        break;
      case 152:
      case 153:
        CallMessageSlot(kSlotMessage152, nullptr);
        break;
      case 165:
        CallMessageSlot(kSlotAudioDeviceRemoved, nullptr);
        break;
      case 166:
        CallMessageSlot(kSlotAudioDeviceAdded, nullptr);
        break;
      case 167:
        CallMessageSlot(kSlotMessage167, nullptr);
        break;
      case 181:
        CallMessageSlot(kSlotMessage181, nullptr);
        break;
      case 278:
        CallMessageSlot(kSlotMessage278, nullptr);
        break;
      case 292:
        CallMessageSlot(kSlotMessage292, nullptr);
        break;
      case 522:
        // Only a message about this very song (its identifier at byte 16).
        if (m.Word(16) == reinterpret_cast<std::uintptr_t>(Engine().CurrentSong))
          CallMessageSlot(kSlotMessage522, nullptr);
        break;
      default:
        break;
    }
  });
  if (host.PendingFlag != 0) {
    host.PendingFlag = 0;
    CallMessageSlot(kSlotMessage181, nullptr);
  }
}

void InstallHostCallbackHooks() {
  Engine().Hooks.HostMessageConsumer = &ForwardEngineMessages;
  PerformanceHostHooks& hooks = PerformanceCallbacks();
  hooks.InputActivity.store(&ForwardInputActivity);
  hooks.OutputActivity.store(&ForwardOutputActivity);
  hooks.MappingActivity.store(&ForwardMappingActivity);
  hooks.ParameterInquiry.store(&ForwardParameterInquiry);
  hooks.ProgramChange.store(&ForwardProgramChange);
}

// --- reports of the engine ---

std::intptr_t ReportLoadProgress(const char* text, std::int32_t done, std::int32_t total) {
  const HostCallback* c = CurrentSlot(kSlotStartupText);
  if (c == nullptr) return reinterpret_cast<std::intptr_t>(text);
  ProgressRecord record;
  // A total of 0 reports no progress rather than a division by zero.
  record.percent =
      total != 0 ? static_cast<double>(done) / static_cast<double>(total) * 100.0 : 0.0;
  record.text = text;
  return As<StartupTextCallbackFn>(c)(c->target, c->selector, &record);
}

void ReportValueChange(std::int32_t index, std::int32_t code, std::int32_t value, std::uintptr_t a,
                       std::uintptr_t b, std::uintptr_t c, std::uintptr_t last) {
  if (code != 260) return;  // no other code gives a kind
  const HostCallback* cb = CurrentSlot(kSlotValueChange);
  if (cb == nullptr) return;
  const ValueChangeRecord record{-1, index - 1, 13, value};
  As<ValueChangeCallbackFn>(cb)(cb->target, cb->selector, &record, a, b, c,
                                reinterpret_cast<std::uintptr_t>(GetCurrentDocumentHandle()), last);
}

void ReportValueChangeByIndex(std::int32_t index, std::int32_t code, std::int32_t value,
                              std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                              std::uintptr_t d, std::uintptr_t e) {
  ValueChangeRecord record{index, -1, 0, value};
  if (code == 259) {
    record.kind = 12;
  } else if (code >= 400 && code <= 470) {
    record.kind = value == 1 ? 8 : 9;
    record.value = code - 400;
  } else {
    return;
  }
  if (const HostCallback* cb = CurrentSlot(kSlotValueChange))
    As<ValueChangeCallbackFn>(cb)(cb->target, cb->selector, &record, a, b, c, d, e);
}

void CallPluginParameterChangedCallback(std::int32_t object, std::int32_t slot,
                                        std::int32_t controller, std::int32_t hint) {
  if (const HostCallback* c = CurrentSlot(kSlotPluginParameterChanged))
    As<PluginParameterChangedFn>(c)(c->target, c->selector, object, slot, controller, hint);
}

std::optional<std::string> CallPluginWindowTitleCallback(std::int32_t value) {
  const HostCallback* c = CurrentSlot(kSlotPluginWindowTitle);
  if (c == nullptr) return std::nullopt;
  return As<ObjectTextCallbackFn>(c)(c->target, c->selector, value);
}

std::optional<std::string> CallChannelStripNameCallback(std::int32_t value) {
  const HostCallback* c = CurrentSlot(kSlotChannelStripName);
  if (c == nullptr) return std::nullopt;
  return As<ObjectTextCallbackFn>(c)(c->target, c->selector, value);
}

std::int32_t IsEngineHostFlagSet() {
  return HostGlobals().HostFlagByte != 0 ? 1 : 0;
}

HostTransportReport& EngineTransportReport() {
  return HostGlobals().TransportReport;
}

void SetEngineHostFlag(std::uint8_t value) {
  HostGlobals().HostFlagByte = value;
}

void SetEnginePendingFlag(std::uint8_t value) {
  HostGlobals().PendingFlag = value;
}

std::uint8_t EnginePendingFlag() {
  return HostGlobals().PendingFlag;
}

}  // namespace pdx
