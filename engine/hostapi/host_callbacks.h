// The engine reports back to the performance layer only through callbacks
// the performance layer registers: twenty-four slots in each document
// handle (twenty-one with a setter), one process-wide alert-text callback,
// and a few fixed host hooks that do nothing in this program.
//
// The engine finds the slots through the current handle; with no current
// handle, or a slot without a function, nothing is called. Slots 4 to 15
// are called on the main thread from the engine's message processing;
// slots 16 to 20 from the engine's real-time and sequencer threads (the
// performance object), inside a callback read section, so a document that
// is released never leaves such a thread calling into it.
//
// Slot table (setter; the engine's call):
//   0  SetMessage129Callback             message 129: pointer to two 32-bit words
//   1  (none)                            message 292
//   2  SetMessage135Callback             message 135
//   3  SetHostCallbackSlot3              not called
//   4  SetMidiDeviceChangedCallback      message 140
//   5  SetAudioDeviceAddedCallback       message 166
//   6  SetAudioDeviceRemovedCallback     message 165
//   7  SetMessage152Callback             messages 152 and 153
//   8  SetMessage151Callback             message 151
//   9  (none)                            message 522 naming the current song
//  10  SetStartupTextCallback            ReportLoadProgress: pointer to a progress record
//  11  SetMessage278Callback             message 278
//  12  SetMessage167Callback             message 167
//  13  (none)                            message 181; the pending flag after a pass
//  14  SetValueChangeCallback            ReportValueChange(ByIndex)
//  15  SetMessage131Callback             message 131: pointer to one byte
//  16  SetMidiActivityInputCallback      the performance object: matched input
//  17  SetMidiActivityOutputCallback     the performance object: its own output
//  18  SetMidiActivityMappingCallback    the performance object: routed events
//  19  SetParameterInquiryCallback       the performance object: a mapped value
//  20  SetProgramChangeCallback          the performance object: a program change
//  21  SetPluginParameterChangedCallback a parameter changed in a plug-in editor
//  22  SetPluginWindowTitleCallback      a plug-in window's title
//  23  SetChannelStripNameCallback       the channel-strip name of a plug-in window
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/alerts.h"
#include "hostapi/host_frame.h"

namespace pdx {

enum HostCallbackSlot : int {
  kSlotMessage129 = 0,
  kSlotMessage292 = 1,
  kSlotMessage135 = 2,
  kSlotUnused3 = 3,
  kSlotMidiDeviceChanged = 4,
  kSlotAudioDeviceAdded = 5,
  kSlotAudioDeviceRemoved = 6,
  kSlotMessage152 = 7,
  kSlotMessage151 = 8,
  kSlotMessage522 = 9,
  kSlotStartupText = 10,
  kSlotMessage278 = 11,
  kSlotMessage167 = 12,
  kSlotMessage181 = 13,
  kSlotValueChange = 14,
  kSlotMessage131 = 15,
  kSlotMidiActivityInput = 16,
  kSlotMidiActivityOutput = 17,
  kSlotMidiActivityMapping = 18,
  kSlotParameterInquiry = 19,
  kSlotProgramChange = 20,
  kSlotPluginParameterChanged = 21,
  kSlotPluginWindowTitle = 22,
  kSlotChannelStripName = 23,
};

// --- records handed to callbacks ---

// The argument of slot 10: a percentage and a text.
struct ProgressRecord {
  double percent = 0.0;
  const char* text = nullptr;
};
// 0.0 / null for a null record.
double GetProgressPercent(const ProgressRecord* record);
const char* GetProgressText(const ProgressRecord* record);

// The argument of slot 14: two position words, a kind and a value.
struct ValueChangeRecord {
  std::int32_t position1 = 0;
  std::int32_t position2 = 0;
  std::int32_t kind = 0;
  std::int32_t value = 0;
};
static_assert(sizeof(ValueChangeRecord) == 16);

// --- the calling form of each slot (target and selector first) ---

// Slots 0 to 9, 11 to 13 and 15: one pointer argument (null for most
// messages); 32-bit result (not used).
using MessageCallbackFn = std::int32_t (*)(void* target, const char* selector,
                                           const void* argument);
// Slot 10: the result is handed back by ReportLoadProgress.
using StartupTextCallbackFn = std::intptr_t (*)(void* target, const char* selector,
                                                const ProgressRecord* record);
// Slot 14: the record and five further words.
using ValueChangeCallbackFn = std::intptr_t (*)(void* target, const char* selector,
                                                const ValueChangeRecord* record, std::uintptr_t a,
                                                std::uintptr_t b, std::uintptr_t c,
                                                std::uintptr_t d, std::uintptr_t e);
// Slot 16: port, three status and data bytes, data pointer, reference.
using MidiActivityInputFn = void (*)(void* target, const char* selector, std::int32_t port,
                                     std::uint8_t mb0, std::uint8_t mb1, std::uint8_t mb2,
                                     const void* data, std::int64_t refCon);
// Slot 17: value, three input and three output bytes, data pointer, layer,
// global index, output part, copy count, reference.
using MidiActivityOutputFn = void (*)(void* target, const char* selector, std::int32_t value,
                                      std::uint8_t imb0, std::uint8_t imb1, std::uint8_t imb2,
                                      std::uint8_t mb0, std::uint8_t mb1, std::uint8_t mb2,
                                      const void* data, std::int32_t layer, std::int32_t gindex,
                                      std::int32_t outPart, std::int32_t copyCount,
                                      std::int64_t refCon);
// Slot 18: as slot 17 without the layer.
using MidiActivityMappingFn = void (*)(void* target, const char* selector, std::int32_t value,
                                       std::uint8_t imb0, std::uint8_t imb1, std::uint8_t imb2,
                                       std::uint8_t mb0, std::uint8_t mb1, std::uint8_t mb2,
                                       const void* data, std::int32_t gindex, std::int32_t outPart,
                                       std::int32_t copyCount, std::int64_t refCon);
// Slot 19: destination, slot, parameter; the parameter's value.
using ParameterInquiryFn = std::int32_t (*)(void* target, const char* selector,
                                            std::int32_t destination, std::int32_t slot,
                                            std::int32_t parameter);
// Slot 20: the program number.
using ProgramChangeFn = void (*)(void* target, const char* selector, std::int32_t program);
// Slot 21: four 32-bit values (object, slot, controller, hint).
using PluginParameterChangedFn = void (*)(void* target, const char* selector, std::int32_t object,
                                          std::int32_t slot, std::int32_t controller,
                                          std::int32_t hint);
// Slots 22 and 23: one 32-bit value; the text to use.
using ObjectTextCallbackFn = std::string (*)(void* target, const char* selector,
                                             std::int32_t value);

// --- the setters (main thread; a null handle is ignored; a null function
//     clears the slot) ---
void SetMessage129Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetMessage135Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetHostCallbackSlot3(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetMidiDeviceChangedCallback(VRDOCUMENT* h, void* target, const char* sel,
                                  MessageCallbackFn fn);
void SetAudioDeviceAddedCallback(VRDOCUMENT* h, void* target, const char* sel,
                                 MessageCallbackFn fn);
void SetAudioDeviceRemovedCallback(VRDOCUMENT* h, void* target, const char* sel,
                                   MessageCallbackFn fn);
void SetMessage152Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetMessage151Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetStartupTextCallback(VRDOCUMENT* h, void* target, const char* sel, StartupTextCallbackFn fn);
void SetMessage278Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetMessage167Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetValueChangeCallback(VRDOCUMENT* h, void* target, const char* sel, ValueChangeCallbackFn fn);
void SetMessage131Callback(VRDOCUMENT* h, void* target, const char* sel, MessageCallbackFn fn);
void SetMidiActivityInputCallback(VRDOCUMENT* h, void* target, const char* sel,
                                  MidiActivityInputFn fn);
void SetMidiActivityOutputCallback(VRDOCUMENT* h, void* target, const char* sel,
                                   MidiActivityOutputFn fn);
void SetMidiActivityMappingCallback(VRDOCUMENT* h, void* target, const char* sel,
                                    MidiActivityMappingFn fn);
void SetParameterInquiryCallback(VRDOCUMENT* h, void* target, const char* sel,
                                 ParameterInquiryFn fn);
void SetProgramChangeCallback(VRDOCUMENT* h, void* target, const char* sel, ProgramChangeFn fn);
void SetPluginParameterChangedCallback(VRDOCUMENT* h, void* target, const char* sel,
                                       PluginParameterChangedFn fn);
void SetPluginWindowTitleCallback(VRDOCUMENT* h, void* target, const char* sel,
                                  ObjectTextCallbackFn fn);
void SetChannelStripNameCallback(VRDOCUMENT* h, void* target, const char* sel,
                                 ObjectTextCallbackFn fn);

// Stores a callback in any slot, also in those without a setter (1, 9, 13)
// that only the engine's own tools and tests fill. Its function must have
// the slot's calling form.
void StoreHostCallback(VRDOCUMENT* handle, int slot, const HostCallback& callback);
// The callback in a slot (a copy; empty when none), for inspection.
HostCallback GetHostCallback(const VRDOCUMENT* handle, int slot);

// --- the alert-text callback ---
// The process-wide alert-text callback is the engine's
// (SetAlertTextCallback and CallAlertTextCallback, base/alerts.h); the
// application registers it before the engine starts.

// --- the engine's side ---

// Once per pass over the engine's message queue (installed as its host
// consumer): forwards the current document's messages to the slots.
void ForwardEngineMessages();
// Installs ForwardEngineMessages as the message queue's host consumer and
// the performance object's activity, inquiry and program-change hooks that
// call slots 16 to 20 of the current handle. Idempotent.
void InstallHostCallbackHooks();

// Calls slot 10 with a progress record (done / total x 100 percent, 0 when
// the total is 0) and returns its result; without a current handle or a
// slot function, returns the text as a word.
std::intptr_t ReportLoadProgress(const char* text, std::int32_t done, std::int32_t total);
// Slot 14 with a record of (-1, index - 1, kind, value); only code 260
// (kind 13) is sent. The further words are passed with the handle before
// the last one.
void ReportValueChange(std::int32_t index, std::int32_t code, std::int32_t value, std::uintptr_t a,
                       std::uintptr_t b, std::uintptr_t c, std::uintptr_t last);
// Slot 14 with a record of (index, -1, kind, value): code 259 kind 12;
// codes 400 to 470 kind 8 (value 1) or 9, with code - 400 as the value.
void ReportValueChangeByIndex(std::int32_t index, std::int32_t code, std::int32_t value,
                              std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                              std::uintptr_t d, std::uintptr_t e);
// Slots 21 to 23 (main thread). The texts are nothing when no function is
// registered.
void CallPluginParameterChangedCallback(std::int32_t object, std::int32_t slot,
                                        std::int32_t controller, std::int32_t hint);
std::optional<std::string> CallPluginWindowTitleCallback(std::int32_t value);
std::optional<std::string> CallChannelStripNameCallback(std::int32_t value);

// 1 when the engine's host flag byte is set.
std::int32_t IsEngineHostFlagSet();

// The engine's words behind messages 129 and 131 and the pending flag that
// a forwarding pass reports through slot 13.
struct HostTransportReport {
  std::array<std::uint16_t, 4> halves{};  // high half of word 0, low half, high of word 1, low
  std::uint8_t byte = 0;
};
HostTransportReport& EngineTransportReport();
void SetEngineHostFlag(std::uint8_t value);
void SetEnginePendingFlag(std::uint8_t value);
std::uint8_t EnginePendingFlag();

}  // namespace pdx
