// String tables: the ".strings" files of a bundle that map the program's
// own texts (keys) to their localised form. A table is a dictionary of
// strings in any property-list form, usually the braceless text form
// `"key" = "value";` in UTF-8 or UTF-16.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace pdx::foundation {

class StringsTable {
 public:
  StringsTable() = default;

  // Reads a table. A missing file or an empty one gives an empty table;
  // a damaged one gives an empty table and `error` (when given) says why.
  // Entries whose value is not a string are left out.
  static StringsTable Load(const std::filesystem::path& path, std::string* error = nullptr);

  // The entry for `key`, or null.
  const std::string* Find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace pdx::foundation
