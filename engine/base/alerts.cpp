// The alert engine: formats an alert specification with its arguments,
// takes it apart into style, lines and buttons, shows it through the alert
// responder and maps the pressed button back to its place in the list.

#include "base/alerts.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/engine_state.h"
#include "base/error_texts.h"
#include "base/host_application.h"
#include "base/system_log.h"

namespace pdx {

namespace {

constexpr std::string_view kCheckMark = "\xE2\x88\x9A";  // U+221A
constexpr std::string_view kLowMemoryWarning =
    "[3][^P has allocated dangerously much memory.|Less than 10 MB are available in virtual "
    "memory. This can cause crashes. Please use less audio data.][OK]";
constexpr std::string_view kErrorWithFile =
    "[1][An error occurred.||Result code = %ld||File = %s][OK]";
constexpr std::string_view kErrorWithoutFile = "[1][An error occurred.||Result code = %ld][OK]";

// The check box sits in the alert window's content at this place.
constexpr AlertRect kCheckBoxFrame{90, 50, 300, 18};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsSeparator(char c) {
  return c == '|' || c == ']';
}

AlertReserveBlock AllocateReserve() {
  const AlertReserveAllocator allocate = Engine().AlertReserveAllocate;
  void* block = allocate != nullptr ? allocate(kAlertMemoryReserveSize)
                                    : std::malloc(kAlertMemoryReserveSize);
  return AlertReserveBlock(block);
}

// Takes back the reserve after an alert. When memory is so tight that only
// a second attempt succeeds, the user is warned once.
void RestoreMemoryReserve() {
  EngineState& engine = Engine();
  engine.AlertMemoryReserve = AllocateReserve();
  if (engine.AlertMemoryReserve) return;
  engine.AlertMemoryReserve = AllocateReserve();
  if (!engine.AlertMemoryReserve) return;
  if (engine.LowMemoryWarningNesting != 0) return;
  engine.LowMemoryWarningNesting = 1;
  DoAlert(1, kLowMemoryWarning);
  Engine().LowMemoryWarningNesting = 0;
}

std::string KeyEquivalentFor(std::string_view title, bool first) {
  if (first) return "\r";
  if (title == "Cancel") return "\x1b";
  if (title.empty()) return {};
  const auto c = static_cast<unsigned char>(title[0]);
  if (c < 0x80) return std::string(1, static_cast<char>(std::tolower(c)));
  // A character outside ASCII is kept whole.
  std::size_t end = 1;
  while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
  return std::string(title.substr(0, end));
}

// Builds the panel and runs it; returns the list position of the pressed
// title (0 when the list is empty) and updates `check`.
int ShowPanel(AlertResponder& responder, const AlertSpecification& spec, int d, bool& check) {
  AlertPanel panel;
  panel.style = spec.style;
  panel.message_text = spec.has_message ? spec.message : LocalizedAlertString("<Empty string>");
  panel.informative_text = spec.informative;
  if (spec.check_box_label) {
    panel.has_check_box = true;
    panel.check_box_label = *spec.check_box_label;
    panel.check_box_checked = check;
    panel.check_box_frame = kCheckBoxFrame;
    panel.informative_text += "\n\n";  // room for the box
  }

  // The panel puts the first added button at the right edge as its default.
  // Adding from the last title backwards shows the list left to right; the
  // default's title trades places with the last one so it lands at the edge.
  const int n = static_cast<int>(spec.buttons.size());
  for (int p = n; p >= 1; --p) {
    int q = p;
    if (d != 0 && p == n) {
      q = d;
    } else if (d != 0 && p == d) {
      q = n;
    }
    const std::string& title = spec.buttons[static_cast<std::size_t>(q - 1)];
    panel.buttons.push_back({title, KeyEquivalentFor(title, panel.buttons.empty())});
  }
  if (panel.buttons.empty()) {
    // A panel without titles shows its own "OK".
    panel.buttons.push_back({"OK", "\r"});
  }

  // The modal run. A display responder keeps the key window, the drawing
  // state and the current engine window's handler and context around it;
  // idle passes are held off by the modal hold count.
  int response = responder.RunModal(panel);
  if (response > 999) response -= kAlertFirstButtonResponse;
  if (response < 0 || response >= static_cast<int>(panel.buttons.size())) {
    base::SystemLogF("Alert: the panel answered with unknown button {}; using the default",
                     response);
    return d;
  }
  if (panel.has_check_box) check = panel.check_box_checked;
  const int p = n - response;
  if (d != 0 && p == n) return d;
  if (d != 0 && p == d) return n;
  return p;
}

}  // namespace

std::string ReplaceProgramName(std::string_view text, std::string_view name) {
  std::string out(text);
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t run = out.find('^', pos);
    if (run == std::string::npos) break;
    std::size_t after = run;
    while (after < out.size() && out[after] == '^') ++after;
    if (after < out.size() && (out[after] == 'P' || out[after] == 'p')) {
      // Only the run's last caret is consumed. Scanning goes on after the
      // name, so a name that itself begins with "P" or holds a mark is never
      // taken for another one.
      out.replace(after - 1, 2, name);
      pos = after - 1 + name.size();
    } else {
      pos = after;
    }
  }
  return out;
}

std::optional<AlertSpecification> ParseAlertSpecification(std::string_view input) {
  if (input.size() < 3) return std::nullopt;
  std::string text(input);
  AlertSpecification spec;

  // Style: the digit at index 1; a line feed right after it stands for "][".
  const char style = text[1];
  if (text[2] == '\n') text.replace(2, 1, "][");
  switch (style) {
    case '1':
      spec.style = AlertStyle::kWarning;
      break;
    case '2':
      spec.style = AlertStyle::kInformational;
      break;
    case '3':
      spec.style = AlertStyle::kCritical;
      break;
    default:
      spec.style = AlertStyle::kNone;
      break;
  }

  const std::size_t n = text.size();
  std::size_t i = 2;
  auto skip_blanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };
  auto skip_past_bracket = [&] {
    const std::size_t b = text.find('[', i);
    i = b == std::string::npos ? n : b + 1;
  };
  auto take_item = [&] {
    std::size_t end = text.find_first_of("|]", i);
    if (end == std::string::npos) end = n;
    std::string item = text.substr(i, end - i);
    i = end;
    return item;
  };
  // Takes a run of separators; true when it closed the group.
  auto take_separators = [&] {
    char last = 0;
    while (i < n && IsSeparator(text[i])) last = text[i++];
    return last == ']';
  };

  // Lines of the message group.
  skip_past_bracket();
  int lines = 0;
  for (;;) {
    skip_blanks();
    if (i >= n || IsSeparator(text[i])) break;
    std::string line = take_item();
    if (lines == 0) {
      spec.message = std::move(line);
      spec.has_message = true;
    } else if (lines == 1) {
      spec.informative = std::move(line);
    } else {
      spec.informative += '\n';
      spec.informative += line;
    }
    ++lines;
    skip_blanks();
    if (i >= n || !IsSeparator(text[i])) break;
    if (take_separators()) break;
  }

  // Button titles, from this group and every further one.
  bool finished = false;
  while (!finished) {
    skip_past_bracket();
    for (;;) {
      skip_blanks();
      if (i >= n || IsSeparator(text[i])) {
        finished = true;
        break;
      }
      std::string title = take_item();
      if (title.starts_with(kCheckMark)) {
        spec.check_box_label = title.substr(kCheckMark.size());
      } else if (!title.empty()) {
        if (static_cast<int>(spec.buttons.size()) < kAlertMaxButtons) {
          spec.buttons.push_back(std::move(title));
        } else {
          ++spec.dropped_buttons;
        }
      }
      skip_blanks();
      if (i >= n || !IsSeparator(text[i])) {
        finished = true;
        break;
      }
      if (take_separators()) break;  // on with the next group
    }
  }
  return spec;
}

// --- the host's alert-text callback ---

void SetAlertTextCallback(void* target, const char* selector, AlertTextFunction function) {
  Engine().AlertTextHandler = AlertTextCallback{function, target, selector};
}

std::optional<std::string> CallAlertTextCallback(std::string_view specification) {
  const AlertTextCallback callback = Engine().AlertTextHandler;
  if (callback.function == nullptr) return std::nullopt;
  return callback.function(callback.target, callback.selector, specification);
}

std::string LocalizedAlertString(std::string_view key) {
  const auto& table = Engine().AlertStringsTable;
  if (const auto it = table.find(key); it != table.end()) return it->second;
  return std::string(key);
}

std::optional<std::string> CorloAlertText(void* /*target*/, const char* /*selector*/,
                                          std::string_view specification) {
  if (const auto& leave = HostApp().leaveFullScreen) leave();
  // The table's keys may be written with the escapes or with the characters.
  const auto& table = Engine().AlertStringsTable;
  if (const auto it = table.find(specification); it != table.end()) {
    return ResolveUnicodeEscapes(it->second);
  }
  std::string resolved = ResolveUnicodeEscapes(specification);
  if (const auto it = table.find(resolved); it != table.end()) {
    return ResolveUnicodeEscapes(it->second);
  }
  return resolved;
}

void InstallDefaultAlertTextCallback() {
  SetAlertTextCallback(nullptr, "corloAlert:", &CorloAlertText);
}

// --- the alert engine ---

std::int16_t AlertWithArgList(std::int16_t word, std::string_view format,
                              std::span<const AlertArg> args) {
  if (!Engine().AlertMemoryReserveStarted) {
    Engine().AlertMemoryReserveStarted = true;
    Engine().AlertMemoryReserve = AllocateReserve();
  }
  // A second alert while one is open is not shown.
  if (Engine().AlertShowing != 0) return word;

  Engine().AlertMemoryReserve.reset();
  Engine().AlertShowing = 1;
  ++Engine().ModalHoldCount;

  const bool check_in = (word & kAlertCheckFlag) != 0;
  int d = word & kAlertButtonMask;
  bool check = check_in;
  int result = d;
  AlertResponder& responder = CurrentAlertResponder();

  auto report = [&](std::string_view what) {
    result = d;
    check = check_in;
    responder.ReportException(what);
  };
  try {
    AlertFormatted formatted = FormatAlertText(format, args);
    if (!formatted.ok) {
      base::SystemLogF("Alert text not filled in: {} in \"{}\"", formatted.fault, format);
    }
    std::string text = std::move(formatted.text);
    if (!text.starts_with('[')) {
      const AlertArg whole[] = {AlertArg(text)};
      text = FormatAlertText("[1][%@][OK]", whole).text;
    }
    if (!responder.CreatePanel()) {
      responder.Beep(10);
    } else {
      text = ReplaceProgramName(text, Engine().ProgramName);
      std::optional<AlertSpecification> spec = ParseAlertSpecification(text);
      if (!spec) {
        report(fmt::format("Alert specification too short: \"{}\"", text));
      } else {
        if (spec->dropped_buttons > 0) {
          base::SystemLogF("Alert has more than {} buttons; {} left out: \"{}\"", kAlertMaxButtons,
                           spec->dropped_buttons, text);
        }
        const int n = static_cast<int>(spec->buttons.size());
        if (d > n) d = n;
        result = ShowPanel(responder, *spec, d, check);
      }
    }
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown exception while showing an alert");
  }

  Engine().AlertShowing = 0;
  --Engine().ModalHoldCount;
  RestoreMemoryReserve();

  return static_cast<std::int16_t>((result & kAlertButtonMask) | (check ? kAlertCheckFlag : 0));
}

std::int16_t DoAlertArgs(std::int16_t word, std::string_view specification,
                         std::span<const AlertArg> args) {
  std::optional<std::string> text = CallAlertTextCallback(specification);
  if (!text) {
    base::SystemLogF("ALERT not shown (no alert text from the host): {}", specification);
    return word;
  }
  return AlertWithArgList(word, *text, args);
}

// --- result codes ---

int ErrorAlert(std::int32_t code, std::string_view file_name) {
  if (code == 0 || code == -128) return 1;
  if (Engine().AlertShowing != 0) {
    CurrentAlertResponder().Beep(20);
    return 0;
  }
  // The alert texts have no place for the description; the log keeps it.
  base::SystemLogF("Result code {}: {}", code, ErrorCodeText(code));
  if (!file_name.empty()) {
    DoAlert(1, kErrorWithFile, static_cast<long>(code), file_name);
  } else {
    DoAlert(1, kErrorWithoutFile, static_cast<long>(code));
  }
  return 0;
}

int ErrorAlert(std::int32_t code, const char* file_name) {
  return ErrorAlert(code, file_name != nullptr ? std::string_view(file_name) : std::string_view());
}

int ErrorAlertFSSpec(std::int32_t code, std::span<const std::uint8_t> file_spec) {
  // The name: a length byte at byte 6 and up to 63 characters.
  constexpr std::size_t kNameOffset = 6;
  constexpr std::size_t kNameMax = 63;
  std::string name;
  const bool has_length = file_spec.size() > kNameOffset;
  const std::size_t length = has_length ? file_spec[kNameOffset] : kNameMax + 1;
  if (length > kNameMax || file_spec.size() < kNameOffset + 1 + length) {
    name = LocalizedAlertString("Broken filename");
  } else {
    const auto* chars = reinterpret_cast<const char*>(file_spec.data() + kNameOffset + 1);
    name.assign(chars, length);
    // As a C string the name ends at its first zero byte.
    if (const std::size_t zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
  }
  return ErrorAlert(code, name);
}

int ErrorAlertCode(std::int32_t code) {
  return ErrorAlert(code, {});
}

}  // namespace pdx
