// What the concert model asks of the rest of the program, as seams, and the
// model's checks. The seams stand in for subsystems built elsewhere: each
// names who installs it. Until then they answer the neutral value (the
// English text, no image), so the model works headless and in tests.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pdx::models {

struct ModelServices {
  // The program's string table: the localised text for an English key.
  // Installed by the application shell at start; empty: the key itself.
  std::function<std::string(std::string_view english)> localized;
  // The full path of a support image by file name ("2.png"), or nothing.
  // Installed by the application's preferences (its image-path lookup).
  std::function<std::optional<std::string>(std::string_view file_name)> image_path;
  // Whether a file exists at a path (tests replace it).
  std::function<bool(std::string_view path)> file_exists;
  // A critical alert panel with one default button. Installed by the
  // application shell; empty: the texts go to the system log.
  std::function<void(std::string_view message, std::string_view informative)> critical_alert;
};

ModelServices& Services();

std::string Localized(std::string_view english);
std::optional<std::string> SupportImagePath(std::string_view file_name);
bool FileExists(std::string_view path);
void CriticalAlert(std::string_view message, std::string_view informative);

// A broken internal invariant: logs the text, then calls the fatal handler
// (by default: the log line, then the process stops). Tests install a
// handler that records instead. Never used for what file or pasteboard
// data can cause: those are repaired or refused with a log line.
using FatalHandler = std::function<void(std::string_view text)>;
void SetFatalHandler(FatalHandler handler);  // empty: the default
void FatalStop(std::string_view text);

// "Invalid parameter not satisfying %s": a precondition that only logs.
void LogInvalidParameter(std::string_view condition);

// The internal-inconsistency exception: a parameter assertion of a method
// failed (a programming error of the caller). Raised, never aborting, so
// that the run loop's handler can report it and go on.
class InternalInconsistencyException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
// Logs "Invalid parameter not satisfying: <condition>" with the method,
// file and line, and raises InternalInconsistencyException with that text.
[[noreturn]] void RaiseInvalidParameter(std::string_view condition, std::string_view method,
                                        std::string_view file, int line);

}  // namespace pdx::models
