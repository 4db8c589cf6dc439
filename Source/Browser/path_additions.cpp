#include "Browser/path_additions.h"

#include <cstdlib>
#include <mutex>

namespace pdx::browser {
namespace {

std::mutex& ProviderMutex() {
  static std::mutex m;
  return m;
}
std::function<std::optional<std::string>()>& Provider() {
  static std::function<std::optional<std::string>()> provider;
  return provider;
}

std::optional<std::string> DocumentPath() {
  std::function<std::optional<std::string>()> provider;
  {
    std::lock_guard lock(ProviderMutex());
    provider = Provider();
  }
  if (!provider) return std::nullopt;
  auto path = provider();
  if (path && path->empty()) return std::nullopt;
  return path;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  std::string h = home ? home : "";
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

}  // namespace

void SetCurrentDocumentPathProvider(std::function<std::optional<std::string>()> provider) {
  std::lock_guard lock(ProviderMutex());
  Provider() = std::move(provider);
}

std::string expandPath(std::string_view path) {
  if (!path.empty() && path.front() == '+') {
    if (auto doc = DocumentPath()) return *doc + std::string(path.substr(1));
  }
  // "~" alone or "~/..." is the home folder; "~user" is left as written.
  if (!path.empty() && path.front() == '~' && (path.size() == 1 || path[1] == '/')) {
    const std::string home = Home();
    if (!home.empty()) return home + std::string(path.substr(1));
  }
  return std::string(path);
}

std::string abbreviatePath(std::string_view path) {
  if (auto doc = DocumentPath(); doc && path.substr(0, doc->size()) == *doc)
    return "+" + std::string(path.substr(doc->size()));
  const std::string home = Home();
  if (!home.empty() && home != "/" && path.substr(0, home.size()) == home &&
      (path.size() == home.size() || path[home.size()] == '/'))
    return "~" + std::string(path.substr(home.size()));
  return std::string(path);
}

}  // namespace pdx::browser
