// Song-level services beside the song tables: the engine's idle hook, the
// global edit mode, and the handlers of a few environment object types
// (keyboard, arpeggiator, voice limiter, chord memoriser, monitor) with the
// text formatters of their parameter fields.
//
// Object bytes named here lie in the type-specific part of the environment
// object record (from byte 670 on). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <thread>

namespace pdx {

// Environment object types handled here.
inline constexpr std::int8_t kEnvTypeKeyboard = 7;
inline constexpr std::int8_t kEnvTypeArpeggiator = 8;
inline constexpr std::int8_t kEnvTypeVoiceLimiter = 11;
inline constexpr std::int8_t kEnvTypeChordMemoriser = 12;
inline constexpr std::int8_t kEnvTypeMonitor = 19;

// Object byte offsets.
namespace object_bytes {
inline constexpr int kRectangle = 670;        // two 16-bit coordinates (670-673)
inline constexpr int kChordKeyRecords = 676;  // twelve 14-byte records (676-843)
inline constexpr int kChordKeyRecordSize = 14;
inline constexpr int kMonitorWrite = 708;  // 16-bit write index
inline constexpr int kMonitorRead = 710;   // 16-bit read index
inline constexpr int kMonitorRing = 712;   // 100 values (712-811)
inline constexpr int kMonitorRingSize = 100;
inline constexpr int kKeyboardOctaves = 706;
inline constexpr int kCurrentObjectByte = 80;
// Where a keyboard keeps its note sender (a host pointer outside the
// stored bytes: the object's side record, see KeyboardNoteSender).
}  // namespace object_bytes

// The stored size of a keyboard of the current layout.
inline constexpr std::uint32_t kKeyboardObjectSize = 812;
inline constexpr const char* kOldKeyboardAlert =
    "[3][Old style keyboard.|DELETE and recreate it][I will]";

using IdleHandler = void (*)();
using NoteSender = void (*)(std::int32_t channel, std::int32_t key, std::int32_t velocity);

// The state of this layer (a block of the engine state).
struct ObjectHandlerState {
  // The registered idle handler and the main thread's identity.
  IdleHandler IdleHandlerFunction = nullptr;
  std::thread::id MainThread{};
  bool MainThreadSaved = false;
  // Edit mode (0, 1 or 2) and its companion word.
  std::int16_t EditMode = 0;
  std::int32_t EditModeWord = 0;
  // The chord memoriser made current: its key records and two words.
  std::array<std::array<std::uint8_t, 14>, 12> ChordKeys{};
  std::int32_t ChordWord = 0;
  std::uint16_t ChordHalf = 0;
  std::uint8_t* CurrentChordMemoriser = nullptr;
  // Keyboard: alert counter, current keyboard, click nesting (starts at
  // -1), the content limit, the engine's current-object word, and the
  // note senders of keyboard objects.
  std::int16_t OldKeyboardCounter = 1;
  std::int32_t CurrentKeyboardRef = -1;
  std::int16_t KeyboardClickCount = -1;
  std::int32_t KeyboardClickLimit = 0;
  std::int32_t CurrentObjectWord = 0;
  NoteSender KeyboardNoteSender = nullptr;
  std::uint8_t* CurrentKeyboardObject = nullptr;
  // Monitor: the current monitor object.
  std::uint8_t* CurrentMonitor = nullptr;
  // The buffer ConcatTexts returns.
  std::string ConcatBuffer;
};

// --- idle hook and edit mode ---
void RegisterIdleHandler(IdleHandler handler);
// Remembers the calling thread as the main thread (done at start-up).
void SaveMainThreadIdentity();
void DoIdleTasks();
void ResetEditModeState();

// --- creation defaults ---
void ChordMemoriserDefaults(std::uint8_t* object);
void VoiceLimiterDefaults(std::uint8_t* object);
void ArpeggiatorDefaults(std::uint8_t* object);
void KeyboardDefaults(std::uint8_t* object);

// --- handlers ---
std::int32_t ChordMemoriserMakeCurrent(std::uint8_t* object);
std::int32_t KeyboardDraw(std::int32_t x, std::int32_t y, std::uint8_t* object);
std::int32_t KeyboardClick(std::uint8_t* object);
void KeyboardSendNote(std::int32_t channel, std::int32_t key, std::int32_t velocity);
void MonitorDraw(std::uint8_t* object, std::int32_t x, std::int32_t y, bool full);

// --- field texts ---
// The note-division table: 28 tick lengths (entry 0 none).
std::int64_t NoteDivision(std::int32_t index);
// "  1/4", " 1/16", "1/128": 1/(bar / division) right-aligned in five
// characters. The field is a signed byte index into the division table.
void DivisionText(const std::uint8_t* field, char* text);
void DivisionFieldText(std::int32_t value, char* text);
void DivisionFieldTextB(std::int32_t value, char* text);
void EventValueFieldText(std::int32_t value, char* text);
void OffOrValueFieldText(std::int32_t value, char* text);
const char* ConcatTexts(const char* a, const char* b, const char* c, const char* d);
// Sets a field byte; lowering a field whose guard byte (two bytes before
// it) is set restarts the sequencer first.
void FieldSetWithRestart(std::uint8_t* field, std::int32_t value);

// Field texts are written into buffers of at least this size.
inline constexpr int kFieldTextSize = 32;

}  // namespace pdx
