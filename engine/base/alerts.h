// Alerts of the engine: modal questions and failure reports built from
// bracketed alert specifications such as
//   "[2][Close current projects before opening new project?][Don\U2019t Close|Cancel|Close]"
// (style digit, message lines, button titles), and the report of an
// operating-system result code.
//
// A specification is data, never a printf format: its placeholders are
// filled by a checked formatter from typed arguments (AlertArg), which never
// reads past the arguments given.
//
// The default/result word is 16 bits: bits 0-7 the default button (the
// 1-based position of a title; 0 none) or, in the result, the chosen button;
// bit 8 the option check box's initial or final state; bits 9-15 ignored in
// the argument and 0 in the result.
//
// Alerts are shown through an AlertResponder: headless (the default) it
// answers with the panel's default button and logs "ALERT: <text>"; tests
// install a ScriptedAlertResponder to choose the answers and see the panels.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/alert_types.h"

namespace pdx {

// --- the default/result word ---
inline constexpr std::int16_t kAlertButtonMask = 0x00FF;
inline constexpr std::int16_t kAlertCheckFlag = 0x0100;
// The button list holds at most this many titles.
inline constexpr int kAlertMaxButtons = 10;
// Size of the block kept free so that an alert can still be shown when the
// program has used up its memory.
inline constexpr std::size_t kAlertMemoryReserveSize = 10'000'000;
// The name that "^P" stands for unless the engine is told another.
inline constexpr std::string_view kDefaultProgramName = "Pendralux";

// --- arguments ---

// One argument of an alert text: an integer, a floating-point number or a
// text (UTF-8, not owned: it must outlive the call). Pointers other than C
// strings are refused at compile time.
class AlertArg {
 public:
  enum class Kind { kSigned, kUnsigned, kReal, kText };

  template <std::integral T>
  AlertArg(T value) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kSigned;
      signed_ = static_cast<std::int64_t>(value);
    } else {
      kind_ = Kind::kUnsigned;
      unsigned_ = static_cast<std::uint64_t>(value);
    }
  }
  template <typename E>
  requires std::is_enum_v<E> AlertArg(E value)
      : AlertArg(static_cast<std::underlying_type_t<E>>(value)) {}  // NOLINT
  AlertArg(double value) : kind_(Kind::kReal), real_(value) {}      // NOLINT
  AlertArg(float value) : kind_(Kind::kReal), real_(value) {}       // NOLINT
  AlertArg(const char* text)                                        // NOLINT
      : kind_(Kind::kText), text_(text != nullptr ? std::string_view(text) : "(null)") {}
  AlertArg(char* text) : AlertArg(static_cast<const char*>(text)) {}      // NOLINT
  AlertArg(std::string_view text) : kind_(Kind::kText), text_(text) {}    // NOLINT
  AlertArg(const std::string& text) : kind_(Kind::kText), text_(text) {}  // NOLINT
  AlertArg(std::nullptr_t) = delete;
  template <typename T>
  requires(!std::same_as<std::remove_cv_t<T>, char>) AlertArg(T*)
  = delete;

  Kind kind() const { return kind_; }
  std::int64_t as_signed() const { return signed_; }
  std::uint64_t as_unsigned() const { return unsigned_; }
  double as_real() const { return real_; }
  std::string_view as_text() const { return text_; }

 private:
  Kind kind_ = Kind::kSigned;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  double real_ = 0;
  std::string_view text_;
};

// The text of a format with its placeholders filled in. On a fault (a
// missing argument, an argument of the wrong kind, an unknown conversion)
// the placeholder stays as written and `fault` describes the first fault.
struct AlertFormatted {
  std::string text;
  bool ok = true;
  std::string fault;
};

// Fills printf-style placeholders from the arguments: %d %i %u %x %X %o %c
// with the length modifiers h hh l ll q z j t, %f %e %g %a (and capitals),
// %s and %@ (a text; %@ also takes a number and shows its value), %%,
// flags "-+ #0", width and precision (also "*" from an integer argument) and
// positions "%2$s". Nothing else is changed or escaped.
AlertFormatted FormatAlertText(std::string_view format, std::span<const AlertArg> args);

// Turns the escapes "\U" + four hexadecimal digits of the engine's constant
// texts into UTF-8 characters (a surrogate pair becomes one character, a
// lone surrogate U+FFFD). Anything else stays as it is.
std::string ResolveUnicodeEscapes(std::string_view text);

// --- specifications ---

enum class AlertStyle { kNone, kWarning, kInformational, kCritical };

// A specification taken apart (after formatting).
struct AlertSpecification {
  AlertStyle style = AlertStyle::kNone;
  // The first line; empty when the message group had none.
  std::string message;
  bool has_message = false;
  // The further lines, joined by line feeds.
  std::string informative;
  // The button titles in list order (at most kAlertMaxButtons).
  std::vector<std::string> buttons;
  // The label of the option check box ("√" titles), when there is one.
  std::optional<std::string> check_box_label;
  // Titles dropped because the list was full.
  int dropped_buttons = 0;
};

// Replaces the program-name mark: in each run of carets followed by "P" or
// "p", the run's last caret and the letter become the name.
std::string ReplaceProgramName(std::string_view text, std::string_view name);

// Parses a formatted specification that begins with "[" (program name
// already replaced). Returns nothing when the text is too short to hold a
// style group (fewer than three characters).
std::optional<AlertSpecification> ParseAlertSpecification(std::string_view text);

// --- the panel and its responder ---

struct AlertPanelButton {
  std::string title;
  // "\r" for the panel's default (the first added), "\x1b" for a "Cancel",
  // else the title's first character in lower case.
  std::string key_equivalent;
};

struct AlertRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the platform's alert panel is asked to show.
struct AlertPanel {
  AlertStyle style = AlertStyle::kNone;
  std::string message_text;
  std::string informative_text;
  // In the order of adding: [0] sits at the right edge and is the panel's
  // default button, each further one left of the one before.
  std::vector<AlertPanelButton> buttons;
  bool has_check_box = false;
  std::string check_box_label;
  bool check_box_checked = false;
  AlertRect check_box_frame;

  // Button titles as they appear on screen, left to right.
  std::vector<std::string> ScreenOrder() const;
};

// The platform's answer for the first button added; the n-th added answers
// kAlertFirstButtonResponse + n.
inline constexpr int kAlertFirstButtonResponse = 1000;

// Shows alert panels modally. The default, headless responder presses the
// panel's default button and logs the alert.
class AlertResponder {
 public:
  virtual ~AlertResponder() = default;
  // Whether a panel can be made now.
  virtual bool CreatePanel() { return true; }
  // Runs the panel; returns the platform's answer (kAlertFirstButtonResponse
  // plus the index of the pressed button in the order of adding) and may
  // change panel.check_box_checked.
  virtual int RunModal(AlertPanel& panel) = 0;
  // A short beep, duration in ticks.
  virtual void Beep(int duration);
  // Shows an exception caught while an alert was built or shown.
  virtual void ReportException(std::string_view what);
};

class HeadlessAlertResponder : public AlertResponder {
 public:
  int RunModal(AlertPanel& panel) override;
};

// A test responder: answers from a queue (the default button when it is
// empty), records every panel, beep and exception report, and logs like the
// headless one.
class ScriptedAlertResponder : public AlertResponder {
 public:
  struct Answer {
    enum class Kind { kDefault, kTitle, kScreenPosition };
    Kind kind = Kind::kDefault;
    std::string title;
    int screen_position = 0;  // 1-based, from the left
    std::optional<bool> check_box;

    static Answer Default(std::optional<bool> check = {}) { return {Kind::kDefault, {}, 0, check}; }
    static Answer Press(std::string title, std::optional<bool> check = {}) {
      return {Kind::kTitle, std::move(title), 0, check};
    }
    static Answer PressAt(int position, std::optional<bool> check = {}) {
      return {Kind::kScreenPosition, {}, position, check};
    }
  };

  void Queue(Answer answer) { answers_.push_back(std::move(answer)); }
  void FailPanelCreation(bool fail) { fail_creation_ = fail; }
  // Called inside RunModal (after the panel is recorded), e.g. to request a
  // second alert while this one is open.
  void OnShow(void (*hook)(void* context), void* context) {
    on_show_ = hook;
    on_show_context_ = context;
  }

  const std::vector<AlertPanel>& panels() const { return panels_; }
  const std::vector<int>& beeps() const { return beeps_; }
  const std::vector<std::string>& exceptions() const { return exceptions_; }
  std::size_t pending_answers() const { return answers_.size(); }

  bool CreatePanel() override { return !fail_creation_; }
  int RunModal(AlertPanel& panel) override;
  void Beep(int duration) override;
  void ReportException(std::string_view what) override;

 private:
  std::deque<Answer> answers_;
  std::vector<AlertPanel> panels_;
  std::vector<int> beeps_;
  std::vector<std::string> exceptions_;
  bool fail_creation_ = false;
  void (*on_show_)(void*) = nullptr;
  void* on_show_context_ = nullptr;
};

// Installs a responder (null: the headless one); returns the previous one.
AlertResponder* SetAlertResponder(AlertResponder* responder);
// The responder in use.
AlertResponder& CurrentAlertResponder();

// Installs a responder for its lifetime.
class ScopedAlertResponder {
 public:
  explicit ScopedAlertResponder(AlertResponder& responder)
      : previous_(SetAlertResponder(&responder)) {}
  ~ScopedAlertResponder() { SetAlertResponder(previous_); }
  ScopedAlertResponder(const ScopedAlertResponder&) = delete;
  ScopedAlertResponder& operator=(const ScopedAlertResponder&) = delete;

 private:
  AlertResponder* previous_;
};

// --- the host's alert-text callback ---

// Registers the host's alert-text callback; a later call replaces it.
void SetAlertTextCallback(void* target, const char* selector, AlertTextFunction function);
// Calls it with a specification; nothing when none is registered or the
// host gave no text.
std::optional<std::string> CallAlertTextCallback(std::string_view specification);

// The host's translation of a specification: makes the current document's
// window leave full screen, then gives the strings table's text for it (the
// specification itself when untranslated) with its \U escapes resolved.
// Never empty-handed. Usable as an AlertTextFunction.
std::optional<std::string> CorloAlertText(void* target, const char* selector,
                                          std::string_view specification);
// Registers CorloAlertText as the alert-text callback (what the application
// does at start; headless tools and tests call it too).
void InstallDefaultAlertTextCallback();

// The translation of a key through the program's strings table, the key
// itself when untranslated.
std::string LocalizedAlertString(std::string_view key);

// --- the alert engine and its entries ---

// Formats, parses and shows an alert; returns the result word.
std::int16_t AlertWithArgList(std::int16_t word, std::string_view format,
                              std::span<const AlertArg> args);

// The entry of almost every caller: the alert string (its own translation
// key) goes to the host's alert-text callback first; with no text from the
// host the word comes back unchanged and nothing is shown.
std::int16_t DoAlertArgs(std::int16_t word, std::string_view specification,
                         std::span<const AlertArg> args);

template <typename... Args>
std::int16_t DoAlert(std::int16_t word, std::string_view specification, const Args&... args) {
  const std::array<AlertArg, sizeof...(Args)> list{AlertArg(args)...};
  return DoAlertArgs(word, specification, list);
}

// Shows a format as it stands, without the host's translation.
template <typename... Args>
std::int16_t DoAlertWithString(std::int16_t word, std::string_view format, const Args&... args) {
  const std::array<AlertArg, sizeof...(Args)> list{AlertArg(args)...};
  return AlertWithArgList(word, format, list);
}

// As DoAlertWithString, for specifications built as C strings (UTF-8).
template <typename... Args>
std::int16_t DoAlertWithFormat(std::int16_t word, const char* format, const Args&... args) {
  const std::array<AlertArg, sizeof...(Args)> list{AlertArg(args)...};
  return AlertWithArgList(word, format != nullptr ? std::string_view(format) : std::string_view(),
                          list);
}

// Reports an operating-system result code, with a file name when it is not
// empty. Returns 1 when nothing was reported (code 0 or -128), else 0.
int ErrorAlert(std::int32_t code, std::string_view file_name);
// The same with a C string name; null counts as empty.
int ErrorAlert(std::int32_t code, const char* file_name);
// As ErrorAlert, with the name taken from a file specification record (the
// length-prefixed name at byte 6, at most 63 characters).
int ErrorAlertFSSpec(std::int32_t code, std::span<const std::uint8_t> file_spec);
// ErrorAlert without a file name.
int ErrorAlertCode(std::int32_t code);

}  // namespace pdx
