// The input-event records the views receive, as values: the time and the
// window system's modifier flags, the pointer location in integers, the
// button, click count and long-click mark, movement and scroll deltas, the
// key byte or the activation state. The host view makes them from window
// events; here they are built from their values. Also GModifier, the
// framework's modifier word, and the framework-wide input record.
#pragma once

#include <cstdint>

#include "core/geometry.h"

namespace pdx::guikit {

// Bits of the window system's modifier-flags word.
inline constexpr std::uint32_t kCapsLockFlag = 1u << 16;
inline constexpr std::uint32_t kShiftFlag = 1u << 17;
inline constexpr std::uint32_t kControlFlag = 1u << 18;
inline constexpr std::uint32_t kOptionFlag = 1u << 19;
inline constexpr std::uint32_t kCommandFlag = 1u << 20;

class GInputEvent {
 public:
  // Stamped with the since-start tick; a copy keeps the tick of its source.
  explicit GInputEvent(std::uint32_t modifiers = 0);
  GInputEvent(const GInputEvent&) = default;
  GInputEvent& operator=(const GInputEvent&) = default;
  virtual ~GInputEvent() = default;

  virtual std::uint32_t GetModifiers() const { return m_Modifiers; }
  virtual std::int32_t IsCommandDown() const { return (m_Modifiers >> 20) & 1; }
  virtual std::int32_t IsOptionDown() const { return (m_Modifiers >> 19) & 1; }
  virtual std::int32_t IsShiftDown() const { return (m_Modifiers >> 17) & 1; }
  virtual std::int32_t IsControlDown() const { return (m_Modifiers >> 18) & 1; }
  virtual std::int32_t IsCapsLockDown() const { return (m_Modifiers >> 16) & 1; }

  std::uint32_t m_Time;
  std::uint32_t m_Modifiers;
};

class GMouseEvent : public GInputEvent {
 public:
  explicit GMouseEvent(GGeoPoint<SInt32> location = {}, std::uint32_t modifiers = 0)
      : GInputEvent(modifiers), m_Location(location) {}
  GMouseEvent(const GMouseEvent&) = default;
  GMouseEvent& operator=(const GMouseEvent&) = default;

  virtual GGeoPoint<SInt32> GetLocation() const { return m_Location; }
  // Adds `delta` and answers the new location.
  virtual GGeoPoint<SInt32> OffsetLocation(GGeoPoint<SInt32> delta);
  // True (and stored) when it differs from the stored location.
  virtual bool SetLocation(GGeoPoint<SInt32> location);

  GGeoPoint<SInt32> m_Location;
};

class GMouseDownEvent : public GMouseEvent {
 public:
  GMouseDownEvent(GGeoPoint<SInt32> location = {}, std::int16_t button = 0,
                  std::int32_t clickCount = 1, std::int32_t longClick = 0,
                  std::uint32_t modifiers = 0)
      : GMouseEvent(location, modifiers),
        m_Button(button),
        m_ClickCount(clickCount),
        m_LongClick(longClick) {}
  GMouseDownEvent(const GMouseDownEvent&) = default;
  GMouseDownEvent& operator=(const GMouseDownEvent&) = default;

  std::int16_t m_Button;  // 0 left, 1 other, 2 right, -1 none
  std::int32_t m_ClickCount;
  std::int32_t m_LongClick;
};

class GMouseDragEvent : public GMouseDownEvent {
 public:
  GMouseDragEvent(GGeoPoint<SInt32> location = {}, std::int32_t deltaX = 0, std::int32_t deltaY = 0,
                  std::int16_t button = 0, std::uint32_t modifiers = 0)
      : GMouseDownEvent(location, button, 1, 0, modifiers), m_DeltaX(deltaX), m_DeltaY(deltaY) {}
  // A copy takes the press part only; its own deltas start at 0.
  GMouseDragEvent(const GMouseDragEvent& other)
      : GMouseDownEvent(other), m_DeltaX(0), m_DeltaY(0) {}
  GMouseDragEvent& operator=(const GMouseDragEvent&) = default;

  std::int32_t m_DeltaX;
  std::int32_t m_DeltaY;
};

class GMouseUpEvent : public GMouseEvent {
 public:
  GMouseUpEvent(GGeoPoint<SInt32> location = {}, std::int16_t button = 0,
                std::int32_t clickCount = 1, std::uint32_t modifiers = 0)
      : GMouseEvent(location, modifiers), m_Button(button), m_ClickCount(clickCount) {}
  GMouseUpEvent(const GMouseUpEvent&) = default;
  GMouseUpEvent& operator=(const GMouseUpEvent&) = default;

  std::int16_t m_Button;
  std::int32_t m_ClickCount;
};

class GScrollWheelEvent : public GMouseEvent {
 public:
  GScrollWheelEvent(GGeoPoint<SInt32> location = {}, std::int32_t deltaX = 0,
                    std::int32_t deltaY = 0, std::uint32_t modifiers = 0)
      : GMouseEvent(location, modifiers), m_DeltaX(deltaX), m_DeltaY(deltaY) {}
  GScrollWheelEvent(const GScrollWheelEvent&) = default;
  GScrollWheelEvent& operator=(const GScrollWheelEvent&) = default;

  std::int32_t m_DeltaX;
  std::int32_t m_DeltaY;
};

class GKeyEvent : public GInputEvent {
 public:
  explicit GKeyEvent(std::uint8_t key = 0xFF, std::uint32_t modifiers = 0)
      : GInputEvent(modifiers), m_Key(key) {}
  std::uint8_t m_Key;
};

// The key byte is a character.
class GKeyDownEvent : public GKeyEvent {
 public:
  explicit GKeyDownEvent(std::uint8_t character, std::uint32_t modifiers = 0)
      : GKeyEvent(character, modifiers) {}
};

// The key byte is a key code.
class GKeyUpEvent : public GKeyEvent {
 public:
  explicit GKeyUpEvent(std::uint8_t keyCode, std::uint32_t modifiers = 0)
      : GKeyEvent(keyCode, modifiers) {}
};

class GActivateEvent : public GInputEvent {
 public:
  explicit GActivateEvent(std::int32_t active = 1) : m_Active(active) {}
  std::int32_t m_Active;
};

class GUpdateEvent : public GInputEvent {};

// The framework's modifier word: 1 shift, 2 control, 4 option, 8 command.
class GModifier {
 public:
  GModifier() = default;
  explicit GModifier(std::int32_t value) : value_(value) {}
  virtual ~GModifier() = default;
  GModifier(const GModifier&) = default;
  GModifier& operator=(const GModifier&) = default;

  // Replaces the word from the window system's modifier flags.
  virtual void SetFromEventFlags(std::uint32_t flags);
  std::int32_t Value() const { return value_; }
  void SetValue(std::int32_t v) { value_ = v; }

 private:
  std::int32_t value_ = 0;
};

// The framework-wide input record: the modifier word and the pointer
// position of the latest press or release.
struct GInputRecord {
  GModifier modifier;
  GGeoPoint<GFloat32> position;
};
GInputRecord& GCurrentInput();

}  // namespace pdx::guikit
