#include "foundation/strings_table.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "foundation/property_list.h"

namespace pdx::foundation {

namespace {

// True for a file of nothing but blanks (after an optional byte-order mark
// of UTF-8 or UTF-16): an empty table, not a damaged one.
bool IsBlank(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char c;
  while (in.get(c)) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0 || b == ' ' || b == '\t' || b == '\n' || b == '\r') continue;
    if (b == 0xEF || b == 0xBB || b == 0xBF || b == 0xFE || b == 0xFF) continue;
    return false;
  }
  return true;
}

}  // namespace

StringsTable StringsTable::Load(const std::filesystem::path& path, std::string* error) {
  StringsTable table;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || IsBlank(path)) return table;
  auto read = ReadPropertyListFile(path, nullptr, std::uintmax_t{64} << 20);
  if (!read.ok() || !read->is_dictionary()) {
    if (error != nullptr) {
      *error = read.ok() ? path.string() + ": not a table of strings" : read.error();
    }
    return table;
  }
  for (const auto& [key, value] : read->as_dictionary()) {
    if (value.is_string()) table.entries_.emplace(key, value.as_string());
  }
  return table;
}

const std::string* StringsTable::Find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace pdx::foundation
