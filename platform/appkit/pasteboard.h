// The pasteboard: typed data (type strings such as "public.utf8-plain-text"
// or the program's own) over the system clipboard. Text types are also
// offered as plain text to other programs; other types travel under a MIME
// type of their own. A change count tells readers whether it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdx::appkit {

inline constexpr const char* kPasteboardTypeString = "public.utf8-plain-text";

class Pasteboard {
 public:
  // The general pasteboard (main thread only).
  static Pasteboard& General();

  // Empties it and declares the types that follow; returns the new count.
  int ClearContents();
  bool SetData(const std::vector<std::uint8_t>& data, const std::string& type);
  bool SetString(const std::string& text, const std::string& type = kPasteboardTypeString);
  std::optional<std::vector<std::uint8_t>> DataForType(const std::string& type) const;
  std::optional<std::string> StringForType(const std::string& type = kPasteboardTypeString) const;
  std::vector<std::string> Types() const;
  int ChangeCount() const { return change_count_; }

 private:
  int change_count_ = 0;
};

}  // namespace pdx::appkit
