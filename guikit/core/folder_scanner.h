// GFolderScanner walks a folder tree in name order, calling its hooks for
// files and folders; symbolic links stand for aliases and are followed to
// folders (each folder is entered once, so link loops end). GFileSearch
// collects the files whose names match a wildcard pattern.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/file_spec.h"

namespace pdx::guikit {

// What the walk knows of an item.
struct GCatalogRecord {
  std::filesystem::path path;
  bool isFolder = false;
  bool isAlias = false;
  // Files on this system carry no four-character type: 0.
  OSType type = 0;
};

// Asks whether the user asked to cancel a long operation.
using GUserCancelCheck = bool (*)();
// installed by the platform GUI layer (the key-state check of the event
// queue); tests set it. Without one nothing cancels.
void SetUserCancelCheck(GUserCancelCheck check);

class GFolderScanner {
 public:
  // Deeper than this, links to folders are not followed.
  static constexpr std::int32_t kMaxAliasDepth = 98;

  GFolderScanner() = default;
  virtual ~GFolderScanner() = default;

  // Walks the folder the file record names; false when it is no folder.
  // Errors other than a folder's end are thrown.
  virtual bool Start(const FSSpec& folder, std::int32_t maxDepth);
  virtual void Reset();
  virtual bool CheckCancel();
  virtual void OnFile(const GCatalogRecord&, const GFileSpec&) {}
  virtual void OnFolder(const GCatalogRecord&, const GFileSpec&) {}

  std::int32_t depth = 0;
  std::int32_t maxDepth = -1;
  std::int32_t folderID = 0;
  std::int32_t volume = 0;
  bool cancelled = false;

 private:
  void Walk(const std::filesystem::path& folder);
  // (device, inode) of every folder entered in this walk.
  std::set<std::pair<std::uint64_t, std::uint64_t>> entered_;
};

class GFileSearch : public GFolderScanner {
 public:
  // Stores pattern and folder, empties the list and walks; true when the
  // walk started and found files. A failed walk gives false.
  bool Find(const GFileSpec& folder, const std::string& pattern, std::int32_t maxDepth);
  // The file under the cursor, or an empty file record past the end.
  GFileSpec Current() const;
  bool Next();

  void OnFile(const GCatalogRecord& record, const GFileSpec& spec) override;

  const std::vector<GFileSpec>& Found() const { return found_; }

 private:
  std::vector<GFileSpec> found_;
  std::size_t cursor_ = 0;
  GFileSpec folder_;
  std::string pattern_;
};

}  // namespace pdx::guikit
