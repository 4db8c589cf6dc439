// Bundles: a folder of resources and the lookups into it. The main bundle's
// folder is found once, on first use, in this order:
//   1. the folder named by the environment variable PENDRALUX_RESOURCES;
//   2. <prefix>/share/pendralux for a program installed as <prefix>/bin/...;
//   3. the source tree's data/ folder, for a program run from its build tree;
// and can be set outright (tests, odd installs) with SetMainResourceRoot.
// A resource is looked up in the folder itself first, then in the folders
// of the preferred localisations (<language>.lproj).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/strings_table.h"

namespace pdx::foundation {

class Bundle {
 public:
  explicit Bundle(std::filesystem::path resource_root);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The program's own resources.
  static Bundle& Main();
  // Replaces the main bundle's folder; an empty path searches again.
  static void SetMainResourceRoot(const std::filesystem::path& root);
  // The search described above; empty when no candidate exists.
  static std::filesystem::path FindMainResourceRoot();
  // The same search for a program at `executable`.
  static std::filesystem::path FindMainResourceRoot(const std::filesystem::path& executable);

  std::filesystem::path ResourcePath() const;

  // The path of resource `name` with extension `type` (with or without the
  // dot; empty when `name` carries its extension) in `subdirectory` of the
  // resource folder, or nothing when there is none. Names that would lead
  // out of the resource folder (absolute, or with "..") find nothing.
  std::optional<std::filesystem::path> PathForResource(std::string_view name,
                                                       std::string_view type = {},
                                                       std::string_view subdirectory = {}) const;
  // Every resource with extension `type` (all files when empty) in
  // `subdirectory`, unlocalised ones first, each folder sorted by name; a
  // localised file hidden by an unlocalised one of the same name is left out.
  std::vector<std::filesystem::path> PathsForResourcesOfType(
      std::string_view type, std::string_view subdirectory = {}) const;
  std::vector<std::filesystem::path> URLsForResourcesOfType(
      std::string_view type, std::string_view subdirectory = {}) const {
    return PathsForResourcesOfType(type, subdirectory);
  }

  // The localised text for `key` from the strings table `table` ("Localizable"
  // when empty): the table's entry; else `value` when it is not empty; else
  // `key`. Tables are read once and kept; a damaged one is logged once and
  // counts as empty.
  std::string LocalizedString(std::string_view key, std::string_view value = {},
                              std::string_view table = {}) const;

  // Localisation folders searched after the unlocalised resources, in order
  // (default "en", "English", "Base").
  void SetPreferredLocalizations(std::vector<std::string> languages);
  std::vector<std::string> PreferredLocalizations() const;

 private:
  void SetRoot(std::filesystem::path root);
  std::vector<std::filesystem::path> SearchFolders(const std::filesystem::path& subdirectory) const;

  mutable std::mutex mutex_;
  std::filesystem::path root_;
  std::vector<std::string> localizations_{"en", "English", "Base"};
  mutable std::map<std::string, std::shared_ptr<const StringsTable>, std::less<>> tables_;
};

}  // namespace pdx::foundation
