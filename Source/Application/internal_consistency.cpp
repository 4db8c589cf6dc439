#include "Application/internal_consistency.h"

#include <cstdlib>
#include <mutex>

#include "base/system_log.h"

namespace pdx {

namespace {

std::mutex& MessageMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& Message() {
  static std::string message;
  return message;
}

}  // namespace

void SetCrashReportMessage(std::string_view text) {
  std::lock_guard<std::mutex> lock(MessageMutex());
  Message().assign(text);
}

std::string CrashReportMessage() {
  std::lock_guard<std::mutex> lock(MessageMutex());
  return Message();
}

void InternalConsistencyStop(std::string_view text) {
  base::SystemLog(text);
  SetCrashReportMessage(text);
  std::abort();
}

}  // namespace pdx
