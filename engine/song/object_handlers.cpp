#include "song/object_handlers.h"

#include <cstdio>
#include <cstring>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_idle.h"
#include "base/engine_state.h"
#include "foundation/run_loop.h"
#include "song/block_header.h"
#include "song/clock.h"
#include "song/song.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

ObjectHandlerState& State() {
  return SongEngine().ObjectHandlers;
}

void CopyText(char* text, const std::string& s) {
  if (text == nullptr) return;
  const std::size_t n = s.size() < kFieldTextSize - 1 ? s.size() : kFieldTextSize - 1;
  std::memcpy(text, s.data(), n);
  text[n] = 0;
}

// A localised field text; an untranslated key shows without its "#..."
// context mark.
std::string FieldText(const char* key) {
  std::string text = LocalizedCString(key);
  if (text == key) {
    if (const auto mark = text.find('#'); mark != std::string::npos) text.resize(mark);
  }
  return text;
}

void PostWindowCommand141(const void* rectangle, std::uint32_t value) {
  if (const auto& hook = Engine().Hooks.PostWindowCmd2) hook(141, rectangle, value);
}

// Clip set to the window's content for a scope.
class ContentClip {
 public:
  ContentClip() {
    EngineHooks& h = Engine().Hooks;
    if (h.SaveClip) token_ = h.SaveClip();
    std::int32_t rect[4] = {0, 0, 0, 0};
    if (h.WindowContentRect) h.WindowContentRect(rect);
    if (h.SetClipRect) h.SetClipRect(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
  }
  ~ContentClip() {
    if (Engine().Hooks.RestoreClip) Engine().Hooks.RestoreClip(token_);
  }
  ContentClip(const ContentClip&) = delete;
  ContentClip& operator=(const ContentClip&) = delete;

 private:
  std::int32_t token_ = 0;
};

constexpr std::int64_t Ticks(std::int32_t whole, std::uint32_t half = 0) {
  return MakeClock(whole, half);
}

// Entry 0 none; then the divisions 1 ... 768 of a 4/4 bar.
constexpr std::int64_t kNoteDivisions[28] = {0,           Ticks(3840),
                                             Ticks(1920), Ticks(1280),
                                             Ticks(960),  Ticks(768),
                                             Ticks(640),  Ticks(480),
                                             Ticks(384),  Ticks(320),
                                             Ticks(240),  Ticks(192),
                                             Ticks(160),  Ticks(120),
                                             Ticks(96),   Ticks(80),
                                             Ticks(60),   Ticks(48),
                                             Ticks(40),   Ticks(30),
                                             Ticks(24),   Ticks(20),
                                             Ticks(15),   Ticks(12),
                                             Ticks(10),   Ticks(7, 0x80000000u),
                                             Ticks(6),    Ticks(5)};

}  // namespace

// --- idle hook and edit mode ---

void RegisterIdleHandler(IdleHandler handler) {
  State().IdleHandlerFunction = handler;
}

void SaveMainThreadIdentity() {
  State().MainThread = std::this_thread::get_id();
  State().MainThreadSaved = true;
}

void DoIdleTasks() {
  if (IsIdleBlocked()) return;
  const ObjectHandlerState& s = State();
  const bool main = s.MainThreadSaved ? std::this_thread::get_id() == s.MainThread
                                      : foundation::RunLoop::IsMainThread();
  if (!main) return;
  IdleBlocker block("DoIdleTasks");
  if (s.IdleHandlerFunction != nullptr) s.IdleHandlerFunction();
}

void ResetEditModeState() {
  State().EditMode = 0;
  State().EditModeWord = 0;
}

// --- creation defaults ---

void ChordMemoriserDefaults(std::uint8_t* object) {
  if (object == nullptr) return;
  for (int i = 0; i < 12; ++i) {
    std::uint8_t* record =
        object + object_bytes::kChordKeyRecords + i * object_bytes::kChordKeyRecordSize;
    record[0] = 1;
    base::StoreBES16(record + 2, 0);
  }
  object[672] = 7;
  object[671] = 72;
  object[670] = 48;
}

void VoiceLimiterDefaults(std::uint8_t* object) {
  if (object == nullptr) return;
  object[672] = 16;
  object[673] = 1;
}

void ArpeggiatorDefaults(std::uint8_t* object) {
  if (object == nullptr) return;
  const std::uint8_t values[6] = {0, 127, 7, 0, 7, 1};
  std::memcpy(object + 672, values, sizeof values);
  object[670] = 0;
  object[682] = 1;
}

void KeyboardDefaults(std::uint8_t* object) {
  if (object == nullptr) return;
  object[689] = 80;
  object[706] = 3;
}

// --- handlers ---

std::int32_t ChordMemoriserMakeCurrent(std::uint8_t* object) {
  ObjectHandlerState& s = State();
  if (object == nullptr || s.EditMode < 2) return 0;
  for (int i = 0; i < 12; ++i)
    std::memcpy(s.ChordKeys[static_cast<std::size_t>(i)].data(),
                object + object_bytes::kChordKeyRecords + i * object_bytes::kChordKeyRecordSize,
                object_bytes::kChordKeyRecordSize);
  s.ChordWord = 0;
  s.ChordHalf = 65535;
  if (const auto& hook = Engine().Hooks.MidiInputQueueCommand) hook(4711);
  s.CurrentChordMemoriser = object;
  return 1;
}

std::int32_t KeyboardDraw(std::int32_t x, std::int32_t y, std::uint8_t* object) {
  if (object == nullptr) return 0;
  EngineHooks& h = Engine().Hooks;
  ContentClip clip;
  const std::int32_t keys = object[object_bytes::kKeyboardOctaves] * 12;
  const std::int32_t left = base::LoadBES16(object + object_bytes::kRectangle) + 2;
  const std::int32_t top = base::LoadBES16(object + object_bytes::kRectangle + 2) + 2;
  if (h.DrawKeyboardKeys) h.DrawKeyboardKeys(keys, left + x, top + y);
  if (h.FrameKeyboardBorder) h.FrameKeyboardBorder(object);
  ObjectHandlerState& s = State();
  if (s.OldKeyboardCounter != 0 && ReadBlockSize(object) != kKeyboardObjectSize) {
    DoAlert(1, kOldKeyboardAlert);
    --s.OldKeyboardCounter;
  }
  return 1;
}

std::int32_t KeyboardClick(std::uint8_t* object) {
  if (object == nullptr) return 0;
  EngineHooks& h = Engine().Hooks;
  ObjectHandlerState& s = State();
  std::int32_t content[4] = {0, 0, 0, 0};
  if (h.WindowContentRect) h.WindowContentRect(content);
  if (content[2] - 7 < s.KeyboardClickLimit) return 0;
  // A click while one is being tracked returns at once; the count is put
  // back so that later clicks are not locked out.
  if (++s.KeyboardClickCount != 0) {
    --s.KeyboardClickCount;
    return 1;
  }
  CSong* song = CurrentSong();
  s.CurrentKeyboardRef = song != nullptr ? FindTableEntry(song, kTableEnvObjects, object) : -1;
  s.CurrentKeyboardObject = object;
  {
    ContentClip clip;
    s.KeyboardNoteSender = &KeyboardSendNote;
    base::StoreBES16(object + object_bytes::kRectangle, static_cast<std::int16_t>(content[0] + 4));
    base::StoreBES16(object + object_bytes::kRectangle + 2,
                     static_cast<std::int16_t>(content[1] + 4));
    PostWindowCommand141(object + object_bytes::kRectangle, 128);
    const std::int32_t saved = s.CurrentObjectWord;
    s.CurrentObjectWord = object[object_bytes::kCurrentObjectByte];
    if (h.TrackKeyboardMouse) h.TrackKeyboardMouse(object);
    s.CurrentObjectWord = saved;
  }
  --s.KeyboardClickCount;
  return 1;
}

void KeyboardSendNote(std::int32_t channel, std::int32_t key, std::int32_t velocity) {
  if (const auto& hook = Engine().Hooks.SendEventToObject)
    hook(State().CurrentKeyboardRef, 0, nullptr, 0, 0x90 | (channel & 0x0F), key, velocity, 1, 0,
         -1);
}

void MonitorDraw(std::uint8_t* object, std::int32_t x, std::int32_t y, bool full) {
  if (object == nullptr) return;
  EngineHooks& h = Engine().Hooks;
  std::uint8_t* rect = object + object_bytes::kRectangle;
  std::uint8_t saved[4];
  std::memcpy(saved, rect, 4);
  // The rectangle is moved for the duration of the drawing.
  base::StoreBES16(rect, static_cast<std::int16_t>(x + base::LoadBES16(saved) + 4));
  base::StoreBES16(rect + 2, static_cast<std::int16_t>(y + base::LoadBES16(saved + 2) + 4));
  if (full) {
    if (h.DrawMonitorBackground) h.DrawMonitorBackground(object);
    PostWindowCommand141(rect, 127);
  } else if (object == State().CurrentMonitor && (!h.MonitorVisible || h.MonitorVisible(object))) {
    if (h.ScrollMonitor) h.ScrollMonitor(object);
    std::int32_t read = base::LoadBES16(object + object_bytes::kMonitorRead);
    const std::int32_t write = base::LoadBES16(object + object_bytes::kMonitorWrite);
    std::int32_t smallest = 128, largest = 0;
    bool any = false;
    // Damaged indexes are taken modulo the ring, so the walk stays inside it.
    auto wrap = [](std::int32_t i) {
      i %= object_bytes::kMonitorRingSize;
      return i < 0 ? i + object_bytes::kMonitorRingSize : i;
    };
    read = wrap(read);
    const std::int32_t end = wrap(write);
    while (read != end) {
      const std::uint8_t v = object[object_bytes::kMonitorRing + read];
      const std::int32_t value = v & 0x7F;
      if (h.DrawMonitorValue) h.DrawMonitorValue(object, value, (v & 0x80) != 0);
      if (value < smallest) smallest = value;
      if (value > largest) largest = value;
      any = true;
      read = wrap(read + 1);
    }
    base::StoreBES16(object + object_bytes::kMonitorRead, static_cast<std::int16_t>(read));
    if (any)
      PostWindowCommand141(
          rect, (static_cast<std::uint32_t>(smallest) << 16) | static_cast<std::uint32_t>(largest));
  }
  std::memcpy(rect, saved, 4);
}

// --- field texts ---

std::int64_t NoteDivision(std::int32_t index) {
  return index >= 0 && index < 28 ? kNoteDivisions[index] : 0;
}

void DivisionText(const std::uint8_t* field, char* text) {
  if (text == nullptr) return;
  const std::int32_t index = field != nullptr ? static_cast<std::int8_t>(*field) : 0;
  const std::int64_t d = NoteDivision(index);
  std::int64_t q = 0;
  if (d != 0) q = MakeClock(3840, 0) / d;
  char number[24];
  std::snprintf(number, sizeof number, "1/%lld", static_cast<long long>(q));
  const char* pad = q <= 9 ? "  " : (q <= 99 ? " " : "");
  std::snprintf(text, kFieldTextSize, "%s%s", pad, number);
}

void DivisionFieldText(std::int32_t value, char* text) {
  if (value < 1) {
    CopyText(text, FieldText(value == 0 ? "Off#Div" : "Auto#Div"));
    return;
  }
  const auto index = static_cast<std::uint8_t>(value);
  DivisionText(&index, text);
}

void DivisionFieldTextB(std::int32_t value, char* text) {
  if (value < 1) {
    CopyText(text, FieldText(value == 0 ? "None#Div" : "All#Div"));
    return;
  }
  const auto index = static_cast<std::uint8_t>(value);
  DivisionText(&index, text);
}

void EventValueFieldText(std::int32_t value, char* text) {
  if (value > 0) {
    const auto& hook = Engine().Hooks.EventValueText;
    CopyText(text, hook ? hook(value, 11) : std::to_string(value));
    return;
  }
  CopyText(text, FieldText(value == 0 ? "Off#Evt" : "All#Evt"));
}

void OffOrValueFieldText(std::int32_t value, char* text) {
  if (value > 0) {
    const auto& hook = Engine().Hooks.EventValueText;
    CopyText(text, hook ? hook(value - 1, 10) : std::to_string(value - 1));
    return;
  }
  CopyText(text, FieldText("Off#GGi"));
}

const char* ConcatTexts(const char* a, const char* b, const char* c, const char* d) {
  std::string& buffer = State().ConcatBuffer;
  buffer.clear();
  for (const char* part : {a, b, c, d})
    if (part != nullptr) buffer += part;
  return buffer.c_str();
}

void FieldSetWithRestart(std::uint8_t* field, std::int32_t value) {
  if (field == nullptr) return;
  if (value < static_cast<std::int32_t>(*field) && field[-2] != 0) SendSequencerCommand(1);
  if (const auto& hook = Engine().Hooks.SetFieldByte)
    hook(field, value);
  else
    *field = static_cast<std::uint8_t>(value);
}

}  // namespace pdx
