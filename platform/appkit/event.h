// Event records: immutable values that input becomes before views see it.
// Type numbers, modifier masks and virtual key codes are the ones the
// editors compare against; characters are in the 8-bit Roman set. Records
// are made from Qt input by the window layer, or directly by tests and by
// code that reposts an event.
#pragma once

#include <cstdint>
#include <string>

namespace pdx::appkit {

enum class EventType : std::uint32_t {
  kLeftMouseDown = 1,
  kLeftMouseUp = 2,
  kRightMouseDown = 3,
  kRightMouseUp = 4,
  kMouseMoved = 5,
  kLeftMouseDragged = 6,
  kRightMouseDragged = 7,
  kMouseEntered = 8,
  kMouseExited = 9,
  kKeyDown = 10,
  kKeyUp = 11,
  kFlagsChanged = 12,
  kAppKitDefined = 13,
  kSystemDefined = 14,
  kApplicationDefined = 15,
  kPeriodic = 16,
  kCursorUpdate = 17,
  kScrollWheel = 22,
  kOtherMouseDown = 25,
  kOtherMouseUp = 26,
  kOtherMouseDragged = 27,
};

using EventMask = std::uint64_t;
constexpr EventMask MaskOf(EventType t) {
  return EventMask{1} << static_cast<unsigned>(t);
}
inline constexpr EventMask kAnyEventMask = ~EventMask{0};
inline constexpr EventMask kMouseEventMask =
    MaskOf(EventType::kLeftMouseDown) | MaskOf(EventType::kLeftMouseUp) |
    MaskOf(EventType::kRightMouseDown) | MaskOf(EventType::kRightMouseUp) |
    MaskOf(EventType::kLeftMouseDragged) | MaskOf(EventType::kRightMouseDragged) |
    MaskOf(EventType::kOtherMouseDown) | MaskOf(EventType::kOtherMouseUp) |
    MaskOf(EventType::kOtherMouseDragged);

// Modifier flags of a record.
enum ModifierFlag : std::uint32_t {
  kAlphaShiftKeyMask = 0x10000,  // caps lock
  kShiftKeyMask = 0x20000,
  kControlKeyMask = 0x40000,
  kAlternateKeyMask = 0x80000,  // option
  kCommandKeyMask = 0x100000,
  kNumericPadKeyMask = 0x200000,
  kHelpKeyMask = 0x400000,
  kFunctionKeyMask = 0x800000,
  kDeviceIndependentModifierFlagsMask = 0xFFFF0000,
};

// Virtual key codes (the physical key, whatever the layout).
enum KeyCode : std::uint16_t {
  kVK_ANSI_A = 0x00,
  kVK_ANSI_S = 0x01,
  kVK_ANSI_D = 0x02,
  kVK_ANSI_F = 0x03,
  kVK_ANSI_H = 0x04,
  kVK_ANSI_G = 0x05,
  kVK_ANSI_Z = 0x06,
  kVK_ANSI_X = 0x07,
  kVK_ANSI_C = 0x08,
  kVK_ANSI_V = 0x09,
  kVK_ANSI_B = 0x0B,
  kVK_ANSI_Q = 0x0C,
  kVK_ANSI_W = 0x0D,
  kVK_ANSI_E = 0x0E,
  kVK_ANSI_R = 0x0F,
  kVK_ANSI_Y = 0x10,
  kVK_ANSI_T = 0x11,
  kVK_ANSI_1 = 0x12,
  kVK_ANSI_2 = 0x13,
  kVK_ANSI_3 = 0x14,
  kVK_ANSI_4 = 0x15,
  kVK_ANSI_6 = 0x16,
  kVK_ANSI_5 = 0x17,
  kVK_ANSI_Equal = 0x18,
  kVK_ANSI_9 = 0x19,
  kVK_ANSI_7 = 0x1A,
  kVK_ANSI_Minus = 0x1B,
  kVK_ANSI_8 = 0x1C,
  kVK_ANSI_0 = 0x1D,
  kVK_ANSI_RightBracket = 0x1E,
  kVK_ANSI_O = 0x1F,
  kVK_ANSI_U = 0x20,
  kVK_ANSI_LeftBracket = 0x21,
  kVK_ANSI_I = 0x22,
  kVK_ANSI_P = 0x23,
  kVK_Return = 0x24,
  kVK_ANSI_L = 0x25,
  kVK_ANSI_J = 0x26,
  kVK_ANSI_Quote = 0x27,
  kVK_ANSI_K = 0x28,
  kVK_ANSI_Semicolon = 0x29,
  kVK_ANSI_Backslash = 0x2A,
  kVK_ANSI_Comma = 0x2B,
  kVK_ANSI_Slash = 0x2C,
  kVK_ANSI_N = 0x2D,
  kVK_ANSI_M = 0x2E,
  kVK_ANSI_Period = 0x2F,
  kVK_Tab = 0x30,
  kVK_Space = 0x31,
  kVK_ANSI_Grave = 0x32,
  kVK_Delete = 0x33,
  kVK_Escape = 0x35,
  kVK_Command = 0x37,
  kVK_Shift = 0x38,
  kVK_CapsLock = 0x39,
  kVK_Option = 0x3A,
  kVK_Control = 0x3B,
  kVK_RightShift = 0x3C,
  kVK_RightOption = 0x3D,
  kVK_RightControl = 0x3E,
  kVK_Function = 0x3F,
  kVK_ANSI_KeypadDecimal = 0x41,
  kVK_ANSI_KeypadMultiply = 0x43,
  kVK_ANSI_KeypadPlus = 0x45,
  kVK_ANSI_KeypadClear = 0x47,
  kVK_ANSI_KeypadDivide = 0x4B,
  kVK_ANSI_KeypadEnter = 0x4C,
  kVK_ANSI_KeypadMinus = 0x4E,
  kVK_ANSI_KeypadEquals = 0x51,
  kVK_ANSI_Keypad0 = 0x52,
  kVK_ANSI_Keypad1 = 0x53,
  kVK_ANSI_Keypad2 = 0x54,
  kVK_ANSI_Keypad3 = 0x55,
  kVK_ANSI_Keypad4 = 0x56,
  kVK_ANSI_Keypad5 = 0x57,
  kVK_ANSI_Keypad6 = 0x58,
  kVK_ANSI_Keypad7 = 0x59,
  kVK_ANSI_Keypad8 = 0x5B,
  kVK_ANSI_Keypad9 = 0x5C,
  kVK_F5 = 0x60,
  kVK_F6 = 0x61,
  kVK_F7 = 0x62,
  kVK_F3 = 0x63,
  kVK_F8 = 0x64,
  kVK_F9 = 0x65,
  kVK_F11 = 0x67,
  kVK_F13 = 0x69,
  kVK_F14 = 0x6B,
  kVK_F10 = 0x6D,
  kVK_F12 = 0x6F,
  kVK_F15 = 0x71,
  kVK_Help = 0x72,
  kVK_Home = 0x73,
  kVK_PageUp = 0x74,
  kVK_ForwardDelete = 0x75,
  kVK_F4 = 0x76,
  kVK_End = 0x77,
  kVK_F2 = 0x78,
  kVK_PageDown = 0x79,
  kVK_F1 = 0x7A,
  kVK_LeftArrow = 0x7B,
  kVK_RightArrow = 0x7C,
  kVK_DownArrow = 0x7D,
  kVK_UpArrow = 0x7E,
  kVK_Unknown = 0xFFFF,
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The fields a record is made from; the record itself is read-only.
struct EventFields {
  EventType type = EventType::kApplicationDefined;
  double timestamp = 0;  // seconds since start-up
  int window_number = 0;
  Point location;  // in the window's base coordinates (origin bottom-left)
  std::uint32_t modifier_flags = 0;
  int event_number = 0;
  int click_count = 0;
  int button_number = 0;
  double delta_x = 0, delta_y = 0, delta_z = 0;
  std::uint16_t key_code = kVK_Unknown;
  std::string characters;  // 8-bit Roman bytes
  std::string characters_ignoring_modifiers;
  bool is_a_repeat = false;
  short subtype = 0;
  long data1 = 0, data2 = 0;
};

class Event {
 public:
  explicit Event(EventFields fields) : f_(std::move(fields)) {}

  EventType Type() const { return f_.type; }
  double Timestamp() const { return f_.timestamp; }
  int WindowNumber() const { return f_.window_number; }
  Point LocationInWindow() const { return f_.location; }
  std::uint32_t ModifierFlags() const { return f_.modifier_flags; }
  int EventNumber() const { return f_.event_number; }
  int ClickCount() const { return f_.click_count; }
  int ButtonNumber() const { return f_.button_number; }
  double DeltaX() const { return f_.delta_x; }
  double DeltaY() const { return f_.delta_y; }
  double DeltaZ() const { return f_.delta_z; }
  std::uint16_t KeyCode() const { return f_.key_code; }
  const std::string& Characters() const { return f_.characters; }
  const std::string& CharactersIgnoringModifiers() const {
    return f_.characters_ignoring_modifiers;
  }
  bool IsARepeat() const { return f_.is_a_repeat; }
  short Subtype() const { return f_.subtype; }
  long Data1() const { return f_.data1; }
  long Data2() const { return f_.data2; }
  EventMask Mask() const { return MaskOf(f_.type); }
  // True for a right-button press, or a left one with Control held: the
  // trigger of a context menu.
  bool IsContextMenuTrigger() const;
  const EventFields& Fields() const { return f_; }

 private:
  EventFields f_;  // never changed after construction
};

// Seconds since start-up on the process clock, as record timestamps count.
double EventTimeNow();
// A fresh, increasing event number for a mouse-down record.
int NextEventNumber();

}  // namespace pdx::appkit
