#include "foundation/bundle.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "base/system_log.h"

namespace pdx::foundation {

namespace fs = std::filesystem;

namespace {

// A relative path that stays inside the folder it is joined to.
bool StaysInside(const fs::path& p) {
  if (p.has_root_path()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string Extension(std::string_view type) {
  if (!type.empty() && type.front() == '.') type.remove_prefix(1);
  return std::string(type);
}

}  // namespace

Bundle::Bundle(fs::path resource_root) : root_(std::move(resource_root)) {}

Bundle& Bundle::Main() {
  static Bundle* main = [] {
    fs::path root = FindMainResourceRoot();
    if (root.empty()) base::SystemLog("Bundle: no resource folder found");
    return new Bundle(std::move(root));
  }();
  return *main;
}

void Bundle::SetMainResourceRoot(const fs::path& root) {
  Main().SetRoot(root.empty() ? FindMainResourceRoot() : root);
}

fs::path Bundle::FindMainResourceRoot() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return FindMainResourceRoot(ec ? fs::path() : exe);
}

fs::path Bundle::FindMainResourceRoot(const fs::path& executable) {
  if (const char* env = std::getenv("PENDRALUX_RESOURCES"); env != nullptr && *env != '\0') {
    if (IsFolder(env)) return fs::path(env);
    base::SystemLogF("Bundle: PENDRALUX_RESOURCES is not a folder: {}", env);
  }
  if (!executable.empty()) {
    const fs::path installed = executable.parent_path().parent_path() / "share" / "pendralux";
    if (IsFolder(installed)) return installed;
  }
#ifdef PDX_SOURCE_DATA_DIR
  if (IsFolder(PDX_SOURCE_DATA_DIR)) return fs::path(PDX_SOURCE_DATA_DIR);
#endif
  return {};
}

void Bundle::SetRoot(fs::path root) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
  tables_.clear();
}

fs::path Bundle::ResourcePath() const {
  std::lock_guard lock(mutex_);
  return root_;
}

void Bundle::SetPreferredLocalizations(std::vector<std::string> languages) {
  std::lock_guard lock(mutex_);
  localizations_ = std::move(languages);
  tables_.clear();
}

std::vector<std::string> Bundle::PreferredLocalizations() const {
  std::lock_guard lock(mutex_);
  return localizations_;
}

std::vector<fs::path> Bundle::SearchFolders(const fs::path& subdirectory) const {
  std::lock_guard lock(mutex_);
  std::vector<fs::path> folders;
  if (root_.empty()) return folders;
  folders.push_back(root_ / subdirectory);
  for (const auto& lang : localizations_) {
    const fs::path lproj(lang + ".lproj");
    if (StaysInside(lproj)) folders.push_back(root_ / lproj / subdirectory);
  }
  return folders;
}

std::optional<fs::path> Bundle::PathForResource(std::string_view name, std::string_view type,
                                                std::string_view subdirectory) const {
  if (name.empty()) return std::nullopt;
  std::string file(name);
  if (const std::string ext = Extension(type); !ext.empty()) file += "." + ext;
  const fs::path file_path(file);
  const fs::path sub(subdirectory);
  if (!StaysInside(file_path) || !StaysInside(sub)) return std::nullopt;
  for (const fs::path& folder : SearchFolders(sub)) {
    fs::path candidate = (folder / file_path).lexically_normal();
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::vector<fs::path> Bundle::PathsForResourcesOfType(std::string_view type,
                                                      std::string_view subdirectory) const {
  std::vector<fs::path> out;
  const fs::path sub(subdirectory);
  if (!StaysInside(sub)) return out;
  const std::string ext = Extension(type);
  std::set<fs::path> seen;  // file names already listed
  for (const fs::path& folder : SearchFolders(sub)) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fe;
      if (!it->is_regular_file(fe)) continue;
      const fs::path& p = it->path();
      if (!ext.empty() && p.extension() != "." + ext) continue;
      if (seen.count(p.filename()) != 0) continue;
      found.push_back(p.lexically_normal());
    }
    std::sort(found.begin(), found.end());
    for (auto& p : found) {
      seen.insert(p.filename());
      out.push_back(std::move(p));
    }
  }
  return out;
}

std::string Bundle::LocalizedString(std::string_view key, std::string_view value,
                                    std::string_view table) const {
  const std::string name = table.empty() ? std::string("Localizable") : std::string(table);
  std::shared_ptr<const StringsTable> strings;
  {
    std::lock_guard lock(mutex_);
    if (auto it = tables_.find(name); it != tables_.end()) strings = it->second;
  }
  if (!strings) {
    // Read outside the lock; two threads reading the same table at once
    // both read it, and the first one kept wins.
    std::string error;
    StringsTable read;
    if (const auto path = PathForResource(name, "strings"))
      read = StringsTable::Load(*path, &error);
    auto loaded = std::make_shared<const StringsTable>(std::move(read));
    std::lock_guard lock(mutex_);
    auto [it, inserted] = tables_.emplace(name, std::move(loaded));
    if (inserted && !error.empty()) base::SystemLogF("Bundle: strings table ignored: {}", error);
    strings = it->second;
  }
  if (const std::string* s = strings->Find(key)) return *s;
  return std::string(value.empty() ? key : value);
}

}  // namespace pdx::foundation
