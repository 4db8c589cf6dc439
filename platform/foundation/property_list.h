// Property lists: reading the XML, binary ("bplist00") and old text forms,
// writing XML and binary, and whole-file helpers that replace a file
// atomically. Readers treat their input as untrusted: damaged input gives an
// error text, never an out-of-range read, unbounded recursion or unbounded
// memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/value.h"

namespace pdx::foundation {

enum class PropertyListFormat {
  kXml,
  kBinary,
  kOpenStep,  // the old text form: { key = value; }, ( a, b ), <0fbd>; read only
};

// A value or an error message. value(), * and -> require ok().
template <typename T>
class PropertyListResult {
 public:
  PropertyListResult(T value) : value_(std::move(value)) {}  // NOLINT
  static PropertyListResult Error(std::string message) {
    PropertyListResult r;
    r.error_ = std::move(message);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  const T* operator->() const { return &*value_; }
  // Empty when ok().
  const std::string& error() const { return error_; }

 private:
  PropertyListResult() = default;
  std::optional<T> value_;
  std::string error_;
};

template <>
class PropertyListResult<void> {
 public:
  PropertyListResult() = default;
  static PropertyListResult Error(std::string message) {
    PropertyListResult r;
    r.ok_ = false;
    r.error_ = std::move(message);
    return r;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

// Containers nest at most this deep in every reader and writer.
inline constexpr int kMaxPropertyListDepth = 512;

// Reads a property list of any of the three forms, telling them apart by
// their first bytes, and stores the form found in `detected_format` (when
// given and the form was recognised).
PropertyListResult<Value> ReadPropertyList(std::span<const std::uint8_t> bytes,
                                           PropertyListFormat* detected_format = nullptr);
PropertyListResult<Value> ReadPropertyList(std::string_view text,
                                           PropertyListFormat* detected_format = nullptr);

// The readers of one form.
PropertyListResult<Value> ReadXmlPropertyList(std::span<const std::uint8_t> bytes);
PropertyListResult<Value> ReadBinaryPropertyList(std::span<const std::uint8_t> bytes);
// UTF-8 text (a byte-order mark selects UTF-8 or UTF-16). At the top level
// a dictionary may stand without braces (`"a" = "b"; "c" = "d";`), as in
// strings files; text with nothing but blanks and comments is an error.
PropertyListResult<Value> ReadOpenStepPropertyList(std::span<const std::uint8_t> bytes);

// XML with the standard prologue and DOCTYPE, tab indentation and a final
// line feed. Fails for what XML cannot carry: null values, strings that are
// not valid UTF-8 or hold control characters other than tab, line feed and
// carriage return, and dates outside the years 0 to 9999. Dates are written
// to the whole second.
PropertyListResult<std::string> WritePropertyListXml(const Value& value);
// "bplist00" with every identical scalar written once and every container
// written once however often it is shared; the output depends only on the
// value. Fails only for strings that are not valid UTF-8 and nesting beyond
// kMaxPropertyListDepth.
PropertyListResult<Data> WritePropertyListBinary(const Value& value);

// File helpers. Reading refuses files larger than `max_size`.
PropertyListResult<Value> ReadPropertyListFile(const std::filesystem::path& path,
                                               PropertyListFormat* detected_format = nullptr,
                                               std::uintmax_t max_size = std::uintmax_t{1} << 30);
// Writes to a temporary file in the same folder, flushes it to disk and
// renames it over `path`, so readers see the old or the new file, never a
// part of one. The folder must exist.
PropertyListResult<void> WritePropertyListFile(
    const std::filesystem::path& path, const Value& value,
    PropertyListFormat format = PropertyListFormat::kXml);
PropertyListResult<void> WriteFileAtomically(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes);

const char* PropertyListFormatName(PropertyListFormat format);

}  // namespace pdx::foundation
