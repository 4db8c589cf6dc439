#include "foundation/xdg_paths.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

namespace pdx::foundation {
namespace {

namespace fs = std::filesystem;

// An absolute path from the environment, or empty.
fs::path AbsoluteFromEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return {};
  fs::path p(v);
  return p.is_absolute() ? p : fs::path();
}

fs::path BaseOr(const char* name, const fs::path& fallback) {
  fs::path p = AbsoluteFromEnv(name);
  return p.empty() ? HomeFolder() / fallback : p;
}

std::vector<fs::path> ListOr(const char* name, std::vector<fs::path> fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  std::vector<fs::path> out;
  std::string_view rest(v);
  while (true) {
    const std::size_t colon = rest.find(':');
    const fs::path p(rest.substr(0, colon));
    if (p.is_absolute()) out.push_back(p);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out.empty() ? fallback : out;
}

}  // namespace

fs::path HomeFolder() {
  fs::path home = AbsoluteFromEnv("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : tmp;
}

fs::path XdgConfigHome() {
  return BaseOr("XDG_CONFIG_HOME", ".config");
}
fs::path XdgDataHome() {
  return BaseOr("XDG_DATA_HOME", fs::path(".local") / "share");
}
fs::path XdgCacheHome() {
  return BaseOr("XDG_CACHE_HOME", ".cache");
}

std::vector<fs::path> XdgConfigDirs() {
  return ListOr("XDG_CONFIG_DIRS", {"/etc/xdg"});
}
std::vector<fs::path> XdgDataDirs() {
  return ListOr("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

fs::path AppConfigFolder() {
  return XdgConfigHome() / kAppFolderName;
}
fs::path AppDataFolder() {
  return XdgDataHome() / kAppFolderName;
}
fs::path AppCacheFolder() {
  return XdgCacheHome() / kAppFolderName;
}

}  // namespace pdx::foundation
