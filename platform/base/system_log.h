// The system log: one line per call on standard error (journald keeps it).
// Tests capture the lines instead. Not for real-time threads.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace pdx::base {

// Writes one line. Line breaks inside the text become blanks, so a line
// is always one line.
void SystemLog(std::string_view line);

// Formats with a compile-time checked format string, then logs the line.
template <typename... Args>
void SystemLogF(fmt::format_string<Args...> format, Args&&... args) {
  SystemLog(fmt::format(format, std::forward<Args>(args)...));
}

// While one of these exists, logged lines are collected here instead of
// going to standard error. Captures nest; the innermost one collects.
class SystemLogCapture {
 public:
  SystemLogCapture();
  ~SystemLogCapture();
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // Number of collected lines that contain `text`.
  int Count(std::string_view text) const;
  bool Contains(std::string_view text) const { return Count(text) > 0; }
  void Clear();

 private:
  friend void SystemLog(std::string_view line);
  SystemLogCapture* outer_;
  std::vector<std::string> lines_;
};

}  // namespace pdx::base
