#include "core/folder_scanner.h"

#include <sys/stat.h>
#include <algorithm>

#include "core/exceptions.h"
#include "core/strings.h"
#include "toolbox/files.h"

namespace pdx::guikit {

namespace fs = std::filesystem;

namespace {

GUserCancelCheck gCancelCheck = nullptr;

constexpr OSType kAnyType = FourCC("****");
constexpr SInt32 kNotAFolder = -120;  // dirNFErr

GFileSpec SpecOf(const fs::path& p) {
  FSSpec spec{};
  GThrowIfOSErr(toolbox::PathToSpec(p, &spec));
  return GFileSpec(spec, 0, 0, 0);
}

}  // namespace

void SetUserCancelCheck(GUserCancelCheck check) {
  gCancelCheck = check;
}

bool GFolderScanner::Start(const FSSpec& folder, std::int32_t depthLimit) {
  fs::path path;
  if (toolbox::SpecPath(folder, &path) != noErr) return false;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  folderID = folder.parID;
  maxDepth = depthLimit;
  volume = folder.vRefNum;
  entered_.clear();
  Walk(path);
  return true;
}

void GFolderScanner::Reset() {
  cancelled = false;
  depth = 0;
}

bool GFolderScanner::CheckCancel() {
  if (gCancelCheck && gCancelCheck()) {
    cancelled = true;
    return true;
  }
  return false;
}

void GFolderScanner::Walk(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    // A folder entered before (through a link) is not walked again.
    if (!entered_
             .emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino))
             .second) {
      return;
    }
  }
  ++depth;
  struct DepthGuard {
    std::int32_t& d;
    ~DepthGuard() { --d; }
  } guard{depth};
  // Name order, so every file system gives the same walk.
  std::vector<fs::path> items;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    items.push_back(it->path());
  }
  if (ec) GThrowIfOSErr(toolbox::ErrorCode(ec));
  std::sort(items.begin(), items.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  for (const fs::path& item : items) {
    CheckCancel();
    if (cancelled) return;
    GCatalogRecord record;
    record.path = item;
    const fs::file_status own = fs::symlink_status(item, ec);
    if (ec) GThrowIfOSErr(toolbox::ErrorCode(ec));
    if (fs::is_symlink(own)) {
      record.isAlias = true;
      // Resolving the link: a dangling one is an error of the walk.
      const fs::file_status target = fs::status(item, ec);
      if (ec) GThrowIfOSErr(toolbox::ErrorCode(ec));
      if (fs::is_directory(target)) {
        if (depth > kMaxAliasDepth) continue;
        const fs::path resolved = fs::canonical(item, ec);
        if (ec) GThrowIfOSErr(toolbox::ErrorCode(ec));
        if (!fs::is_directory(resolved, ec)) GThrowIfOSErr(kNotAFolder);
        const std::int32_t savedVolume = volume;
        Walk(resolved);
        volume = savedVolume;
        continue;
      }
      // A link to a file is a file named like the link.
      OnFile(record, SpecOf(item));
      continue;
    }
    if (fs::is_directory(own)) {
      if (depth < maxDepth || maxDepth == -1) {
        record.isFolder = true;
        FSSpec spec{};
        const OSErr err = toolbox::PathToSpec(item, &spec);
        OnFolder(record, GFileSpec(spec, 0, 0, 0));
        Walk(item);
        if (err != noErr) return;
      }
      continue;
    }
    OnFile(record, SpecOf(item));
  }
}

bool GFileSearch::Find(const GFileSpec& folder, const std::string& pattern,
                       std::int32_t depthLimit) {
  pattern_ = pattern;
  folder_ = folder;
  found_.clear();
  cursor_ = 0;
  try {
    if (!Start(folder.Spec(), depthLimit)) return false;
  } catch (...) {
    return false;
  }
  cursor_ = 0;
  return !found_.empty();
}

void GFileSearch::OnFile(const GCatalogRecord& record, const GFileSpec& spec) {
  const std::string name = record.path.filename().string();
  const bool nameMatches = name == pattern_ || WildcardMatches(pattern_.c_str(), name.c_str());
  const OSType wanted = folder_.Creator();
  if (nameMatches && (record.type == wanted || wanted == kAnyType)) found_.push_back(spec);
}

GFileSpec GFileSearch::Current() const {
  if (cursor_ < found_.size()) return found_[cursor_];
  FSSpec empty{};
  FSMakeFSSpec(0, 0, nullptr, &empty);
  return GFileSpec(empty, 0, 0, 0);
}

bool GFileSearch::Next() {
  if (cursor_ < found_.size()) ++cursor_;
  return cursor_ < found_.size();
}

}  // namespace pdx::guikit
