#include "Models/model_services.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/system_log.h"

namespace pdx::models {
namespace {

std::mutex& FatalMutex() {
  static std::mutex m;
  return m;
}
FatalHandler& Handler() {
  static FatalHandler handler;
  return handler;
}

}  // namespace

ModelServices& Services() {
  static ModelServices services;
  return services;
}

std::string Localized(std::string_view english) {
  if (Services().localized) return Services().localized(english);
  return std::string(english);
}

std::optional<std::string> SupportImagePath(std::string_view file_name) {
  if (Services().image_path) return Services().image_path(file_name);
  return std::nullopt;
}

bool FileExists(std::string_view path) {
  if (Services().file_exists) return Services().file_exists(path);
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

void SetFatalHandler(FatalHandler handler) {
  std::lock_guard lock(FatalMutex());
  Handler() = std::move(handler);
}

void FatalStop(std::string_view text) {
  base::SystemLog(text);
  FatalHandler handler;
  {
    std::lock_guard lock(FatalMutex());
    handler = Handler();
  }
  if (handler) return handler(text);
  std::abort();
}

void CriticalAlert(std::string_view message, std::string_view informative) {
  if (Services().critical_alert) {
    Services().critical_alert(message, informative);
  } else {
    base::SystemLogF("{} {}", message, informative);
  }
}

void LogInvalidParameter(std::string_view condition) {
  base::SystemLogF("Invalid parameter not satisfying {}", condition);
}

void RaiseInvalidParameter(std::string_view condition, std::string_view method,
                           std::string_view file, int line) {
  const std::string text = fmt::format("Invalid parameter not satisfying: {}", condition);
  base::SystemLogF("*** Assertion failure in {}, {}:{}: {}", method, file, line, text);
  throw InternalInconsistencyException(text);
}

}  // namespace pdx::models
