#include "base/system_log.h"

#include <unistd.h>

#include <mutex>

namespace pdx::base {

namespace {
std::mutex g_log_mutex;
SystemLogCapture* g_capture = nullptr;
}  // namespace

void SystemLog(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::lock_guard lock(g_log_mutex);
  if (g_capture) {
    g_capture->lines_.push_back(std::move(text));
    return;
  }
  text.push_back('\n');
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

SystemLogCapture::SystemLogCapture() {
  std::lock_guard lock(g_log_mutex);
  outer_ = g_capture;
  g_capture = this;
}

SystemLogCapture::~SystemLogCapture() {
  std::lock_guard lock(g_log_mutex);
  g_capture = outer_;
}

std::vector<std::string> SystemLogCapture::Lines() const {
  std::lock_guard lock(g_log_mutex);
  return lines_;
}

int SystemLogCapture::Count(std::string_view text) const {
  std::lock_guard lock(g_log_mutex);
  int n = 0;
  for (const auto& l : lines_) {
    if (l.find(text) != std::string::npos) ++n;
  }
  return n;
}

void SystemLogCapture::Clear() {
  std::lock_guard lock(g_log_mutex);
  lines_.clear();
}

}  // namespace pdx::base
