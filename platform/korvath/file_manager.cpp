#include "korvath/file_manager.h"

#include <system_error>
#include <vector>

namespace pdx::korvath {

bool createDirectoriesRecursivelyAtPath(const std::filesystem::path& path,
                                        const foundation::Dictionary& attributes) {
  namespace fs = std::filesystem;
  if (path.empty()) return false;
  std::error_code ec;
  // The folders that do not exist yet, outermost last.
  std::vector<fs::path> missing;
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p, ec)) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  const auto it = attributes.find(kFilePosixPermissions);
  const foundation::Value* mode =
      it != attributes.end() && it->second.is_integer() ? &it->second : nullptr;
  for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
    if (!fs::create_directory(*p, ec) && !fs::is_directory(*p)) return false;
    if (mode != nullptr) {
      fs::permissions(*p, static_cast<fs::perms>(mode->as_int() & 07777), fs::perm_options::replace,
                      ec);
    }
  }
  return fs::is_directory(path, ec);
}

}  // namespace pdx::korvath
